// What the areas of ZRDevice share: the library's module instance, the
// per-area locks, module power and the debug trace. Not exported.
#pragma once

#include <mutex>

#include "oslayer/types.h"

namespace zrdevice {

// The library's own module handle (window classes, bitmap and string
// resources belong to it).
HINSTANCE ModuleInstance();

// One recursive lock per device area, alive while the library is loaded.
// An operation of an area holds its lock for its whole duration, waits
// included. Only the scanner engine holds two at once: Scanner, then
// ScannerPower.
enum class Area {
    Scanner,       // scanner engine state
    ScannerPower,  // scanner power and scanner driver
    Gsm,
    Wlan,          // WLAN power, interface and signal
    BluetoothPower,
    GpsPower,
    Backlight,
    Routing,       // routing table
    DialUp,        // RAS
    Keyboard,      // keyboard mode
    Count
};
std::recursive_mutex& AreaLock(Area area);
using AreaGuard = std::lock_guard<std::recursive_mutex>;

// The modules whose power the library switches.
enum class Module { Gsm, Wlan, Bluetooth, Gps, Scanner };

// Sets a module's power (under its area lock): writes HKLM
// "ModuleMgr\CurState" when the key exists, sends control code 17 to the
// driver, then sleeps the module's wait whatever happened. Non-zero when
// the driver took the change, 0 when it failed or cannot be opened.
int SetModulePower(Module module, bool on);
// Reads a module's power (under its area lock): 1 on, 0 off, -1 when the
// driver cannot be opened or asked.
int GetModulePower(Module module);

// One line to the debug output.
void Trace(const wchar_t* line);

// Destroys a window of the library: at once on its owner thread, else by
// WM_CLOSE to the owner, waiting at most kCloseWaitMs. True when it is gone.
inline constexpr UINT kCloseWaitMs = 2000;
bool DestroyOwnedWindow(HWND window);

}  // namespace zrdevice
