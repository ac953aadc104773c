// Notifications reflected from a parent back to the control that sent them,
// and control colours.
#include <gtest/gtest.h>

#include "oslayer/controls.h"
#include "oswm_helpers.h"

using namespace oswmtest;
namespace win = oslayer::window;

namespace {

// Checks how a notification that reached a parent is handed back to its control, and which brush
// and text colour a control ends up with. ReflectNotification gets the parent's message, finds the
// control and returns what the control's procedure answered to the matching OCM message;
// ReflectionTarget does the lookup alone. The second test goes the other way, with ControlColor
// and NotifyParent carrying requests from the child to the parent. Windows hold pointers to the
// handlers, so each handler has to outlive its window.
TEST(Reflection, EachNotificationGoesBackToItsControlAsOcmMessage) {
    std::vector<std::pair<UINT, WPARAM>> reflected;
    Handler control = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg >= OCM_BASE && msg < OCM_BASE + 0x1000) {
            reflected.emplace_back(msg, wParam);
            // Leaves the colour request to the default, as a control that does not handle it
            // would. The 77 below is a marker that shows the control's own result coming back.
            if (msg == OCM_CTLCOLORSTATIC) return win::DefReflectedProc(hwnd, msg, wParam, lParam);
            return 77;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 100, 100});
    HWND child = MakeChild(&control, frame, 42, RECT{0, 0, 10, 10});
    ASSERT_TRUE(frame && child);

    const LPARAM asLParam = reinterpret_cast<LPARAM>(child);
    BOOL handled = FALSE;
    // The low word of wParam is the control id, the high word the notification code, and lParam
    // the control's window.
    EXPECT_EQ(win::ReflectNotification(frame, WM_COMMAND, MAKEWPARAM(42, 1), asLParam, &handled), 77);
    EXPECT_TRUE(handled);
    NMHDR nm{child, 42, static_cast<UINT>(-108)};
    EXPECT_EQ(win::ReflectNotification(frame, WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&nm)), 77);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = 42;
    dis.hwndItem = child;
    EXPECT_EQ(win::ReflectNotification(frame, WM_DRAWITEM, 42, reinterpret_cast<LPARAM>(&dis)), 77);
    // Measure requests name the control by its id only.
    MEASUREITEMSTRUCT mis{ODT_LISTBOX, 42, 0, 0, 0, 0};
    EXPECT_EQ(win::ReflectionTarget(frame, WM_MEASUREITEM, 42, reinterpret_cast<LPARAM>(&mis)), child);
    EXPECT_EQ(win::ReflectNotification(frame, WM_MEASUREITEM, 42, reinterpret_cast<LPARAM>(&mis)), 77);
    // Four and not five: ReflectionTarget only looks the control up and sends it nothing.
    ASSERT_EQ(reflected.size(), 4u);
    EXPECT_EQ(reflected[0].first, static_cast<UINT>(OCM_COMMAND));
    EXPECT_EQ(reflected[1].first, static_cast<UINT>(OCM_NOTIFY));
    EXPECT_EQ(reflected[2].first, static_cast<UINT>(OCM_DRAWITEM));
    EXPECT_EQ(reflected[3].first, static_cast<UINT>(OCM_MEASUREITEM));

    // Nothing to reflect: menus, unknown windows, the parent itself.
    EXPECT_EQ(win::ReflectNotification(frame, WM_COMMAND, 5, 0, &handled), 0);
    EXPECT_FALSE(handled);
    // A parent that names itself gets no target, so it is not sent its own message back.
    EXPECT_EQ(win::ReflectionTarget(frame, WM_COMMAND, 5, reinterpret_cast<LPARAM>(frame)), nullptr);
    dis.CtlType = ODT_MENU;
    EXPECT_EQ(win::ReflectionTarget(frame, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)), nullptr);
    // lParam holds a real child here, but WM_PAINT is not a notification and must be refused by
    // its number.
    EXPECT_EQ(win::ReflectionTarget(frame, WM_PAINT, 0, asLParam), nullptr);

    // An unhandled reflected colour request gets the system's colours.
    HDC hdc = GetDC(child);
    LRESULT brush = win::ReflectNotification(frame, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), asLParam);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_STATIC));
    EXPECT_EQ(GetTextColor(hdc), GetSysColor(COLOR_STATICTEXT));
    ReleaseDC(child, hdc);
    DestroyWindow(frame);
}

TEST(ControlColor, TheParentsBrushOrTheDefaultOne) {
    HBRUSH mine = CreateSolidBrush(RGB(246, 246, 254));
    Handler parent = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_CTLCOLORSTATIC) {
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(mine);
        }
        if (msg == WM_CTLCOLOREDIT) return 0;  // "the system's default colours"
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND frame = MakeAt(&parent, nullptr, WS_POPUP, RECT{0, 0, 100, 100});
    int commands = 0;
    WPARAM lastCommand = 0;
    // The frame holds the address of `parent`, so this assignment changes its procedure in place.
    // `inner` copies the old handler before that; calling `parent` itself here would recurse
    // without end.
    parent = [&, inner = parent](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_COMMAND) {
            ++commands;
            lastCommand = wParam;
        }
        return inner(hwnd, msg, wParam, lParam);
    };
    HWND child = MakeChild(nullptr, frame, 7, RECT{0, 0, 10, 10});
    HDC hdc = GetDC(child);
    EXPECT_EQ(win::ControlColor(child, hdc, WM_CTLCOLORSTATIC), mine);
    // The parent answers 0 to this message, so the default brush is returned and the default text
    // colour is set in the DC.
    EXPECT_EQ(win::ControlColor(child, hdc, WM_CTLCOLOREDIT), GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(GetTextColor(hdc), GetSysColor(COLOR_WINDOWTEXT));
    ReleaseDC(child, hdc);
    win::NotifyParent(child, 0x300);
    EXPECT_EQ(commands, 1);
    // Control id 7 in the low word, notification code 0x300 in the high word.
    EXPECT_EQ(lastCommand, MAKEWPARAM(7, 0x300));
    DestroyWindow(frame);
    // The brush may go only once the frame, whose procedure hands it out, is destroyed.
    DeleteObject(mine);
}

}  // namespace
