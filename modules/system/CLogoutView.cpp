/*
 * Launches the logout, waits for the periodic work to rest and then tells the parent window. The
 * task's outcome comes back to OnTaskResult as a notification. The done code starts a wait in
 * which WaitOrFinish and OnTimer take turns, sharing m_nWaits, until BusyProbe gives 0 or the
 * limit is reached.
 */
#include "CLogoutView.h"

#include "CLogger.h"
#include "CModuleImplBase.h"
#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "SystemTasks.h"
#include "GlobalBiz.h"
#include "SystemState.h"

namespace {

// Its own id, apart from the controls.
constexpr WORD IDC_LOGO = 1398;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

const DLGITEMTEMPLATE kItems[] = {
    {IDC_LOGO, WC_STATIC, WS_VISIBLE | SS_CENTER, 0, L"", 0, 30, 160, 24},
    {IDOK, WC_BUTTON, kButton, 0, L"注销", 30, 80, 100, 22},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 30, 112, 100, 22},
};

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

}  // namespace

namespace {
int PeriodicBusy() { return CSystemBiz().GetSyncCommunicationFlag(); }
}  // namespace

// WaitOrFinish calls this with no null check, so a replacement must be a real function.
int (*CLogoutView::BusyProbe)() = &PeriodicBusy;

CLogoutView::CLogoutView() : CModuleDialog(&kTemplate, IDD) {}

LRESULT CLogoutView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    return TRUE;
}

LRESULT CLogoutView::OnLogout(WORD, WORD, HWND, BOOL&) {
    CSystemBiz().LaunchLogout();
    return 0;
}

LRESULT CLogoutView::OnBack(WORD, WORD, HWND, BOOL&) {
    CModuleImplBase* impl = CModuleImplBase::Current();
    if (impl && impl->Platform()) impl->Platform()->EndView(0);
    return 0;
}

LRESULT CLogoutView::OnTaskResult(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (wParam == TASK_LOGOUT_DONE) {
        CLogger::GetLogFile()->Write(L"INFO ", L"注销登录",
                                     L"注销登录------------------------------------------------>ok");
        // A second done notice during the wait is dropped; it would set the count back to 0 and
        // lengthen the wait.
        if (Waiting()) return 0;
        m_nWaits = 0;
        WaitOrFinish();
    } else if (wParam == TASK_LOGOUT_PROGRESS) {
        Box(SystemState::GetModuleMessage(), L"注销");
    }
    return 0;
}

void CLogoutView::WaitOrFinish() {
    // A timer rather than a sleep: the window thread keeps serving the screen.
    if (m_nWaits < kMaxWaits && BusyProbe()) {
        CLogger::GetLogFile()->Write(L"DEBUG", L"注销登录", L"等待异步任务退出 %d", m_nWaits);
        // Counts 0 to 29 may each wait 10 s; after 30 waits (300 s) logout is reported even if the
        // work is still busy.
        ++m_nWaits;
        ::SetTimer(m_hWnd, kWaitTimer, kWaitMs, nullptr);
        return;
    }
    m_nWaits = -1;
    const int role = theBiz.pUserInfo ? theBiz.pUserInfo->sysInt1 : 0;
    ::PostMessage(::GetParent(m_hWnd), WM_MODULE_NOTIFY, FRAME_LOGOUT_DONE, role);
}

LRESULT CLogoutView::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if (wParam != kWaitTimer) {
        bHandled = FALSE;
        return 0;
    }
    ::KillTimer(m_hWnd, kWaitTimer);
    // The timer would repeat, so it is stopped first; this call sets it again if another wait is
    // needed.
    WaitOrFinish();
    return 0;
}
