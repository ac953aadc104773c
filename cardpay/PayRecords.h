// The record files of the working folder: pos.log, refnd.trk, iccscript,
// blacklist, ctrl.log, oper.log, total.lmt, lasttotal and termaid.lst.
#pragma once

#include "PayGlobals.h"

int SaveLogFile();
int ReadLogRecord(int index, ST_TRANS_RECORD* record);
int MarkRecordPrinted(int index);
int UpdateOrigRecord();
int FindRecordByTrace(long trace, ST_TRANS_RECORD* record);
int SumBatchTotals();
int SaveTrackRecord();
int LoadTrackRecord(long trace);
int SaveIccScript();
int LoadIccScript();
int SaveBlackList();
int LoadBlackList();
int SaveCtrl();
int LoadCtrl();
int SaveOperTable();
int LoadOperTable();
int SaveTotalLimit();
int LoadTotalLimit();
int SaveLastTotal();
int LoadLastTotal();
int AddTotalLimit();
int LoadTermAidList();
void ShowFileError();
// The operator table's first-run contents.
void SetDefaultOperators();
// Shows the original of a void and asks for Enter (0), else 1.
int ConfirmVoidOriginal(const ST_TRANS_RECORD* original);
// The last TermBase file error of this thread (-8012 .. -8001), 0 when none.
int LastFileError();
