// The terminal's identity and small drivers: platform type, device id
// ("SMFLASH"), the keyboard mode and its driver event, the backlight.
#include <cstring>
#include <mutex>

#include "devices/controls.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/user.h"

namespace oslayer::devices {
namespace {

// One mutex guards every field. It is not recursive, so nothing that locks it again, such as
// TakeModeRequest, may be called while it is held.
struct Identity {
    std::mutex mutex;
    std::wstring platformType = L"X3";
    std::string deviceId = "63101200000001";
    int keyboardMode = 0;
    DWORD brightness = 5;
};

// Created at first use and kept for the life of the process, like the sound state.
Identity& I() {
    static auto* identity = new Identity;
    return *identity;
}

// The keyboard driver takes a mode handed over through its event.
void TakeModeRequest() {
    HANDLE event = KeyboardModeEvent();
    // A zero timeout only polls, so a caller asking for the mode never blocks when no request is
    // waiting.
    if (!event || WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return;
    DWORD data = GetEventData(event);
    // The accepted values are 0x10000 plus a mode from 0 to 2, so 0x10001 sets mode 1. Anything
    // else leaves the mode as it was.
    if (data < 0x10000 || data > 0x10002) return;
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    id.keyboardMode = static_cast<int>(data - 0x10000);
}

}  // namespace

BOOL BacklightControl(const ControlCall& call) {
    if (call.code != IOCTL_BACKLIGHT_SET_BRIGHTNESS) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DWORD value = 0;
    if (!InputDword(call, value)) return FALSE;
    // Brightness runs from 0 to 10. A higher value is refused and the old one stays.
    if (value > 10) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    id.brightness = value;
    return TRUE;
}

BOOL DeviceIdControl(const ControlCall& call) {
    if (call.code != IOCTL_SMFLASH_GET_DEVICEID) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!call.out || call.outSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    // The id fills the buffer; the terminator only when there is room for it.
    DWORD n = std::min<DWORD>(call.outSize, static_cast<DWORD>(id.deviceId.size()));
    // With the default id of 14 characters, a 20-byte buffer gets a terminator at index 14, and a
    // 14-byte one gets none. A 4-byte buffer gets the first four characters and the call still
    // succeeds. The returned count leaves the terminator out.
    memcpy(call.out, id.deviceId.data(), n);
    if (n < call.outSize) static_cast<char*>(call.out)[n] = 0;
    if (call.returned) *call.returned = n;
    return TRUE;
}

}  // namespace oslayer::devices

using namespace oslayer::devices;

BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
    (void)winIni;
    if (action == SPI_SETWORKAREA || action == SPI_GETWORKAREA) {
        static std::mutex areaLock;
        static RECT area{};
        // Until a work area is set, a query answers with the current screen size instead of the
        // empty rectangle.
        static bool set = false;
        std::lock_guard<std::mutex> lock(areaLock);
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (action == SPI_SETWORKAREA) {
            // A null pointer resets the area to the full screen. That size is stored, so a later
            // change of the screen does not alter it.
            area = pvParam ? *static_cast<const RECT*>(pvParam) : screen;
            set = true;
            return TRUE;
        }
        if (!pvParam) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *static_cast<RECT*>(pvParam) = set ? area : screen;
        return TRUE;
    }
    if (action != SPI_GETPLATFORMTYPE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!ServiceReady(L"PLATFORM", ERROR_NOT_SUPPORTED)) return FALSE;
    if (!pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    // The size is in bytes and includes the terminator: two characters need room for three
    // wchar_t. Unlike the device id, a type that does not fit is refused whole.
    size_t needed = (id.platformType.size() + 1) * sizeof(wchar_t);
    if (uiParam < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    memcpy(pvParam, id.platformType.c_str(), needed);
    return TRUE;
}

BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned) {
    if (returned) *returned = 0;
    if (code != IOCTL_KBD_GET_MODE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!ServiceReady(L"KEYBD", ERROR_NOT_SUPPORTED)) return FALSE;
    DWORD query = 0;
    if (!in || inSize < sizeof query) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The input must hold the query value; the mode goes back through the output buffer. Both are
    // checked before a pending mode request is taken.
    memcpy(&query, in, sizeof query);
    if (query != KBD_MODE_QUERY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!out || outSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    TakeModeRequest();
    DWORD mode = static_cast<DWORD>(oslayer::devicesim::KeyboardMode());
    memcpy(out, &mode, sizeof mode);
    if (returned) *returned = sizeof mode;
    return TRUE;
}

namespace oslayer::devicesim {

void SetPlatformType(const std::wstring& type) {
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    id.platformType = type;
}

void SetDeviceId(const std::string& ansiId) {
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    id.deviceId = ansiId;
}

int KeyboardMode() {
    // A request waiting in the event is applied first, so the answer reflects it.
    TakeModeRequest();
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    return id.keyboardMode;
}

void SetKeyboardMode(int mode) {
    // An older request is taken before the new mode is stored. Left in the event, it would
    // overwrite this mode at the next read.
    TakeModeRequest();
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    // A mode outside 0 to 2 is ignored without an error.
    if (mode >= 0 && mode <= 2) id.keyboardMode = mode;
}

DWORD Brightness() {
    Identity& id = I();
    std::lock_guard<std::mutex> lock(id.mutex);
    return id.brightness;
}

}  // namespace oslayer::devicesim
