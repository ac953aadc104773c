// The modules whose power the library switches: registry value under HKLM
// "ModuleMgr\CurState", stream driver, waits after a change, and the lock of
// the area that owns the module.
#pragma once

#include "DeviceInternal.h"

namespace zrdevice {

struct ModuleRow {
    Module module;
    const wchar_t* registryValue;
    const wchar_t* driver;
    DWORD waitAfterOnMs;
    DWORD waitAfterOffMs;
    Area lock;
};

inline constexpr ModuleRow kModules[] = {
    {Module::Gsm, L"GSM", L"GPR1:", 3000, 1000, Area::Gsm},
    {Module::Wlan, L"WLAN", L"HSC1:", 10000, 10000, Area::Wlan},
    {Module::Bluetooth, L"BT", L"BCP1:", 2000, 2000, Area::BluetoothPower},
    {Module::Gps, L"GPS", L"GPS1:", 1000, 1000, Area::GpsPower},
    {Module::Scanner, L"SCANNER", L"SCA1:", 0, 0, Area::ScannerPower},
};

inline constexpr const wchar_t* kModuleStateKey = L"ModuleMgr\\CurState";

// Control codes every module driver knows.
inline constexpr DWORD kGetPowerCode = 16;
inline constexpr DWORD kSetPowerCode = 17;

}  // namespace zrdevice
