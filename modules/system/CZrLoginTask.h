// The login: logon web action, clock, local user and department rows, the
// base-data rules and the logon record.
#pragma once

#include <string>

#include "SystemTask.h"

class CZrLoginTask : public SystemTask {
public:
    // Sends exactly one of TASK_LOGIN_OK, TASK_LOGIN_FAILED, TASK_LOGIN_ERROR
    // and TASK_BASEDATA_DECISION (1). Returns 1.
    int Execute(HWND window) override;

    // Local clock := "%d-%d-%d %d:%d:%d" of the text; missing fields are 0.
    static bool SetDeviceTime(const std::wstring& serverTime);

private:
    void FillLogonUserInfo();
    int OnLineLogon();
    void LoadDriverUserData();
};
