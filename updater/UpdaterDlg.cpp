/*
 * Shows the update in a dialog built from an in-memory template and connects the worker with the
 * step controller. Window messages reach the object through one global pointer: step reports go to
 * the controller, which calls back into Log, Box, Signal, Restart and End. Creating the dialog
 * starts the worker and signals step 2, and the chain of reports drives everything after that. The
 * controls are touched only on the dialog's thread; the worker sends or posts messages instead.
 */
#include "UpdaterDlg.h"

#include <cwchar>

#include "HttpDownFile.h"
#include "UpdFileUtils.h"
#include "UpdaterConfig.h"
#include "oslayer/automation.h"

namespace updater {
namespace {

const DLGITEMTEMPLATE kItems[] = {
    {0xFFFF, L"Static", WS_VISIBLE, 0, L"程序更新中", 0, 1, 77, 8},
    {IDC_PROGRESS, PROGRESS_CLASS, WS_VISIBLE | WS_BORDER, 0, L"", 0, 12, 156, 14},
    {IDC_STATUS, L"Static", WS_VISIBLE, 0, L"", 1, 27, 155, 20},
    {IDC_LOG, L"Edit", WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                           ES_WANTRETURN,
     0, L"", 0, 49, 156, 144},
};
const DLGTEMPLATE kTemplate = {WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 159, 194, L"", 9, L"MS Sans Serif",
                               kItems, sizeof kItems / sizeof kItems[0]};

// Bytes done of the total in percent, 0 while the total is unknown.
int Percent(DWORD done, DWORD total) {
    // Avoids dividing by zero before the size is known.
    if (total == 0) return 0;
    // Floating point, because done * 100 would overflow 32 bits above about 42.9 million bytes. 50
    // of 200 gives 25.
    double p = (double)done / (double)total * 100.0;
    return p > 100.0 ? 100 : (int)p;
}

// The program has one dialog at a time.
CUpdaterDlg* g_dialog = nullptr;

}  // namespace

CUpdaterDlg::CUpdaterDlg() : m_controller(*this) {}
CUpdaterDlg::~CUpdaterDlg() = default;

INT_PTR CUpdaterDlg::DoModal() {
    return DialogBoxIndirectParam(GetModuleHandle(nullptr), &kTemplate, nullptr, DialogProc,
                                  reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CUpdaterDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before this one find no dialog registered and get the default handling.
    // The pointer and the window handle are set first, since OnInitDialog and the worker need
    // them.
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CUpdaterDlg*>(lParam);
        g_dialog = self;
        self->m_hwnd = hwnd;
        self->OnInitDialog();
        return TRUE;
    }
    CUpdaterDlg* self = g_dialog;
    return self && self->m_hwnd == hwnd ? self->Handle(msg, wParam, lParam) : FALSE;
}

void CUpdaterDlg::OnInitDialog() {
    SendDlgItemMessage(m_hwnd, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // The worker has to exist before Signal(2), which does nothing without one.
    m_worker = std::make_unique<CUpdateWorker>(m_hwnd);
    Log(L"正在获取更新信息");
    Signal(2);
    files::HideTaskBar(m_hwnd);
}

void CUpdaterDlg::SetProgress(DWORD done) {
    SendDlgItemMessage(m_hwnd, IDC_PROGRESS, PBM_SETPOS, (WPARAM)Percent(done, m_total), 0);
}

INT_PTR CUpdaterDlg::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    wchar_t text[160];
    switch (msg) {
        case WM_STEP_REPORT:
            // The launcher that served the automation socket has gone by now.
            if (wParam == 2) oslayer::automation::StartServer();
            m_controller.OnReport((int)wParam, lParam);
            return TRUE;
        case WM_DOWN_TOTAL:
            // Set before SetProgress, which computes the percentage from it. lParam is the number
            // of bytes already there.
            m_total = (DWORD)wParam;
            swprintf(text, 160, L"文件大小（字节）:%d", (int)m_total);
            SetDlgItemText(m_hwnd, IDC_STATUS, text);
            SetProgress(lParam ? (DWORD)lParam : 0);
            return TRUE;
        case WM_DOWN_PROGRESS:
            // wParam 1 means finished, so the total is shown as done whatever lParam holds.
            SetProgress(wParam == 1 ? m_total : (DWORD)lParam);
            swprintf(text, 160, L"大小（字节）:%d \n完成（字节）:%d", (int)m_total,
                     (int)(wParam == 1 ? m_total : (DWORD)lParam));
            SetDlgItemText(m_hwnd, IDC_STATUS, text);
            return TRUE;
        case WM_DOWN_FAILED:
            Log(wParam == 1 ? L"下载失败,无网络！" : L"下载更新包失败");
            return TRUE;
        case WM_LOG_TEXT: {
            // Takes over the string the worker allocated and frees it on leaving the case.
            std::unique_ptr<std::wstring> t(reinterpret_cast<std::wstring*>(lParam));
            if (t) Log(*t);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // Once files are being replaced only the controller may end it.
                if (!m_controller.Locked()) End();
                return TRUE;
            }
            return FALSE;
        // Messages that still come during the window's destruction are no longer passed to the
        // object.
        case WM_DESTROY:
            g_dialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

// Replaces the status line and appends the same text to the log, with a time such as "(08:05:09)"
// in front.
void CUpdaterDlg::Log(const std::wstring& text) {
    if (!m_hwnd) return;
    SetDlgItemText(m_hwnd, IDC_STATUS, text.c_str());
    SYSTEMTIME st{};
    GetLocalTime(&st);
    wchar_t stamp[16];
    swprintf(stamp, 16, L"(%02d:%02d:%02d)", st.wHour, st.wMinute, st.wSecond);
    std::wstring line = stamp + text + L"\r\n";
    HWND edit = GetDlgItem(m_hwnd, IDC_LOG);
    int end = (int)SendMessage(edit, WM_GETTEXTLENGTH, 0, 0);
    // An empty selection at the end turns the replacement below into an append and leaves the
    // earlier lines alone.
    SendMessage(edit, EM_SETSEL, (WPARAM)end, (LPARAM)end);
    SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
}

void CUpdaterDlg::Box(const std::wstring& text) { MessageBox(m_hwnd, text.c_str(), L"Updater", MB_OK); }

void CUpdaterDlg::Signal(int event) {
    if (m_worker) m_worker->Signal(event);
}

// Also called when step 2 refused the instructions, so the configured path may be empty or
// relative; then the launcher beside the updater is started.
void CUpdaterDlg::Restart() {
    std::wstring launcher = UpdaterConfig::GetStr(UpdaterConfig::kExcutePath);
    if (launcher.size() < 2 || launcher[0] != L'\\') launcher = files::ProgramFolder() + L"\\Telvane.exe";
    files::StartProgram(launcher);
}

void CUpdaterDlg::End() {
    // EndDialog only marks the dialog for closing, so the handler that called End still runs to
    // its end.
    if (m_hwnd) EndDialog(m_hwnd, IDOK);
}

int UpdaterMain() {
    // The progress bar's window class must be registered before the dialog is created, or its
    // creation fails.
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    oslayer::automation::StartServer();
    // Destroyed on return, after the server has stopped; its worker may hold that up for as long
    // as two seconds.
    CUpdaterDlg dlg;
    dlg.DoModal();
    oslayer::automation::StopServer();
    return 0;
}

}  // namespace updater
