/*
 * Shows one level of a menu tree as a column of push buttons and walks the tree as rows are
 * chosen. A click or Enter is posted to the view's window as a row index and Esc as a back
 * message; Choose or Back then changes the path, rebuilds the buttons through Fill and tells the
 * owner. The last entry of the path is the level shown. The path points into the tree given to the
 * constructor, so that tree must outlive the view.
 */
#include "MenuView.h"

#include <algorithm>

#include "HostWindow.h"

namespace {

constexpr const wchar_t* kMenuClass = L"ZrPlatformMenu";
// A choice runs from the queue, not inside the button's click.
constexpr UINT kChooseMessage = WM_USER + 0x7E0;
constexpr UINT kBackMessage = WM_USER + 0x7E1;

// The button class's own procedure, shared by all views; ButtonProc passes on to it whatever it
// does not consume.
WNDPROC g_buttonProc = nullptr;

}  // namespace

MenuView::MenuView(MenuViewEvents& events, const MenuItem& root) : m_events(events), m_root(root) {
    m_path.push_back(&m_root);
}

MenuView::~MenuView() { Destroy(); }

HWND MenuView::Create(HWND parent) {
    static const bool registered = hostwindow::RegisterOnce(kMenuClass, Proc);
    (void)registered;
    RECT rc{};
    GetClientRect(parent, &rc);
    // Without WS_VISIBLE the view starts hidden, so the first Fill leaves the focus where it is.
    m_hwnd = CreateWindowEx(0, kMenuClass, m_root.subTitle.c_str(), WS_CHILD | WS_CLIPCHILDREN, 0, 0, rc.right,
                            rc.bottom, parent, nullptr, nullptr, this);
    if (m_hwnd) Fill();
    return m_hwnd;
}

void MenuView::Destroy() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        // With the slot cleared, ButtonProc finds no view for a key that arrives during the
        // destruction.
        SetWindowLong(m_hwnd, GWL_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
    m_buttons.clear();
}

void MenuView::Choose(size_t row) {
    const MenuItem& level = Level();
    // The index comes through the queue, so the level may have changed since it was posted; a row
    // past the end is ignored.
    if (row >= level.children.size()) return;
    const MenuItem& item = level.children[row];
    if (item.IsSubMenu()) {
        // Pushed before Fill, which reads Level(). `item` lives in the tree, not in the path, so
        // it stays valid when the vector grows.
        m_path.push_back(&item);
        Fill();
        m_events.OnMenuLevel(m_hwnd, item);
    } else if (item.IsBack()) {
        Back();
    } else {
        // Nothing of this object is touched after the call: starting a module
        // may end the menu.
        const MenuItem chosen = item;
        m_events.OnMenuStart(chosen);
    }
}

void MenuView::Back() {
    // The root is never popped, which keeps Level() valid.
    if (m_path.size() < 2) return;
    m_path.pop_back();
    Fill();
    m_events.OnMenuLevel(m_hwnd, Level());
}

void MenuView::Fill() {
    // This destroys the very button that was clicked or had the key, hence the posted messages.
    for (HWND button : m_buttons) DestroyWindow(button);
    m_buttons.clear();
    const MenuItem& level = Level();
    for (size_t i = 0; i < level.children.size(); ++i) {
        // The size is a placeholder until Layout runs. Row 2 gets ID 1002, and WM_COMMAND
        // subtracts the base to get 2 back.
        HWND button = CreateWindowEx(0, L"Button", level.children[i].text.c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10, m_hwnd,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kFirstButtonId + i)), nullptr,
                                     nullptr);
        if (!button) continue;
        WNDPROC previous = reinterpret_cast<WNDPROC>(SetWindowLong(button, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
        if (!g_buttonProc) g_buttonProc = previous;
        m_buttons.push_back(button);
    }
    SetWindowText(m_hwnd, level.subTitle.c_str());
    Layout();
    if (!m_buttons.empty() && IsWindowVisible(m_hwnd)) SetFocus(m_buttons.front());
}

void MenuView::Layout() {
    RECT rc{};
    GetClientRect(m_hwnd, &rc);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int margin = 12 * screenWidth / 240;
    const int top = 8 * screenHeight / 320;
    const int gap = 3 * screenHeight / 320;
    const int count = static_cast<int>(m_buttons.size());
    // Also keeps the division below from dividing by zero.
    if (count == 0) return;
    // Rows of a comfortable height, smaller when a long menu needs it.
    const int room = (rc.bottom - 2 * top) / count - gap;
    // On a 240x320 screen with a client height of 320, 5 rows have room for 57 each and are capped
    // at 30, while 12 rows get 22. The height never falls below 12.
    const int height = std::max(12, std::min(30 * screenHeight / 320, room));
    for (int i = 0; i < count; ++i)
        MoveWindow(m_buttons[size_t(i)], margin, top + i * (height + gap), rc.right - 2 * margin, height, TRUE);
}

void MenuView::Paint() {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(m_hwnd, &ps);
    RECT rc{};
    GetClientRect(m_hwnd, &rc);
    HBRUSH brush = CreateSolidBrush(hostwindow::kViewColour);
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
    EndPaint(m_hwnd, &ps);
}

bool MenuView::OnKey(HWND from, WPARAM key) {
    auto it = std::find(m_buttons.begin(), m_buttons.end(), from);
    const int count = static_cast<int>(m_buttons.size());
    const int at = it == m_buttons.end() ? -1 : static_cast<int>(it - m_buttons.begin());
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        if (count > 0) {
            // Adding count - 1 steps up without going negative: with 4 rows, Up from row 0 gives 3
            // and Down from row 3 gives 0. When no row has the focus, either key goes to the
            // first.
            int next = at < 0 ? 0 : (at + (key == VK_DOWN ? 1 : count - 1)) % count;
            SetFocus(m_buttons[size_t(next)]);
        }
        return true;
    case VK_RETURN:
        if (at >= 0) PostMessage(m_hwnd, kChooseMessage, static_cast<WPARAM>(at), 0);
        return true;
    case VK_ESCAPE:
        PostMessage(m_hwnd, kBackMessage, 0, 0);
        return true;
    default:
        return false;
    }
}

LRESULT MenuView::ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN) {
        // The procedure knows only the button, so the view is found through the parent window.
        auto* self = reinterpret_cast<MenuView*>(GetWindowLong(GetParent(hwnd), GWL_USERDATA));
        if (self && self->OnKey(hwnd, wParam)) return 0;
    }
    return CallWindowProc(g_buttonProc, hwnd, msg, wParam, lParam);
}

LRESULT MenuView::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = hostwindow::Owner(hwnd, msg, lParam, &MenuView::m_hwnd);
    if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
    return self->Handle(msg, wParam, lParam);
}

LRESULT MenuView::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id >= kFirstButtonId)
            PostMessage(m_hwnd, kChooseMessage, static_cast<WPARAM>(id - kFirstButtonId), 0);
        return 0;
    }
    case kChooseMessage:
        Choose(static_cast<size_t>(wParam));
        return 0;
    case kBackMessage:
        Back();
        return 0;
    case WM_KEYDOWN:
        if (OnKey(nullptr, wParam)) return 0;
        break;
    case WM_SETFOCUS:
        if (!m_buttons.empty()) SetFocus(m_buttons.front());
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_NCDESTROY:
        // Reached when the window goes other than through Destroy, for example with its parent;
        // Destroy then finds no handle left to use.
        SetWindowLong(m_hwnd, GWL_USERDATA, 0);
        m_hwnd = nullptr;
        m_buttons.clear();
        return 0;
    default:
        break;
    }
    return DefWindowProc(m_hwnd, msg, wParam, lParam);
}
