/*
 * Runs the terminal's full-screen window and one transaction worker beside it. DoModal leads to
 * OnInitDialog, which claims the hot keys, parses the command line, prepares the config folder and
 * only then starts the worker. Hot keys pass from OnHotKey through PutKey into a locked ring that
 * TakeKey empties. On closing, OnClose stops the worker before it shuts the printer, releases the
 * hot keys and ends the window.
 */
#include "CardPayDlg.h"

#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayGlobals.h"
#include "PayShell.h"
#include "ReceiptLogo.h"
#include "oslayer/devices.h"
#include "oslayer/payment.h"

namespace {

const DLGTEMPLATE kDialog102 = {
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT,
    WS_EX_CAPTIONOKBTN,
    0, 0, 182, 215,
    L"PannoxPOS应用程序(V151107)",
    9, L"宋体",
    nullptr, 0,
};

const oslayer::resource::DataEntry kData[] = {
    {RT_BITMAP, MAKEINTRESOURCE(IDB_RECEIPT_LOGO), kReceiptLogoBmp, sizeof kReceiptLogoBmp},
};
const oslayer::resource::ModuleResources kResources(&kResources, kData);

}  // namespace

// Slots start as KEY_NONE because KeyWaiting and TakeKey judge an empty ring by the slot's
// content, not by comparing the indexes.
CCardPayDlg::CCardPayDlg() {
    for (auto& slot : m_keySlots) slot = KEY_NONE;
    glInvokeType = 0;
    memset(szInvokeAmount, 0, sizeof szInvokeAmount);
    memset(szInvokeWaybill, 0, sizeof szInvokeWaybill);
}

// The worker holds a raw pointer to this object, so it is stopped before anything else is
// released. A modal window is already gone through EndDialog; IsWindow covers a modeless one that
// OnClose destroyed.
CCardPayDlg::~CCardPayDlg() {
    StopWorker();
    if (glLcd.dialog == this) LcdDetach();
    if (glKeyInput.dialog == this) SetKeyRingOwner(nullptr);
    if (m_modeless && m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    if (m_lcdBitmap) DeleteObject(m_lcdBitmap);
}

INT_PTR CCardPayDlg::DoModal() {
    return DialogBoxIndirectParam(GetModuleHandle(nullptr), &kDialog102, nullptr, DialogProc,
                                  reinterpret_cast<LPARAM>(this));
}

HWND CCardPayDlg::CreateModeless() {
    // Set before the call, because WM_INITDIALOG arrives inside it and DialogProc reads the flag
    // to skip OnInitDialog, and with it the worker.
    m_modeless = true;
    return CreateDialogIndirectParam(GetModuleHandle(nullptr), &kDialog102, nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CCardPayDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CCardPayDlg*>(GetWindowLong(hwnd, DWL_USER));
    if (msg == WM_INITDIALOG) {
        // Only WM_INITDIALOG carries the object in lParam; storing it in DWL_USER lets later
        // messages find it. Messages that come earlier see null and get default handling.
        self = reinterpret_cast<CCardPayDlg*>(lParam);
        SetWindowLong(hwnd, DWL_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hwnd;
        if (self->m_modeless) return TRUE;
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    switch (msg) {
    case WM_HOTKEY:
        self->OnHotKey(static_cast<int>(wParam));
        return TRUE;
    case WM_PAINT:
        self->OnPaint();
        return TRUE;
    case WM_PAY_CLOSE:
        // Posted rather than closed on the spot: OnClose waits for the worker, which would itself
        // still be waiting for the answer if it sent this message. DWL_MSGRESULT holds the 1 the
        // sender receives.
        PostMessage(hwnd, WM_CLOSE, 0, 0);
        SetWindowLong(hwnd, DWL_MSGRESULT, 1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            self->OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) return TRUE;  // no Esc close: Esc is a payment key
        break;
    case WM_CLOSE:
        self->OnClose();
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

// The WM_CLOSE is posted, so it is served after OnInitDialog has returned and a failed start still
// goes through OnClose. Returning FALSE from OnInitDialog does not close the dialog by itself.
void CCardPayDlg::StartupFailed(const wchar_t* message) {
    MessageBox(m_hWnd, message, L"", MB_OK);
    PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}

BOOL CCardPayDlg::OnInitDialog() {
    ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
    SetKeyboardMode(0);
    SIPINFO sip{};
    sip.cbSize = 48;
    if (SipGetInfo(&sip)) {
        sip.fdwFlags &= ~SIPF_ON;
        SipSetInfo(&sip);
    }
    if (!RegisterPosHotKeys(m_hWnd)) {
        StartupFailed(L"注册热键失败!");
        return FALSE;
    }
    InterlockedExchange(&glLogOff, 0);
    InterlockedExchange(&glLogKeepDays, 15);
    CleanupDailyLogs(nullptr);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOREDRAW);
    const wchar_t* commandLine = GetCommandLine();
    if (glLogOff <= 0) DebugLogW(L"传进来的参数：%s", commandLine ? commandLine : L"");
    if (const wchar_t* error = ParseWideInvocation(commandLine)) {
        StartupFailed(error);
        return FALSE;
    }
    memset(szConfigPath, 0, sizeof szConfigPath);
    wcscpy(szConfigPath, L"\\System\\Pos\\");
    if (GetFileAttributes(L"\\System\\Pos") == INVALID_FILE_ATTRIBUTES) {
        CreateDirectory(L"\\System", nullptr);
        if (!CreateDirectory(L"\\System\\Pos", nullptr)) {
            StartupFailed(L"创建参数目录失败");
            return FALSE;
        }
    }
    if (!SetConfigFileName()) WriteConfigTemplate();
    LPTHREAD_START_ROUTINE worker = WorkerOfType(glInvokeType);
    if (!worker) {
        StartupFailed(L"无效线程类型");
        return FALSE;
    }
    m_hWorker = CreateThread(nullptr, 0, worker, this, 0, nullptr);
    if (!m_hWorker) {
        StartupFailed(L"线程创建失败");
        return FALSE;
    }
    glLogoBitmap = LoadBitmap(kResources.Module(), MAKEINTRESOURCE(IDB_RECEIPT_LOGO));
    return TRUE;
}

void CCardPayDlg::OnHotKey(int id) {
    if (id == 1018) {
        if (GetKeyboardMode() != 0) SetKeyboardMode(0);
        return;
    }
    int code = HotKeyCode(id);
    if (code >= 0) PutKey(static_cast<uint32_t>(code));
}

void CCardPayDlg::PutKey(uint32_t code) {
    std::lock_guard<std::mutex> lock(m_keyLock);
    // One slot stays free, so the ring holds 15 keys: with read at 0 and write at 15, (15 + 1) %
    // 16 equals 0 and the new key is refused.
    if ((m_keyWrite + 1) % 16 == m_keyRead) return;  // full: the key is dropped
    m_keySlots[m_keyWrite] = code;
    m_keyWrite = (m_keyWrite + 1) % 16;
}

bool CCardPayDlg::KeyWaiting() {
    std::lock_guard<std::mutex> lock(m_keyLock);
    return m_keySlots[m_keyRead] != KEY_NONE;
}

uint32_t CCardPayDlg::TakeKey() {
    std::lock_guard<std::mutex> lock(m_keyLock);
    uint32_t key = m_keySlots[m_keyRead];
    if (key == KEY_NONE) return KEY_NONE;
    m_keySlots[m_keyRead] = KEY_NONE;
    m_keyRead = (m_keyRead + 1) % 16;
    return key;
}

void CCardPayDlg::FlushKeys() {
    std::lock_guard<std::mutex> lock(m_keyLock);
    m_keyRead = m_keyWrite = 0;
    for (auto& slot : m_keySlots) slot = KEY_NONE;
}

void CCardPayDlg::RequestStop() { m_stop.store(true); }

void CCardPayDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    LcdPaint(hdc);
    EndPaint(m_hWnd, &ps);
}

void CCardPayDlg::OnOK() {
    if (glTxnBusy == 0) PostMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void CCardPayDlg::StopWorker() {
    if (!m_hWorker) return;
    RequestStop();
    // The worker may still send its close request: serve sent messages while
    // it winds down.
    for (;;) {
        // Only a sent message continues the loop; the thread's exit or 10 seconds without a
        // message ends it.
        DWORD r = MsgWaitForMultipleObjects(1, &m_hWorker, FALSE, 10000, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        // PeekMessage delivers pending sent messages as a side effect, and PM_NOREMOVE leaves
        // posted ones in the queue.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
}

void CCardPayDlg::OnClose() {
    StopWorker();
    Prn_Close();
    UnregisterPosHotKeys(m_hWnd);
    DeleteTraceFiles();
    if (m_modeless) DestroyWindow(m_hWnd);
    else EndDialog(m_hWnd, IDOK);
}
