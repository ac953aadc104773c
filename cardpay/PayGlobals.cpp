// The program's globals and the checks that keep their layouts file formats.
#include "PayGlobals.h"

// Defines the storage behind the externs of PayGlobals.h, pins the packed layouts at compile time
// and maps a totals bucket to its amount slot. The record structures double as file images, so a
// moved or resized member would misread files already on disk; the assertions turn that into a
// build error instead. They check total sizes plus offsets at chosen members, so a shift is caught
// at the next asserted member after it. BatchAmountSlot is the one function, and it bridges the
// differing orders of counts and amounts in ST_BATCH_TOTALS.
ST_POS_COM PosCom;
ST_POS_COM glPosComSave;
ST_TEMP stTemp;
ST_TERM_PARAMS stTermParams;
ST_TRANS_CTRL stTransCtrl;
ST_BATCH_TOTALS stBatchTotals;
ST_BATCH_TOTALS stLastTotals;
ST_OPERATOR OperatorTable[101];
uint8_t glTotalLimit[24];
ST_BLACKLIST glBlackList;
// Room for 32 entries at 19 bytes each (32 * 19 = 608); glTermAidCount must not go above that.
uint8_t glTermAidList[608];
int glTermAidCount;
ISO8583_MSG glSendPack;
ISO8583_MSG glRecvPack;

CCardPayDlg* glMainDlg;
int glInvokeType;
char szInvokeAmount[13];
char szInvokeWaybill[257];
volatile LONG glTxnBusy;
// Starts at zero, which leaves logging on; PayHost.cpp writes its log lines only while this is not
// above zero.
volatile LONG glLogOff;
// The one global here with a non-zero start value. The others have static storage and begin as
// zero bytes, so stTemp.iTransNo is 0, not 999, until the first reset.
volatile LONG glLogKeepDays = 15;
wchar_t szConfigPath[100];
HBITMAP glLogoBitmap;

// A snapshot of this structure is embedded in ST_POS_COM, so a new message field also changes the
// size of the context and of the files that hold it.
static_assert(sizeof(ISO8583_MSG) == 2447);
static_assert(sizeof(ST_TRANS_RECORD) == 1884);
static_assert(offsetof(ST_TRANS_RECORD, sAmount) == 10);
static_assert(offsetof(ST_TRANS_RECORD, lTraceNo) == 24);
static_assert(offsetof(ST_TRANS_RECORD, iTransNo) == 40);
static_assert(offsetof(ST_TRANS_RECORD, szTermId) == 52);
static_assert(offsetof(ST_TRANS_RECORD, szCardNo) == 61);
static_assert(offsetof(ST_TRANS_RECORD, szDate) == 82);
static_assert(offsetof(ST_TRANS_RECORD, szEntryMode) == 128);
static_assert(offsetof(ST_TRANS_RECORD, szCardOrg) == 136);
static_assert(offsetof(ST_TRANS_RECORD, szOldAuthInst) == 143);
static_assert(offsetof(ST_TRANS_RECORD, szIssuerId) == 218);
static_assert(offsetof(ST_TRANS_RECORD, szOldRefNo) == 268);
static_assert(offsetof(ST_TRANS_RECORD, sIccData) == 281);
static_assert(offsetof(ST_TRANS_RECORD, ucIccDataLen) == 536);
static_assert(offsetof(ST_TRANS_RECORD, szAID) == 554);
static_assert(offsetof(ST_TRANS_RECORD, bSwiped) == 611);
static_assert(offsetof(ST_TRANS_RECORD, szAppName) == 613);
static_assert(offsetof(ST_TRANS_RECORD, ucInstalPeriods) == 630);
static_assert(offsetof(ST_TRANS_RECORD, szInstalFirstPay) == 663);
static_assert(offsetof(ST_TRANS_RECORD, szGoodsCode) == 733);
static_assert(offsetof(ST_TRANS_RECORD, szPoints) == 801);
static_assert(offsetof(ST_TRANS_RECORD, szTelephone) == 814);
static_assert(offsetof(ST_TRANS_RECORD, szTransferCardNo) == 899);
static_assert(offsetof(ST_TRANS_RECORD, szTransferInCardNo) == 1092);
static_assert(offsetof(ST_TRANS_RECORD, ucTransferType) == 1113);
static_assert(offsetof(ST_TRANS_RECORD, szApprAmount) == 1127);
static_assert(offsetof(ST_TRANS_RECORD, szOldTermId) == 1141);
static_assert(offsetof(ST_TRANS_RECORD, sCardBalance) == 1171);
static_assert(offsetof(ST_TRANS_RECORD, sUnpredictNo) == 1178);
static_assert(offsetof(ST_TRANS_RECORD, sAIP) == 1183);
static_assert(offsetof(ST_TRANS_RECORD, ucCardSeqNo) == 1186);
static_assert(offsetof(ST_TRANS_RECORD, szIssuerAppData) == 1189);
static_assert(offsetof(ST_TRANS_RECORD, sMobileCard) == 1222);
static_assert(offsetof(ST_TRANS_RECORD, szWaybillNo) == 1626);

// The nested structures must add up: stTrans at 1772 plus 1884 bytes ends at 3656, and the request
// snapshot at 3969 plus 2447 ends at 6416, where bUseStoredTrack begins.
static_assert(sizeof(ST_POS_COM) == 6420);
static_assert(offsetof(ST_POS_COM, szRspCode) == 12);
static_assert(offsetof(ST_POS_COM, szMerchantNo) == 15);
static_assert(offsetof(ST_POS_COM, sPinBlock) == 31);
static_assert(offsetof(ST_POS_COM, szTrack2) == 51);
static_assert(offsetof(ST_POS_COM, szTrack3) == 102);
static_assert(offsetof(ST_POS_COM, szBatchDetail) == 223);
static_assert(offsetof(ST_POS_COM, iBatchDetailLen) == 736);
static_assert(offsetof(ST_POS_COM, bTxnApproved) == 1768);
static_assert(offsetof(ST_POS_COM, stTrans) == 1772);
static_assert(offsetof(ST_POS_COM, cBalanceSign) == 3672);
static_assert(offsetof(ST_POS_COM, ucCardInput) == 3674);
static_assert(offsetof(ST_POS_COM, sRevIccData) == 3677);
static_assert(offsetof(ST_POS_COM, iRevIccDataLen) == 3808);
static_assert(offsetof(ST_POS_COM, sScriptData) == 3812);
static_assert(offsetof(ST_POS_COM, iScriptDataLen) == 3940);
static_assert(offsetof(ST_POS_COM, bOnlineTxn) == 3944);
static_assert(offsetof(ST_POS_COM, szHolderId) == 3946);
static_assert(offsetof(ST_POS_COM, stSendPackSave) == 3969);
static_assert(offsetof(ST_POS_COM, bUseStoredTrack) == 6416);
static_assert(offsetof(ST_POS_COM, ucAppPath) == 6418);

static_assert(sizeof(ST_TRANS_CTRL) == 64);
static_assert(offsetof(ST_TRANS_CTRL, szCurOperPwd) == 4);
static_assert(offsetof(ST_TRANS_CTRL, cBatchUpStatus) == 21);
static_assert(offsetof(ST_TRANS_CTRL, ucBatchUpMode) == 22);
static_assert(offsetof(ST_TRANS_CTRL, szLastTxnDate) == 34);
static_assert(offsetof(ST_TRANS_CTRL, bSignedOn) == 43);
static_assert(offsetof(ST_TRANS_CTRL, iTransNum) == 44);
static_assert(offsetof(ST_TRANS_CTRL, bSaleDefault) == 50);
static_assert(offsetof(ST_TRANS_CTRL, bEmvCapkLoaded) == 53);
static_assert(offsetof(ST_TRANS_CTRL, bBlackListLoaded) == 55);

// Twenty 4-byte counts fill bytes 0 to 79, twenty 6-byte amounts fill 80 to 199, and the batch
// number follows at 200. A new bucket would move everything behind the counts and break the file
// format.
static_assert(sizeof(ST_BATCH_TOTALS) == 220);
static_assert(offsetof(ST_BATCH_TOTALS, sAmount) == 80);
static_assert(offsetof(ST_BATCH_TOTALS, lSettleBatchNo) == 200);
static_assert(offsetof(ST_BATCH_TOTALS, szSettleDateTime) == 204);

static_assert(sizeof(OperatorTable) == 1717);
// Two 4-byte head fields plus 256 entries of 20 bytes: 8 + 5120 = 5128.
static_assert(sizeof(ST_BLACKLIST) == 5128);
static_assert(sizeof(ST_TRACK_RECORD) == 184);
static_assert(offsetof(ST_TRACK_RECORD, szOldDate) == 176);

// Amount offsets of the buckets in the file: counts run in bucket order,
// the amounts do not.
static constexpr int kBucketAmountOffset[BT_COUNT] = {
    86, 80, 104, 110, 116, 122, 128, 134, 140, 146,   // domestic
    92, 98, 152, 158, 188, 194, 164, 170, 176, 182};  // other cards

// Turns the bucket's file offset into an index of sAmount by taking off the 80 bytes of counts and
// dividing by the 6-byte amount size. BT_CUP_CREDIT has offset 86 and gives slot 1, BT_CUP_DEBIT
// has 80 and gives slot 0, BT_FRN_CREDIT has 92 and gives slot 2. A bucket out of range also gives
// 0, which is a real slot, so the result can't serve as a validity check.
int BatchAmountSlot(int bucket) {
    if (bucket < 0 || bucket >= BT_COUNT) return 0;
    return (kBucketAmountOffset[bucket] - 80) / 6;
}
