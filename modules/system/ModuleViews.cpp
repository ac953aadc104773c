/*
 * Maps a dialog id to a table row whose function pointer finds or creates the view and docks it
 * through the module's platform object. ShowModuleView also records which id is current and which
 * one to return to; the navigation functions read and clear those two globals.
 */
#include "ModuleViews.h"

#include <oslayer/comptr.h>

#include "CUIHardware.h"
#include "SystemViews.h"

namespace {

int g_currentViewId = 0;
int g_returnViewId = 0;

struct HubRow {
    int id;
    void (*show)(const std::wstring& title);
    const wchar_t* title;  // null: the login title
};

// Gives the differing ShowView instances one signature for the table and drops the view pointer
// they return.
template <class T>
void Show(const std::wstring& title) {
    ShowView<T>(title);
}

constexpr HubRow kHub[] = {
    {201, &Show<CLoginView>, nullptr},
    {202, &Show<CModuleListView>, L"模块更新"},
    {204, &Show<CSettingsMenuView>, L"系统设置"},
    {205, &Show<CPlateView>, L"车牌号"},
    {208, &Show<COtherSettingsView>, L"其他设置"},
    {209, &Show<CAdminPasswordView>, L"管理员设置"},
    {210, &Show<CAdminExitView>, L"退出系统"},
    {211, &Show<CDataUploadView>, L"上传数据包"},
    {212, &Show<CUploadAddressView>, L"上传设置"},
    {216, &Show<CTransferTimerView>, L"数据传输设置"},
    {233, &Show<CAccessPathView>, L"访问路径设置"},
    {1392, &Show<CServerAddressView>, L"服务器设置"},
    {1393, &Show<CBluetoothView>, L"蓝牙设置"},
};

}  // namespace

bool DockModuleView(HWND view, const std::wstring& title) {
    CModuleImplBase* impl = CModuleImplBase::Current();
    // Without a current module or its platform object nothing is docked and the caller gets false.
    if (!impl || !impl->Platform()) return false;
    CComBSTR text(title.c_str());
    return SUCCEEDED(impl->Platform()->DockView(static_cast<UINT>(reinterpret_cast<uintptr_t>(view)), text));
}

std::wstring LoginTitle() { return std::wstring(L"登录--") + CUIHardware::GetDeviceID().GetString(); }

void ShowModuleView(int dialogId) {
    for (const HubRow& row : kHub) {
        if (row.id != dialogId) continue;
        // The login title is built at each showing because it contains the device id.
        row.show(row.title ? std::wstring(row.title) : LoginTitle());
        // The module list is shown over the current view, not instead of it.
        if (dialogId == 202) return;
        if (dialogId == 204 || dialogId == 205) g_returnViewId = dialogId;
        break;
    }
    // Also reached when no row matches: an unknown id docks nothing but still becomes the current
    // id.
    g_currentViewId = dialogId;
}

namespace navigation {
int CurrentViewId() { return g_currentViewId; }
int ReturnViewId() { return g_returnViewId; }
void ClearReturnViewId() { g_returnViewId = 0; }
void Reset() {
    g_currentViewId = 0;
    g_returnViewId = 0;
}
}  // namespace navigation
