#include "PayCard.h"

#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayGlobals.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

namespace {

const char* Prompt(int mode) {
    static const char* const kPrompts[8] = {"请刷卡>>>", "请刷卡>>>", "请插IC卡", "请刷卡/插IC卡",
                                            "请输卡号",  "请刷卡/输卡号", "请插卡/输卡号", "请插/刷卡/输卡号"};
    return kPrompts[mode & 0x07];
}

int DispCardNumber() {
    ScreenClearLines(2, 13);
    ScreenShowLine("请确认卡号:", 2, 0, 0);
    ScreenShowLine(PosCom.stTrans.szCardNo, 4, 0, 0);
    ScreenShowLine("按Ent确认", 8, 2, 0);
    LcdDrawRect(0, 0, 128, 112);
    for (;;) {
        int key = WaitKeyOrCancel(stTermParams.ucTimeOut ? stTermParams.ucTimeOut : 60);
        if (key == KEY_ENTER) {
            PosCom.stTrans.ucCardInputSave = PosCom.ucCardInput;
            return 0;
        }
        if (key == KEY_CANCEL) return 1;
    }
}

}  // namespace

bool isChipCard(const char* track2) {
    const char* sep = strpbrk(track2, "=D");
    if (!sep || strlen(sep) < 6) return false;
    return sep[5] == '2' || sep[5] == '6';
}

int ExtractTrackPan(char* cardNo, const char* track2, const char* track3) {
    const char* source = track2 && track2[0] ? track2 : track3;
    if (!source) return 12;
    size_t n = strcspn(source, "=D");
    if (n < 13 || n > 19) return 12;
    for (size_t i = 0; i < n; ++i)
        if (source[i] < '0' || source[i] > '9') return 12;
    memcpy(cardNo, source, n);
    cardNo[n] = '\0';
    if (source[n] && strlen(source + n + 1) >= 4) snprintf(PosCom.stTrans.szExpDate, 5, "%.4s", source + n + 1);
    return 0;
}

int GetTrackData(char* track2, char* track3, char* cardNo) {
    char t1[1024] = {}, t2[64] = {}, t3[128] = {};
    int bits = Mcr_Read(t1, t2, t3);
    int ok = bits >= 0 && (bits & 0x02) && strlen(t2) >= 20 && strlen(t2) <= 38;
    Mcr_Close();
    if (!ok) {
        memset(t2, 0, sizeof t2);
        memset(t3, 0, sizeof t3);
        return 12;
    }
    snprintf(track2, sizeof PosCom.szTrack2, "%.50s", t2);
    snprintf(track3, sizeof PosCom.szTrack3, "%.120s", t3);
    memset(t2, 0, sizeof t2);
    memset(t3, 0, sizeof t3);
    return ExtractTrackPan(cardNo, track2, track3);
}

int SwipeCardProc(int checkChip) {
    PosCom.ucCardInput = 0;
    int r = GetTrackData(PosCom.szTrack2, PosCom.szTrack3, PosCom.stTrans.szCardNo);
    if (glLogOff <= 0) DebugLogA("GetTrackData ret=%d", r);
    if (r != 0) return r;
    if (checkChip) {
        if (glLogOff <= 0) DebugLogA("SwipeCardProc--PosCom.ucFallBack:%d", PosCom.ucFallBack);
        if (isChipCard(PosCom.szTrack2)) {
            if (PosCom.ucFallBack == 1) {
                PosCom.ucCardInput = 8;
                return 0;
            }
            return 92;
        }
        PosCom.ucFallBack = 0;
    }
    PosCom.ucCardInput = 1;
    PosCom.stTrans.bSwiped = 1;
    return 0;
}

int Api_DetectCardEvent(int mode) {
    if (mode & 0x01) {
        Mcr_Open();
    }
    Set_Timer(5, static_cast<unsigned short>((stTermParams.ucTimeOut ? stTermParams.ucTimeOut : 60) * 100));
    for (;;) {
        if (KbHit() == 0) return 4;
        if ((mode & 0x01) && Mcr_Check() == 0) return 1;
        if (Check_Timer(5) == 0) return 0;
        WorkerSleep(100);
    }
}

int GetCard(int mode) {
    if (mode & 0x01) Mcr_Reset();
    for (;;) {
        WorkerSleep(100);
        ScreenClearLines(2, 13);
        ScreenShowLine(Prompt(mode), 4, 1, 0);
        ScreenShowLine("按Esc取消", 6, 1, 0);
        int event = Api_DetectCardEvent(mode);
        if (glLogOff <= 0) DebugLogA("GetCard--Api_DetectCardEvent ret:%d", event);
        if (event == 0) return 1;
        if (event == 4) {
            if (GetKey() == KEY_CANCEL) return 1;
            continue;
        }
        if (event == 1) {
            int r = SwipeCardProc((mode & 0x80) ? 0 : 1);
            if (glLogOff <= 0) DebugLogA("GetCard--SwipeCardProc ret:%d", r);
            if (r == 0) return DispCardNumber();
            if (r == 12) {
                ScreenClearLines(2, 13);
                ScreenShowLine(" 刷卡错误 ", 4, 0, 0);
                ScreenShowLine(" 请继续刷卡--> ", 6, 0, 0);
                ScreenShowLine(" 或按取消键退出 ", 8, 0, 0);
                WaitKeyOrCancel(2);
                Mcr_Reset();
                continue;
            }
            if (r == 92 && (mode & 0x02)) {
                mode &= ~0x01;
                continue;
            }
            return r;
        }
    }
}
