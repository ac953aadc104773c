// GSM and WLAN power, GPRS dial-up, the network the terminal opens and
// the reachability of the back-end.
#pragma once

#include <windows.h>

class CZrNetControl {
public:
    CZrNetControl();
    ~CZrNetControl();
    CZrNetControl& operator=(const CZrNetControl& other);

    static int GetWlanPowerStatus();
    static int EnableWlan();
    static int DisableWlan();
    static int ConnectWlan();
    // dBm; -90 (no signal) without the device library.
    static int GetWlanSignalStrength();
    static int CheckNetworkStat();
    static int GetGsmPowerStatus();
    static int EnableGsmModule();
    static int DisableGsmModule();
    static int ConnectGprs(const wchar_t* entry);
    static int GetGprsStatus(const wchar_t* entry);
    static void DisConnectGprs(const wchar_t* entry);
    static int GetGsmSignalStrength();
    // 3 WLAN and GPRS, 1 WLAN only, 2 GPRS only; -1 without the library.
    static int GetAvailableNetworkType();
    // 1 WLAN, 2 GPRS: what the next OpenNetwork brings up.
    static int SetNetworkType(int type);
    // 1, or -1 no type set, -2 module power failed, -3 dialling failed.
    static int OpenNetwork();
    static int CloseNetwork();
    static int IsNetworkAlive();
    // Bars 0..5 or 99; -1 without the library.
    static int GetSignStrength();
    static int SetTargetIP(const wchar_t* address);
};
