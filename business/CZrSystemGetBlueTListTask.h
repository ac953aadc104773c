// Searches for Bluetooth devices: the listing goes to theBiz, the count
// (or a negative error) to the frame (STATUS_BLUETOOTH_LIST).
#pragma once

#include "CZrMsgBusBaseTask.h"

class CZrSystemGetBlueTListTask : public CZrMsgBusBaseTask {
public:
    static constexpr int kListChars = 1024;

    CZrSystemGetBlueTListTask();
    explicit CZrSystemGetBlueTListTask(DWORD owner);
    int Execute(HWND frame) override;
};
