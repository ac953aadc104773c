/*
 * Logs the user out at the server, through one service call for couriers and another for all
 * others, and reports the outcome to the window.
 */
#include "CZrLogoutTask.h"

#include "CSystemSvc.h"
#include "SystemLog.h"
#include "SystemState.h"
#include "ZrMessageDef.h"

int CZrLogoutTask::OnLineLogout() {
    BaseUserInfo* user = User();
    LogonMessage& message = SystemState::GetLogonMessage();
    // Cleared first, so a text left by the login cannot pass for this call's answer.
    message.Clear();
    CSystemSvc svc;
    const LoginRecord& login = SystemState::GetLoginRecord();
    int r = user->userType == L"COURIER" ? svc.OnLineLogoutQVS(login, user, message)
                                         : svc.OnLineLogout(login, user, message);
    SystemState::SetModuleMessage(svc.GetLastErrorText());
    if (r > 0) user->logonSuc = 0;
    return r;
}

int CZrLogoutTask::Execute(HWND window) {
    systemlog::Info(L"注销", L"正在注销，请稍后");
    if (OnLineLogout() != 1) {
        Send(window, TASK_LOGOUT_PROGRESS, 1);
        return 1;
    }
    systemlog::Info(L"模块卸载", L"正在卸载模块，需要一点时间...");
    Sleep(10);
    Post(window, TASK_LOGOUT_DONE, 1);
    return 1;
}
