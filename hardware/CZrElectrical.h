// Power notifications: the queue Business waits on, and the battery state
// read when a notice arrives.
#pragma once

#include <windows.h>

class CZrElectrical {
public:
    CZrElectrical();
    ~CZrElectrical();
    CZrElectrical& operator=(const CZrElectrical& other);

    // Creates the queue, registers it for every power notification and
    // returns it; signalled while a notice waits.
    static HANDLE SetPowerMsgQueue();
    // Takes one waiting notice (10 ms at most): 1 on mains power, 0 on
    // battery, with the percentage written; -1 when no usable notice waited
    // or no percentage could be read (the percentage is left alone then).
    static int GetPowerPersent(unsigned short* percent);
    static void ClosePowerMsgQueue();

    static HANDLE m_hReadMsgQ;
    static HANDLE hNotifications;
};
