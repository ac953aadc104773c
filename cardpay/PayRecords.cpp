/*
 * Keeps the terminal's record files: the transaction log pos.log, the track data file refnd.trk,
 * and single-block files that Whole saves or loads in one piece. SaveLogFile appends
 * PosCom.stTrans, and stTransCtrl.iTransNum says how many records count, so log and control file
 * have to stay in step. To void or adjust, FindRecordByTrace loads the original into PosCom and
 * notes its index in stTemp; UpdateOrigRecord later rewrites that slot. File errors pass through
 * Check, which feeds the text in ShowFileError.
 */
#include "PayRecords.h"

#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayPrint.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

namespace {

// Set by Check alone. A later success doesn't reset it, so it holds the last error seen on this
// thread.
thread_local int glLastFileError = 0;

// Hands the result back unchanged, so a file call can be wrapped inside its own test. Values below
// -8012 are not noted.
int Check(int result) {
    if (result < 0 && result >= -8012) glLastFileError = result;
    return result;
}

// Whole-file save (mode 3) or load (mode 1) at offset 0.
int Whole(const char* name, void* data, int size, bool save, bool quietWhenMissing = false) {
    // Lets an optional file be absent without the error screen and its wait for a key.
    if (!save && quietWhenMissing && File_Exist(name) < 0) return 13;
    int h = Check(File_Open(name, save ? 3 : 1));
    if (h < 0) {
        ShowFileError();
        return 13;
    }
    bool ok = Check(File_Seek(h, 0, 1)) >= 0;
    // A short transfer counts as failure, and so does a failed close below, since a save isn't
    // finished until the file has closed.
    if (ok) ok = (save ? File_Write(h, data, size) : File_Read(h, data, size)) == size;
    if (Check(File_Close(h)) < 0) ok = false;
    if (!ok) {
        ShowFileError();
        return 13;
    }
    return 0;
}

bool IsCup(const ST_TRANS_RECORD& r) { return strncmp(r.szCardOrg, "CUP", 3) == 0; }

void AddAmount(int bucket, const uint8_t* amount) {
    stBatchTotals.iCount[bucket] += 1;
    BcdAdd(stBatchTotals.sAmount[BatchAmountSlot(bucket)], amount, 6);
}

// The second amount is added to the sum without raising the count, because both belong to one
// transaction.
void AddBoth(int bucket, const ST_TRANS_RECORD& r, bool second) {
    AddAmount(bucket, r.sAmount);
    if (second) BcdAdd(stBatchTotals.sAmount[BatchAmountSlot(bucket)], r.sOtherAmount, 6);
}

bool In(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

}  // namespace

int LastFileError() { return glLastFileError; }

// Returns 18 when the log can't be opened, 19 when the seek fails and 21 when the write or close
// fails.
int SaveLogFile() {
    ST_TRANS_RECORD& t = PosCom.stTrans;
    // IsCup sorts records by this field when totals are built, so an unset organisation is stored
    // as CUP.
    if (t.szCardOrg[0] == '\0' || t.szCardOrg[0] == '0') strcpy(t.szCardOrg, "CUP");
    int h = Check(File_Open("pos.log", 3));
    if (h < 0) {
        ShowFileError();
        return 18;
    }
    // Records sit at a fixed stride of 1884 bytes, which must equal sizeof(ST_TRANS_RECORD); index
    // 3 starts at 5652. The same number is used in ReadLogRecord and RewriteRecord.
    if (Check(File_Seek(h, static_cast<long>(stTransCtrl.iTransNum) * 1884, 1)) < 0) {
        File_Close(h);
        ShowFileError();
        return 19;
    }
    bool written = File_Write(h, &t, sizeof t) == static_cast<int>(sizeof t);
    if (Check(File_Close(h)) < 0) written = false;
    if (!written) {
        ShowFileError();
        return 21;
    }
    // Raised only after write and close succeeded. After a failure the next record goes to the
    // same slot.
    stTransCtrl.iTransNum++;
    if (In(t.iTransNo, {1, 2, 3, 9, 21, 22, 20, 7, 57, 23})) {
        memcpy(stTransCtrl.szLastTxnDate, t.szDate, 8);
        stTransCtrl.szLastTxnDate[8] = '\0';
    }
    SaveCtrl();
    // These two types also store their track data, which LoadTrackRecord finds again by trace
    // number.
    if (t.iTransNo == 7 || t.iTransNo == 23) SaveTrackRecord();
    return 0;
}

// Fails with 13 and no error screen, leaving the message to the caller. The index isn't checked
// against iTransNum, so callers keep to that bound.
int ReadLogRecord(int index, ST_TRANS_RECORD* record) {
    if (!record || index < 0) return 13;
    int h = Check(File_Open("pos.log", 1));
    if (h < 0) return 13;
    bool ok = Check(File_Seek(h, static_cast<long>(index) * 1884, 1)) >= 0 &&
              File_Read(h, record, sizeof *record) == static_cast<int>(sizeof *record);
    File_Close(h);
    return ok ? 0 : 13;
}

namespace {
// Overwrites one slot in place; the record count doesn't change.
int RewriteRecord(int index, const ST_TRANS_RECORD& record) {
    int h = Check(File_Open("pos.log", 1));
    if (h < 0) return 13;
    bool ok = Check(File_Seek(h, static_cast<long>(index) * 1884, 1)) >= 0 &&
              File_Write(h, &record, sizeof record) == static_cast<int>(sizeof record);
    if (Check(File_Close(h)) < 0) ok = false;
    return ok ? 0 : 13;
}
}  // namespace

int MarkRecordPrinted(int index) {
    ST_TRANS_RECORD r;
    if (ReadLogRecord(index, &r) != 0) return 13;
    r.bPrinted = 1;
    return RewriteRecord(index, r);
}

// Needs stTemp.iOldRecIndex from an earlier FindRecordByTrace. The current type decides the mark:
// 22 sets adjusted, 21 changes an original of type 20 and leaves others alone, and the rest set
// voided.
int UpdateOrigRecord() {
    ST_TRANS_RECORD r;
    int index = stTemp.iOldRecIndex;
    if (ReadLogRecord(index, &r) != 0) return 13;
    if (stTemp.iTransNo == 22) {
        r.bAdjusted = 1;
    } else if (stTemp.iTransNo == 21) {
        if (r.iTransNo != 20) return 0;
        if (r.bUploaded) {
            r.bAdjusted = 1;
        } else {
            // The original hasn't been sent yet, so the new amount and time go straight into it.
            // bAdjustPending keeps it in the sums of SumBatchTotals, which drops other adjusted
            // type 20 records.
            memcpy(r.sAmount, PosCom.stTrans.sAmount, 6);
            r.bAdjusted = 1;
            r.bAdjustPending = 1;
            memcpy(r.szDate, PosCom.stTrans.szDate, sizeof r.szDate);
            memcpy(r.szTime, PosCom.stTrans.szTime, sizeof r.szTime);
        }
    } else {
        r.bVoided = 1;
    }
    return RewriteRecord(index, r);
}

// Returns 3 for an empty log, 10 when the trace isn't found, 13 on a read error, 11 or 17 when the
// record is already voided or adjusted, and 1 when the operator declines. PosCom is filled only
// after the operator confirms; record may be null.
int FindRecordByTrace(long trace, ST_TRANS_RECORD* record) {
    if (stTransCtrl.iTransNum <= 0) return 3;
    ST_TRANS_RECORD r;
    int index = 0;
    for (;; ++index) {
        if (index >= stTransCtrl.iTransNum) return 10;
        if (ReadLogRecord(index, &r) != 0) return 13;
        if (static_cast<long>(r.lTraceNo) == trace) break;
    }
    if (r.bVoided) return 11;
    if (r.bAdjusted) return 17;
    // Only ever cleared here, so the flag must be set before the call for an uploaded original to
    // show.
    if (!r.bUploaded) stTemp.bOldUploaded = 0;
    if (ConfirmVoidOriginal(&r) != 0) return 1;
    stTemp.iOldRecIndex = index;
    ST_TRANS_RECORD& t = PosCom.stTrans;
    memcpy(t.szCardNo, r.szCardNo, sizeof t.szCardNo);
    memcpy(t.szAuthNo, r.szAuthNo, sizeof t.szAuthNo);
    memcpy(t.szOldAuthNo, r.szAuthNo, sizeof t.szOldAuthNo);
    t.iOldTransNo = r.iTransNo;
    t.lOldBatchNo = r.lBatchNo;
    memcpy(t.sAmount, r.sAmount, 6);
    memcpy(t.szCardOrg, r.szCardOrg, sizeof t.szCardOrg);
    memcpy(t.szRefNo, r.szRefNo, sizeof t.szRefNo);
    // Skips the year and keeps the four digits of month and day.
    memcpy(t.szOldDate, r.szDate + 4, 4);
    t.szOldDate[4] = '\0';
    memcpy(t.szEntryMode, r.szEntryMode, 3);
    t.szEntryMode[3] = '\0';
    memcpy(t.szIssuerId, r.szIssuerId, sizeof t.szIssuerId);
    memcpy(t.szAcquirerId, r.szAcquirerId, sizeof t.szAcquirerId);
    memcpy(t.szWaybillNo, r.szWaybillNo, sizeof t.szWaybillNo);
    int cur = stTemp.iTransNo;
    // For these pairs the authorisation number comes from the original's own szOldAuthNo,
    // replacing the szAuthNo copied above.
    if ((cur == 5 && r.iTransNo == 3) || (cur == 91 && r.iTransNo == 90) || (cur == 104 && r.iTransNo == 101)) {
        memcpy(t.szAuthNo, r.szOldAuthNo, sizeof t.szAuthNo);
    } else if (cur == 21) {
        memcpy(t.szOldAuthMode, r.szOldAuthMode, sizeof t.szOldAuthMode);
        memcpy(t.szOldAuthInst, r.szOldAuthInst, sizeof t.szOldAuthInst);
        memcpy(t.szExpDate, r.szExpDate, sizeof t.szExpDate);
        if (r.iTransNo == 1) strcpy(t.szOldAuthMode, "00");
    } else if (r.iTransNo == 75) {
        // Copies every field from ucInstalPeriods up to, but not including, szTransferCardNo as
        // one block. The field order in ST_TRANS_RECORD decides what is carried over, so a field
        // moved into or out of that range changes this copy.
        constexpr size_t from = offsetof(ST_TRANS_RECORD, ucInstalPeriods);
        constexpr size_t to = offsetof(ST_TRANS_RECORD, szTransferCardNo);
        memcpy(reinterpret_cast<uint8_t*>(&t) + from, reinterpret_cast<const uint8_t*>(&r) + from, to - from);
    }
    if (record) *record = r;
    return 0;
}

// Rebuilds stBatchTotals from the log each time. If a read fails it returns 13 with the sums so
// far left in place.
int SumBatchTotals() {
    memset(&stBatchTotals, 0, sizeof stBatchTotals);
    if (stTransCtrl.iTransNum <= 0) return 3;
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD r;
        if (ReadLogRecord(i, &r) != 0) return 13;
        int type = r.iTransNo;
        if (r.bOfflineDeclined || (type == 66 && r.bTxnFailed) || (type == 20 && r.bAdjusted && !r.bAdjustPending))
            continue;
        bool cup = IsCup(r);
        // Other card organisations use the same bucket constants shifted by BT_FRN_CREDIT, so both
        // groups must keep the same order.
        int base = cup ? 0 : BT_FRN_CREDIT;
        bool frn22 = !cup && type == 22;
        // One record can feed several buckets. A CUP type 1 of 10.00 adds to debit and to sale;
        // once voided it drops out of debit but still counts as a sale.
        if ((In(type, {1, 57}) && !r.bVoided) || In(type, {3, 23, 20, 21, 22, 66, 67, 71}))
            AddBoth(base + BT_CUP_DEBIT, r, frn22);
        if (In(type, {6, 7, 68, 93, 74, 5})) AddAmount(base + BT_CUP_CREDIT, r.sAmount);
        if (In(type, {1, 57, 22})) AddBoth(base + BT_CUP_SALE, r, !cup);
        if (type == 6) AddBoth(base + BT_CUP_VOID, r, !cup);
        if (In(type, {66, 67})) AddAmount(base + BT_CUP_ECASH, r.sAmount);
        if (In(type, {68, 93})) AddAmount(base + BT_CUP_LOAD, r.sAmount);
        if (!r.bVoided) {
            if (type == 3) AddAmount(base + BT_CUP_COMPL_REQ, r.sAmount);
            if (type == 23) AddAmount(base + BT_CUP_COMPL_NOTICE, r.sAmount);
            if (type == 7) AddAmount(base + BT_CUP_REFUND, r.sAmount);
            if (In(type, {20, 21}) && (!r.bAdjusted || r.bAdjustPending)) AddAmount(base + BT_CUP_OFFLINE, r.sAmount);
        }
    }
    return 0;
}

int SaveTrackRecord() {
    ST_TRACK_RECORD rec{};
    rec.lTraceNo = static_cast<int32_t>(PosCom.stTrans.lTraceNo);
    memcpy(rec.szTrack2, PosCom.szTrack2, sizeof rec.szTrack2);
    memcpy(rec.szTrack3, PosCom.szTrack3, sizeof rec.szTrack3);
    memcpy(rec.szOldDate, PosCom.stTrans.szOldDate, 4);
    int h = Check(File_Open("refnd.trk", 3));
    if (h < 0) {
        ShowFileError();
        return 18;
    }
    // Seeks to the end, so records pile up and LoadTrackRecord has to scan from the start.
    if (Check(File_Seek(h, 0, 2)) < 0) {
        File_Close(h);
        ShowFileError();
        return 19;
    }
    bool ok = File_Write(h, &rec, sizeof rec) == static_cast<int>(sizeof rec);
    if (Check(File_Close(h)) < 0) ok = false;
    if (!ok) {
        ShowFileError();
        return 21;
    }
    return 0;
}

// Without the file it returns 0 and leaves PosCom untouched. With it, the first record of that
// trace is used, and reaching the end without a match gives the error screen and 20.
int LoadTrackRecord(long trace) {
    int h = File_Open("refnd.trk", 1);
    if (h < 0) return 0;
    if (Check(File_Seek(h, 0, 1)) < 0) {
        File_Close(h);
        ShowFileError();
        return 19;
    }
    ST_TRACK_RECORD rec;
    for (;;) {
        if (File_Read(h, &rec, sizeof rec) != static_cast<int>(sizeof rec)) {
            File_Close(h);
            ShowFileError();
            return 20;
        }
        if (rec.lTraceNo == trace) break;
    }
    File_Close(h);
    memcpy(PosCom.szTrack2, rec.szTrack2, sizeof PosCom.szTrack2);
    memcpy(PosCom.szTrack3, rec.szTrack3, sizeof PosCom.szTrack3);
    PosCom.szTrack2[sizeof PosCom.szTrack2 - 1] = '\0';
    PosCom.szTrack3[sizeof PosCom.szTrack3 - 1] = '\0';
    memcpy(PosCom.stTrans.szOldDate, rec.szOldDate, 4);
    PosCom.stTrans.szOldDate[4] = '\0';
    memset(&rec, 0, sizeof rec);  // track data does not linger
    return 0;
}

int SaveIccScript() {
    ISO8583_MSG* saved = reinterpret_cast<ISO8583_MSG*>(PosCom.stSendPackSave);
    // The trace number is written into the saved packet before the whole of PosCom goes to disk.
    // The remainder keeps it at six digits: 1234567 becomes 234567.
    snprintf(saved->sField11, sizeof saved->sField11, "%06lu", static_cast<unsigned long>(PosCom.stTrans.lTraceNo % 1000000));
    return Whole("iccscript", &PosCom, sizeof PosCom, true);
}

int LoadIccScript() { return Whole("iccscript", &PosCom, sizeof PosCom, false); }

int SaveBlackList() { return Whole("blacklist", &glBlackList, sizeof glBlackList, true); }

int LoadBlackList() {
    int r = Whole("blacklist", &glBlackList, sizeof glBlackList, false, true);
    // A damaged count never walks past the table.
    if (glBlackList.iCount < 0) glBlackList.iCount = 0;
    if (glBlackList.iCount > 256) glBlackList.iCount = 256;
    return r;
}

// In these pairs a load succeeds only if it reads the full size, so enlarging one of the
// structures makes an existing smaller file fail with 13.
int SaveCtrl() { return Whole("ctrl.log", &stTransCtrl, sizeof stTransCtrl, true); }
int LoadCtrl() { return Whole("ctrl.log", &stTransCtrl, sizeof stTransCtrl, false); }
int SaveOperTable() { return Whole("oper.log", OperatorTable, sizeof OperatorTable, true); }
int LoadOperTable() { return Whole("oper.log", OperatorTable, sizeof OperatorTable, false); }
int SaveTotalLimit() { return Whole("total.lmt", glTotalLimit, sizeof glTotalLimit, true); }
int LoadTotalLimit() { return Whole("total.lmt", glTotalLimit, sizeof glTotalLimit, false); }
int SaveLastTotal() { return Whole("lasttotal", &stLastTotals, sizeof stLastTotals, true); }
int LoadLastTotal() { return Whole("lasttotal", &stLastTotals, sizeof stLastTotals, false); }

// glTotalLimit holds four 6-byte BCD sums: CUP debit at 0, CUP credit at 6, credit for other cards
// at 12 and their debit at 18. It is saved even when the type matches neither list.
int AddTotalLimit() {
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    bool cup = IsCup(t);
    int type = t.iTransNo;
    if (In(type, {1, 57, 3, 23, 20, 21, 22})) {
        uint8_t* sum = glTotalLimit + (cup ? 0 : 18);
        BcdAdd(sum, t.sAmount, 6);
        if (!cup && type == 22) BcdAdd(sum, t.sOtherAmount, 6);
    } else if (In(type, {6, 7, 5})) {
        BcdAdd(glTotalLimit + (cup ? 6 : 12), t.sAmount, 6);
    }
    return SaveTotalLimit();
}

int LoadTermAidList() {
    memset(glTermAidList, 0, sizeof glTermAidList);
    glTermAidCount = 0;
    int h = File_Open("termaid.lst", 1);
    if (h < 0) return 13;
    int n = File_Read(h, glTermAidList, sizeof glTermAidList);
    File_Close(h);
    if (n < 0) return 13;
    // Entries are 19 bytes each and a partial last one is ignored: 40 bytes give 2. The list is
    // cleared beforehand, so a failed load leaves it empty.
    glTermAidCount = n / 19;
    return 0;
}

void ShowFileError() {
    struct Row {
        int code;
        const char* text;
    };
    static constexpr Row kTexts[] = {
        {-8012, "权限不作"}, {-8011, "前移溢出"}, {-8010, "后移溢出"}, {-8008, "文件未打开"},
        {-8007, "无文件系统"}, {-8006, "无效模式"}, {-8005, "无效句柄"}, {-8004, "文件太多"},
        {-8003, "空间不足"}, {-8002, "文件不存在"}, {-8001, "文件已存在"},
    };
    const char* text = "其它错误";
    for (const auto& row : kTexts)
        if (row.code == glLastFileError) text = row.text;
    ScreenClearLines(2, 7);
    ScreenShowLine("文件错误", 2, 1, 0);
    ScreenShowLine(text, 6, 1, 0);
    Beep6();
    WaitKeyOrCancel(3);
}

// Row 0 is "000" with the supervisor password and rows 1 to 5 are "001" to "005". The remaining
// rows get a number of three 0x01 bytes, which isn't a digit string.
void SetDefaultOperators() {
    std::string supervisor = PayDefault("主管密码");
    std::string oper = PayDefault("操作员密码");
    memset(OperatorTable, 0, sizeof OperatorTable);
    for (int i = 0; i < 101; ++i) {
        ST_OPERATOR& o = OperatorTable[i];
        if (i == 0) strcpy(o.szOperNo, "000");
        else if (i <= 5) snprintf(o.szOperNo, sizeof o.szOperNo, "%03d", i);
        else memcpy(o.szOperNo, "\x01\x01\x01", 4);
        const std::string& pwd = i == 0 ? supervisor : oper;
        strncpy(o.szPassword, pwd.c_str(), sizeof o.szPassword - 1);
    }
}

// Shows two pages. A key on the first merely turns the page; the answer is the key pressed on the
// second.
int ConfirmVoidOriginal(const ST_TRANS_RECORD* original) {
    char name[32];
    GetTxnName(original->iTransNo, name);
    char masked[32] = {};
    MaskPan(original->szCardNo, masked);
    char card[21];
    snprintf(card, sizeof card, "%.20s", masked);
    ScreenClearLines(2, 13);
    ScreenShowLine(name, 2, 0, 0);
    ScreenShowCardNo(card, 4, 0);
    ScreenPrintAt(0, 6, 0, "凭证号:%06ld", static_cast<long>(original->lTraceNo));
    if (glLogOff <= 0) DebugLogA("撤销运单号: %s", original->szWaybillNo);
    GetKey();

    char amount[32];
    BcdAmountToText(original->sAmount, amount);
    ScreenClearLines(2, 13);
    ScreenPrintAt(0, 4, 0, "金额:%8.10s", amount);
    if (glLogOff <= 0) DebugLogA("撤销金额: %s", amount);
    ScreenShowLine("交易参考号:", 6, 0, 0);
    ScreenPrintAt(0, 8, 0, " %s", original->szRefNo);
    return WaitKeyOrCancel(stTermParams.ucTimeOut) == KEY_ENTER ? 0 : 1;
}
