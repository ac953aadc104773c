/*
 * Gets the card for a transaction and leaves its data and the way it was read in PosCom. GetCard
 * shows a prompt, lets Api_DetectCardEvent wait for the first key, stripe, chip, phone or tap, and
 * hands over to the matching routine. Bad reads and unrelated keys go round the loop again; other
 * outcomes end it with a result code. The same mode bits choose the prompt, the readers polled and
 * the events acted on.
 */
#include "PayCard.h"

#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayEcash.h"
#include "PayEmv.h"
#include "PayEmvParam.h"
#include "PayGlobals.h"
#include "PayHostCalls.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayTlv.h"
#include "oslayer/cardreaders.h"
#include "oslayer/payment.h"

namespace {

void Log(const char* format, int value) {
    if (glLogOff <= 0) DebugLogA(format, value);
}

// Mode bits: 0x01 swipe, 0x02 chip, 0x04 keyed number, 0x10 tap, 0x20 phone. A combination without
// a text gives null, and GetCard then draws no prompt.
const char* Prompt(int mode) {
    switch (mode) {
    case 1: return "请刷卡>>>";
    case 2: return "请插入IC卡>>>";
    case 3: return "请刷卡/插IC卡";
    case 4: return "请输入卡号>>>";
    case 5: return "请刷卡/输卡号";
    case 6: return "请插卡/输卡号";
    case 7: return "请插/刷卡/输卡号";
    case 0x10: return "请挥卡";
    case 0x12: return "请插卡/挥卡";
    case 0x20:
    case 0x24: return "请放手机";
    case 0x30:
    case 0x34: return "请挥卡/放手机";
    default: return nullptr;
    }
}

// Reads the parameters first so that the write back changes the reader mode and nothing else.
void SetReaderMode() {
    EmvLib_GetParam(&stEmvParam);
    stEmvParam.ucReaderMode = 2;
    EmvLib_SetParam(&stEmvParam);
}

// The card declined a tap offline: the record is kept for the upload.
void StoreContactlessDecline() {
    int n = 0;
    // If the chip data cannot be packed, the record is still saved, with a length of zero.
    if (PackTagList(TAGS_C, PosCom.stTrans.sIccData, &n, sizeof PosCom.stTrans.sIccData) != 0) n = 0;
    PosCom.stTrans.ucIccDataLen = static_cast<uint8_t>(n);
    IncTraceNo();
    PosCom.stTrans.iTransNo = stTemp.iTransNo;
    PosCom.stTrans.bTxnFailed = 1;
    PosCom.stTrans.szEntryMode[1] = '7';
    UpperCardOrg();
    int r = SaveLogFile();
    Log("GetCard--SaveLogFile ret:%d", r);
    // A failed save is only reported; the limit totals and the refusal screen still follow.
    if (r != 0) ShowNoticeCentred("文件操作失败", 2);
    AddTotalLimit();
    LcdClear();
    ScreenShowLine("交易拒绝", 4, 1, 0);
    WaitKeyOrTimeout(2);
}

}  // namespace

void ShowIccProcessing() {
    ScreenClearLines(2, 13);
    ScreenShowLine(" ICC处理中,稍候 ", 4, 1, 0);
}

// Returns 0 with a card, or at once if ucCardInput shows one was already taken; 1 when cancelled
// or timed out; 2 when the failure has already been shown. Other codes come from the card
// routines. Bit 0x80 suppresses the prompt and the chip check on a swipe.
int GetCard(int mode) {
    if (PosCom.ucCardInput != 0) return 0;
    for (;;) {
        WorkerSleep(100);
        const char* prompt = (mode & 0x80) ? nullptr : Prompt(mode);
        if (prompt) {
            ScreenClearLines(2, 13);
            ScreenShowLine(prompt, 4, 0, 0);
        }
        ScreenShowLine("按Esc取消", 6, 0, 0);
        int event = Api_DetectCardEvent(mode);
        Log("GetCard--Api_DetectCardEvent ret:%d", event);
        if (event == 0) return 1;
        if (event == 4) {
            if (mode & 0x04) {
                if (InputCardNo(PosCom.stTrans.szCardNo) != 0) return 1;
                return InputExpDate(PosCom.stTrans.szExpDate);
            }
            // Without keyed entry only Cancel matters; another key is used up here and the wait
            // starts afresh.
            if (GetKey() == KEY_CANCEL) return 1;
            continue;
        }
        if (event == 1) {
            int r = SwipeCardProc((mode & 0x80) ? 0 : 1);
            Log("GetCard--SwipeCardProc ret:%d", r);
            if (r == 0) return DispCardNumber(PosCom.stTrans.szCardNo);
            if (r == 12) {
                ScreenClearLines(2, 13);
                ScreenShowLine(" 刷卡错误 ", 4, 0, 0);
                ScreenShowLine(" 请继续刷卡--> ", 6, 0, 0);
                ScreenShowLine(" 或按取消键退出 ", 8, 0, 0);
                WaitKeyOrTimeout(2);
                continue;
            }
            // A chip card was swiped. If the chip reader is allowed, the swipe bit is dropped and
            // the loop asks again: mode 3 becomes 2, so the prompt now asks for insertion only.
            // Otherwise the caller gets 92.
            if (r == 92) {
                if (!(mode & 0x02)) return 92;
                mode &= ~0x01;
                continue;
            }
            return r;
        }
        if (event == 2) {
            PosCom.ucCardSource = 2;
            int r = InsertCardProc();
            Log("GetCard--InsertCardProc ret:%d", r);
            if (r == 0) return 0;
            // These three codes are shown, the card is asked back, and the caller sees 2. Others
            // are passed on with no message here.
            const char* text = r == 91 ? "交易失败" : r == 2 ? "交易拒绝" : r == 30 ? "交易终止" : nullptr;
            if (!text) return r;
            ShowNoticeCentred(text, 2);
            RemoveIccCard();
            return 2;
        }
        if (event == 0x10) {
            EmvLib_TransInit();
            if (EmvLib_qPBOCPreProcess() != 0) {
                ShowNoticeCentred("超限额", 2);
                ScreenShowLine("尝试其他交易界面", 6, 0, 0);
                WaitKeyOrTimeout(1);
                return 2;
            }
            SetReaderMode();
            PosCom.ucCardSource = 0x10;
            PosCom.stTrans.ucCardInputSave = PosCom.ucCardInput;
            int r = CLCardProc();
            Log("GetCard--CLCardProc ret:%d", r);
            // These results go to the caller as they are; any other is stored as an offline
            // decline.
            if (r == 0 || r == 26 || r == 27 || r == 39) return r;
            StoreContactlessDecline();
            return 2;
        }
        if (event == 0x20) {
            EmvLib_TransInit();
            SetReaderMode();
            PosCom.ucCardSource = PosCom.ucCardInput = PosCom.stTrans.ucCardInputSave = 0x20;
            return ReadMobileCard();
        }
        return 1;
    }
}

// Returns the bit of the source that answered, 4 for a key, or 0 when timer 5 runs out. Sources
// are polled in a fixed order about every half second, with a waiting key first, whatever the
// mode.
int Api_DetectCardEvent(int mode) {
    if (mode & 0x01) {
        Mcr_Open();
        Mcr_Reset();
    }
    if (mode & 0x20) Picc_Open();
    if (mode & 0x10) Picc_Open();
    // Drops earlier key presses, which would otherwise end the wait on its first round.
    KbFlush();
    Set_Timer(5, static_cast<unsigned short>(stTermParams.ucTimeOut * 100));
    WorkerSleep(500);
    for (;;) {
        if (KbHit() == 0) return 4;
        if ((mode & 0x01) && Mcr_Check() == 0) return 1;
        if ((mode & 0x02) && Icc_Detect(1) == 0) return 2;
        unsigned char uid[16], info[16];
        if ((mode & 0x20) && Picc_Check('A', uid, info) == 0) return 0x20;
        if ((mode & 0x10) && Picc_Check('A', uid, info) == 0) return 0x10;
        if (Check_Timer(5) == 0) return 0;
        WorkerSleep(500);
    }
}

// Returns 0 for an accepted swipe, 12 for an unusable track and 92 for a chip card that must be
// inserted. With ucFallBack at 1 a chip card may be swiped after all and is marked as input 8
// instead of 1. ucCardInput is cleared first, so a failed swipe leaves it at 0.
int SwipeCardProc(int checkChip) {
    PosCom.ucCardInput = 0;
    int r = GetTrackData(PosCom.szTrack2, PosCom.szTrack3, PosCom.stTrans.szCardNo);
    Log("GetTrackData ret=%d", r);
    if (r != 0) return r;
    // The expiry stands behind the separator of track 2 (the receipt prints it).
    const char* eq = strchr(PosCom.szTrack2, '=');
    // For a track with "=2512201" this keeps "2512"; with fewer than four characters after the
    // separator the old expiry stays.
    if (eq && strlen(eq + 1) >= 4) snprintf(PosCom.stTrans.szExpDate, sizeof PosCom.stTrans.szExpDate, "%.4s", eq + 1);
    if (checkChip) {
        Log("SwipeCardProc--PosCom.ucFallBack:%d", PosCom.ucFallBack);
        if (PosCom.ucFallBack == 1 && isChipCard(PosCom.szTrack2)) {
            if (glLogOff <= 0) DebugLogA("SwipeCardProc--isChipCard");
            PosCom.ucCardInput = 8;
            return 0;
        }
        if (isChipCard(PosCom.szTrack2)) {
            ScreenClearLines(2, 13);
            if (stTemp.iTransNo == 3) {
                ScreenShowLine(" 芯片卡,请做预授", 2, 1, 0);
                ScreenShowLine(" 权完成离线", 4, 1, 0);
            } else {
                ScreenShowLine(" 该卡为芯片卡", 4, 1, 0);
                ScreenShowLine(" 请在主界面", 6, 1, 0);
                ScreenShowLine(" 插卡交易", 8, 1, 0);
            }
            WaitKeyOrTimeout(2);
            return 92;
        }
        PosCom.ucFallBack = 0;
    }
    PosCom.ucCardInput = 1;
    PosCom.stTrans.bSwiped = 1;
    return 0;
}

// Needs track 2 with 20 to 38 characters, else returns 12 and leaves the caller's buffers
// untouched. As track 2 is then never empty, the card number always comes from it on this path,
// not from track 3.
int GetTrackData(char* track2, char* track3, char* cardNo) {
    static char track1[1024];
    char t2[51] = {}, t3[121] = {};
    int bits = Mcr_Read(track1, t2, t3);
    size_t n2 = strnlen(t2, sizeof t2 - 1);
    if (bits < 0 || !(bits & 0x02) || n2 < 20 || n2 > 38) return 12;
    memcpy(track2, t2, n2 + 1);
    memcpy(track3, t3, strnlen(t3, sizeof t3 - 1) + 1);
    Mcr_Close();
    return ExtractTrackPan(cardNo, track2, track3);
}

bool isChipCard(const char* track2) {
    if (!track2 || !*track2) return false;
    const char* eq = strchr(track2, '=');
    if (!eq) return false;
    // The service code's first digit stands behind the four-digit expiry; a
    // short track has none.
    for (int i = 1; i <= 5; ++i)
        if (eq[i] == '\0') return false;
    return eq[5] == '2' || eq[5] == '6';
}

// The number is what stands before the separator, 13 to 19 characters, so cardNo needs 20 bytes.
// Track 3 serves only when track 2 is empty; its first two characters are skipped, so a separator
// at index 18 gives 16 digits. With both empty it returns 0 and leaves cardNo as it was.
int ExtractTrackPan(char* cardNo, const char* track2, const char* track3) {
    if (track2 && *track2) {
        const char* eq = strchr(track2, '=');
        if (track2[0] == '=' || !eq) return 12;
        size_t at = static_cast<size_t>(eq - track2);
        if (at < 13 || at > 19) return 12;
        memcpy(cardNo, track2, at);
        cardNo[at] = 0;
        return 0;
    }
    if (track3 && *track3) {
        const char* eq = strchr(track3, '=');
        if (track3[0] == '=' || !eq) return 12;
        size_t at = static_cast<size_t>(eq - track3);
        if (at < 15 || at > 21) return 12;
        memcpy(cardNo, track3 + 2, at - 2);
        cardNo[at - 2] = 0;
        return 0;
    }
    return 0;
}

// Anything but Enter, a timeout included, refuses the card. Only a confirmed card has its input
// type copied to ucCardInputSave.
int DispCardNumber(const char* cardNo) {
    ScreenClearLines(2, 13);
    ScreenShowLine("卡号  CARD INFO", 4, 0, 0);
    size_t n = strlen(cardNo);
    if (n <= 16) {
        ScreenShowLine(cardNo, 6, 0, 0);
    } else {
        ScreenFont(0);
        ScreenPrintAt(0, 6, 0, "%.20s", cardNo);
        ScreenFont(1);
    }
    ScreenShowLine("确认(Ent)?", 8, 2, 0);
    int key = WaitKeyOrTimeout(30);
    if (key != KEY_ENTER) return 1;
    PosCom.stTrans.ucCardInputSave = PosCom.ucCardInput;
    return 0;
}

// Takes 13 to 19 digits, so cardNo needs 20 bytes; it is not written when the entry fails.
int InputCardNo(char* cardNo) {
    char digits[20] = {};
    ScreenClearLines(4, 7);
    ScreenGotoLine(0, 4);
    if (GetDigits(digits, 13, 19, 0, 30) != 0) return 1;
    strcpy(cardNo, digits);
    PosCom.ucCardInput = 4;
    PosCom.stTrans.ucCardInputSave = 4;
    return 0;
}

// Takes year and month as four digits. Empty input is accepted and leaves expiry unchanged; one to
// three digits, or a month outside 1 to 12 as in "2513", are asked for again.
int InputExpDate(char* expiry) {
    for (;;) {
        WorkerSleep(50);
        ScreenClearLines(2, 13);
        ScreenShowLine("请输入卡有效期  (年年月月)", 2, 0, 0);
        ScreenGotoLine(0, 6);
        char digits[8] = {};
        if (GetDigits(digits, 0, 4, 0, stTermParams.ucTimeOut) != 0) return 1;
        size_t n = strlen(digits);
        if (n == 0) return 0;
        if (n < 4) {
            ScreenShowLine("位数不足,请重输:", 2, 0, 0);
            WaitKeyOrTimeout(10);
            continue;
        }
        int month = (digits[2] - '0') * 10 + (digits[3] - '0');
        if (month < 1 || month > 12) {
            Beep6();
            ScreenShowLine("有效期格式错", 6, 0, 0);
            WaitKeyOrTimeout(1);
            continue;
        }
        memcpy(expiry, digits, 5);
        return 0;
    }
}

// Returns at once if the slot is empty, otherwise beeps every half second until the card is out.
// There is no time limit.
void RemoveIccCard() {
    Icc_Init();
    if (Icc_Detect(1) != 0) {
        Icc_Close(1);
        return;
    }
    ScreenClearLines(2, 13);
    ScreenShowLine("请拔出IC卡", 4, 1, 0);
    ScreenShowLine(" PLS REMOVE CARD", 6, 1, 0);
    while (Icc_Detect(1) == 0) {
        Beep();
        WorkerSleep(500);
    }
}

// Waits as RemoveIccCard does, but without a prompt or a beep.
void WaitIccRemoved() {
    Icc_Init();
    while (Icc_Detect(1) == 0) WorkerSleep(100);
}

// Blocks until Picc_Remove reports 0, and only then closes the reader.
void RemovePiccCard() {
    while (Picc_Remove() != 0) WorkerSleep(100);
    Picc_Close();
}
