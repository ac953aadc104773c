// Hit testing and the stylus messages around it: transparent windows (group
// boxes) let taps and paint through to what lies beneath them,
// WM_NCHITTEST, WM_MOUSEACTIVATE and WM_SETCURSOR.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "oslayer/controls.h"
#include "oswm_helpers.h"
#include "window/input.h"

using namespace oswmtest;
namespace input = oslayer::window::input;

namespace {

constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Takes edges like the other helpers here and turns them into the width and height CreateWindowEx
// wants. For a child window the menu argument carries the control id.
HWND Control(LPCWSTR cls, LPCWSTR text, DWORD style, RECT rc, HWND parent, int id) {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top, rc.right - rc.left,
                          rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                          nullptr);
}

// A group box made before the edit it frames sits above it in z-order.
struct GroupBox : ::testing::Test {
    // The edit lies wholly inside the box, so a point in the edit is in both, while (100, 90) is
    // in the box but below the edit, which ends at y = 64.
    void SetUp() override {
        frame = MakeAt(&framePaint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 200});
        group = Control(WC_BUTTON, L"司机", BS_GROUPBOX, RECT{10, 10, 210, 110}, frame, 1);
        edit = Control(WC_EDIT, L"", ES_AUTOHSCROLL, RECT{20, 40, 170, 64}, frame, 2);
        ASSERT_TRUE(frame && group && edit);
        // Takes the pending paint messages, so the pixel probes see finished windows.
        Pump();
    }
    void TearDown() override { DestroyWindow(frame); }
    Painter framePaint{kGreen};
    HWND frame = nullptr, group = nullptr, edit = nullptr;
};

TEST_F(GroupBox, TheFramedEditPaintsAndTakesTheTaps) {
    ASSERT_EQ(GetWindow(group, GW_HWNDNEXT), edit);  // the box is above the edit
    // The edit paints its background; the dialog paints inside the box
    // around it; the box draws its frame over both.
    EXPECT_EQ(ScreenPixel(150, 52), GetSysColor(COLOR_WINDOW));
    // The box leaves its inside unpainted, so the green of the frame window has to show here.
    EXPECT_EQ(ScreenPixel(100, 90), kGreen);
    // x = 10 is the left edge of the box, where its frame line runs.
    EXPECT_EQ(ScreenPixel(10, 80), GetSysColor(COLOR_BTNSHADOW));

    // The point is in the box and in the edit. The box is higher in z-order, so getting the edit
    // shows that the box was passed over.
    EXPECT_EQ(WindowFromPoint(POINT{100, 52}), edit);
    EXPECT_EQ(WindowFromPoint(POINT{100, 90}), frame);  // inside the box, beside the edit
    ASSERT_TRUE(input::TapWindow(edit));
    Pump();
    EXPECT_EQ(GetFocus(), edit);
    input::TypeText(L"A1");
    Pump();
    wchar_t text[8] = {};
    GetWindowText(edit, text, 8);
    EXPECT_STREQ(text, L"A1");

    // A tap beside the edit reaches the dialog, not the box.
    framePaint.seen.clear();
    // The log was emptied just before, so the count below covers this tap alone.
    input::Tap(100, 90);
    Pump();
    EXPECT_EQ(framePaint.Count(WM_LBUTTONDOWN), 1);

    // Painted again whole, the dialog shows the same.
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
    Pump();
    // The probe is near the right end of the edit, well away from the two typed characters, so it
    // still meets plain background.
    EXPECT_EQ(ScreenPixel(150, 52), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ScreenPixel(10, 80), GetSysColor(COLOR_BTNSHADOW));
}

// A frame with A (10,10)-(60,60) above B (40,40)-(90,90).
struct Passing : ::testing::Test {
    void SetUp() override {
        // The windows are created with the addresses of these handlers, so the handlers are
        // fixture members: they outlive the windows, which TearDown destroys.
        a = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_NCHITTEST) {
                // Counts the questions and gives the answer the test has chosen, which lets one
                // window play several roles without being made again.
                ++aHitTests;
                return aAnswer;
            }
            if (msg == WM_LBUTTONDOWN) ++aTaps;
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        b = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_LBUTTONDOWN) ++bTaps;
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        frame = MakeAt(&framePaint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        // The two children overlap from (40, 40) to (60, 60): (50, 50) is in both, (20, 20) in the
        // upper one alone.
        aWnd = MakeChild(&a, frame, 1, RECT{10, 10, 60, 60});
        bWnd = MakeChild(&b, frame, 2, RECT{40, 40, 90, 90});
        ASSERT_TRUE(frame && aWnd && bWnd);
        Pump();
    }
    void TearDown() override { DestroyWindow(frame); }
    Painter framePaint{kGreen};
    Handler a, b;
    LRESULT aAnswer = HTCLIENT;
    int aHitTests = 0, aTaps = 0, bTaps = 0;
    HWND frame = nullptr, aWnd = nullptr, bWnd = nullptr;
};

TEST_F(Passing, HttransparentHandsTheTapToTheWindowBeneath) {
    // One row gives the upper window's answer, the tapped point and how many presses each of the
    // three windows should get.
    struct Case {
        LRESULT answer;
        POINT at;
        int aTaps, bTaps, frameTaps;
    };
    const Case cases[] = {
        {HTCLIENT, {50, 50}, 1, 0, 0},       // the upper window takes it
        {HTTRANSPARENT, {50, 50}, 0, 1, 0},  // through to the sibling beneath
        {HTTRANSPARENT, {20, 20}, 0, 0, 1},  // nothing beneath but the parent
        {HTERROR, {50, 50}, 0, 0, 0},        // dropped
    };
    for (const Case& c : cases) {
        aAnswer = c.answer;
        // The windows are shared by all rows, so the counters start again for each.
        aTaps = bTaps = aHitTests = 0;
        framePaint.seen.clear();
        input::Tap(c.at.x, c.at.y);
        Pump();
        // The answer is printed on failure to tell which row it was.
        EXPECT_EQ(aTaps, c.aTaps) << c.answer;
        EXPECT_EQ(bTaps, c.bTaps) << c.answer;
        EXPECT_EQ(framePaint.Count(WM_LBUTTONDOWN), c.frameTaps) << c.answer;
        EXPECT_GE(aHitTests, 2) << c.answer;  // the press and the release
    }
    aAnswer = HTTRANSPARENT;
    // WindowFromPoint asks the windows, so the transparent answer leads it to the sibling beneath.
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), bWnd);
    EXPECT_EQ(ChildWindowFromPoint(frame, POINT{50, 50}), aWnd);  // no hit test there
}

TEST_F(Passing, WsExTransparentLetsTapsAndPaintThrough) {
    // A transparent window that paints nothing: B and the frame show through.
    Handler blank = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // BeginPaint and EndPaint validate the window without drawing. Without them the area would
        // stay invalid and WM_PAINT would keep coming.
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    Painter bPaint(kRed);
    // The fixture's own children cover the same rectangles and would take the probes and the tap.
    DestroyWindow(aWnd);
    DestroyWindow(bWnd);
    // Created before its sibling and therefore above it, which the assertion below confirms.
    HWND over = MakeAt(&blank, frame, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60}, L"", WS_EX_TRANSPARENT);
    HWND under = MakeChild(&bPaint.handler, frame, 2, RECT{40, 40, 90, 90});
    ASSERT_EQ(GetWindow(over, GW_HWNDNEXT), under);
    InvalidateRect(frame, nullptr, TRUE);
    Pump();
    // The first point is in both children and shows the lower one's red; the second is in the
    // transparent one alone and shows the frame's green.
    EXPECT_EQ(ScreenPixel(50, 50), kRed);
    EXPECT_EQ(ScreenPixel(20, 20), kGreen);
    bPaint.seen.clear();
    input::Tap(50, 50);
    Pump();
    EXPECT_EQ(bPaint.Count(WM_LBUTTONDOWN), 1);
    // Destroyed here and not left to TearDown, because their handlers are locals that end with
    // this test.
    DestroyWindow(over);
    DestroyWindow(under);
}

TEST(PassingAcrossThreads, TheOwnersThreadAsksWhenAnotherThreadTaps) {
    // The live view and the automation tap from threads of their own.
    testwin::Event ready, go, done;
    // Written by handlers on the ui thread and read by the test's thread, hence atomic.
    std::atomic<int> aTaps{0}, bTaps{0}, aHitTests{0};
    HWND frame = nullptr;
    // The windows are made, pumped and destroyed on this thread, since a window's messages go to
    // the thread that created it and DestroyWindow must be called there.
    std::thread ui([&] {
        Handler a = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_NCHITTEST) {
                ++aHitTests;
                return HTTRANSPARENT;
            }
            if (msg == WM_LBUTTONDOWN) ++aTaps;
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        Handler b = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_LBUTTONDOWN) ++bTaps;
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        frame = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        MakeChild(&a, frame, 1, RECT{10, 10, 60, 60});
        MakeChild(&b, frame, 2, RECT{40, 40, 90, 90});
        Pump();
        ready.Set();
        go.Wait();
        // The tap was made while this thread waited for `go`; this pump takes its messages and
        // runs the handlers.
        Pump();
        done.Set();
        go.Wait();
        DestroyWindow(frame);
    });
    ready.Wait();
    // The ui thread pumps again only after `go`, so the tap has to return before that pump has
    // run.
    input::Tap(50, 50);
    go.Set();
    done.Wait();
    ui.join();
    // Read after the join, when no handler can run any more.
    EXPECT_EQ(aTaps.load(), 0);
    EXPECT_EQ(bTaps.load(), 1);
    EXPECT_GE(aHitTests.load(), 1);
}

TEST(NcHitTest, DefWindowProcNamesThePartOfTheWindow) {
    HWND hwnd = MakeAt(nullptr, nullptr, WS_POPUP | WS_CAPTION | WS_VSCROLL | WS_VISIBLE, RECT{0, 0, 100, 100});
    // The probe points are derived from the real client area, so the test does not depend on the
    // sizes of the caption or the scroll bar.
    RECT client;
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    struct Case {
        POINT at;
        LRESULT code;
    };
    // Points just above and just right of the client area hit the caption and the scroll bar. (0,
    // 99) is on the last row of a window 100 high, and (150, 150) is outside it.
    const Case cases[] = {
        {{origin.x + 5, origin.y + 5}, HTCLIENT},
        {{50, origin.y - 5}, HTCAPTION},
        {{origin.x + client.right + 3, origin.y + 20}, HTVSCROLL},
        {{0, 99}, HTBORDER},
        {{150, 150}, HTNOWHERE},
    };
    for (const Case& c : cases) {
        // The message carries screen coordinates and is sent directly, so even a point outside the
        // window can be asked about.
        EXPECT_EQ(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.code) << c.at.x << "," << c.at.y;
    }
    DestroyWindow(hwnd);
}

// A tap on a window of an inactive top-level window: WM_MOUSEACTIVATE
// decides whether it activates and whether the tap is kept.
TEST(MouseActivate, TheAnswerDecidesActivationAndTheTap) {
    struct Case {
        LRESULT answer;  // 0: DefWindowProc
        bool activates;
        bool tapKept;
    };
    const Case cases[] = {
        {0, true, true},
        {MA_NOACTIVATE, false, true},
        {MA_ACTIVATEANDEAT, true, false},
        {MA_NOACTIVATEANDEAT, false, false},
    };
    for (const Case& c : cases) {
        std::vector<UINT> seen;
        WPARAM askedFor = 0;
        LPARAM asked = 0;
        Handler child = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_MOUSEACTIVATE || msg == WM_LBUTTONDOWN) seen.push_back(msg);
            if (msg == WM_MOUSEACTIVATE) {
                askedFor = wParam;
                asked = lParam;
                // Zero is not returned but falls through to DefWindowProc, so the first row tests
                // the default answer.
                if (c.answer) return c.answer;
            }
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        // `front` is made last and becomes active, leaving `back` inactive, as the question
        // requires. They lie side by side, so the tap at (20, 20) meets the child of `back`.
        HWND back = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        HWND inner = MakeChild(&child, back, 1, RECT{10, 10, 50, 50});
        HWND front = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 0, 200, 100});
        Pump();
        ASSERT_EQ(GetActiveWindow(), front);
        input::Tap(20, 20);
        Pump();
        EXPECT_EQ(GetActiveWindow(), c.activates ? back : front) << c.answer;
        // The question comes before the press. The two answers that eat the tap leave it as the
        // sole entry.
        std::vector<UINT> expected{WM_MOUSEACTIVATE};
        if (c.tapKept) expected.push_back(WM_LBUTTONDOWN);
        EXPECT_EQ(seen, expected) << c.answer;
        // wParam names the top-level window to be activated, not the tapped child; lParam holds
        // the hit-test code in its low word and the mouse message in its high word.
        EXPECT_EQ(askedFor, reinterpret_cast<WPARAM>(back));
        EXPECT_EQ(LOWORD(asked), HTCLIENT);
        EXPECT_EQ(HIWORD(asked), WM_LBUTTONDOWN);
        // Once active, taps are not asked about.
        SetActiveWindow(back);
        // `back` was activated explicitly, since in the rows with a no-activate answer the first
        // tap left it inactive.
        seen.clear();
        input::Tap(20, 20);
        Pump();
        EXPECT_EQ(seen, std::vector<UINT>{WM_LBUTTONDOWN});
        // Both go before the row ends, as the child's handler is a local of the loop body.
        DestroyWindow(front);
        DestroyWindow(back);
        (void)inner;
    }
}

TEST(SetCursor, ComesBeforeEachStylusMessageAndSetsTheClassCursor) {
    HCURSOR beam = LoadCursor(nullptr, IDC_IBEAM);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    WNDCLASS wc{};
    // Uses the test harness's window procedure and extra bytes, so a window of this class can take
    // a Handler; the class differs by its beam cursor.
    wc.lpfnWndProc = testwin::HandlerProc;
    wc.cbWndExtra = testwin::kExtraBytes;
    wc.hCursor = beam;
    wc.lpszClassName = L"Oswm2Beam";
    ASSERT_TRUE(RegisterClass(&wc));
    testwin::Log log;
    bool frameDecides = false;
    Handler frameHandler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_SETCURSOR) {
            log.Add(hwnd, msg);
            // TRUE ends the processing, so DefWindowProc of the child does not go on to set the
            // class cursor.
            if (frameDecides) return TRUE;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    WPARAM under = 0;
    LPARAM what = 0;
    Handler childHandler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_SETCURSOR || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) log.Add(hwnd, msg);
        // The high word names the mouse message that caused the question. Recording just the press
        // keeps the release from overwriting the values.
        if (msg == WM_SETCURSOR && HIWORD(lParam) == WM_LBUTTONDOWN) {
            under = wParam;
            what = lParam;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND frame = MakeAt(&frameHandler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND child = MakeAt(&childHandler, frame, WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, L"", 0, L"Oswm2Beam");
    Pump();
    // Starts from a different cursor, so finding the beam afterwards proves that the tap set it.
    SetCursor(arrow);
    input::Tap(20, 20);
    Pump();
    // The parent is asked first (DefWindowProc of the child passes it up).
    EXPECT_EQ(log.Entries(), (std::vector<std::pair<HWND, UINT>>{{child, WM_SETCURSOR},
                                                                  {frame, WM_SETCURSOR},
                                                                  {child, WM_LBUTTONDOWN},
                                                                  {child, WM_SETCURSOR},
                                                                  {frame, WM_SETCURSOR},
                                                                  {child, WM_LBUTTONUP}}));
    EXPECT_EQ(under, reinterpret_cast<WPARAM>(child));
    EXPECT_EQ(LOWORD(what), HTCLIENT);
    EXPECT_EQ(GetCursor(), beam);

    // A parent that answers TRUE keeps its own cursor.
    SetCursor(arrow);
    frameDecides = true;
    input::Tap(20, 20);
    Pump();
    EXPECT_EQ(GetCursor(), arrow);

    // The capture takes the stylus without asking.
    frameDecides = false;
    // (80, 80) is outside the child, which ends at 50, so the child gets this tap through the
    // capture alone.
    SetCapture(child);
    const size_t before = log.Entries().size();
    input::Tap(80, 80);
    Pump();
    auto entries = log.Entries();
    // Two new entries are the press and the release. WM_SETCURSOR from the child or the frame
    // would be logged as well and raise the count.
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].second, static_cast<UINT>(WM_LBUTTONDOWN));
    ReleaseCapture();
    DestroyWindow(frame);
}

}  // namespace
