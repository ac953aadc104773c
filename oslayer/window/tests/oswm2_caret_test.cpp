// The caret: drawn by the window manager over its window, blinking on the
// virtual clock, gone with its window; the edit control shows it even when
// a subclass paints the control.
#include <gtest/gtest.h>

#include <thread>

#include "oslayer/controls.h"
#include "oswm_helpers.h"
#include "window/input.h"

using namespace oswmtest;

namespace {

constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

COLORREF Inverted(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

// What the screen shows once the calling thread has taken its messages.
COLORREF Shown(int x, int y) {
    Pump();
    return ScreenPixel(x, y);
}

// A green window at (0, 0)-(100, 100) with a 2 x 10 caret at (20, 30).
struct Caret : ::testing::Test {
    void SetUp() override {
        hwnd = MakeAt(&paint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        ASSERT_TRUE(hwnd);
        Pump();
        ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 10));
        ASSERT_TRUE(SetCaretPos(20, 30));
    }
    void TearDown() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    // The caret blinks on the virtual clock: hold it still so a probe never
    // meets a blink.
    testwin::ManualClock still;
    Painter paint{kGreen};
    HWND hwnd = nullptr;
};

TEST_F(Caret, ShowsInvertedOverItsWindowOnceShownAndCountsHides) {
    EXPECT_EQ(Shown(20, 30), kGreen);  // created hidden
    ASSERT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    EXPECT_EQ(Shown(21, 39), Inverted(kGreen));
    EXPECT_EQ(Shown(22, 30), kGreen);
    EXPECT_EQ(Shown(20, 40), kGreen);
    POINT pt{};
    ASSERT_TRUE(GetCaretPos(&pt));
    EXPECT_EQ(pt.x, 20);
    EXPECT_EQ(pt.y, 30);

    // Hides count: two hides need two shows.
    ASSERT_TRUE(HideCaret(hwnd));
    ASSERT_TRUE(HideCaret(nullptr));
    EXPECT_EQ(Shown(20, 30), kGreen);
    ASSERT_TRUE(ShowCaret(hwnd));
    EXPECT_EQ(Shown(20, 30), kGreen);
    ASSERT_TRUE(ShowCaret(nullptr));
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));

    // Moving takes it from the old place.
    ASSERT_TRUE(SetCaretPos(50, 60));
    EXPECT_EQ(Shown(20, 30), kGreen);
    EXPECT_EQ(Shown(50, 60), Inverted(kGreen));

    // Only its own window shows or hides it.
    HWND other = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 10, 10});
    EXPECT_FALSE(HideCaret(other));
    DestroyWindow(other);

    ASSERT_TRUE(DestroyCaret());
    EXPECT_EQ(Shown(50, 60), kGreen);
    EXPECT_FALSE(SetCaretPos(1, 1));
    EXPECT_FALSE(GetCaretPos(&pt));
    EXPECT_FALSE(ShowCaret(nullptr));
    EXPECT_FALSE(DestroyCaret());
}

TEST_F(Caret, BlinksOnTheVirtualClockWhileTheThreadTakesMessages) {
    testwin::ManualClock manual;
    EXPECT_EQ(GetCaretBlinkTime(), 500u);
    ShowCaret(hwnd);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    oslayer::clock::Advance(499);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    oslayer::clock::Advance(1);
    EXPECT_EQ(Shown(20, 30), kGreen);
    oslayer::clock::Advance(500);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    oslayer::clock::Advance(500);
    EXPECT_EQ(Shown(20, 30), kGreen);
    // A move shows it at once and starts the blink again.
    SetCaretPos(40, 30);
    EXPECT_EQ(Shown(40, 30), Inverted(kGreen));
    oslayer::clock::Advance(499);
    EXPECT_EQ(Shown(40, 30), Inverted(kGreen));

    ASSERT_TRUE(SetCaretBlinkTime(INFINITE));
    oslayer::clock::Advance(5000);
    EXPECT_EQ(Shown(40, 30), Inverted(kGreen));
    EXPECT_FALSE(SetCaretBlinkTime(0));
}

TEST(CaretBlink, WakesAThreadWaitingInGetMessage) {
    testwin::ManualClock manual;
    testwin::Event ready, quit;
    Painter paint(kGreen);
    DWORD owner = 0;
    const size_t before = testwin::BlockedWaitsBeforeThreads();
    std::thread ui([&] {
        HWND hwnd = MakeAt(&paint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        Pump();
        CreateCaret(hwnd, nullptr, 2, 10);
        SetCaretPos(20, 30);
        ShowCaret(hwnd);
        owner = GetCurrentThreadId();
        ready.Set();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
        DestroyWindow(hwnd);
        quit.Set();
    });
    ready.Wait();
    EXPECT_EQ(ScreenPixel(20, 30), Inverted(kGreen));
    testwin::WaitUntilBlocked(before);  // in GetMessage
    oslayer::clock::Advance(500);
    // Nothing is posted: the blink alone ends the owner's wait.
    bool off = false;
    for (int i = 0; i < 2000000 && !off; ++i) {
        off = ScreenPixel(20, 30) == kGreen;
        if (!off) std::this_thread::yield();
    }
    EXPECT_TRUE(off);
    PostThreadMessage(owner, WM_QUIT, 0, 0);
    quit.Wait();
    ui.join();
}

TEST_F(Caret, PaintingUnderItKeepsItShowingOnce) {
    ShowCaret(hwnd);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    // The window paints itself again: the caret shows over the new paint,
    // not twice inverted.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));
    paint.color = kBlue;
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_EQ(Shown(20, 30), Inverted(kBlue));
    EXPECT_EQ(Shown(60, 60), kBlue);
    // Drawing through GetDC as well.
    HDC hdc = GetDC(hwnd);
    RECT all{0, 0, 100, 100};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(hdc, &all, red);
    ReleaseDC(hwnd, hdc);
    DeleteObject(red);
    EXPECT_EQ(Shown(20, 30), Inverted(kRed));
    EXPECT_EQ(Shown(21, 31), Inverted(kRed));
}

TEST_F(Caret, StaysInsideWhatItsWindowShowsAndGoesWithIt) {
    ShowCaret(hwnd);
    // Another window over the caret: the caret does not draw over it.
    Painter coverPaint(kRed);
    HWND cover = MakeAt(&coverPaint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{15, 25, 60, 35});
    EXPECT_EQ(Shown(20, 30), kRed);
    EXPECT_EQ(Shown(20, 38), Inverted(kGreen));  // the part below the cover
    DestroyWindow(cover);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));

    // A hidden window hides its caret, and shows it again with itself.
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_EQ(Shown(20, 30), GetSysColor(COLOR_BACKGROUND));
    ShowWindow(hwnd, SW_SHOWNA);
    EXPECT_EQ(Shown(20, 30), Inverted(kGreen));

    // Moving the window takes the caret along.
    MoveWindow(hwnd, 100, 100, 100, 100, TRUE);
    EXPECT_EQ(Shown(120, 130), Inverted(kGreen));
    EXPECT_EQ(Shown(20, 30), GetSysColor(COLOR_BACKGROUND));

    // A destroyed window destroys the caret.
    DestroyWindow(hwnd);
    POINT pt{};
    EXPECT_FALSE(GetCaretPos(&pt));
    EXPECT_EQ(Shown(120, 130), GetSysColor(COLOR_BACKGROUND));
}

TEST(CaretOwner, IsAWindowOfTheCallingThread) {
    HWND theirs = nullptr;
    HWND mine = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 10, 10});
    testwin::Event made, done;
    std::thread keeper([&] {
        theirs = MakeAt(nullptr, nullptr, WS_POPUP, RECT{0, 0, 10, 10});
        made.Set();
        done.Wait();
    });
    made.Wait();
    EXPECT_FALSE(CreateCaret(theirs, nullptr, 1, 10));
    EXPECT_FALSE(CreateCaret(nullptr, nullptr, 1, 10));
    EXPECT_TRUE(CreateCaret(mine, nullptr, 0, 0));
    done.Set();
    keeper.join();
    DestroyWindow(mine);
}

// An edit whose painting a subclass replaces still shows the caret at its
// insertion point.
struct EditCaret : ::testing::Test {
    static LRESULT BluePaint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            RECT rc;
            GetClientRect(hwnd, &rc);
            HBRUSH blue = CreateSolidBrush(kBlue);
            FillRect(hdc, &rc, blue);
            DeleteObject(blue);
            EndPaint(hwnd, &ps);
            return 0;
        }
        return CallWindowProc(original, hwnd, msg, wParam, lParam);
    }
    void SetUp() override {
        frame = MakeAt(&framePaint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 100});
        edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 150, 24, frame,
                              reinterpret_cast<HMENU>(1), nullptr, nullptr);
        ASSERT_TRUE(edit);
        Pump();
    }
    void TearDown() override { DestroyWindow(frame); }
    POINT CaretOnScreen() {
        POINT pt{-1, -1};
        EXPECT_TRUE(GetCaretPos(&pt));
        ClientToScreen(edit, &pt);
        return pt;
    }
    static inline WNDPROC original = nullptr;
    testwin::ManualClock still;  // no blink between probes
    Painter framePaint{kGreen};
    HWND frame = nullptr, edit = nullptr;
};

TEST_F(EditCaret, TheWindowManagerDrawsTheEditsCaret) {
    POINT pt{};
    EXPECT_FALSE(GetCaretPos(&pt));  // not focused: no caret
    SetFocus(edit);
    POINT at = CaretOnScreen();
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(Shown(at.x, at.y + 2), Inverted(back));
    // The edit does not draw a caret of its own.
    HideCaret(edit);
    EXPECT_EQ(Shown(at.x, at.y + 2), back);
    ShowCaret(edit);
    // Losing the focus takes the caret away.
    SetFocus(frame);
    EXPECT_FALSE(GetCaretPos(&pt));
    EXPECT_EQ(Shown(at.x, at.y + 2), back);
}

TEST_F(EditCaret, ShowsOverAnOwnerDrawnSubclassAndFollowsTyping) {
    original = reinterpret_cast<WNDPROC>(
        SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EditCaret::BluePaint)));
    InvalidateRect(edit, nullptr, TRUE);
    SetFocus(edit);
    POINT start = CaretOnScreen();
    EXPECT_EQ(Shown(start.x, start.y + 2), Inverted(kBlue));

    oslayer::window::input::TypeText(L"abc");
    Pump();
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 3);
    POINT moved = CaretOnScreen();
    EXPECT_GT(moved.x, start.x);
    EXPECT_EQ(moved.y, start.y);
    EXPECT_EQ(Shown(moved.x, moved.y + 2), Inverted(kBlue));
    EXPECT_EQ(Shown(start.x, start.y + 2), kBlue);
    // Where the edit puts the insertion point, the caret is.
    LRESULT pos = SendMessage(edit, EM_POSFROMCHAR, 2, 0);
    POINT third{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_GT(caret.x, third.x);
    SendMessage(edit, EM_SETSEL, 0, 0);
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, start.x - 10);  // client coordinates of the edit at (10, 10)
    EXPECT_EQ(Shown(start.x, start.y + 2), Inverted(kBlue));
}

}  // namespace
