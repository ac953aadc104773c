// The request fields that follow from the transaction and its context.
#pragma once

int SetTxnFields(const char* msgType, const char* processingCode);
int GetTxnTableIndex(int transNo);
int IsMacTxn(int transNo);
void SetPinFields();
