// Every global structure of the card-payment program. The worker thread owns
// all of them; the dialog's thread touches only the shell values marked so.
// Record and context layouts are file formats: packed, little-endian,
// checked with static_assert in PayGlobals.cpp.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

class CCardPayDlg;

#pragma pack(push, 1)

// ---- Message structure of the host protocol (one slot per defined field) ----

struct ISO8583_MSG {
    char szMsgCode[6];     // message type, 4 digits
    uint8_t sBitMap[16];   // primary and secondary bitmap
    char sField2[21];      // primary account number
    char sField3[8];       // processing code
    char sField4[14];      // amount
    char sField11[8];      // system trace number
    char sField12[8];      // local time
    char sField13[6];      // local date
    char sField14[6];      // expiry date
    char sField15[6];      // settlement date
    char sField22[6];      // POS entry mode
    char sField23[5];      // card sequence number
    char sField25[4];      // condition code
    char sField26[4];      // PIN capture code
    char sField32[13];     // acquiring institution
    char sField35[39];     // track 2
    char sField36[106];    // track 3
    char sField37[14];     // retrieval reference number
    char sField38[8];      // authorisation code
    char szRspCode[4];     // response code (field 39)
    char sField41[10];     // terminal number
    char sField42[17];     // merchant number
    char sField44[27];     // additional response data
    char sField48[324];    // additional data
    char sField49[5];      // currency code
    uint8_t sField52[10];  // PIN block (binary: 2-byte length, bytes)
    char sField53[18];     // security control
    char sField54[42];     // balance
    uint8_t sField55[257]; // ICC data (binary)
    char sField58[102];    // electronic-cash data
    char sField60[130];    // reserved private: type, batch, network code
    char sField61[514];    // original message data
    char sField62[514];    // reserved private (binary during downloads)
    char sField63[165];    // reserved private
    uint8_t sField64[10];  // MAC (binary)
};

// ---- The transaction record: one pos.log record (1884 bytes) ----

struct ST_TRANS_RECORD {
    uint8_t bBatchUploaded;      // went up in a settlement batch upload
    uint8_t bVoided;             // voided: "(已撤销)"
    uint8_t bUploaded;           // offline record accepted: "(已上送)"
    uint8_t bUploadFailed;       // offline upload failed: "(上送失败)"
    uint8_t bUploadRejected;     // host declined the upload: "(上送被拒)"
    uint8_t bAdjusted;           // adjusted: "(已调整)"
    uint8_t bAdjustPending;      // adjusted before its upload
    uint8_t bTxnFailed;          // declined transaction kept for upload: "(交易失败)"
    uint8_t bOfflineDeclined;    // card declined offline: "(脱机拒绝)"
    uint8_t bPrinted;            // receipt printed
    uint8_t sAmount[6];          // amount, BCD fen; the balance for an inquiry
    uint8_t sOtherAmount[6];     // tip, or the accumulated pre-authorisation
    uint8_t reserved22[2];
    uint32_t lTraceNo;           // voucher (trace) number
    uint32_t lOldTraceNo;        // voucher number of the original
    uint32_t lBatchNo;           // batch number
    uint32_t lOldBatchNo;        // batch number of the original
    int32_t iTransNo;            // transaction type number
    int32_t iOldTransNo;         // type of the original
    uint32_t lPrintNo;           // print number of the receipt
    char szTermId[9];            // terminal number
    char szCardNo[21];           // card number
    char szDate[9];              // YYYYMMDD
    char szTime[7];              // hhmmss
    char szRefNo[13];            // retrieval reference number (field 37)
    char szAuthNo[7];            // authorisation code (field 38)
    char szExpDate[5];           // expiry YYMM
    char szOldDate[5];           // MMDD of the original
    char szEntryMode[4];         // POS entry mode and PIN digit
    char szOperNo[4];            // operator number
    char szCardOrg[4];           // card organisation ("CUP")
    char szOldAuthMode[3];       // authorisation mode of the original
    char szOldAuthInst[12];      // authorising institution of the original
    char szPrnText1[21];         // host text lines for the receipt
    char szPrnText2[21];
    char szPrnText3[21];
    char szIssuerId[12];         // issuing institution code
    char szAcquirerId[12];       // acquiring institution code
    char szAcqInstId[12];        // acquiring institution identification (field 32)
    char szOldTraceNo[7];        // original voucher number as text
    char szOldAuthNo[7];         // original authorisation code
    char szOldRefNo[13];         // original reference number
    uint8_t sIccData[255];       // ICC data (field 55)
    uint8_t ucIccDataLen;
    uint8_t bPanSeqPresent;
    uint8_t ucPanSeqNo;
    uint8_t sAppCrypt[8];        // application cryptogram
    uint8_t sArc[2];             // authorisation response code of the card
    uint8_t sTVR[5];             // terminal verification results
    char szAID[33];              // AID as hex text
    char szAppLabel[17];
    uint8_t sTSI[2];
    uint8_t sATC[2];
    uint8_t sTermCap[3];
    uint8_t bSwiped;             // read from the stripe
    uint8_t ucCardInputSave;     // copy of PosCom.ucCardInput
    char szAppName[17];          // application preferred name
    // Instalment, points and loyalty block.
    uint8_t ucInstalPeriods;
    uint8_t reserved631[32];
    char szInstalFirstPay[13];
    char szInstalCurrency[4];
    char szInstalFee[13];
    char szBonusPoints[13];
    char cFeeMode;
    char szFirstFee[13];
    char szFeePerPeriod[13];
    char szGoodsCode[31];
    char szExchangedPoints[11];
    char szAmountToPay[13];
    char szPointsBalance[13];
    char szPoints[13];
    char szTelephone[85];
    // Transfer card block.
    char szTransferCardNo[21];
    char szTransferTrack2[51];
    char szTransferTrack3[121];
    char szTransferInCardNo[21];
    uint8_t ucTransferType;
    char reserved1114[13];
    char szApprAmount[13];       // approved amount (reply field 4)
    uint8_t reserved1140;
    char szOldTermId[9];         // original terminal number
    char szInCardNo[21];         // card number of a transfer load
    uint8_t sCardBalance[6];     // electronic-cash balance
    uint8_t reserved1177;
    uint8_t sUnpredictNo[4];
    uint8_t reserved1182;
    uint8_t sAIP[2];
    uint8_t reserved1185;
    uint8_t ucCardSeqNo;
    uint8_t reserved1187[2];
    char szIssuerAppData[33];
    uint8_t sMobileCard[210];    // mobile-chip card data
    uint8_t reserved1432[194];
    char szWaybillNo[258];       // waybill number from the command line
};

// ---- The transaction context (6420 bytes; also dup_file and iccscript) ----

struct ST_POS_COM {
    uint8_t reserved0[12];
    char szRspCode[3];           // response code; in dup_file the reversal reason
    char szMerchantNo[16];       // merchant number
    uint8_t sPinBlock[8];        // PIN block
    uint8_t reserved39[12];
    char szTrack2[51];
    char szTrack3[121];
    char szBatchDetail[322];     // field 48 of a magnetic-card batch upload
    uint8_t reserved545[191];
    int32_t iBatchDetailLen;
    uint8_t reserved740[1028];
    uint8_t bTxnApproved;        // the reply counted as approved
    uint8_t bPartialAccepted;    // partial approval accepted by the operator
    uint8_t reserved1770[2];
    ST_TRANS_RECORD stTrans;     // the transaction record
    uint8_t reserved3656[16];
    char cBalanceSign;           // '-' for a negative balance, else ' '
    uint8_t ucFallBack;          // chip card fell back to the stripe
    uint8_t ucCardInput;         // 0 none, 1 swiped, 2 chip, 4 keyed, 8 fallback, 16 contactless, 32 mobile
    uint8_t bUploadingOffline;   // a stored offline record is being sent
    uint8_t bPinEntered;         // sPinBlock holds a PIN block
    uint8_t sRevIccData[128];    // ICC data for the reversal
    uint8_t reserved3805[3];
    int32_t iRevIccDataLen;
    uint8_t sScriptData[128];    // TLV data of the IC script advice
    int32_t iScriptDataLen;
    uint8_t bOnlineTxn;          // the kernel asked to go online
    uint8_t bEmvAfterOnline;     // the card was processed after the reply
    char szHolderId[23];         // cardholder identity
    uint8_t stSendPackSave[sizeof(ISO8583_MSG)];  // request snapshot
    uint8_t bUseStoredTrack;     // tracks restored from refnd.trk
    uint8_t ucCardSource;        // 2 contact, 16 contactless, 32 mobile
    uint8_t ucAppPath;           // EMV application path
    uint8_t reserved6419;
};

// ---- Control block ctrl.log (64 bytes) ----

struct ST_TRANS_CTRL {
    char szCurOper[4];           // current operator; 01 01 01 00 = none
    char szCurOperPwd[5];        // current operator password
    uint8_t reserved9[12];
    char cBatchUpStatus;         // batch-upload status of the settlement
    uint8_t ucBatchUpMode;       // batch-upload mode of the settlement
    uint8_t reserved23[11];
    char szLastTxnDate[9];       // date of the last financial transaction
    uint8_t bSignedOn;           // 1 after a sign-on; 0 forces one
    int32_t iTransNum;           // records in pos.log
    uint8_t reserved48[2];
    uint8_t bSaleDefault;        // inserted chip card starts a sale
    uint8_t reserved51[2];
    uint8_t bEmvCapkLoaded;      // CA public keys downloaded
    uint8_t bEmvAppLoaded;       // AID parameters downloaded
    uint8_t bBlackListLoaded;    // blacklist downloaded
    uint8_t reserved56[8];
};

// ---- Batch totals (220 bytes; lasttotal) ----

enum BatchBucket {
    BT_CUP_CREDIT, BT_CUP_DEBIT, BT_CUP_SALE, BT_CUP_VOID, BT_CUP_ECASH, BT_CUP_LOAD, BT_CUP_COMPL_REQ,
    BT_CUP_COMPL_NOTICE, BT_CUP_REFUND, BT_CUP_OFFLINE, BT_FRN_CREDIT, BT_FRN_DEBIT, BT_FRN_SALE, BT_FRN_VOID,
    BT_FRN_ECASH, BT_FRN_LOAD, BT_FRN_COMPL_REQ, BT_FRN_COMPL_NOTICE, BT_FRN_REFUND, BT_FRN_OFFLINE, BT_COUNT
};

struct ST_BATCH_TOTALS {
    int32_t iCount[BT_COUNT];    // counts, in bucket order
    uint8_t sAmount[20][6];      // amounts, in the file's own order (see BatchAmount)
    int32_t lSettleBatchNo;      // number of the settled batch
    char szSettleDateTime[15];   // YYYYMMDDhhmmss
    uint8_t reserved219;
};

// ---- Operator table oper.log (101 x 17 bytes) ----

struct ST_OPERATOR {
    char szOperNo[4];
    char szPassword[13];
};

// ---- Card blacklist (5128 bytes) ----

struct ST_BLACKLIST_ENTRY {
    int32_t iLen;
    char szCardNo[16];
};
struct ST_BLACKLIST {
    int32_t iCount;
    char szVersion[4];
    ST_BLACKLIST_ENTRY entries[256];
};

// ---- Track store refnd.trk (184 bytes a record) ----

struct ST_TRACK_RECORD {
    int32_t lTraceNo;
    char szTrack2[51];
    char szTrack3[121];
    char szOldDate[8];
};

#pragma pack(pop)

// ---- The scratch block of the running transaction ----

struct ST_TEMP {
    int32_t iTransNo;            // type being run; 999 after the reset
    int32_t iOldRecIndex;        // pos.log index of the original
    uint8_t ucPinRetry;          // PIN-entry attempt
    char cSettleFlagCup;         // settlement result, domestic cards
    char cSettleFlagFrn;         // settlement result, foreign cards
    char szDate[9];              // device date YYYYMMDD at the start
    char szTime[7];              // device time hhmmss
    char szRspHeader[7];         // first three header bytes of the reply, hex
    uint8_t bOldUploaded;        // original of an adjustment was uploaded
};

// ---- Terminal parameters from the configuration file ----

struct ST_TERM_PARAMS {
    uint8_t ucCommWaitTime;      // receive wait, seconds
    char szMerchantName[41];
    char szMerchantNo[16];
    char szTerminalNo[9];
    char szHostIp[20];
    char szHostPort[10];
    uint8_t sTpdu[5];
    uint8_t ucResendTimes;       // resends of reversals and offline uploads
    char cTrickleFeed;           // '0' stops offline uploads between transactions
    uint8_t ucKeyIndex;          // master-key index
    char cKeyType;               // '0' double-length keys, '1' single
    uint8_t ucTipRate;           // tip limit in percent
    char cAutoLogoff;            // '1' sign off after a settlement
    int32_t iMaxTransNum;        // maximum records in pos.log
    int32_t lNowTraceNo;         // current voucher number
    int32_t lNowBatchNo;         // current batch number
    int32_t lPrintNo;            // print number
    char cVoidSaleSwipe, cVoidAuthSwipe;
    int32_t lRefundLimit;        // refund limit in cents
    uint8_t ucTimeOut;           // operator time-out, seconds
    char cVoucherCopies;         // receipt copies
    char cVoidSalePin, cVoidAuthPin, cVoidCompletePin, cCompletePin;
    char cCompleteMode;
    uint8_t ucAdjustRate;
    char cCommType;              // communication type letter
    char cEmvEnabled;            // always '1'
    uint8_t ucOfflineUpNum;      // stored offline records that trigger an upload
    char szCupCode[5];
    char szTermModel[21];        // terminal model sent at sign-on
    char cTitleSel, cManualCard; // set by the provisioning import only
    char cPrintDetail;           // detail print offered after a settlement
    char cTermCapSel;            // '0' after an EnvFile import
};

// ---- The globals ----

extern ST_POS_COM PosCom;              // transaction context
extern ST_POS_COM glPosComSave;        // one-level save area of PosCom
extern ST_TEMP stTemp;                 // scratch block
extern ST_TERM_PARAMS stTermParams;    // terminal parameters
extern ST_TRANS_CTRL stTransCtrl;      // control block
extern ST_BATCH_TOTALS stBatchTotals;  // totals of the current batch
extern ST_BATCH_TOTALS stLastTotals;   // totals of the last settlement
extern ST_OPERATOR OperatorTable[101]; // operator table
extern uint8_t glTotalLimit[24];       // running amounts of the batch
extern ST_BLACKLIST glBlackList;       // downloaded card blacklist
extern uint8_t glTermAidList[608];     // terminal AID list, 19 bytes an entry
extern int glTermAidCount;
extern ISO8583_MSG glSendPack;         // request message
extern ISO8583_MSG glRecvPack;         // reply message

// Shell values (the dialog's thread sets them before the worker starts).
extern CCardPayDlg* glMainDlg;
extern int glInvokeType;
extern char szInvokeAmount[13];
extern char szInvokeWaybill[257];
extern volatile LONG glTxnBusy;        // worker writes, the dialog's thread reads
extern volatile LONG glLogOff;
extern volatile LONG glLogKeepDays;
extern wchar_t szConfigPath[100];
extern HBITMAP glLogoBitmap;

// Amount slot of a bucket inside stBatchTotals.sAmount.
int BatchAmountSlot(int bucket);

// The worker's request to end the program.
#define WM_PAY_CLOSE (WM_USER + 106)

// Working folder of the record files.
#define PAY_WORK_FOLDER ".\\ResidentFlash\\PXAppFile\\"
