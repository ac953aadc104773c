// Volume, backlight, the battery percentage and the terminal's built-in
// input methods.
#pragma once

#include <windows.h>

class CZrCommon {
public:
    CZrCommon();
    ~CZrCommon();
    CZrCommon& operator=(const CZrCommon& other);

    static int InputMethods(int which);
    // 1 first built-in input method, 0 second; toggles the panel when it
    // is current already.
    static int SwitchInputMethods(int which);
    static int HideInputMethods();
    // 1 mains, 0 battery, -1 unreadable; writes the percentage.
    static int GetPowerleavings(unsigned short* percent);
    // Levels 1..5.
    static int SetSystemVolume(int level);
    static int SetSystemBacklight(int level);
};
