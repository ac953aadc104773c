// The worker threads of the command-line types: each runs the per-run start,
// does its function and asks the dialog to close the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "CardPayDlg.h"
#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayLogon.h"
#include "PayResult.h"
#include "PayGlobals.h"
#include "PayPrint.h"
#include "PayQuery.h"
#include "PayRecords.h"
#include "PaySettings.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "PayTrans.h"
#include "PayCard.h"
#include "PaySecure.h"
#include "PaySettle.h"
#include "PayFields.h"
#include "PayOnline.h"
#include "PayReversal.h"
#include "oslayer/emvkernel.h"
#include "oslayer/payment.h"

namespace {

}  // namespace

// WorkerStop unwinds the work from whatever depth it is thrown and is caught here, so it does not
// leave the thread. Other exceptions are not caught. The close message is left out once a stop was
// requested, because SendMessage waits for the dialog to handle it.
template <typename Work>
DWORD RunWorker(LPVOID param, const char* name, Work work) {
    auto* dialog = static_cast<CCardPayDlg*>(param);
    try {
        work(dialog);
    } catch (const WorkerStop&) {
        // The dialog is closing; nothing half done is left behind.
    }
    if (glLogOff <= 0) DebugLogA("%s结束", name);
    if (!dialog->StopRequested()) SendMessage(dialog->m_hWnd, WM_PAY_CLOSE, 0, 0);
    return 1;
}

namespace {

// Writes a failure result; the first line is fixed, so this is not for reporting a success.
void ResultLines(const char* type, const char* info) {
    char text[1024];
    snprintf(text, sizeof text, "交易结果:失败\r\n交易类型:%s\r\n信息:%s\r\n", type, info);
    WriteTxnResult(text);
}

// Every transaction works as operator "001".
void SetWorkingOperator() {
    strcpy(stTransCtrl.szCurOper, "001");
    std::string pwd = PayDefault("操作员密码");
    // Clearing first and copying one byte less than the size keeps the password terminated,
    // however long the configured one is.
    memset(stTransCtrl.szCurOperPwd, 0, sizeof stTransCtrl.szCurOperPwd);
    strncpy(stTransCtrl.szCurOperPwd, pwd.c_str(), sizeof stTransCtrl.szCurOperPwd - 1);
    SaveCtrl();
}

// The common start of a transaction up to the point where it goes online;
// false when the store is full (the caller reports it).
bool PrepareTransaction(int transNo, const char* title, bool checkStore) {
    SetWorkingOperator();
    // The store is tested before the reset, so a refused transaction leaves the old context in
    // place. With checkStore false the function returns true in every case.
    if (checkStore && stTransCtrl.iTransNum >= stTermParams.iMaxTransNum) return false;
    ResetTxnState();
    SetTransDateTime();
    // The number has to be set after ResetTxnState, which puts 999 there.
    stTemp.iTransNo = transNo;
    LcdClear();
    ShowTitle(title);
    return true;
}

}  // namespace

DWORD WINAPI QueryThreadProc(LPVOID param) {
    return RunWorker(param, "交易查询", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        PrepareTransaction(999, "交易查询", false);
        QueryMenu();
    });
}

DWORD WINAPI SettleThreadProc(LPVOID param) {
    return RunWorker(param, "结算", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        SetWorkingOperator();
        ResetTxnState();
        SetTransDateTime();
        int r = posSettlement();
        // The batch is discarded just after a settlement that returned 0. On other results the
        // records stay in pos.log, so the settlement can be tried again.
        if (r == 0) {
            stTransCtrl.iTransNum = 0;
            File_Remove("pos.log");
            File_Remove("refnd.trk");
            EmvLib_ClearTransLog();
            // This byte is reached by its offset, so a change to the layout of stTransCtrl ahead
            // of it would clear something else.
            reinterpret_cast<uint8_t*>(&stTransCtrl)[48] = 0;
            // Saved after the count is zeroed; without it the next start could load the old count
            // for a file that has been removed.
            SaveCtrl();
            ScreenClearLines(2, 13);
            ScreenShowLine("结算成功", 4, 1, 0);
            LcdDrawRect(0, 0, 128, 112);
            SuccessBeep();
            WaitKeyOrCancel(2);
        } else {
            ShowResultMsg(r, 0);
        }
    });
}

DWORD WINAPI LogonThreadProc(LPVOID param) {
    return RunWorker(param, "签到", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        SetWorkingOperator();
        InterlockedExchange(&glTxnBusy, 1);
        ResetTxnState();
        SetTransDateTime();
        // A failed logon shows its message and returns early; RunWorker still logs the end and
        // closes the dialog.
        int r = SD_UNPPosLogon();
        if (r != 0) {
            ShowResultMsg(r, 0);
            return;
        }
        ScreenClearLines(2, 13);
        ScreenShowLine("签到成功", 4, 1, 0);
        SuccessBeep();
        WaitKeyOrCancel(2);
    });
}

DWORD WINAPI ReprintThreadProc(LPVOID param) {
    return RunWorker(param, "打印最后一笔", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        PrepareTransaction(999, "打印最后一笔", false);
        ReprintLastTicket();
    });
}

namespace {

// The advanced settings change the merchant identity and keys: they ask for
// the security password of the configuration first.
bool SecurityPasswordGiven() {
    char expected[32] = {};
    if (GetConfigItem("安全密", expected, sizeof expected) != 0 || expected[0] == '\0') {
        ShowNoticeCentred("未设置安全密码", 3);
        return false;
    }
    LcdClear();
    ShowTitle("高级设置");
    ScreenShowLine("请输入安全密码:", 2, 0, 0);
    ScreenGotoLine(0, 5);
    unsigned char entered[32] = {};
    int r = PinEntryCallback(1, 12, entered, stTermParams.ucTimeOut);
    // A nonzero result from the entry counts as not given whatever the buffer holds, and ends
    // without the wrong-password notice.
    bool ok = r == 0 && strcmp(reinterpret_cast<char*>(entered), expected) == 0;
    // Both copies are wiped before the notice is shown, so they do not stay in memory while it
    // waits.
    memset(entered, 0, sizeof entered);
    memset(expected, 0, sizeof expected);
    if (!ok && r == 0) ShowNoticeCentred("密码错误", 3);
    return ok;
}

void SettingsStart() {
    SetWorkingOperator();
    ResetTxnState();
    SetTransDateTime();
}

}  // namespace

DWORD WINAPI SettingThreadProc(LPVOID param) {
    return RunWorker(param, "普通设置", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        SettingsStart();
        GeneralMenu();
    });
}

DWORD WINAPI AdvSettingThreadProc(LPVOID param) {
    return RunWorker(param, "高级设置", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        SettingsStart();
        // The password is asked after SettingsStart, so a refusal still leaves the operator set
        // and the context reset.
        if (!SecurityPasswordGiven()) return;
        AdvancedMenu();
    });
}

// ---- Sale and void ----------------------------------------------------------------------

namespace {

void Frame() { LcdDrawRect(0, 0, 128, 112); }

std::string ResultOf(int code) {
    char text[64];
    ResultText(code, text);
    return text;
}

// Steps 3 to 7 of the common start; false when the thread ends here.
bool TransactionStart(bool sale, const char* type) {
    SetWorkingOperator();
    if (stTransCtrl.iTransNum >= stTermParams.iMaxTransNum) {
        ScreenClearLines(2, 13);
        ScreenShowLine("存储满,请先结算", 4, 1, 0);
        ScreenShowLine("按Ent键继续", 10, 1, 0);
        Frame();
        BeepUntilEnter();
        ResultLines(type, "存储满,请先结算");
        return false;
    }
    char date[9], time[7];
    GetDateTime(date, time);
    char last[16] = {};
    GetConfigItem("联签日", last, sizeof last);
    // A sale also logs on when the stored month and day differ from today's; `date + 4` skips the
    // year of the eight-digit date. With nothing stored, `last` is empty and differs too. A void
    // logs on just when the terminal is not signed on.
    bool signOn = stTransCtrl.bSignedOn == 0 || (sale && strncmp(last, date + 4, 4) != 0);
    if (signOn) {
        int r = SD_UNPPosLogon();
        if (r != 0) {
            ShowResultMsg(r, 0);
            ResultLines("签到", ResultOf(r).c_str());
            return false;
        }
        ScreenClearLines(2, 13);
        ScreenShowLine("签到成功", 4, 1, 0);
        // The day is stored after a logon that succeeded, so a failed one is tried again at the
        // next sale.
        if (sale) {
            char mmdd[5];
            snprintf(mmdd, sizeof mmdd, "%.4s", date + 4);
            SetConfigItem("联签日", mmdd);
        }
        Frame();
        SuccessBeep();
        WaitKeyOrCancel(2);
    }
    // A reversal still pending is handled before new data is built. Its result is logged and does
    // not stop the transaction.
    int reversal = ReverseProc(0);
    if (glLogOff <= 0) DebugLogA("ReverseProc ucRet=%d", reversal);
    // Paper is checked before the card is read, so a transaction is not started that could not
    // print its ticket.
    if (Prn_CheckPaper() != 0) {
        ScreenClearLines(2, 13);
        ScreenShowLine("打印机无纸", 4, 1, 0);
        ScreenShowLine("请先放纸", 6, 1, 0);
        ScreenShowLine("按Ent键继续", 10, 1, 0);
        Frame();
        BeepUntilEnter();
        ResultLines(type, "打印机无纸");
        return false;
    }
    // The reset comes last because logon and reversal work in the same context. It also sets the
    // transaction number to 999, so callers set theirs afterwards.
    ResetTxnState();
    SetTransDateTime();
    return true;
}

int SaleInput() {
    ShowTitle("消  费");
    ST_TRANS_RECORD& t = PosCom.stTrans;
    snprintf(t.szWaybillNo, sizeof t.szWaybillNo, "%s", szInvokeWaybill);
    if (glLogOff <= 0) DebugLogA("运单号: %s", t.szWaybillNo);
    char digits[13];
    // The amount becomes twelve digits and then six BCD bytes: 1234 gives "000000001234", stored
    // as 00 00 00 00 12 34.
    snprintf(digits, sizeof digits, "%012ld", DigitsToLong(szInvokeAmount, 12));
    AsciiToBcd(t.sAmount, digits, 12);
    char amount[32];
    BcdAmountToText(t.sAmount, amount);
    ScreenClearLines(2, 13);
    ScreenShowLine("请确认金额：", 4, 0, 0);
    ScreenShowLine(amount, 6, 2, 0);
    ScreenShowLine("按Ent确认", 8, 2, 0);
    ScreenShowLine("按Esc取消", 10, 2, 0);
    Frame();
    // Drops keys pressed earlier, so an old Enter cannot confirm an amount the operator has not
    // yet seen.
    KbFlush();
    // Just Enter or cancel leaves the loop; with another result the wait of 30 starts again.
    for (;;) {
        int key = WaitKeyOrCancel(30);
        if (key == KEY_CANCEL) return 1;
        if (key == KEY_ENTER) break;
    }
    if (glLogOff <= 0) DebugLogA("金额: %s", amount);
    int r = GetCard(3);
    if (r != 0) return r;
    return EnterPIN(0);
}

void VoidFields() {
    ISO8583_MSG& m = glSendPack;
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    // Without a reference number the field is filled with twelve zeros rather than left empty.
    snprintf(m.sField37, sizeof m.sField37, "%.12s", t.szRefNo[0] ? t.szRefNo : "000000000000");
    snprintf(m.sField38, sizeof m.sField38, "%.6s", t.szAuthNo);
    snprintf(m.sField61, sizeof m.sField61, "%06lu%06lu", static_cast<unsigned long>(t.lOldBatchNo % 1000000),
             static_cast<unsigned long>(t.lOldTraceNo % 1000000));
}

int SD_OnlineSale() {
    if (glLogOff <= 0) DebugLogA("银联消费开始");
    stTemp.iTransNo = 1;
    int r = SaleInput();
    if (r != 0) return r;
    ST_TRANS_RECORD& t = PosCom.stTrans;
    // The sale's own trace and batch are kept as the original ones before the exchange, because
    // VoidFields puts them in field 61 if the sale has to be voided.
    t.lOldTraceNo = t.lTraceNo;
    t.lOldBatchNo = t.lBatchNo;
    r = SetTxnFields("0200", "000000");
    if (r != 0) return r;
    r = CommProc();
    // Response 10 is the ISO 8583 approval of a partial amount. If the partial amount was not
    // accepted, the sale is voided at once within the same call.
    if (r == 0 && strncmp(PosCom.szRspCode, "10", 2) == 0 && PosCom.bPartialAccepted == 0) {
        stTemp.iOldRecIndex = stTransCtrl.iTransNum - 1;
        // The void runs without the card: the tracks and the PIN flag of the sale are cleared
        // before its fields are built, so they do not enter the second message.
        PosCom.ucCardInput = 4;
        PosCom.bPinEntered = 0;
        stTemp.iTransNo = 6;
        memset(PosCom.szTrack2, 0, sizeof PosCom.szTrack2);
        memset(PosCom.szTrack3, 0, sizeof PosCom.szTrack3);
        if (SetTxnFields("0200", "200000") != 0) return 4;
        VoidFields();
        snprintf(t.szOldTraceNo, sizeof t.szOldTraceNo, "%06lu", static_cast<unsigned long>(t.lOldTraceNo % 1000000));
        // From here the caller gets the result of the void, not that of the sale.
        r = CommProc();
    }
    return r;
}

int SaleVoidInput() {
    ShowTitle("消费撤销");
    int r = EnterOrigVoucherNo();
    if (r != 0) return r;
    // The voucher number entered is looked up in the stored records; a nonzero result ends the
    // void before a card is asked for.
    r = FindRecordByTrace(static_cast<long>(PosCom.stTrans.lOldTraceNo), nullptr);
    if (r != 0) return r;
    ScreenClearLines(2, 13);
    int old = PosCom.stTrans.iOldTransNo;
    // Just type 1 may be voided. Type 57 is named in the test to give it its own text, and both
    // cases return 39.
    if (old == 57 || old != 1) {
        ScreenShowLine(old == 57 ? "IC卡脱机交易" : "原交易非消费", old == 57 ? 2 : 4, 1, 0);
        WaitKeyOrCancel(3);
        ShowNoticeCentred("不能撤销", 2);
        return 39;
    }
    LcdClear();
    ShowTitle("消费撤销");
    // With '1' the card must be presented again. Otherwise input mode 4 is set in PosCom and in
    // the record.
    if (stTermParams.cVoidSaleSwipe == '1') {
        r = GetCard(3);
        if (r != 0) return r;
    } else {
        PosCom.ucCardInput = 4;
        PosCom.stTrans.ucCardInputSave = 4;
    }
    return EnterPIN(0);
}

int VoidSaleAuth() {
    int r = SaleVoidInput();
    if (r != 0) return r;
    r = SetTxnFields("0200", "200000");
    if (r != 0) return r;
    // Must follow SetTxnFields, so that the original transaction's numbers are what stays in
    // fields 37, 38 and 61.
    VoidFields();
    return CommProc();
}

// Sale and void share this frame and differ in the start rules, the function called and the texts.
// Each failing exit leaves a result text for the caller of the program.
DWORD TransactionThread(LPVOID param, bool sale) {
    const char* type = sale ? "消费" : "消费撤销";
    return RunWorker(param, type, [sale, type](CCardPayDlg* dialog) {
        if (glLogOff <= 0) DebugLogA(sale ? "消费开始" : "撤销开始");
        InterlockedExchange(&glTxnBusy, 1);
        if (AppFirstRun(dialog) != 0) {
            ResultLines(type, "读取参数失败");
            return;
        }
        if (!TransactionStart(sale, type)) return;
        int r = 0;
        if (sale) {
            r = SD_OnlineSale();
        } else {
            // SD_OnlineSale sets its own type 1; for the void it is set here, after
            // TransactionStart has reset it to 999.
            stTemp.iTransNo = 6;
            r = VoidSaleAuth();
        }
        ShowResultMsg(r, 0);
        RemoveIccCard();
        if (r != 0) {
            ResultLines(sale ? "消费" : "消费撤消", ResultOf(r).c_str());
            if (glLogOff <= 0) DebugLogA(sale ? "消费交易失败" : "撤销交易失败");
            // After a failure the reversal is tried at once instead of waiting for the next
            // transaction. Success is shown just when it returns 0; otherwise the thread ends
            // without a further screen.
            if (ReverseProc(1) == 0) {
                ScreenClearLines(2, 13);
                ScreenShowLine("冲正成功", 4, 1, 0);
                ScreenShowLine("按Ent键继续", 10, 1, 0);
                Frame();
                BeepUntilEnter();
            }
        }
    });
}

}  // namespace

DWORD WINAPI SaleThreadProc(LPVOID param) { return TransactionThread(param, true); }
DWORD WINAPI VoidThreadProc(LPVOID param) { return TransactionThread(param, false); }

// ---- Balance inquiry --------------------------------------------------------------------

namespace {

// Card, PIN, fields and exchange run in this order, and the first nonzero result ends the inquiry
// and goes to the caller.
int BalanceInquiry() {
    if (stTemp.iTransNo == 9) ShowTitle("查 余 额");
    int r = GetCard(3);
    if (glLogOff <= 0) DebugLogA("GetCard ucRet=%d", r);
    if (r != 0) return r;
    r = EnterPIN(0);
    if (glLogOff <= 0) DebugLogA("EnterPIN ucRet=%d", r);
    if (r != 0) return r;
    r = SetTxnFields("0200", "310000");
    if (r != 0) return r;
    r = CommProc();
    if (glLogOff <= 0) DebugLogA("CommProc ucRet=%d", r);
    return r;
}

}  // namespace

DWORD WINAPI BalanceThreadProc(LPVOID param) {
    return RunWorker(param, "查余额", [](CCardPayDlg* dialog) {
        if (glLogOff <= 0) DebugLogA("查余额开始");
        InterlockedExchange(&glTxnBusy, 1);
        if (AppFirstRun(dialog) != 0) return;
        SetWorkingOperator();
        // A full store blocks the inquiry as it does a sale, but here no result text is written.
        if (stTransCtrl.iTransNum >= stTermParams.iMaxTransNum) {
            ScreenClearLines(2, 13);
            ScreenShowLine("存储满,请先结算", 4, 1, 0);
            ScreenShowLine("按Ent键继续", 10, 1, 0);
            Frame();
            BeepTimes(3);
            if (glLogOff <= 0) DebugLogA("查余额失败");
            return;
        }
        // Unlike a sale, an inquiry does not ask for a logon on each new day; being signed on is
        // enough.
        if (stTransCtrl.bSignedOn == 0) {
            int r = SD_UNPPosLogon();
            if (r != 0) {
                ShowResultMsg(r, 0);
                if (glLogOff <= 0) DebugLogA("查余额失败");
                return;
            }
            ScreenClearLines(2, 13);
            ScreenShowLine("签到成功", 4, 1, 0);
            Frame();
            SuccessBeep();
            WaitKeyOrCancel(2);
        }
        int reversal = ReverseProc(0);
        if (glLogOff <= 0) DebugLogA("ReverseProc ucRet=%d", reversal);
        // Clears what the logon and the reversal left in the shared context, before the inquiry
        // sets its own type.
        ResetTxnState();
        SetTransDateTime();
        // Set before the call because BalanceInquiry shows its title just for type 9.
        stTemp.iTransNo = 9;
        int r = BalanceInquiry();
        // A result of 0 shows nothing here; the thread goes straight on to its end.
        if (r != 0) ShowResultMsg(r, 0);
    });
}
