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
#include "PayRecords.h"
#include "PaySettings.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "PayTrans.h"

namespace {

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

void ResultLines(const char* type, const char* info) {
    char text[1024];
    snprintf(text, sizeof text, "交易结果:失败\r\n交易类型:%s\r\n信息:%s\r\n", type, info);
    WriteTxnResult(text);
}

// Every transaction works as operator "001".
void SetWorkingOperator() {
    strcpy(stTransCtrl.szCurOper, "001");
    std::string pwd = PayDefault("操作员密码");
    memset(stTransCtrl.szCurOperPwd, 0, sizeof stTransCtrl.szCurOperPwd);
    strncpy(stTransCtrl.szCurOperPwd, pwd.c_str(), sizeof stTransCtrl.szCurOperPwd - 1);
    SaveCtrl();
}

// The common start of a transaction up to the point where it goes online;
// false when the store is full (the caller reports it).
bool PrepareTransaction(int transNo, const char* title, bool checkStore) {
    SetWorkingOperator();
    if (checkStore && stTransCtrl.iTransNum >= stTermParams.iMaxTransNum) return false;
    ResetTxnState();
    SetTransDateTime();
    stTemp.iTransNo = transNo;
    LcdClear();
    ShowTitle(title);
    return true;
}

void ShowInvokeAmount() {
    char digits[13];
    snprintf(digits, sizeof digits, "%012ld", DigitsToLong(szInvokeAmount, 12));
    AsciiToBcd(PosCom.stTrans.sAmount, digits, 12);
    char text[32];
    BcdAmountToText(PosCom.stTrans.sAmount, text);
    ScreenShowLine("金额:", 2, 0, 0);
    ScreenShowLine(text, 4, 2, 0);
}

}  // namespace

DWORD WINAPI SaleThreadProc(LPVOID param) {
    return RunWorker(param, "消费", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) {
            ResultLines("消费", "读取参数失败");
            return;
        }
        InterlockedExchange(&glTxnBusy, 1);
        if (!PrepareTransaction(1, "消费", true)) {
            ResultLines("消费", "存储满,请先结算");
            return;
        }
        ShowInvokeAmount();
        strncpy(PosCom.stTrans.szWaybillNo, szInvokeWaybill, sizeof PosCom.stTrans.szWaybillNo - 1);
    });
}

DWORD WINAPI VoidThreadProc(LPVOID param) {
    return RunWorker(param, "消费撤销", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) {
            ResultLines("消费撤销", "读取参数失败");
            return;
        }
        InterlockedExchange(&glTxnBusy, 1);
        if (!PrepareTransaction(6, "消费撤销", true)) ResultLines("消费撤销", "存储满,请先结算");
    });
}

DWORD WINAPI BalanceThreadProc(LPVOID param) {
    return RunWorker(param, "查余额", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        InterlockedExchange(&glTxnBusy, 1);
        PrepareTransaction(9, "查余额", true);
    });
}

DWORD WINAPI QueryThreadProc(LPVOID param) {
    return RunWorker(param, "交易查询", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        PrepareTransaction(999, "交易查询", false);
    });
}

DWORD WINAPI SettleThreadProc(LPVOID param) {
    return RunWorker(param, "结算", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        InterlockedExchange(&glTxnBusy, 1);
        PrepareTransaction(15, "结算", false);
    });
}

DWORD WINAPI LogonThreadProc(LPVOID param) {
    return RunWorker(param, "签到", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        SetWorkingOperator();
        InterlockedExchange(&glTxnBusy, 1);
        ResetTxnState();
        SetTransDateTime();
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

DWORD WINAPI EcQuickPayThreadProc(LPVOID param) {
    return RunWorker(param, "电子现金非接", [](CCardPayDlg* dialog) {
        if (AppFirstRun(dialog) != 0) return;
        if (!PrepareTransaction(66, "电子现金非接", true)) return;
        ShowInvokeAmount();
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
    bool ok = r == 0 && strcmp(reinterpret_cast<char*>(entered), expected) == 0;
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
        if (!SecurityPasswordGiven()) return;
        AdvancedMenu();
    });
}
