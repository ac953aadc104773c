// Stored offline records to the host: the chip offline group and the
// offline settlements (before a settlement), and the batch upload that
// repeats the batch's details when the settlement did not balance.
#pragma once

#include "PayGlobals.h"

// 0 done, 1 cancelled with Esc, or a record-file error (13).
int SendIccOffLineTrans(int mode, int resends);
int SendOffLineAdjustTrans(int mode, int resends);
// Flag 1: marks record `index` batch-uploaded; flag 0: writes `record` there.
int RewriteLogRecord(int index, ST_TRANS_RECORD* record, int flag);

int BatchSendOffTrans(int* total, int mode, int group);
int BatchSendICCOffLineTrans(int* total, int mode);
int BatchMagOnLineTrans(int* total, int mode);
int BatchSendICCOnLineTrans(int* total, int mode);
int BatchSendICCAdviceOffTrans(int* total, int mode);
int BatchSendICCAdviceARPCTrans(int* total, int mode);
int posBatchUp(int mode);
