// Device, the maker's small device library: keyboard mode and device id,
// over the simulated keyboard driver and the "SMFLASH" id driver.
#include <cstring>

#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

int GetDeviceID(wchar_t* buffer, int bytes) {
    int capacity = bytes / static_cast<int>(sizeof(wchar_t));
    if (!buffer || capacity <= 0) return -1;
    buffer[0] = L'\0';
    HANDLE h = CreateFile(L"SMFLASH", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    char id[33] = {};
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, IOCTL_SMFLASH_GET_DEVICEID, nullptr, 0, id, 32, &returned, nullptr);
    CloseHandle(h);
    if (!ok) return -1;
    id[returned < 32 ? returned : 32] = 0;
    if (MultiByteToWideChar(CP_ACP, 0, id, -1, buffer, capacity) == 0) {
        buffer[0] = L'\0';
        return -1;
    }
    return 0;
}

int GetKeyboardMode() { return oslayer::devicesim::KeyboardMode(); }

int SetKeyboardMode(int mode) {
    oslayer::devicesim::SetKeyboardMode(mode);
    return 0;
}
