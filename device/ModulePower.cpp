// Module power and the GSM and WLAN power exports.
#include "DeviceInternal.h"
#include "ModuleTable.h"
#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"

namespace zrdevice {
namespace {

// The table is so short that a linear search will do; the last return gives the function a result
// on every path.
const ModuleRow& RowOf(Module module) {
    for (const ModuleRow& row : kModules)
        if (row.module == module) return row;
    return kModules[0];  // every Module has a row
}

// Both share flags are set, so this open allows other handles to the same driver. The caller owns
// the handle and must test it against INVALID_HANDLE_VALUE, not null.
HANDLE OpenDriver(const wchar_t* name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      0, nullptr);
}

}  // namespace

// Returns 1 when the driver took the request and 0 when it could not be opened or refused. The
// area's lock is held through the settling wait, so a second caller on that area waits too:
// switching Wlan on blocks it for 10000 ms.
int SetModulePower(Module module, bool on) {
    const ModuleRow& row = RowOf(module);
    AreaGuard guard(AreaLock(row.lock));
    DWORD value = on ? 1 : 0;

    // The key belongs to the terminal's module manager: written when it
    // exists, never created.
    HKEY key = nullptr;
    // A missing key or a failed write does not change the result, which comes from the driver
    // alone.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kModuleStateKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegSetValueEx(key, row.registryValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    int result = 0;
    HANDLE driver = OpenDriver(row.driver);
    if (driver != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        result = DeviceIoControl(driver, kSetPowerCode, &value, sizeof value, nullptr, 0, &returned, nullptr) ? 1 : 0;
        CloseHandle(driver);
    }

    // The module needs its time to settle, whether or not the call worked.
    DWORD wait = on ? row.waitAfterOnMs : row.waitAfterOffMs;
    // Rows with a wait of 0, such as Scanner, skip the call.
    if (wait) Sleep(wait);
    return result;
}

// Returns the driver's state, or -1 when it cannot be read. ReadRssi and ReadCsq call this with
// the same area already locked, so that lock has to admit its own thread again.
int GetModulePower(Module module) {
    const ModuleRow& row = RowOf(module);
    AreaGuard guard(AreaLock(row.lock));
    HANDLE driver = OpenDriver(row.driver);
    if (driver == INVALID_HANDLE_VALUE) return -1;
    // Starts at 0, so a call that succeeds without writing a state reads as off.
    DWORD state = 0;
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(driver, kGetPowerCode, nullptr, 0, &state, sizeof state, &returned, nullptr);
    CloseHandle(driver);
    if (!ok) return -1;
    return static_cast<int>(state);
}

}  // namespace zrdevice

using zrdevice::GetModulePower;
using zrdevice::Module;
using zrdevice::SetModulePower;
using zrdevice::Trace;

// Blocks the caller for the row's 3000 ms settling time.
ZRDEVICE_API int EnableGsmModule() {
    Trace(L"EnableGsmModule  \r\n");
    return SetModulePower(Module::Gsm, true);
}

ZRDEVICE_API int DisableGsmModule() {
    Trace(L"DisableGsmModule  \r\n");
    return SetModulePower(Module::Gsm, false);
}

ZRDEVICE_API int GetGsmPowerStatus() {
    Trace(L"GetGsmPowerStatus  \r\n");
    return GetModulePower(Module::Gsm);
}

ZRDEVICE_API int EnableWlan() {
    Trace(L"EnableWlan  \r\n");
    return SetModulePower(Module::Wlan, true);
}

ZRDEVICE_API int DisableWlan() {
    Trace(L"DisableWlan  \r\n");
    return SetModulePower(Module::Wlan, false);
}

ZRDEVICE_API int GetWlanPowerStatus() {
    Trace(L"GetWlanPowerStatus  \r\n");
    return GetModulePower(Module::Wlan);
}
