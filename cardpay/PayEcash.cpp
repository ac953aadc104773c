/*
 * Takes an electronic-cash payment from a card at the reader, on a worker thread that gets the
 * dialog as its parameter. The thread signs on if needed, resets the transaction state and calls
 * EcQuickPay, which confirms the amount, reads the card and exchanges the request with the host.
 * ReadMobileCard stands apart and fills the same PosCom record from a phone's card block. Outcomes
 * travel as return codes, 0 meaning success, while the data passes through the globals PosCom,
 * stTemp and glSendPack.
 */
#include "PayEcash.h"

#include <cstdio>
#include <cstring>

#include "CardPayDlg.h"
#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayCard.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayEmvParam.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayHostCalls.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayTrans.h"
#include "oslayer/emvkernel.h"

namespace {

void Log(const char* format, int value) {
    if (glLogOff <= 0) DebugLogA(format, value);
}

// `digits` hex digits of `bytes` into `out` (room for digits + 1).
void HexDigits(char* out, const uint8_t* bytes, int digits) { BcdToAsciiZ(out, bytes, digits); }

int BcdCount(const uint8_t* p, int n) { return static_cast<int>(BcdToLong(p, n)); }

}  // namespace

// Decodes the block by fixed offsets; a failed read returns before the card number and tracks are
// filled.
int ReadMobileCard() {
    ScreenClearLines(2, 13);
    ScreenShowLine(" 处理中,稍候 ", 4, 1, 0);
    ST_TRANS_RECORD& t = PosCom.stTrans;
    uint8_t* record = t.sMobileCard;
    int r = EmvLib_CupMobile_ReadCard(2, record);
    if (r != 0) return static_cast<uint8_t>(r);
    char pan[21];
    HexDigits(pan, record + 32, 20);
    TrimRight(pan, 'F');
    memset(t.szCardNo, 0, sizeof t.szCardNo);
    strncpy(t.szCardNo, pan, sizeof t.szCardNo - 1);
    // The three items follow the 157-byte record inside the block.
    char* item1 = reinterpret_cast<char*>(record + 157);
    // Each item takes its digits plus a terminator: 20 + 1, then 16 + 1.
    char* item2 = item1 + 21;
    char* item3 = item2 + 17;
    HexDigits(item1, record + 2, 20);
    HexDigits(item2, record + 120, 16);
    HexDigits(item3, record + 128, 14);
    // The length byte is BCD, so 0x37 means 37 digits. The cap of 38 matches the 19 bytes from
    // offset 43 up to the track 3 length at 62; a larger count would read into that field.
    int n2 = BcdCount(record + 42, 1);
    if (n2 > 38) n2 = 38;
    HexDigits(PosCom.szTrack2, record + 43, n2);
    int n3 = BcdCount(record + 62, 2);
    if (n3 > 104) n3 = 104;
    HexDigits(PosCom.szTrack3, record + 64, n3);
    HexDigits(t.szExpDate, record + 116, 4);
    return 0;
}

int EcQuickPay() {
    LcdClear();
    ShowTitle("电子现金消费");
    char digits[13];
    // Twelve digits pack into six BCD bytes: 1234 becomes 000000001234, then 00 00 00 00 12 34.
    snprintf(digits, sizeof digits, "%012ld", DigitsToLong(szInvokeAmount, 12));
    AsciiToBcd(PosCom.stTrans.sAmount, digits, 12);
    char amount[32];
    BcdAmountToText(PosCom.stTrans.sAmount, amount);
    ScreenShowLine("请确认金额：", 4, 0, 0);
    ScreenShowLine(amount, 6, 2, 0);
    ScreenShowLine("按Ent确认", 8, 2, 0);
    ScreenShowLine("按Esc取消", 10, 2, 0);
    KbFlush();
    for (;;) {
        int key = WaitKeyOrTimeout(30);
        if (key == KEY_CANCEL || key == KEY_NONE) return 1;
        if (key == KEY_ENTER) break;
    }
    LcdClear();
    ShowTitle("电子现金消费");
    int r = GetCard(0x10);
    Log("GetCard ucRet=%d", r);
    if (r != 0) return r;
    // SetTxnFields runs while the type is 1, so the request is built as that type; 66 is put back
    // before the send.
    stTemp.iTransNo = 1;
    SetTxnFields("0200", "000000");
    stTemp.iTransNo = 66;
    snprintf(glSendPack.sField2, sizeof glSendPack.sField2, "%.19s", PosCom.stTrans.szCardNo);
    // Batch 123 gives 22000123000601; the modulo keeps the batch at six digits.
    snprintf(glSendPack.sField60, sizeof glSendPack.sField60, "22%06lu000601",
             static_cast<unsigned long>(PosCom.stTrans.lBatchNo % 1000000));
    r = CommProc();
    Log("CommProc ucRet=%d", r);
    return r;
}

DWORD WINAPI EcQuickPayThreadProc(LPVOID param) {
    auto* dialog = static_cast<CCardPayDlg*>(param);
    try {
        if (AppFirstRun(dialog) == 0) {
            // Busy from here on: the dialog must not close the program while a
            // card is being debited.
            InterlockedExchange(&glTxnBusy, 1);
            strcpy(stTransCtrl.szCurOper, "001");
            std::string pwd = PayDefault("操作员密码");
            memset(stTransCtrl.szCurOperPwd, 0, sizeof stTransCtrl.szCurOperPwd);
            strncpy(stTransCtrl.szCurOperPwd, pwd.c_str(), sizeof stTransCtrl.szCurOperPwd - 1);
            SaveCtrl();
            if (glLogOff <= 0) DebugLogA("电子现金非接开始");
            bool go = true;
            if (stTransCtrl.bSignedOn == 0) {
                int r = SD_UNPPosLogon();
                Log("SD_UNPPosLogon ucRet=%d", r);
                if (r != 0) {
                    ShowResultMsg(r, 0);
                    if (glLogOff <= 0) DebugLogA("电子现金非接失败");
                    go = false;
                } else {
                    ScreenClearLines(2, 13);
                    ScreenShowLine("签到成功", 4, 1, 0);
                    SuccessBeep();
                    WaitKeyOrTimeout(2);
                }
            }
            if (go) {
                ResetTxnState();
                SetTransDateTime();
                stTemp.iTransNo = 66;
                int r = EcQuickPay();
                Log("EcQuickPay ucRet=%d", r);
                ShowResultMsg(r, 0);
                RemovePiccCard();
            }
        }
    } catch (const WorkerStop&) {
    }
    if (glLogOff <= 0) DebugLogA("电子现金非接结束");
    InterlockedExchange(&glTxnBusy, 0);
    // A WorkerStop also ends up here, with the busy flag already cleared. SendMessage waits until
    // the dialog's thread has handled the message, so it is left out once a stop was requested.
    if (!dialog->StopRequested()) SendMessage(dialog->m_hWnd, WM_PAY_CLOSE, 0, 0);
    return 1;
}
