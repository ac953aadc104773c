// What the views need of the terminal's hardware, without knowing Hardware
// or Business: the scanner, the keyboard input mode, the tip sounds and the
// device's identity. Every member only forwards, so any thread may call it.
#pragma once

#include <windows.h>

#include <oslayer/cstring.h>

class CUIHardware {
public:
    CUIHardware();
    ~CUIHardware();
    CUIHardware& operator=(const CUIHardware& other);

    // Wakes the scan thread, which reads one barcode and sends it to the
    // frame; 0 while Business runs no scan thread.
    static int Scan();

    static int StartEngine();
    static void StopEngine();
    static int StartScan();
    static int StopScan();
    // 1 when `key` is one of the scanner's keys.
    static int isScannerVKey(unsigned long key);

    static int GetCapVKey(int& key);
    static int GetCapStatus();
    static int ShowCapStatus(int status);

    static int GetBthCom();

    // Plays the hardware library's WAVE resource `id` asynchronously.
    static void PlaySoundUI(unsigned id);

    // 1 with the barcode in `text`; 0 with `text` empty for no barcode.
    static int GetBarCode(CString& text);

    // Empty when the device library is missing.
    static CString GetDeviceID();
    static CString GetDeviceType();
};
