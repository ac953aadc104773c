// Reads one barcode on demand and sends it to the frame (SCAN_RESULT).
#pragma once

#include "CZrMsgBusBaseTask.h"

class CZrScannerTask : public CZrMsgBusBaseTask {
public:
    static constexpr int kBarcodeChars = 128;

    CZrScannerTask();
    explicit CZrScannerTask(DWORD owner);
    int Execute(HWND frame) override;

private:
    // Per task: a task started by name may run beside the scan thread's.
    wchar_t m_szBarcode[kBarcodeChars] = {};
};
