// Settlement: totals, the 0500, the batch upload the host asks for, the
// close of the batch.
#pragma once

int QueryTotals();
int posBatchUp(int mode);
int posSettlement();
void CloseBatch();
