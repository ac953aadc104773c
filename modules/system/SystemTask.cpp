/*
 * Gives the tasks a user record that is never null and two ways to report: Send waits for the
 * window, Post only queues.
 */
#include "SystemTask.h"

#include "GlobalBiz.h"
#include "ZrMessageDef.h"

BaseUserInfo* SystemTask::User() {
    static BaseUserInfo standIn;
    return theBiz.pUserInfo ? theBiz.pUserInfo : &standIn;
}

void SystemTask::Send(HWND window, UINT code, LPARAM value) { SendMessage(window, WM_MODULE_NOTIFY, code, value); }

void SystemTask::Post(HWND window, UINT code, LPARAM value) { PostMessage(window, WM_MODULE_NOTIFY, code, value); }
