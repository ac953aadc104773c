/*
 * Carries a prepared transaction to the host and settles its outcome. CommProc chooses between
 * chip processing and PlainExchange; the plain path uses SendRecvPacket for each exchange, and
 * AfterTranProc turns the response code into screens, the result file, the log record and the
 * ticket. State passes through the globals PosCom, stTemp and glSendPack, so uploads made in
 * between are wrapped in SaveTransContext and RestoreTransContext. The reversal record is saved
 * between sending and receiving, and the trace number advances there too, so a request sent again
 * needs SetTrace first.
 */
#include "PayOnline.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayDownload.h"
#include "PayEmv.h"
#include "PayEmvCallbacks.h"
#include "PayHostCalls.h"
#include "PayPrint.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayHost.h"
#include "PayRecords.h"
#include "PayResult.h"
#include "PayReversal.h"
#include "PayScreens.h"
#include "PaySecure.h"
#include "PayShell.h"
#include "PayTrans.h"
#include "PayUpload.h"
#include "oslayer/payment.h"

// Cleared at the start of SendRecvPacket and set when connecting, sending or receiving fails. A
// request that cannot be built or a reply that fails its checks leaves it 0. CommProc uploads
// nothing more while it is set.
uint8_t bCommFail;

namespace {

bool In(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

void Frame() { LcdDrawRect(0, 0, 128, 112); }

// Puts the current trace number into both the record and field 11, which have to agree.
// SendRecvPacket steps the counter after sending, so this is called again before another request.
void SetTrace() {
    PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
    snprintf(glSendPack.sField11, sizeof glSendPack.sField11, "%06ld", static_cast<long>(stTermParams.lNowTraceNo % 1000000));
}

// Compares the first two characters only. AfterTranProc handles 00 and 10 before it asks, so there
// this decides about the remaining codes.
bool Approval(const char* code) {
    for (const char* c : {"00", "10", "11", "A2", "A4", "A5", "A6"})
        if (strncmp(code, c, 2) == 0) return true;
    return false;
}

// The success lines of the result file for a sale or void.
void SuccessText(char* out, size_t size, bool printed) {
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    const char* type = t.iTransNo == 6 ? "消费撤消" : "消费";
    snprintf(out, size,
             "交易结果:成功\r\n交易类型:%s\r\n终端号:%s\r\n卡号:%s\r\n交易时间:%.4s-%.2s-%.2s %.2s:%.2s:%.2s\r\n"
             "终端流水:%s\r\n银联流水:%s\r\n运单号:%s\r\n打印结果:%s\r\n",
             type, t.szTermId, t.szCardNo, t.szDate, t.szDate + 4, t.szDate + 6, t.szTime, t.szTime + 2, t.szTime + 4,
             glRecvPack.sField11, t.szRefNo, t.szWaybillNo, printed ? "已打" : "未打");
}

// The types that get a log record of their own. An adjustment, 21, gets one only if the original
// was already uploaded; otherwise AfterTranProc turns it into a type 20.
bool SavedType(int type) {
    return In(type, {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 22, 23, 57, 66, 67, 68, 69, 70, 71, 82, 83, 84, 85, 86, 87, 88,
                     89, 90, 91, 92, 93, 94, 95, 97, 98, 99, 100, 101, 102, 104, 106}) ||
           (type >= 74 && type <= 80) || (type == 21 && stTemp.bOldUploaded == 1);
}

// 0 accepted (bPartialAccepted 1, the difference shown), 1 refused.
int ConfirmPartialApproval() {
    LcdClear();
    Beep();
    ScreenShowLine("请确认", 0, 1, 0);
    ScreenShowLine("部分承兑交易", 2, 1, 0);
    ScreenShowLine("接受Y 取消N", 6, 1, 0);
    Frame();
    for (;;) {
        int key = GetKey();
        if (key == KEY_CANCEL) {
            PosCom.bPartialAccepted = 0;
            return 1;
        }
        if (key != KEY_ENTER) continue;
        PosCom.bPartialAccepted = 1;
        const ST_TRANS_RECORD& t = PosCom.stTrans;
        // The request amount is still in sAmount here, because AfterTranProc puts the approved
        // amount there only after this call. With 10000 requested and 6000 approved, 4000 is shown
        // as unpaid; an approval at or above the request shows 0.
        char digits[13];
        BcdToAsciiZ(digits, t.sAmount, 12);
        long requested = DigitsToLong(digits, 12);
        long approved = DigitsToLong(t.szApprAmount, 12);
        char unpaid[24], line[32];
        AmountToText(unpaid, requested > approved ? requested - approved : 0);
        snprintf(line, sizeof line, "%s元", unpaid);
        LcdClear();
        Beep();
        ScreenShowLine("未付金额", 2, 1, 0);
        ScreenShowLine(line, 4, 1, 0);
        ScreenShowLine("请另行收取", 6, 1, 0);
        Frame();
        WaitKeyOrTimeout(stTermParams.ucTimeOut);
        return 0;
    }
}

// The ICC data of a chip request joins its reversal record. Reading dup_file
// back replaces the whole context (tracks and PIN block are not kept there),
// so the live context is put back with only the reversal's ICC data taken.
void AddReversalIcc() {
    static ST_POS_COM live;
    live = PosCom;
    int r = SaveReversalIccData();
    if (r == 0) {
        memcpy(live.sRevIccData, PosCom.sRevIccData, sizeof live.sRevIccData);
        live.iRevIccDataLen = PosCom.iRevIccDataLen;
    }
    PosCom = live;
    if (r != 0 && glLogOff <= 0) DebugLogA("SaveReversalIccData ret:%d", r);
}

// The setting counts the first sending too: 3 gives 2 resends, while 0 and 1 give none.
int ResendCount() { return stTermParams.ucResendTimes > 0 ? stTermParams.ucResendTimes - 1 : 0; }

void UploadOffline() {
    SendIccOffLineTrans(2, ResendCount());
}

// The exchange of a transaction that needs no chip processing, with the PIN
// re-entry for "55".
int PlainExchange() {
    SendScriptAdvice();
    // Set again after the script advice, so the request goes out under the current transaction's
    // type.
    PosCom.stTrans.iTransNo = stTemp.iTransNo;
    if (glLogOff <= 0)
        DebugLogA("--------------联机交易类型(iTransNo):%d-----------------", stTemp.iTransNo);
    memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
    if (!stTransCtrl.bEmvAppLoaded || !stTransCtrl.bEmvCapkLoaded) {
        DownloadMissingEmvData();
        // The downloads come between preparing the request and sending it, so the trace number is
        // taken afresh.
        SetTrace();
    }
    int retries = 0;
    ScreenClearLines(2, 13);
    ScreenShowLine(" 处理中,稍候", 6, 0, 0);
    Frame();
    int result = SendRecvPacket();
    // A result of 0 means that a valid reply arrived, whatever its code, so the reversal record is
    // no longer needed. When the exchange fails, dup_file stays and UpdateReversalReason gets the
    // result.
    while (result == 0) {
        File_Remove("dup_file");
        // Only a 55 counts as a retry. The PIN can be entered twice more, making three requests in
        // all; a third 55 goes to AfterTranProc as a refusal.
        if (strncmp(PosCom.szRspCode, "55", 2) != 0 || ++retries > 2) return AfterTranProc();
        if (glLogOff <= 0) DebugLogA("---------重新输入密码:%d---------", retries);
        int r = EnterPIN(1);
        if (r != 0) return r;
        SetPinFields();
        stTemp.ucPinRetry++;
        SetTrace();
        memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
        ScreenClearLines(2, 13);
        ScreenShowLine(" 处理中,稍候", 6, 0, 0);
        Frame();
        result = SendRecvPacket();
    }
    return UpdateReversalReason(result);
}

}  // namespace

int NeedTraceStep(int id) {
    return In(id, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 23, 56, 57, 66, 68, 69, 70, 71, 75, 76, 77, 78, 79,
                   80, 82, 83, 84, 85, 86, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 104, 106})
               ? 1
               : 0;
}

// Runs from 1 to 999999 and back to 1, so 0 is never given out. The setting is written at once, so
// the number survives a restart.
void IncTraceNo() {
    long next = stTermParams.lNowTraceNo + 1;
    if (next < 1 || next > 999999) next = 1;
    stTermParams.lNowTraceNo = static_cast<int32_t>(next);
    char text[8];
    snprintf(text, sizeof text, "%06ld", next);
    SetConfigItem("凭证号", text);
}

// Tries a second time before giving up; the second attempt's result is the one returned.
int Connect() {
    ScreenClearLines(2, 13);
    ScreenShowLine("  正在接入网络 ", 4, 1, 0);
    ScreenShowLine(" 处理中, 请稍候", 6, 1, 0);
    Frame();
    if (SockConnect(stTermParams.szHostIp, stTermParams.szHostPort) == 0) return 0;
    return SockConnect(stTermParams.szHostIp, stTermParams.szHostPort);
}

// Makes one request and reply. Returns 0 for a reply that passed its checks, whatever the host
// decided, 4 when the request cannot be built, 5, 6 and 7 for a failed connection, sending or
// receiving, and 22 or 8 for a bad reply. Callers must still look at szRspCode.
int SendRecvPacket() {
    bCommFail = 0;
    ScreenClearLines(2, 13);
    ScreenShowLine(" 正在处理数据", 4, 0, 0);
    ScreenShowLine(" 请稍等...", 6, 0, 0);
    Frame();
    if (GenReqPacket() < 0) return 4;
    if (Connect() != 0) {
        bCommFail = 1;
        return 5;
    }
    ScreenClearLines(2, 13);
    ScreenShowLine(" 已连接银联中心", 4, 0, 0);
    ScreenShowLine(" 处理中...", 6, 0, 0);
    ScreenClearLines(8, 13);
    ScreenShowLine(" 数据发送..", 8, 0, 0);
    ScreenShowLine(" 通讯中勿按退出", 10, 0, 0);
    Frame();
    if (SendPacket(sSendBuf, usSendPacketLen) != 0) {
        bCommFail = 1;
        return 6;
    }
    int id = stTemp.iTransNo;
    // From here on the host may have booked the transaction, so the reversal record is saved
    // before waiting for the reply. If none comes, the record is there to undo the transaction,
    // and 06 stands as the response code.
    if (NeedReversal(id)) {
        strcpy(PosCom.szRspCode, "06");
        memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
        SaveReversalData();
        if (PosCom.ucCardInput == 2 || In(id, {66, 68, 69, 70, 71})) AddReversalIcc();
    }
    // Stepped only after a successful sending, so a failed connection does not use up a number.
    if (NeedTraceStep(id)) IncTraceNo();
    ScreenClearLines(8, 13);
    ScreenShowLine(" 数据接收..", 8, 0, 0);
    ScreenShowLine(" 通讯中勿按退出", 10, 0, 0);
    Frame();
    if (glLogOff <= 0) DebugLogA("ucCommWaitTime:%d", stTermParams.ucCommWaitTime);
    memset(sRecvBuf, 0, sizeof sRecvBuf);
    if (RecvPacket(sRecvBuf, &usRecvPacketLen, stTermParams.ucCommWaitTime) != 0) {
        bCommFail = 1;
        return 7;
    }
    int r = ProcRspPacket();
    if (r >= 0) return 0;
    return r == -2 ? 22 : 8;
}

// Counts offline transactions still to be uploaded, leaving out those declined, voided, rejected
// or already tried without success. On a read error it returns the error, and count covers only
// the records before it.
int CountPendingOffline(int* count) {
    *count = 0;
    ST_TRANS_RECORD r;
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        int e = ReadLogRecord(i, &r);
        if (e != 0) return e;
        if (r.bOfflineDeclined == 1) continue;
        bool waiting = r.iTransNo == 57 || r.iTransNo == 67 || (r.iTransNo == 66 && r.bTxnFailed != 1);
        if (waiting && !r.bUploaded && !r.bUploadFailed && !r.bUploadRejected && !r.bVoided) ++*count;
    }
    return 0;
}

// Sends waiting offline transactions and adjustments along with an online one. The uploads use the
// same globals, so the current transaction is saved and put back around them. Only the result of
// the adjustments is returned.
int TrickleFeedOffLineTxn() {
    if (glLogOff <= 0) DebugLogA("进入TrickleFeedOffLineTxn函数");
    if (stTermParams.cTrickleFeed == '0' || stTemp.iTransNo == 15) return 0;
    SaveTransContext();
    UploadOffline();
    int r = SendOffLineAdjustTrans(2, ResendCount());
    RestoreTransContext();
    return r;
}

int CommProc() {
    if (glLogOff <= 0) DebugLogA("进入CommProc函数");
    int id = stTemp.iTransNo;
    int input = PosCom.ucCardInput;
    // Chip processing needs both the card input and the type to fit: input 2 with one of the
    // listed types, or input 16 with type 66. Everything else takes the plain exchange.
    bool emv = (input == 2 && In(id, {1, 2, 9, 67, 68, 69, 70, 71, 75, 77, 78, 81})) || (input == 16 && id == 66);
    int result = 0;
    if (emv) {
        result = ProcEmvTran();
        if (result == 0) {
            result = AfterTranProc();
            if (glLogOff <= 0) {
                DebugLogA("AfterTranProc ret:%d", result);
                DebugLogA("PosCom.bOnlineTxn:%d", PosCom.bOnlineTxn);
            }
            if (PosCom.bOnlineTxn == 1 && !In(stTemp.iTransNo, {14, 15, 16})) TrickleFeedOffLineTxn();
            int pending = 0;
            // pending > 0 matters when the limit is 0: without it the upload would start with
            // nothing waiting.
            if (CountPendingOffline(&pending) == 0 && pending > 0 && pending >= stTermParams.ucOfflineUpNum) {
                ScreenClearLines(2, 13);
                ScreenShowLine(" 正上送离线交易 ", 2, 1, 0);
                Frame();
                SaveTransContext();
                SendScriptAdvice();
                UploadOffline();
                SendOffLineAdjustTrans(2, ResendCount());
                RestoreTransContext();
            }
            return result;
        }
        LcdClear();
    } else {
        result = PlainExchange();
    }
    // The chip went online and the host's code was not 00, so AfterTranProc still has to show and
    // settle it. The result becomes 39, the value used for a refusal.
    if (PosCom.bEmvAfterOnline == 1 && (input == 2 || input == 16) && strncmp(PosCom.szRspCode, "00", 2) != 0 &&
        result != 1) {
        AfterTranProc();
        result = 39;
        LcdClear();
    }
    id = stTemp.iTransNo;
    // After a failed line nothing further is sent. Otherwise the type and the request are put in
    // place before the feed, and SetTrace follows it because the uploads may have moved the
    // counter on.
    if (!In(id, {14, 15, 16}) && bCommFail == 0) {
        PosCom.stTrans.iTransNo = stTemp.iTransNo;
        memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
        TrickleFeedOffLineTxn();
        SetTrace();
    }
    if (glLogOff <= 0) DebugLogA("CommProc函数的返回值(transResult):%d ", result);
    return result;
}

// Returns 0 when the transaction stands and 39 when the host refused it; a refusal leaves before
// anything is saved or printed. The first types listed skip all of this and return 0 without a
// look at the code.
int AfterTranProc() {
    if (glLogOff <= 0) DebugLogA("进入AfterTranProc函数");
    // Kept in a local, so the tests further down still see 21 after the record's own type has
    // become 20.
    int type = stTemp.iTransNo;
    if (type == 15 || type == 16 || (type >= 24 && type <= 28)) return 0;
    ST_TRANS_RECORD& t = PosCom.stTrans;
    char text[1024] = {};
    const char* code = PosCom.szRspCode;
    if (strncmp(code, "00", 2) == 0) {
        PosCom.bTxnApproved = 1;
        if (type == 21) {
            ScreenClearLines(0, 7);
            ScreenShowLine("调整成功", 3, 1, 0);
            Frame();
            WorkerSleep(1000);
        } else {
            ScreenClearLines(2, 13);
            ScreenShowLine("交易成功", 5, 1, 0);
            Frame();
            SuccessBeep();
            t.bPrinted = 0;
            // Other types leave text empty, and WriteTxnResult gets an empty string.
            if (type == 1 || type == 6) SuccessText(text, sizeof text, false);
            WriteTxnResult(text);
            WorkerSleep(1000);
        }
    } else if (strncmp(code, "10", 2) == 0) {
        PosCom.bTxnApproved = 1;
        snprintf(t.szApprAmount, sizeof t.szApprAmount, "%.12s", glRecvPack.sField4);
        // The return value is not used; the answer is read from bPartialAccepted. The approved
        // amount replaces the requested one whichever way the operator decides.
        ConfirmPartialApproval();
        // Aligns the amount to the right in twelve digits: 6000 becomes 000000006000. One longer
        // than twelve leaves the zeros.
        char digits[13] = "000000000000";
        size_t n = strlen(glRecvPack.sField4);
        if (n <= 12) memcpy(digits + 12 - n, glRecvPack.sField4, n);
        AsciiToBcd(t.sAmount, digits, 12);
        LcdClear();
        ScreenShowLine(PosCom.bPartialAccepted ? "处理中" : "交易撤销中", 3, 1, 0);
        Frame();
        if (type == 1 || type == 6) SuccessText(text, sizeof text, false);
        WriteTxnResult(text);
    } else {
        ShowHostError(0);
        if (!Approval(code)) {
            DoHostDownloadRequest();
            return 39;
        }
        PosCom.bTxnApproved = 1;
        if (type == 1 || type == 6) SuccessText(text, sizeof text, false);
        WriteTxnResult(text);
    }
    // Only TA followed by at least twelve digits is taken, hence the length of 14. Any other
    // content leaves the amount at zero.
    if (type == 8 && glRecvPack.sField54[0]) {
        memset(t.sOtherAmount, 0, sizeof t.sOtherAmount);
        if (strncmp(glRecvPack.sField54, "TA", 2) == 0 && strlen(glRecvPack.sField54) >= 14)
            AsciiToBcd(t.sOtherAmount, glRecvPack.sField54 + 2, 12);
    }
    bool print = false;
    if (SavedType(type)) {
        UpperCardOrg();
        t.lPrintNo = static_cast<uint32_t>(stTermParams.lPrintNo);
        // A failed save is shown to the operator, but totals and ticket still follow, since the
        // host has already approved.
        if (SaveLogFile() != 0) ShowNoticeCentred("文件操作失败", 2);
        AddTotalLimit();
        print = true;
    } else if (type == 21 && stTemp.bOldUploaded == 0) {
        // The original has not been uploaded yet, so no new record is made: the ticket carries the
        // original's trace number, and UpdateOrigRecord below changes the stored one.
        t.lTraceNo = t.lOldTraceNo;
        t.iTransNo = 20;
        print = true;
    }
    if (type == 9 || type == 105) {
        char amount[32];
        BcdAmountToText(t.sAmount, amount);
        char line[40];
        snprintf(line, sizeof line, "%c%s", PosCom.cBalanceSign ? PosCom.cBalanceSign : ' ', amount);
        ScreenClearLines(2, 13);
        ScreenShowLine("查询成功", 4, 1, 0);
        ScreenShowLine("可用余额", 6, 1, 0);
        ScreenShowLine(line, 8, 1, 0);
        Frame();
        WaitKeyOrCancel(3);
    } else if (type == 66 || type == 67) {
        ScreenClearLines(2, 13);
        ScreenShowLine("交易成功", 2, 1, 0);
        if (glHostApproved == 0) {
            char amount[32];
            BcdAmountToText(t.sCardBalance, amount);
            char line[40];
            snprintf(line, sizeof line, "%c%s", PosCom.cBalanceSign ? PosCom.cBalanceSign : ' ', amount);
            ScreenShowLine("可用余额", 4, 1, 0);
            ScreenShowLine(line, 6, 1, 0);
            Frame();
        }
        WaitKeyOrCancel(5);
    } else if (type == 81) {
        char points[16];
        snprintf(points, sizeof points, "%ld", DigitsToLong(t.szPoints, 12));
        ScreenClearLines(2, 13);
        ScreenShowLine("查询成功", 2, 1, 0);
        ScreenShowLine("可用积分", 4, 1, 0);
        ScreenShowLine(points, 6, 1, 0);
        Frame();
        WaitKeyOrCancel(5);
    }
    // These types act on an earlier transaction, so its record is changed too, after the new one
    // is saved.
    if (In(type, {5, 6, 21, 22, 76}) && UpdateOrigRecord() != 0) ShowNoticeCentred("文件操作失败", 2);
    if (print) {
        int printed = PrtTicket(0);
        if (glLogOff <= 0) DebugLogA("PrtTicket ret:%d", printed);
        // The record was saved as unprinted. Once the ticket is out, the newest record, at
        // iTransNum - 1, is marked and the result text is written again with the new print state.
        // This relies on nothing being logged since SaveLogFile.
        if (printed == 0 && (type == 1 || type == 6)) {
            t.bPrinted = 1;
            if (MarkRecordPrinted(stTransCtrl.iTransNum - 1) != 0) ShowNoticeCentred("文件操作失败", 2);
            SuccessText(text, sizeof text, true);
            WriteTxnResult(text);
        }
    }
    DoHostDownloadRequest();
    return 0;
}
