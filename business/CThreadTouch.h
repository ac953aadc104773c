// The touch thread: keeps the battery and signal icons current, warns of a
// nearly empty battery, and runs the database repair and the Bluetooth
// search when asked.
#pragma once

#include "CBasicThread.h"

class CZrDateTime;

class CThreadTouch : public CBasicThread {
public:
    explicit CThreadTouch(HWND frame);

    // The battery band last posted.
    virtual unsigned short GetPowerIndex();
    virtual ~CThreadTouch();

    void InitEvent();
    int SetRepairDbEvent();
    int SetBlueEvent();
    int SetHasTaskToDisposeEvent();

    // Brings the configured network up, with a tip when that fails. Not
    // called by the system.
    static void InitNetConfig(HWND frame);

    // Written by the touch thread only.
    static unsigned short m_LastPowerIndex;
    static unsigned short m_LastPowerPersent;
    static CZrDateTime* m_LastTime;

    // m_LastPowerIndex before the first reading: no band at all, so the
    // first reading is always posted.
    static constexpr unsigned short kNoBandYet = 0xFFFE;

private:
    static DWORD ThreadFunc(LPVOID param);
    static void RunRepair(HWND frame);
    static void RunBluetoothSearch(HWND frame);

    static void ThreadCheckPower(HWND frame);
    // The reading at start, straight from the device library.
    static void CheckPowerAtStart(HWND frame);
    static void ApplyPowerReading(HWND frame, int mains, unsigned short percent);
    static int ThreadCheckNetStatus(HWND frame);
    static void PostPowerWarnings(HWND frame, unsigned count);
    static void PostTip(HWND frame, const wchar_t* text);
};
