// The transaction query: one record by its voucher number, the records
// from the newest back, and the menu of the query program run.
#pragma once

#include "PayGlobals.h"

int QueryMenu();
int QueryOneTxn();
int QueryTxnDetails();
void ShowTxnRecord(const ST_TRANS_RECORD* record);
