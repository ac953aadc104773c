// Bluetooth device search for the bluetooth settings view.
#pragma once

#include "SystemTask.h"

class CZrSystemGetBlueTList : public SystemTask {
public:
    // The list text goes to the module state; TASK_BLUETOOTH_LIST carries the count.
    int Execute(HWND window) override;
};
