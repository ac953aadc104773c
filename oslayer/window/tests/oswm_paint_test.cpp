// The paint cycle: what is painted when, and what each window may touch.
#include <gtest/gtest.h>

#include <string>

#include "oslayer/files.h"
#include "oswm_helpers.h"

using namespace oswmtest;

namespace {

// Checks pixels on the screen after windows have been painted, restacked, moved, hidden or
// destroyed. Each window gets a Painter with a colour of its own, so the colour at a point tells
// whose drawing shows there. Invalidating only marks an area; the drawing happens later in Pump,
// UpdateWindow or BeginPaint, so one of them has to come before a pixel is read. The Overlap tests
// share a frame with two children, while the Paint tests create their own window and examine
// message order, clipping, erasing and saving to a file.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A frame with two overlapping children: A (10,10)-(60,60) above B
// (40,40)-(90,90), since later children go below earlier ones.
struct Overlap : ::testing::Test {
    void SetUp() override {
        frame = MakeAt(&framePaint.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        a = MakeChild(&aPaint.handler, frame, 1, RECT{10, 10, 60, 60});
        b = MakeChild(&bPaint.handler, frame, 2, RECT{40, 40, 90, 90});
        ASSERT_TRUE(frame && a && b);
        // Lets the windows paint for the first time, so the tests start from known pixels.
        Pump();
    }
    void TearDown() override { DestroyWindow(frame); }
    // The windows hold pointers to these handlers. As members they outlive TearDown, where the
    // windows are still sent messages while being destroyed.
    Painter framePaint{kWhite}, aPaint{kRed}, bPaint{kBlue};
    HWND frame = nullptr, a = nullptr, b = nullptr;
};

TEST_F(Overlap, TheUpperChildWinsWhereverThePaintOrderPutsIt) {
    EXPECT_EQ(ScreenPixel(5, 5), kWhite);
    EXPECT_EQ(ScreenPixel(20, 20), kRed);
    EXPECT_EQ(ScreenPixel(50, 50), kRed);  // the overlap
    EXPECT_EQ(ScreenPixel(80, 80), kBlue);
    EXPECT_EQ(ScreenPixel(95, 95), kWhite);

    // B painting again (last) still leaves A's part alone.
    InvalidateRect(b, nullptr, TRUE);
    // Paints at once, without going through the message loop.
    UpdateWindow(b);
    EXPECT_EQ(ScreenPixel(50, 50), kRed);
    // A window's DC from GetDC is clipped the same way.
    HDC hdc = GetDC(b);
    // Reaches far beyond B on every side: from B's origin (40,40) it covers (-60,-60)-(240,240) on
    // the screen. Only the clipping of the DC keeps the fill within B.
    RECT all{-100, -100, 200, 200};
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(hdc, &all, green);
    ReleaseDC(b, hdc);
    EXPECT_EQ(ScreenPixel(50, 50), kRed);
    EXPECT_EQ(ScreenPixel(80, 80), kGreen);
    EXPECT_EQ(ScreenPixel(95, 95), kWhite);  // outside B
    // And the parent does not paint over its children.
    hdc = GetDC(frame);
    // The same oversized rectangle, now from the frame's origin, covers both children, yet A's
    // pixel must stay red.
    FillRect(hdc, &all, green);
    ReleaseDC(frame, hdc);
    EXPECT_EQ(ScreenPixel(20, 20), kRed);
    EXPECT_EQ(ScreenPixel(5, 5), kGreen);
    DeleteObject(green);
}

TEST_F(Overlap, RaisingHidingAndDestroyingRepaintWhatShowsAgain) {
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the z-order changes.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // GW_CHILD gives the topmost child, so B now comes before A.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), b);
    Pump();
    EXPECT_EQ(ScreenPixel(50, 50), kBlue);
    EXPECT_EQ(ScreenPixel(20, 20), kRed);

    ShowWindow(b, SW_HIDE);
    Pump();
    EXPECT_EQ(ScreenPixel(50, 50), kRed);    // A's hidden part came back
    EXPECT_EQ(ScreenPixel(80, 80), kWhite);  // the frame paints where B was

    DestroyWindow(a);
    Pump();
    // B is still hidden here, so only the frame is left to paint this point.
    EXPECT_EQ(ScreenPixel(20, 20), kWhite);

    // Moving a window paints it at the new place and the old place anew.
    ShowWindow(b, SW_SHOW);
    Pump();
    // B goes from (40,40)-(90,90) to (0,0)-(20,20), so (10,10) is now inside it and (80,80) falls
    // back to the frame.
    MoveWindow(b, 0, 0, 20, 20, TRUE);
    Pump();
    EXPECT_EQ(ScreenPixel(10, 10), kBlue);
    EXPECT_EQ(ScreenPixel(80, 80), kWhite);
}

TEST_F(Overlap, HiddenWindowsDrawNothing) {
    ShowWindow(a, SW_HIDE);
    Pump();
    // Drops the count from SetUp's first painting, so that any later paint shows.
    aPaint.paints = 0;
    InvalidateRect(a, nullptr, TRUE);
    Pump();
    EXPECT_EQ(aPaint.paints, 0);
    HDC hdc = GetDC(a);
    // A hidden window still yields a DC; drawing through it just has no effect on the screen.
    ASSERT_NE(hdc, nullptr);
    RECT rc{0, 0, 50, 50};
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(hdc, &rc, green);
    ReleaseDC(a, hdc);
    DeleteObject(green);
    EXPECT_EQ(ScreenPixel(20, 20), kWhite);
    // A hidden parent hides its children too.
    ShowWindow(a, SW_SHOW);
    ShowWindow(frame, SW_HIDE);
    Pump();
    EXPECT_FALSE(IsWindowVisible(a));
    // The style bit records the window's own state and stays set, while IsWindowVisible also asks
    // the ancestors.
    EXPECT_EQ(GetWindowLong(a, GWL_STYLE) & WS_VISIBLE, static_cast<LONG_PTR>(WS_VISIBLE));
}

TEST(Paint, ComesWhenTheQueueIsIdleBeforeTimersAndOnlyForWhatIsInvalid) {
    testwin::ManualClock clock;
    Painter p(kRed);
    HWND hwnd = MakeAt(&p.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
    Pump();
    SetTimer(hwnd, 1, 10, nullptr);
    // The timer of 10 is overdue before the loop starts, so its place in the order comes from
    // priority and not from waiting.
    oslayer::clock::Advance(20);
    RECT part{5, 6, 15, 16};
    InvalidateRect(hwnd, &part, FALSE);
    // Posted after the invalidation, yet it must come out first, because WM_PAINT waits until no
    // posted message is left.
    PostMessage(hwnd, WM_USER, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    // The count is tested before PeekMessage, so no fourth message is taken once three are there.
    while (order.size() < 3 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    // The paint is limited to the invalid rectangle (5,6)-(15,16) instead of the full 50 by 50
    // client area.
    EXPECT_EQ(p.lastPaint.left, 5);
    EXPECT_EQ(p.lastPaint.top, 6);
    EXPECT_EQ(p.lastPaint.right, 15);
    EXPECT_EQ(p.lastPaint.bottom, 16);
    // BeginPaint validated it: no second WM_PAINT.
    RECT update;
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    KillTimer(hwnd, 1);
    DestroyWindow(hwnd);
}

TEST(Paint, BeginPaintClipsToTheUpdateRegionAndErasesWithTheClassBrush) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    // A class may name a system colour in place of a brush. The 1 is added so that colour index 0
    // does not look like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);
    wc.lpszClassName = L"OswmBrushed";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND hwnd = CreateWindowEx(0, L"OswmBrushed", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr,
                               nullptr);
    Pump();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(ScreenPixel(20, 20), highlight);

    // Only the invalid part takes the new paint.
    HDC hdc = GetDC(hwnd);
    RECT all{0, 0, 40, 40};
    HBRUSH green = CreateSolidBrush(kGreen);
    // Drawing through GetDC leaves the update region alone, so nothing repaints over the green
    // yet.
    FillRect(hdc, &all, green);
    ReleaseDC(hwnd, hdc);
    RECT part{0, 0, 10, 10};
    InvalidateRect(hwnd, &part, TRUE);
    PAINTSTRUCT ps;
    hdc = BeginPaint(hwnd, &ps);
    EXPECT_FALSE(ps.fErase);  // the class brush erased it
    FillRect(hdc, &all, green);
    EndPaint(hwnd, &ps);
    EXPECT_EQ(ScreenPixel(5, 5), kGreen);
    InvalidateRect(hwnd, &part, TRUE);
    Pump();
    // DefWindowProc answers this WM_PAINT, and the erase brings the highlight colour back in the
    // 10 by 10 part alone.
    EXPECT_EQ(ScreenPixel(5, 5), highlight);
    EXPECT_EQ(ScreenPixel(20, 20), kGreen);  // untouched
    DeleteObject(green);
    DestroyWindow(hwnd);
}

TEST(Paint, AProcedureThatNeverCallsBeginPaintIsNotAskedForEver) {
    int paints = 0;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_PAINT) {
            // Returns without BeginPaint or DefWindowProc, so nothing validates the window. If
            // WM_PAINT were offered again each time, a loop that pumps until the queue is empty
            // would not end.
            ++paints;
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = MakeAt(&h, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 20, 20});
    Pump();
    EXPECT_EQ(paints, 1);
    DestroyWindow(hwnd);
}

TEST(Paint, WindowsAndTheScreenSaveAsPng) {
    Painter p(kRed);
    HWND hwnd = MakeAt(&p.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{10, 10, 30, 40});
    const std::string dir = oslayer::files::DeviceRoot();
    // Pending paint is done first.
    ASSERT_TRUE(oslayer::window::SaveWindowPng(hwnd, dir + "/w.png"));
    EXPECT_EQ(ScreenPixel(15, 15), kRed);
    ASSERT_TRUE(oslayer::window::SaveScreenPng(dir + "/s.png"));
    FILE* f = fopen((dir + "/w.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Enough for the 8-byte signature, the length and type of the first chunk at 4 bytes each,
    // then width and height at 4 bytes each.
    unsigned char head[24];
    ASSERT_EQ(fread(head, 1, sizeof head, f), sizeof head);
    fclose(f);
    EXPECT_EQ(head[1], 'P');
    // Width and height of the IHDR chunk.
    EXPECT_EQ(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], 20);
    // The height is 40 - 10 = 30.
    EXPECT_EQ(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23], 30);
    DestroyWindow(hwnd);
}

}  // namespace
