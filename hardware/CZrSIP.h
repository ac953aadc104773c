// The input panel: which of its input methods this library last showed,
// and the power status call of the core library.
#pragma once

#include <windows.h>

class CZrSIP {
public:
    CZrSIP();
    ~CZrSIP();
    CZrSIP& operator=(const CZrSIP& other);

    // Resolves GetSystemPowerStatusEx from the core library.
    static void InitSip();
    // Frees the core library; the resolved function goes with it.
    static void UninitSip();
    // The resolved function's result; 0 when it is not resolved.
    static int MyGetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, int update);

    // Each shows its input method, or hides the panel when it showed it last.
    static int ShowKeyBoardSIP();
    static int ShowHandInputSIP();
    static int ShowSpellSIP();
    // type 0 keyboard, 1 spell, 2 handwriting: shown (with that input
    // method) or hidden as `show` asks. Returns 1.
    static int SetIMStatus(int type, int show);
    static void HideSipIM();
    // The panel's default place: bottom edge at y 300 when `down`, else
    // top edge at y 0. 1 when accepted.
    static int SetKeyBoardMoveDownUp(int down);

    static int isKeyBoardShow;
    static int isHandInputShow;
    static int m_bIsSpellShow;
    static CLSID* m_keyBoardCLSID;
    static CLSID* m_handInputCLSID;
    static CLSID* m_spellCLSID;
};
