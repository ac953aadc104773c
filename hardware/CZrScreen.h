// The screen lock on inactivity.
#pragma once

#include <windows.h>

class CZrScreen {
public:
    CZrScreen();
    ~CZrScreen();
    CZrScreen& operator=(const CZrScreen& other);

    // 1 started; 0 for a time the device library cannot take.
    static int StartScreenLock(unsigned seconds);
    static void StopScreenLock();
};
