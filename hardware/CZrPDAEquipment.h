// The terminal's identity and its keyboard input mode (the caps status).
#pragma once

#include <windows.h>

class CZrPDAEquipment {
public:
    CZrPDAEquipment();
    ~CZrPDAEquipment();
    CZrPDAEquipment& operator=(const CZrPDAEquipment& other);

    // `out` holds 32 wide characters; left as it was without the library.
    static void GetDeviceID(wchar_t* out);
    static void GetDeviceType(wchar_t* out);
    static int GetCapVKey(int& key);
    // 1, 2, 3; 0 unreadable; -1 without the library.
    static int GetCapStatus();
    static int SetCapStatus(int status);
    // 1 after the call; -1 when the device library lacks it, -2 without the
    // library.
    static int GetSimIMSI(wchar_t* out);

    // 1 when `key` is the key that switches the input mode.
    static int isCapVKey(int key);
    // Tells the frame window the new mode (WM_STATUS_NOTIFY, STATUS_CAPS).
    static int ShowCapStatus(int status);
};
