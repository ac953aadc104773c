/*
 * Creates the views when the platform asks and gives their window handles back to it for docking.
 * SetApplication has to come first, since the frame window is obtained through the platform; then
 * StartFunc with key 1 creates the views, keys 2 and 3 dock views made by that step, key 4 handles
 * the update view on its own, and 255 takes everything down. The views are members of the object,
 * so unloading destroys their windows but not the C++ objects.
 */
#include "CZrCommonModule.h"

#include "CLogger.h"
#include "CZrMsgBusTaskList.h"
#include "TFactory.h"

namespace {

// The platform's interfaces carry window handles as UINT; a null handle becomes 0 and comes back
// as null.
UINT ToUint(HWND hwnd) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(hwnd)); }
HWND ToHwnd(UINT value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
// The window of a view when it is alive, else null.
template <class View>
HWND Live(View& view) {
    return view.IsWindow() ? view.m_hWnd : nullptr;
}

}  // namespace

void* CZrCommonModule::FindInterface(REFIID riid) {
    // All four ids lead to the same pointer, which works because IZrCommonModule adds no methods
    // of its own. No reference is counted here.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrModule || riid == IID_IZrCommonModule)
        return static_cast<IZrModule*>(this);
    return nullptr;
}

HRESULT CZrCommonModule::get_Name(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocString(kName);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZrCommonModule::get_Version(ULONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = kVersion;
    return S_OK;
}

HRESULT CZrCommonModule::get_VersionStr(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    ULONG version = 0;
    if (FAILED(get_Version(&version))) return E_FAIL;
    wchar_t text[32] = {};
    _snwprintf(text, 32, L"%u.%u.%u.%u", (version >> 24) & 0xFFu, (version >> 16) & 0xFFu, (version >> 8) & 0xFFu,
               version & 0xFFu);
    // The caller's text is replaced.
    BSTR made = SysAllocString(text);
    if (!made) return E_OUTOFMEMORY;
    SysFreeString(*pVal);
    *pVal = made;
    return S_OK;
}

HRESULT CZrCommonModule::SetApplication(IDispatch* lpDispatch) {
    IZrPlatform* platform = nullptr;
    if (lpDispatch && FAILED(lpDispatch->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&platform))))
        platform = nullptr;
    // QueryInterface has already counted a reference, and Reset takes it over without adding
    // another. A null argument or an object without the interface clears the platform, and the
    // call still succeeds.
    m_platform.Reset(platform);
    return S_OK;
}

HWND CZrCommonModule::QueryFrame() {
    if (!m_platform.p) return nullptr;
    IZrMainFrame* frame = nullptr;
    if (FAILED(m_platform.p->QueryInterface(IID_IZrMainFrame, reinterpret_cast<void**>(&frame))) || !frame)
        return nullptr;
    UINT hwnd = 0;
    const HRESULT hr = frame->get_FrameWnd(&hwnd);
    // Released before the result is examined, so both outcomes give the reference back; the window
    // handle does not depend on it.
    frame->Release();
    return SUCCEEDED(hr) ? ToHwnd(hwnd) : nullptr;
}

// Can be called repeatedly: views that are alive are kept and only the others are created. Without
// a frame nothing happens.
void CZrCommonModule::CreateViews() {
    HWND frame = QueryFrame();
    if (!frame) return;
    m_frame = frame;
    if (!m_titleView.IsWindow()) m_titleView.Create(frame);
    if (!m_statusView.IsWindow()) m_statusView.Create(frame);
    if (!m_waitView.IsWindow() && m_waitView.Create(frame)) m_waitView.ShowWindow(SW_HIDE);
    if (!m_bluetoothDlg.IsWindow() && m_bluetoothDlg.Create(frame)) m_bluetoothDlg.ShowWindow(SW_HIDE);
    // Handed over on each call, as the dialog may have been created anew; null when it could not
    // be created.
    m_statusView.SetBluetoothDialog(Live(m_bluetoothDlg));
}

HRESULT CZrCommonModule::StartModUpdate() {
    if (m_frame && ::IsWindow(m_frame) && !m_modUpdateView.IsWindow()) m_modUpdateView.Create(m_frame);
    // Reached without a view when the stored frame is missing or dead, or creation failed; the
    // platform is then asked for the frame again. S_OK is returned even if no view results.
    if (!m_modUpdateView.IsWindow()) {
        if (HWND frame = QueryFrame()) m_modUpdateView.Create(frame);
    }
    if (m_modUpdateView.IsWindow() && m_platform.p) m_platform.p->DockModUpdateView(ToUint(m_modUpdateView.m_hWnd));
    return S_OK;
}

HRESULT CZrCommonModule::Unload() {
    if (CLogger::nLogLevel <= 2) CLogger::GetLogFile()->Write(L"INFO ", L"", L"StartFunc() - Common\r\n");
    // The tasks and their registered types are removed before the windows are destroyed.
    CZrMsgBusTaskList::RemoveTask(std::string(kTaskModule));
    TFactory<CZrMsgBusBaseTask>::Removedll(kTaskModule);
    // The title and status views take the tips window and the network-setup dialog with them.
    if (m_titleView.IsWindow()) m_titleView.DestroyWindow();
    if (m_statusView.IsWindow()) m_statusView.DestroyWindow();
    if (m_waitView.IsWindow()) m_waitView.DestroyWindow();
    if (m_modUpdateView.IsWindow()) m_modUpdateView.DestroyWindow();
    if (m_bluetoothDlg.IsWindow()) m_bluetoothDlg.DestroyWindow();
    // S_FALSE is still a success for FAILED, yet can be told apart from the S_OK of the other
    // keys.
    return S_FALSE;
}

HRESULT CZrCommonModule::StartFunc(ULONG ulFuncKey, ULONG, BSTR, VARIANT*) {
    switch (ulFuncKey) {
    // The only key that creates the title, status, wait and Bluetooth windows. If it has not run,
    // keys 2 and 3 pass 0 as the window. Without a platform the docking is skipped and the result
    // is still S_OK.
    case 1:
        CreateViews();
        if (m_platform.p) m_platform.p->DockTitleView(ToUint(Live(m_titleView)));
        return S_OK;
    case 2:
        if (m_platform.p) m_platform.p->DockStatusView(ToUint(Live(m_statusView)));
        return S_OK;
    case 3:
        if (m_platform.p) m_platform.p->DockWaitView(ToUint(Live(m_waitView)));
        return S_OK;
    case 4:
        return StartModUpdate();
    case 255:
        return Unload();
    default:
        return E_NOTIMPL;
    }
}
