/*
 * Runs one Bluetooth search per execution: the listing is copied into theBiz first, then the frame
 * is sent the search's result, be it a count or an error.
 */
#include "CZrSystemGetBlueTListTask.h"

#include <vector>

#include "BizLog.h"
#include "CZrBluetooth.h"
#include "GlobalBiz.h"
#include "TFactory.h"
#include "ZrMessageDef.h"

namespace {
CZrMsgBusBaseTask* Create() { return new CZrSystemGetBlueTListTask; }
const bool g_registered =
    (TFactory<CZrMsgBusBaseTask>::Regist("Business", "CZrSystemGetBlueTListTask", &Create), true);
}  // namespace

CZrSystemGetBlueTListTask::CZrSystemGetBlueTListTask()
    : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal) {}

CZrSystemGetBlueTListTask::CZrSystemGetBlueTListTask(DWORD owner) : CZrMsgBusBaseTask(owner, ZrTaskPriorityNormal) {}

int CZrSystemGetBlueTListTask::Execute(HWND frame) {
    biz::LogInfo(L"蓝牙搜索", L"正在搜索蓝牙设备");
    std::vector<wchar_t> list(kListChars, L'\0');
    int result = CZrBluetooth::BTSearch(list.data());
    // Ends the text within the buffer, so the assignment below stops after 1023 characters at the
    // latest.
    list[kListChars - 1] = 0;
    // Written before the count is sent: the receiver reads it then.
    theBiz.strBlueTList = list.data();
    SendMessage(frame, WM_STATUS_NOTIFY, STATUS_BLUETOOTH_LIST, result);
    return 1;
}
