/*
 * Keeps the platform object handed in by the host, derives the frame window from it and passes
 * that window to the view manager and to the business start-up. SetApplication attaches at once;
 * StartFunc attaches later if no frame is held yet, or takes a removal path for one special key.
 * The object publishes itself through a process-wide pointer while it lives.
 */
#include "CModuleImplBase.h"

#include "CBizManage.h"
#include "CDazovari.h"
#include "CLogger.h"
#include "CZrMsgBusTaskList.h"
#include "TFactory.h"

namespace {
// The latest constructed object wins. The destructor clears this only if it still points to
// itself, so destroying an older object does not hide a newer one.
CModuleImplBase* g_current = nullptr;
}

CModuleImplBase::CModuleImplBase(const wchar_t* name, DWORD version) : m_pszName(name), m_dwVersion(version) {
    g_current = this;
}

CModuleImplBase::~CModuleImplBase() {
    CLogger::GetLogFile()->Write(L"DEBUG", L"卸载", L"%s", m_pszName ? m_pszName : L"");
    m_spPlatform.Release();
    if (g_current == this) g_current = nullptr;
}

CModuleImplBase* CModuleImplBase::Current() { return g_current; }

// The kept platform is replaced even on a null argument or a failed query. It then becomes null
// and AttachFrame returns before touching the frame.
void CModuleImplBase::SetApplication(IDispatch* application) {
    CComPtr<IZrPlatform> platform;
    if (application) application->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&platform));
    m_spPlatform = platform;
    AttachFrame();
}

HWND CModuleImplBase::AttachFrame() {
    if (!m_spPlatform) return nullptr;
    CComPtr<IZrMainFrame> frame;
    if (FAILED(m_spPlatform->QueryInterface(IID_IZrMainFrame, reinterpret_cast<void**>(&frame))) || !frame)
        return nullptr;
    UINT value = 0;
    if (FAILED(frame->get_FrameWnd(&value)) || value == 0) return nullptr;
    // The frame arrives as a 32-bit UINT, so it is widened through uintptr_t before becoming a
    // pointer-sized handle.
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    m_viewMgr.SetPostWnd(hwnd);
    CBizManage::InitModuleBiz(hwnd);
    return hwnd;
}

int CModuleImplBase::StartFunc(unsigned funcKey, unsigned, const wchar_t* textParam) {
    // Key 255 with a non-empty text names a module to remove: its tasks go first, then its factory
    // entry, then all views. With empty text the key falls through to the ordinary start.
    if (funcKey == 255 && textParam && *textParam) {
        CLogger::GetLogFile()->Write(L"INFO ", L"StartFunc", L"StartFunc() - %s\r\n", textParam);
        char* narrow = CDazovari::WCharToChar(textParam);
        const std::string module = narrow ? narrow : "";
        delete[] narrow;
        CZrMsgBusTaskList::RemoveTask(module);
        TFactory<CZrMsgBusBaseTask>::Removedll(module);
        m_viewMgr.DeleteAllViews();
        return 1;
    }
    if (Frame()) return 1;
    return AttachFrame() ? 1 : 0;
}
