// Settlement: totals, the 0500, the batch upload the host asks for, the
// close of the batch.
#pragma once

#include "PayUpload.h"

int QueryTotals();
int posSettlement();
void CloseBatch();
