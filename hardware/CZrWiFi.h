// The WLAN members of CZrNetControl under their older names.
#pragma once

#include <windows.h>

class CZrWiFi {
public:
    CZrWiFi();
    ~CZrWiFi();
    CZrWiFi& operator=(const CZrWiFi& other);

    static int ZrGetWlanPowerStatus();
    static int ZrEnableWlan();
    static int ZrDisableWlan();
    static int ZrConnectWlan();
    static int ZrGetWlanSignalStrength();
    static int ZrCheckNetworkStat();
};
