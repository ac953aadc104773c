// Services of the window manager beside windows: MulDiv, the class names
// the views compare, the user activity the power manager follows, and
// update regions through region handles.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "oslayer/controls.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/listcontrols.h"
#include "oswm_helpers.h"
#include "window/input.h"

using namespace oswmtest;
namespace input = oslayer::window::input;
namespace sim = oslayer::devicesim;

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsWhatDoesNotFit) {
    struct Case {
        int number, numerator, denominator, result;
    };
    const Case cases[] = {
        {10, 3, 4, 8},      // 7.5
        {-10, 3, 4, -8},    // -7.5
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {7, 1, 3, 2},       // 2.33
        {8, 1, 3, 3},       // 2.67
        {-1, 1, 2, -1},     // -0.5
        {1, 1, 3, 0},
        {0, 5, 7, 0},
        {96, 9, 72, 12},    // points to pixels at 96 dpi
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
        {INT_MAX, 2, 1, -1},                   // does not fit
        {5, 1, 0, -1},                         // no denominator
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
}

TEST(StandardControls, GetClassNameGivesTheRegisteredSpelling) {
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 240, 320});
    // Created with other spellings: the name stays the registered one, which
    // the views compare exactly.
    struct Case {
        LPCWSTR created;
        LPCWSTR name;
        DWORD style;
    };
    const Case cases[] = {
        {L"button", L"Button", BS_PUSHBUTTON},
        {L"EDIT", L"Edit", ES_AUTOHSCROLL},
        {L"static", L"Static", SS_LEFT},
        {L"listbox", L"ListBox", LBS_NOTIFY},
        {L"COMBOBOX", L"ComboBox", CBS_DROPDOWNLIST},
    };
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowEx(0, c.created, L"", WS_CHILD | c.style, 0, 0, 100, 60, frame, nullptr, nullptr,
                                   nullptr);
        ASSERT_TRUE(hwnd) << c.created;
        wchar_t name[32] = {};
        EXPECT_EQ(GetClassName(hwnd, name, 32), static_cast<int>(wcslen(c.name)));
        EXPECT_EQ(std::wstring(name), std::wstring(c.name));
        DestroyWindow(hwnd);
    }
    DestroyWindow(frame);
}

TEST(UserActivity, TheWindowSystemBootsTheDevicesAndReportsEveryKeyAndTap) {
    testwin::ManualClock manual;
    HWND frame = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    // The first window brought the simulated terminal up: its power
    // manager's events are there without any device call.
    HANDLE inactive = OpenEvent(EVENT_ALL_ACCESS, FALSE, USER_ACTIVITY_INACTIVE_EVENT);
    ASSERT_TRUE(inactive);
    Pump();

    const std::function<void()> inputs[] = {
        [] { input::PressKey('A'); },
        [] { keybd_event(VK_F1, 0, 0, 0); },
        [] { keybd_event(VK_F1, 0, KEYEVENTF_KEYUP, 0); },
        [] { input::TypeText(L"运"); },
        [] { input::Tap(50, 50); },
        [] { input::MouseMove(60, 60); },
    };
    for (const auto& feed : inputs) {
        sim::GoIdle();
        ASSERT_TRUE(sim::UserIdle());
        feed();
        EXPECT_FALSE(sim::UserIdle());
        Pump();
    }

    // Each input starts the idle time again, on the virtual clock.
    sim::SetUserIdleTimeout(1000);
    oslayer::clock::Advance(900);
    input::PressKey('B');
    oslayer::clock::Advance(900);
    EXPECT_FALSE(sim::UserIdle());
    oslayer::clock::Advance(100);
    EXPECT_EQ(WaitForSingleObject(inactive, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(sim::UserIdle());
    CloseHandle(inactive);
    Pump();
    DestroyWindow(frame);
}

TEST(UpdateRegion, TravelsThroughRegionHandles) {
    Painter paint(RGB(0, 0, 0));
    HWND hwnd = MakeAt(&paint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    Pump();
    HRGN area = CreateRectRgn(10, 20, 30, 40);
    ASSERT_TRUE(InvalidateRgn(hwnd, area, FALSE));
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(hwnd, update, FALSE), SIMPLEREGION);
    RECT box{};
    GetRgnBox(update, &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 40);
    ASSERT_TRUE(ValidateRgn(hwnd, area));
    EXPECT_EQ(GetUpdateRgn(hwnd, update, FALSE), NULLREGION);
    // Something that is not a region.
    EXPECT_EQ(GetUpdateRgn(hwnd, reinterpret_cast<HRGN>(GetStockObject(WHITE_BRUSH)), FALSE), RGN_ERROR);
    DeleteObject(area);
    DeleteObject(update);
    DestroyWindow(hwnd);
}

}  // namespace
