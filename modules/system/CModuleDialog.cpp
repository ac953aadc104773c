/*
 * Gives the views their shared window behaviour, from creation to teardown. Create makes the
 * dialog; a view then calls WrapControls, which fills the wrapper lists that ListBoxOf and EditOf
 * search. On closing, OnCloseView stores the view's place among those being closed, releases the
 * wrappers and destroys the window, and OnFinalMessage uses that place to let the last view
 * report. Wrappers must go before the window they are attached to.
 */
#include "CModuleDialog.h"

#include <oslayer/resource.h>

#include "CHardware.h"
#include "CLogger.h"
#include "CUIHardware.h"
#include "ZrMessageDef.h"

namespace {

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassName(hwnd, name, 64);
    return name;
}

bool SameNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Only its address counts: Create uses it to find the module whose instance the dialog is made
// with.
int Anchor;

}  // namespace

// The template is kept as a pointer, so it must stay valid until Create has run.
CModuleDialog::CModuleDialog(LPCDLGTEMPLATE dialogTemplate, int dialogId)
    : m_template(dialogTemplate), m_nDialogId(dialogId), m_brush(::CreateSolidBrush(kViewBackground)) {}

CModuleDialog::~CModuleDialog() {
    // Wrappers of a window that is still there give it back first.
    TearDownWrappers();
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    // The brush goes after the window, because OnPaint and OnCtlColorStatic use it while the
    // window lives.
    if (m_brush) ::DeleteObject(m_brush);
}

HWND CModuleDialog::Create(HWND parent) {
    if (m_hWnd || m_route) return nullptr;
    HINSTANCE instance = oslayer::resource::ModuleOfAddress(&Anchor);
    // WM_INITDIALOG is sent before the create call returns, so the binding has to be open around
    // it.
    BeginBinding();
    HWND hwnd = ::CreateDialogIndirectParam(instance, m_template, parent, oslayer::winlib::DialogProc, 0);
    EndBinding();
    return hwnd;
}

int CModuleDialog::Box(const wchar_t* text, const wchar_t* caption, UINT type) {
    return ::MessageBox(m_hWnd, text, caption, type);
}

std::wstring CModuleDialog::WindowText(HWND hwnd) {
    if (!hwnd) return {};
    const LRESULT n = ::SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::GetWindowText(hwnd, text.data(), static_cast<int>(n) + 1);
    // The reported length can exceed the real one, so the string is cut at its terminator.
    text.resize(wcslen(text.c_str()));
    return text;
}

// The list owns the result: the pointer dies with the next TearDownWrappers or WrapControls.
CFdxListBox* CModuleDialog::ListBoxOf(HWND control) const {
    for (const auto& w : m_listBoxes)
        if (w->m_hWnd == control) return w.get();
    return nullptr;
}

CFdxEdit* CModuleDialog::EditOf(HWND control) const {
    for (const auto& w : m_edits)
        if (w->m_hWnd == control) return w.get();
    return nullptr;
}

void CModuleDialog::LimitEditText(HWND edit, size_t maxChars) {
    if (!edit) return;
    std::wstring text = WindowText(edit);
    // This also ends the recursion when an EN_CHANGE handler calls in and SetWindowText raises
    // EN_CHANGE again.
    if (text.size() <= maxChars) return;
    // One character too many arrives at a time: the last one goes again.
    text.pop_back();
    // Pasted text can be longer still: with a limit of 5, 8 characters become 7 above and 5 here.
    if (text.size() > maxChars) text.resize(maxChars);
    ::SetWindowText(edit, text.c_str());
    ::UpdateWindow(edit);
    ::SendMessage(edit, EM_SETSEL, text.size(), text.size());
}

LRESULT CModuleDialog::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    // The background is filled off screen and copied in one step, which avoids flicker. The old
    // bitmap is selected back before the new one is deleted, as a bitmap still selected into a DC
    // must not be deleted.
    HDC memory = ::CreateCompatibleDC(hdc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(hdc, rc.right, rc.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &rc, m_brush);
    ::BitBlt(hdc, 0, 0, rc.right, rc.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CModuleDialog::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (wParam == VK_RETURN) {
        // Enter clicks the focused button only if it is enabled. The click is posted, so it runs
        // after this handler has returned.
        m_hFocus = ::GetFocus();
        if (m_hFocus && ClassOf(m_hFocus) == L"Button" && ::IsWindowEnabled(m_hFocus))
            ::PostMessage(m_hFocus, BM_CLICK, 0, 0);
    } else if (wParam == VK_UP || wParam == VK_DOWN) {
        m_hFocus = ::GetFocus();
        if (HWND next = ::GetNextDlgTabItem(m_hWnd, m_hFocus, wParam == VK_UP)) ::SetFocus(next);
    }
    // Checked apart from the branches above; with m_nScanKey at its initial 0 the scan key does
    // nothing.
    if (CUIHardware::isScannerVKey(static_cast<unsigned long>(wParam)) && m_nScanKey) CUIHardware::Scan();
    return 0;
}

LRESULT CModuleDialog::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    int capKey = 0;
    CUIHardware::GetCapVKey(capKey);
    if (capKey != 0 && static_cast<WPARAM>(capKey) == wParam) {
        const int status = CUIHardware::GetCapStatus();
        if (status >= 0 && status <= 3) CUIHardware::ShowCapStatus(status);
    }
    // The key is passed on even when the caps status was shown.
    bHandled = FALSE;
    return 0;
}

LRESULT CModuleDialog::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HDC hdc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    ::SetBkColor(hdc, kViewBackground);
    // The system does not delete a brush returned here, so the view can hand out the same one each
    // time.
    return reinterpret_cast<LRESULT>(m_brush);
}

// On a 480x480 screen fx is 2 and fy 1.5: (10,20,110,40) becomes (20,30,220,60), or (20,30,120,50)
// for a static. Fractions are cut off.
RECT CModuleDialog::ScaledRect(const RECT& rc, bool isStatic, double fx, double fy) {
    RECT to{};
    to.left = static_cast<LONG>(rc.left * fx);
    to.top = static_cast<LONG>(rc.top * fy);
    if (isStatic) {
        to.right = to.left + (rc.right - rc.left);
        to.bottom = to.top + (rc.bottom - rc.top);
    } else {
        to.right = static_cast<LONG>(rc.right * fx);
        to.bottom = static_cast<LONG>(rc.bottom * fy);
    }
    return to;
}

// Meant to run once per window, when its children exist: a second call renews the wrappers but
// would scale positions already scaled.
void CModuleDialog::WrapControls() {
    TearDownWrappers();
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    const double fx = width / 240.0;
    const double fy = height / 320.0;
    // Both sides are floats, so exactly 3:4 (240x320, 480x640) compares equal and is not scaled;
    // 480x480 gives 1.0 and is.
    const bool scale = static_cast<float>(height) / static_cast<float>(width) < 1.3333334f;
    HWND child = ::GetWindow(m_hWnd, GW_CHILD);
    m_hFocus = child;
    for (; child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring cls = ClassOf(child);
        if (SameNoCase(cls, L"Button")) {
            auto w = std::make_unique<CFdxButton>();
            // A wrapper that fails to attach is dropped here, and the control stays as the system
            // made it.
            if (w->SubclassWindow(child)) m_buttons.push_back(std::move(w));
        } else if (SameNoCase(cls, L"edit")) {
            LONG style = ::GetWindowLong(child, GWL_STYLE);
            ::SetWindowLong(child, GWL_STYLE, style & ~static_cast<LONG>(WS_BORDER | WS_DLGFRAME));
            auto w = std::make_unique<CFdxEdit>();
            if (w->SubclassWindow(child)) m_edits.push_back(std::move(w));
        } else if (SameNoCase(cls, L"combobox")) {
            auto w = std::make_unique<CFdxComBox>();
            if (w->SubclassWindow(child)) m_combos.push_back(std::move(w));
        } else if (SameNoCase(cls, L"listbox")) {
            auto w = std::make_unique<CFdxListBox>();
            if (w->SubclassWindow(child)) m_listBoxes.push_back(std::move(w));
        } else if (SameNoCase(cls, L"SysTabControl32")) {
            auto w = std::make_unique<CFdxTabCtrl>();
            if (w->SubclassWindow(child)) m_tabs.push_back(std::move(w));
        }
        if (scale) {
            // GetWindowRect gives screen coordinates, but SetWindowPos wants a child's position
            // relative to its parent, so both corners are mapped first.
            RECT rc{};
            ::GetWindowRect(child, &rc);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rc), 2);
            const RECT to = ScaledRect(rc, SameNoCase(cls, L"static"), fx, fy);
            ::SetWindowPos(child, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::SetWindowLong(m_hWnd, GWL_STYLE, ::GetWindowLong(m_hWnd, GWL_STYLE) | static_cast<LONG>(WS_TABSTOP));
}

namespace {

template <class W>
void TearDown(std::vector<std::unique_ptr<W>>& list) {
    for (auto& w : list) {
        // Only a living window can get its old procedure back; for one already gone there is just
        // a log entry.
        if (w->m_hWnd && ::IsWindow(w->m_hWnd)) {
            w->UnsubclassWindow(TRUE);
        } else {
            CLogger::GetLogFile()->Write(L"DEBUG", L"FREELIBRORY", L"UnsubclassWindow activx - %s",
                                         w->m_hWnd ? ClassOf(w->m_hWnd).c_str() : L"");
        }
        // Cleared first, so that the wrapper's destructor finds no window attached.
        w->m_hWnd = nullptr;
        w.reset();
    }
    list.clear();
}

}  // namespace

// Harmless to repeat, since the lists are left empty; the destructor relies on this after
// OnCloseView.
void CModuleDialog::TearDownWrappers() {
    TearDown(m_buttons);
    TearDown(m_edits);
    TearDown(m_combos);
    TearDown(m_listBoxes);
    TearDown(m_tabs);
}

LRESULT CModuleDialog::OnCloseView(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam != FRAME_VIEWS_CLOSED) {
        bHandled = FALSE;
        return 0;
    }
    // Stored before DestroyWindow because OnFinalMessage reads them. The index counts from 0: the
    // last of three views has index 2 and count 3.
    m_nCloseIndex = HIWORD(lParam);
    m_nCloseCount = LOWORD(lParam);
    TearDownWrappers();
    wchar_t text[128] = {};
    ::GetWindowText(m_hWnd, text, 128);
    if (text[0])
        CLogger::GetLogFile()->Write(L"DEBUG", L"FREELIBRORY", L"Destory window - %s", text);
    else
        CLogger::GetLogFile()->Write(L"DEBUG", L"FREELIBRORY", L"IDD: %ld", static_cast<long>(DialogId()));
    ::DestroyWindow(m_hWnd);
    return 0;
}

void CModuleDialog::OnFinalMessage(HWND) {
    // With a count of -1 the window went without a module close, and nothing is posted.
    if (m_nCloseCount > 0 && m_nCloseIndex + 1 == m_nCloseCount) {
        CLogger::GetLogFile()->Write(L"DEBUG", L"FREELIBRORY", L"该模块所有窗口已经销毁！");
        ::PostMessage(CHardware::m_hPostWnd, WM_MODULE_NOTIFY, FRAME_VIEWS_CLOSED, 0);
    }
    // Reset so that a window created later does not inherit this close.
    m_nCloseIndex = -1;
    m_nCloseCount = -1;
}
