// A chip card through the EMV kernel: the first half while the card is
// taken (inserted or tapped), the second half inside the online procedure,
// and the ICC data of records, reversals and script advices.
#pragma once

int InsertCardProc();
int CLCardProc();
int GetEmvTrackData();
void GetCardOrg();
int ProcEmvTran();
void SaveEmvTranData();
void SaveFailEmvData();
int SaveReversalIccData();
int SaveScriptAdvice();
int SendScriptAdvice();
// Hex text of a kernel tag into `out` of `capacity` characters; false
// without the tag or when it does not fit.
bool TagHexText(unsigned tag, char* out, int capacity);
