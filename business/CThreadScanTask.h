// The scan thread: reads one barcode when the scan event fires and sends
// it to the frame.
#pragma once

#include "CBasicThread.h"

class CThreadScanTask : public CBasicThread {
public:
    explicit CThreadScanTask(HWND frame);
    ~CThreadScanTask();

    void InitEvent();
    int SetScanEvent();

private:
    static DWORD ThreadFunc(LPVOID param);
};
