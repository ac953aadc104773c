// The scanner engine of the device library.
#pragma once

#include <windows.h>

class CZrScanner {
public:
    CZrScanner();
    ~CZrScanner();
    CZrScanner& operator=(const CZrScanner& other);

    static int StartEngine();
    static int StartScan();
    // `out` holds 128 wide characters.
    static int GetBarcode(wchar_t* out);
    static int StopScan();
    static void StopEngine();
    static int GetScannerVKey(unsigned long* keys);
};
