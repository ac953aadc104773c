// IC parameter, CA public key and blacklist download: a query lists what
// the host has (0820), one 0800 per item, then an end message.
#pragma once

#include <cstdint>

#include "oslayer/emvkernel.h"

constexpr int kMaxDownloadAids = 32;
constexpr int kMaxDownloadCapks = 64;

// Download state: the listed AIDs and their kernel records, the listed CA
// keys (valid flag, RID, index, expiry YYMMDD in BCD) and their records.
extern int iAidNum;
extern EMV_APPLIST glAidRecords[kMaxDownloadAids];
extern int iCapkNum;
extern uint8_t glCapkIndex[kMaxDownloadCapks][11];
extern EMV_CAPK glCapkRecords[kMaxDownloadCapks];

typedef int (*TlvItemHandler)(unsigned tag, const uint8_t* value, int length);

int DownLoadEmvParam();
int DownLoadCAPK();
int DownLoadBlackList();
int QueryEmvParam();
int QueryEmvCapk();
int UpdateCoreAppInfo();
int UpdateCoreCapkInfo();
int SaveEmvAppList();
int SaveNewEmvCapk();
int FinishDownload(int id);
int UnpackTlvData(TlvItemHandler handler);
int UnpackBinTlvData(TlvItemHandler handler);
int CollectAidList(unsigned tag, const uint8_t* value, int length);
int CollectCapkList(unsigned tag, const uint8_t* value, int length);
int SetEmvAppItem(unsigned tag, const uint8_t* value, int length);
int SetCapkItem(unsigned tag, const uint8_t* value, int length);
int SaveBlackListBlock();
void DoHostDownloadRequest();
int IcParamDownloadMenu();
// Before an IC transaction: whatever of the three is not loaded yet.
int DownloadMissingEmvData();
