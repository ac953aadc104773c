// The logout web action of the logged-in user.
#pragma once

#include "SystemTask.h"

class CZrLogoutTask : public SystemTask {
public:
    // Sends TASK_LOGOUT_PROGRESS (1) on failure, posts TASK_LOGOUT_DONE (1).
    int Execute(HWND window) override;

private:
    int OnLineLogout();
};
