/*
 * Shows update progress as a last line and a running log, and ends itself when the download or
 * installation result arrives. The result is passed to the parent unchanged as WM_UPDATE_DONE.
 */
#include "CModUpdateView.h"

using namespace sharedui;

CModUpdateView::~CModUpdateView() {
    if (IsWindow()) DestroyWindow();
}

bool CModUpdateView::IsUpdateResult(WPARAM code) {
    // A tip has TIP_TAG in its high word and its own number in the low word, so it is ruled out
    // before the codes are compared.
    if (HIWORD(code) == TIP_TAG) return false;
    return code == TASK_MODULES_DOWNLOADED || code == TASK_MODULES_INSTALLED;
}

LRESULT CModUpdateView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    AddLogLine(L"正在获取更新信息");
    return TRUE;
}

void CModUpdateView::AddLogLine(const std::wstring& text) {
    SetDlgItemText(IDC_UPDATE_LAST, text.c_str());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t time[16] = {};
    _snwprintf(time, 16, L"%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    const std::wstring line = L"(" + std::wstring(time) + L")" + text + L"\r\n";
    HWND log = GetDlgItem(IDC_UPDATE_LOG);
    // An empty selection at the end of the log makes the replace below append instead of
    // overwrite.
    const int end = CWindow(log).GetWindowTextLength();
    ::SendMessage(log, EM_SETSEL, WPARAM(end), LPARAM(end));
    ::SendMessage(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessage(log, EM_SCROLLCARET, 0, 0);
    // Paints the new line now instead of waiting for the message loop.
    UpdateWindow();
}

LRESULT CModUpdateView::OnModuleNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // Tips, battery notices and other modules' results pass by.
    if (!IsUpdateResult(wParam)) return 0;
    ::PostMessage(GetParent(), WM_UPDATE_DONE, wParam, lParam);
    // Comes after the post, because GetParent needs the window to exist.
    DestroyWindow();
    return 0;
}
