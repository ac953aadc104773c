// The tip sounds, WAVE resources of this library (ids 103 to 107).
#pragma once

#include <windows.h>

class CZrScanTipsWav {
public:
    CZrScanTipsWav();
    ~CZrScanTipsWav();
    CZrScanTipsWav& operator=(const CZrScanTipsWav& other);

    // Plays the sound asynchronously; it cuts off the one that plays.
    static void PlayWav(unsigned id);
};
