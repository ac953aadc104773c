// Binding of the device library and the core library, and the frame window
// that receives Hardware's notices.
#pragma once

#include <windows.h>

class CHardware {
public:
    CHardware();
    ~CHardware();
    CHardware& operator=(const CHardware& other);

    // The ZRDevice handle, loading it first when none is held (null when
    // the load failed).
    static HINSTANCE GetDllHinstance();
    static HINSTANCE GetCoreDllHinstance();
    // Loads ZRDevice (then calls its optional "InitZRDevice") and the core
    // library, each only when not held yet.
    static void InitHardware();
    // Optional start and end exports of other device libraries; nothing
    // when ZRDevice is not loaded or lacks them.
    static void InitZRDevice();
    static void EndZRDevice();
    // Ends and frees ZRDevice, then frees the core library.
    static void EndHardware();
    static void InitHwnd(HWND hwnd);

    static HWND m_hPostWnd;
};
