// Shape every task of the system module shares: run by the communication
// threads at priority 0; Execute returns 1 and reports by messages only.
#pragma once

#include <windows.h>

#include "BaseUserInfo.h"
#include "CZrMsgBusBaseTask.h"

class SystemTask : public CZrMsgBusBaseTask {
public:
    SystemTask() : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal) {}

protected:
    // The logged-in user of theBiz (a module-wide stand-in before Business runs).
    static BaseUserInfo* User();
    static void Send(HWND window, UINT code, LPARAM value);
    static void Post(HWND window, UINT code, LPARAM value);
};
