/*
 * Builds the driver's dialog from templates in memory and turns button clicks into runs of
 * CardPay. DoModal and CreateModeless both hand the object to DialogProc, which keeps it in the
 * window's user data and passes clicks on to RunButton. OnInitDialog has to run first, because it
 * works out the path that RunButton needs. The button ids join the command table to the dialog
 * template, so both must change together.
 */
#include "CardPayTestDlg.h"

#include <vector>

#include "oslayer/automation.h"

// DialogProc accepts only ids found here, so a button that exists only in kItems would do nothing.
// The number that starts a command line does not follow the id order: 1004 sends 2 and 1003 sends
// 5.
const CardPayButton kCardPayButtons[10] = {
    {1000, L"消费", L"1@001@1234567890123456789012345678901234567890123456789012345678901234567890@"},
    {1001, L"撤销", L"3@@@"},
    {1002, L"查余额", L"4@@@"},
    {1003, L"普通设置", L"5@@@"},
    {1004, L"高级设置", L"2@@@"},
    {1005, L"交易查询", L"6@@@"},
    {1006, L"结算", L"7@@@"},
    {1007, L"银联签到", L"8@@@"},
    {1008, L"电子现金非接", L"10@00001@@"},
    {1009, L"打印最后一笔", L"9@@@"},
};

namespace {

constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DLGITEMTEMPLATE kItems[] = {
    {1000, L"BUTTON", kButtonStyle, 0, L"消费", 21, 18, 60, 25},
    {1001, L"BUTTON", kButtonStyle, 0, L"撤销", 91, 18, 60, 25},
    {1002, L"BUTTON", kButtonStyle, 0, L"查余额", 21, 54, 60, 25},
    {1003, L"BUTTON", kButtonStyle, 0, L"普通设置", 91, 54, 60, 25},
    {1004, L"BUTTON", kButtonStyle, 0, L"高级设置", 21, 90, 60, 25},
    {1005, L"BUTTON", kButtonStyle, 0, L"交易查询", 91, 90, 60, 25},
    {1006, L"BUTTON", kButtonStyle, 0, L"结算", 21, 126, 60, 25},
    {1007, L"BUTTON", kButtonStyle, 0, L"银联签到", 91, 126, 60, 25},
    {1008, L"BUTTON", kButtonStyle, 0, L"电子现金非接", 22, 162, 60, 25},
    {1009, L"BUTTON", kButtonStyle, 0, L"打印最后一笔", 91, 161, 60, 25},
};

const DLGTEMPLATE kDialog102 = {
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 172, 205, L"CardPayTest", 9, L"宋体",
    kItems, sizeof kItems / sizeof kItems[0],
};

// Null means that the id is not one of the function buttons, which lets DialogProc go on to OK and
// Cancel.
const CardPayButton* ButtonOf(int id) {
    for (const auto& b : kCardPayButtons)
        if (b.id == id) return &b;
    return nullptr;
}

}  // namespace

// "\Tools\CardPayTest.exe" gives "\Tools\CardPay.exe". A path without any backslash gives
// "\CardPay.exe" in the root.
std::wstring CardPayPathBeside(const std::wstring& ownPath) {
    size_t cut = ownPath.find_last_of(L'\\');
    return (cut == std::wstring::npos ? std::wstring() : ownPath.substr(0, cut)) + L"\\CardPay.exe";
}

INT_PTR CCardPayTestDlg::DoModal() {
    return DialogBoxIndirectParam(GetModuleHandle(nullptr), &kDialog102, nullptr, DialogProc,
                                  reinterpret_cast<LPARAM>(this));
}

HWND CCardPayTestDlg::CreateModeless() {
    // Remembered for closing: EndDialog only ends a modal dialog, so a modeless one has to be
    // destroyed instead.
    m_modeless = true;
    return CreateDialogIndirectParam(GetModuleHandle(nullptr), &kDialog102, nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CCardPayTestDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CCardPayTestDlg*>(GetWindowLong(hwnd, DWL_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CCardPayTestDlg*>(lParam);
        SetWindowLong(hwnd, DWL_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hwnd;
        return self->OnInitDialog();
    }
    // Messages that arrive before WM_INITDIALOG find no object stored yet.
    if (!self) return FALSE;
    if (msg == WM_COMMAND) {
        int id = LOWORD(wParam);
        if (ButtonOf(id)) {
            self->RunButton(id);
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            if (self->m_modeless)
                DestroyWindow(hwnd);
            else
                EndDialog(hwnd, id);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CCardPayTestDlg::OnInitDialog() {
    m_hIcon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(128));
    // WM_SETICON, big (1) and small (0): the layer's windows keep no icons.
    SendMessage(m_hWnd, 0x0080, 1, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(m_hWnd, 0x0080, 0, reinterpret_cast<LPARAM>(m_hIcon));
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOREDRAW);
    // The own path at whatever length it has.
    std::vector<wchar_t> buffer(128);
    for (;;) {
        DWORD n = GetModuleFileName(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) break;
        // A result that fills the buffer may be cut off, so only a shorter one is accepted.
        // Otherwise the buffer doubles from 128 up to 32768. If that fails as well, the path stays
        // empty and RunButton refuses to start anything.
        if (n < buffer.size() - 1) {
            m_cardPayPath = CardPayPathBeside(std::wstring(buffer.data(), n));
            break;
        }
        if (buffer.size() >= 32768) break;
        buffer.resize(buffer.size() * 2);
    }
    return TRUE;
}

bool CCardPayTestDlg::RunButton(int id) {
    const CardPayButton* button = ButtonOf(id);
    if (!button || m_cardPayPath.empty()) return false;
    // CreateProcess may write to its command line, so it gets a copy and not the constant from the
    // table.
    std::wstring line = button->commandLine;
    PROCESS_INFORMATION pi{};
    // CardPay serves the automation socket while it runs; the driver takes it
    // back afterwards.
    bool served = oslayer::automation::ServerRunning();
    if (served) oslayer::automation::StopServer();
    m_lastStart = CreateProcess(m_cardPayPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, &pi);
    if (m_lastStart) {
        // Blocks the dialog's own thread, so no second button can be handled while CardPay runs.
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // Also reached when the start failed, so the driver gets its server back in either case.
    if (served) oslayer::automation::StartServer();
    return m_lastStart != FALSE;
}
