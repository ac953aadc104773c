/*
 * Passes Bluetooth requests on to the functions described in hardware::exports, mostly through
 * Call. BthPowerOn does its own lookup so that it can show a message when the export is not found.
 */
#include "CZrBluetooth.h"

#include <optional>

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrBluetooth::CZrBluetooth() {}
CZrBluetooth::~CZrBluetooth() {}
CZrBluetooth& CZrBluetooth::operator=(const CZrBluetooth&) { return *this; }

int CZrBluetooth::BthPowerOn() {
    // Stays empty when the export is not found, which keeps that case apart from any int the
    // export returns, 0 included.
    std::optional<int> result;
    {
        hardware::LibraryHold hold(ex::BthPowerOn.library);
        if (auto fn = hold.Find(ex::BthPowerOn)) result = fn();
    }
    if (result) return *result;
    // Shown without holding the binding: the box waits for the user.
    MessageBox(nullptr, L"BthPowerOn得到地址失败", L"蓝牙错误", MB_OK);
    return ex::BthPowerOn.fallback;
}

int CZrBluetooth::BthPowerOff() { return Call(ex::BthPowerOff); }
int CZrBluetooth::GetBthCom() { return Call(ex::GetBthCom); }
int CZrBluetooth::BTSearch(wchar_t* list) { return Call(ex::BTSearch, list); }
int CZrBluetooth::BTConnect(const wchar_t* address, const wchar_t* pin) { return Call(ex::BTConnect, address, pin); }
int CZrBluetooth::BTDisconnect() { return Call(ex::BTDisconnect); }
