// Helpers of the device simulation's conformance tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "kernel/handle_table.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"

namespace devtest {

namespace sim = oslayer::devicesim;

// Closes a handle at scope end.
struct Handle {
    // Null and INVALID_HANDLE_VALUE both mean that nothing is held, since the calls under test use
    // either one to report failure.
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    // Copying is forbidden because two owners would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // Cleared after closing, so a test may call reset early and the destructor then does
        // nothing.
        h = INVALID_HANDLE_VALUE;
    }
    bool valid() const { return h && h != INVALID_HANDLE_VALUE; }
    // Lends the handle to a call without giving up ownership, so the callee must not close it.
    operator HANDLE() const { return h; }
};

// Switches the shared clock to manual for the scope. The end always switches manual mode off, so
// an inner scope would end an outer one too.
struct ManualClock {
    ManualClock() { oslayer::clock::SetManual(true); }
    ~ManualClock() { oslayer::clock::SetManual(false); }
};
struct ScaledClock {
    explicit ScaledClock(double scale) { oslayer::clock::SetScale(scale); }
    // Returns to 1.0, not to the scale that was set before, so these scopes do not nest.
    ~ScaledClock() { oslayer::clock::SetScale(1.0); }
};

// Real-time polling for a condition another thread makes true soon.
inline bool Eventually(const std::function<bool()>& condition) {
    // Uses the steady clock rather than the simulated one, so a manual or scaled clock can't
    // stretch or freeze the ten-second limit.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline HANDLE OpenDriver(const wchar_t* name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFile(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Control codes 16 and 17 as the device library sends them.
inline bool SetPower(HANDLE driver, DWORD on) {
    DWORD returned = 0;
    return DeviceIoControl(driver, IOCTL_MODULE_SET_POWER, &on, sizeof on, nullptr, 0, &returned, nullptr) != FALSE;
}
inline int GetPower(HANDLE driver) {
    DWORD state = 0, returned = 0;
    // Failure gives -1, which keeps it apart from a module that is off and gives 0.
    if (!DeviceIoControl(driver, IOCTL_MODULE_GET_POWER, nullptr, 0, &state, sizeof state, &returned, nullptr)) return -1;
    return static_cast<int>(state);
}

inline bool ReadDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD& out) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof out;
    bool ok = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    // The type is checked as well, because a short value of another type would also fit into four
    // bytes.
    return ok && type == REG_DWORD;
}

// A serial port opened and set up the way the device library does it.
inline HANDLE OpenPort(const wchar_t* name, DWORD baud, COMMTIMEOUTS timeouts) {
    HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current settings are read first, so the fields not set below keep the driver's values.
    GetCommState(h, &dcb);
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    // The steps run in order and stop at the first failure. The handle is then closed here, so the
    // caller gets either a fully set up port or INVALID_HANDLE_VALUE.
    if (!SetCommState(h, &dcb) || !SetCommTimeouts(h, &timeouts) || !PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

inline std::string Read(HANDLE port, DWORD max) {
    std::string bytes(max, '\0');
    DWORD read = 0;
    // The marker separates a failed read from one that succeeded with no bytes, which returns an
    // empty string.
    if (!ReadFile(port, bytes.data(), max, &read, nullptr)) return "<failed>";
    bytes.resize(read);
    return bytes;
}

inline bool Write(HANDLE port, const std::string& bytes) {
    DWORD written = 0;
    // A write that took only part of the bytes counts as a failure.
    return WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace devtest
