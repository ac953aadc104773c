// The smaller device operations: volume, backlight, keyboard mode, battery,
// device identity and the two built-in input methods.
#include <cstring>
#include <string>

#include "DeviceInternal.h"
#include "SettingsTables.h"
#include "ZRDevice.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"
#include "oslayer/text.h"
#include "oslayer/user.h"

namespace zrdevice {
namespace {

constexpr DWORD kBacklightCode = 33;
constexpr DWORD kDeviceIdCode = 0xFF21;
// Bytes the driver may fill, while kDeviceIdRoom counts wide characters in the caller's buffer,
// terminator included. An ID of 31 characters needs 32 places and fits; one of 32 needs 33 and is
// refused.
constexpr size_t kDeviceIdBytes = 32;
constexpr size_t kDeviceIdRoom = 32;
// The platform type query's buffer: 8 characters.
constexpr UINT kPlatformTypeBytes = 8 * sizeof(wchar_t);
// Added to the mode before it is sent as event data, so mode 2 travels as 0x10002.
constexpr DWORD kKeyboardModeEventBias = 0x10000;

// Returns a row inside the static table, or null for a level that has none. Both setters check for
// null before they touch the registry or a device.
const LevelRow* FindLevel(int level) {
    for (const LevelRow& row : kLevels)
        if (row.level == level) return &row;
    return nullptr;
}

// The key must be open for setting values. The write's result is dropped, so a failed write does
// not change what the exported call returns.
void WriteDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The keyboard driver's mode (0, 1, 2), -1 when it cannot be read.
int KeyboardMode() {
    DWORD query = KBD_MODE_QUERY;
    DWORD mode = 0;
    DWORD returned = 0;
    if (!KernelIoControl(IOCTL_KBD_GET_MODE, &query, sizeof query, &mode, sizeof mode, &returned)) return -1;
    return static_cast<int>(mode);
}

// False also when the system cannot name the current method; the callers then simply set the
// wanted one again.
bool CurrentInputMethodIs(const CLSID& wanted) {
    CLSID current{};
    return SipGetCurrentIM(&current) && current == wanted;
}

// A failed query counts as hidden: HideInputMethods then does nothing, and SwitchInputMethods
// shows the panel.
bool PanelShown() {
    SIPINFO info{};
    // SipGetInfo needs the structure size filled in before the call.
    info.cbSize = sizeof info;
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) != 0;
}

void MakeCurrent(const CLSID& method) {
    // SipSetCurrentIM takes a pointer to non-const, so it gets a local copy and the shared
    // constant stays out of reach.
    CLSID copy = method;
    SipSetCurrentIM(&copy);
}

// Any non-zero value picks the first method, 0 the second.
const CLSID& ChosenMethod(int which) { return which ? kFirstInputMethod : kSecondInputMethod; }

}  // namespace
}  // namespace zrdevice

using namespace zrdevice;

// Returns 0 only for a level without a table row. Otherwise the result is 1, whether or not the
// registry or the audio device took the value.
ZRDEVICE_API int SetSystemVolume(int level) {
    Trace(L"SetSystemVolume  \r\n");
    const LevelRow* row = FindLevel(level);
    if (!row) return 0;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Volume\\", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &key, &disposition) == ERROR_SUCCESS) {
        WriteDword(key, L"Volume", row->waveVolume);
        RegCloseKey(key);
    }
    waveOutSetVolume(nullptr, row->waveVolume);
    // Makes the audio system read its registry settings again, so it has to follow the write
    // above.
    AudioUpdateFromRegistry();
    return 1;
}

ZRDEVICE_API int SetSystemBacklight(int level) {
    Trace(L"SetSystemBacklight  \r\n");
    const LevelRow* row = FindLevel(level);
    if (!row) return 0;
    // Held across the registry write and the driver call, so two callers cannot leave the stored
    // value and the driver's value from different levels.
    AreaGuard guard(AreaLock(Area::Backlight));
    DWORD value = row->brightness;
    // Brightness 0 goes to the driver but is not stored, so the registry keeps the last non-zero
    // brightness.
    if (value != 0) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Backlight", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            WriteDword(key, L"Brightness", value);
            RegCloseKey(key);
        }
    }
    HANDLE driver = CreateFile(L"BKL1:", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (driver != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        DeviceIoControl(driver, kBacklightCode, &value, sizeof value, nullptr, 0, &returned, nullptr);
        CloseHandle(driver);
    }
    return 1;
}

ZRDEVICE_API int GetCapVKey(int* key) {
    Trace(L"GetCapVKey  \r\n");
    if (key) *key = kCapVKey;
    return 1;
}

// Translates the driver's mode through kCapModes; a mode without a row gives 0.
ZRDEVICE_API int GetCapStatus() {
    Trace(L"GetCapStatus  \r\n");
    AreaGuard guard(AreaLock(Area::Keyboard));
    int mode = KeyboardMode();
    for (const CapRow& row : kCapModes)
        if (row.mode == mode) return row.status;
    return 0;
}

// The result is 0 for a status without a table row and 1 in every other case, including when the
// mode event cannot be opened.
ZRDEVICE_API int SetCapStatus(int status) {
    Trace(L"SetCapStatus  \r\n");
    const CapRow* wanted = nullptr;
    for (const CapRow& row : kCapModes)
        if (row.status == status) wanted = &row;
    if (!wanted) return 0;

    AreaGuard guard(AreaLock(Area::Keyboard));
    // Nothing is sent when the driver is already in the wanted mode, so the Caps Lock state is not
    // touched either.
    if (KeyboardMode() == wanted->mode) return 1;
    HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, SET_KEYBOARD_MODE_EVENT);
    if (!event) return 1;
    // The low bit of GetKeyState is the toggle state. A key press flips it, so the press below is
    // simulated only when the state differs from the wanted one.
    bool capsOn = (GetKeyState(VK_CAPITAL) & 1) != 0;
    bool wantCaps = wanted->mode == kCapsLockOnMode;
    if (capsOn != wantCaps) {
        keybd_event(VK_CAPITAL, 0, KEYEVENTF_SILENT, 0);
        keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }
    // The data must be attached before the event is set, or a woken waiter could read the previous
    // value.
    SetEventData(event, static_cast<DWORD>(wanted->mode) + kKeyboardModeEventBias);
    SetEvent(event);
    CloseHandle(event);
    return 1;
}

// Returns 1 on mains power, 0 for any other line state and -1 when the query fails, which leaves
// percent unwritten. The percentage is passed on as reported, so the system's 255 for an unknown
// charge reaches the caller.
ZRDEVICE_API int GetPowerleavings(unsigned short* percent) {
    Trace(L"GetPowerleavings ++\r\n");
    SYSTEM_POWER_STATUS_EX status{};
    if (!GetSystemPowerStatusEx(&status, TRUE)) return -1;
    if (percent) *percent = status.BatteryLifePercent;
    return status.ACLineStatus == AC_LINE_ONLINE ? 1 : 0;
}

// The caller's buffer must hold 32 wide characters. It is emptied first, so each later failure
// leaves an empty string and returns 0.
ZRDEVICE_API int GetDeviceID(wchar_t* out) {
    Trace(L"GetDeviceID  \r\n");
    if (!out) return 0;
    out[0] = 0;
    HANDLE device = CreateFile(L"SMFLASH", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return 0;
    char id[kDeviceIdBytes] = {};
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, kDeviceIdCode, nullptr, 0, id, sizeof id, &returned, nullptr);
    CloseHandle(device);
    if (!ok) return 0;
    // The driver may fill all 32 bytes without a terminator.
    std::wstring text = oslayer::text::ToWide(std::string_view(id, strnlen(id, sizeof id)), CP_ACP);
    if (text.size() + 1 > kDeviceIdRoom) return 0;
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

// The caller's buffer must hold 8 wide characters, as that size is what the system is told. The
// system call's own result is returned.
ZRDEVICE_API int GetDeviceType(wchar_t* out) {
    Trace(L"GetDeviceType  \r\n");
    if (!out) return 0;
    return SystemParametersInfo(SPI_GETPLATFORMTYPE, kPlatformTypeBytes, out, 0);
}

// Ends by asking for the panel to be shown, whichever method was current before;
// SwitchInputMethods toggles instead.
ZRDEVICE_API int InputMethods(int which) {
    Trace(L"InputMethods  \r\n");
    const CLSID& method = ChosenMethod(which);
    if (!CurrentInputMethodIs(method)) MakeCurrent(method);
    SipShowIM(SIPF_ON);
    return 1;
}

ZRDEVICE_API int SwitchInputMethods(int which) {
    Trace(L"SwitchInputMethods  \r\n");
    const CLSID& method = ChosenMethod(which);
    if (!CurrentInputMethodIs(method)) {
        MakeCurrent(method);
        SipShowIM(SIPF_ON);
    } else {
        // The wanted method is already current, so a repeated call with the same argument hides a
        // shown panel and shows a hidden one.
        SipShowIM(PanelShown() ? SIPF_OFF : SIPF_ON);
    }
    return 1;
}

ZRDEVICE_API int HideInputMethods() {
    Trace(L"HideInputMethods  \r\n");
    if (PanelShown()) SipShowIM(SIPF_OFF);
    return 1;
}
