// The transaction context: reset before each transaction, the one-level save
// area for nested exchanges, the date and time of the transaction.
#pragma once

void ResetTxnState();
void ResetPosCom();
void SaveTransContext();
void RestoreTransContext();
void SetTransDateTime();
