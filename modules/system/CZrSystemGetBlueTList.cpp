/*
 * Runs a Bluetooth search into a 1024-character buffer, forces a final null and stores the list
 * before the message with the count goes out.
 */
#include "CZrSystemGetBlueTList.h"

#include <vector>

#include "SystemLog.h"
#include "CZrBluetooth.h"
#include "SystemState.h"
#include "ZrMessageDef.h"

int CZrSystemGetBlueTList::Execute(HWND window) {
    systemlog::Info(L"蓝牙搜索", L"正在搜索蓝牙设备");
    std::vector<wchar_t> buffer(1024, L'\0');
    int count = CZrBluetooth::BTSearch(buffer.data());
    buffer.back() = L'\0';
    SystemState::SetBlueToothList(buffer.data());
    Send(window, TASK_BLUETOOTH_LIST, count);
    return 1;
}
