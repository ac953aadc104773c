// Bluetooth radio power, device search and pairing of the Bluetooth serial
// port.
#pragma once

#include <windows.h>

class CZrBluetooth {
public:
    CZrBluetooth();
    ~CZrBluetooth();
    CZrBluetooth& operator=(const CZrBluetooth& other);

    // Tells the user when the device library cannot power the radio.
    static int BthPowerOn();
    static int BthPowerOff();
    static int GetBthCom();
    // `list` holds 1024 wide characters: one "(name)address\n" per device.
    static int BTSearch(wchar_t* list);
    // 0 paired, -1 error, -2 the radio is off.
    static int BTConnect(const wchar_t* address, const wchar_t* pin);
    static int BTDisconnect();
};
