// The owner-drawn button as a view shows it: grey gradient, blue with the
// focus, flat and grey when disabled; keys go to the view.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

// The darkest and the brightest pixel of a box in the window's client area.
struct Extremes {
    COLORREF darkest = RGB(255, 255, 255);
    COLORREF brightest = RGB(0, 0, 0);
};

int Luma(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

// Black text, anti-aliased: far darker than anything of the grey gradient.
bool Inked(COLORREF c) { return Luma(c) < 150; }

Extremes Scan(HWND hwnd, RECT box) {
    Pump();
    Extremes e;
    HDC screen = GetDC(nullptr);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            POINT pt{x, y};
            ClientToScreen(hwnd, &pt);
            COLORREF c = GetPixel(screen, pt.x, pt.y);
            if (Luma(c) < Luma(e.darkest)) e.darkest = c;
            if (Luma(c) > Luma(e.brightest)) e.brightest = c;
        }
    }
    ReleaseDC(nullptr, screen);
    return e;
}

// The caption's box: the middle of the button.
RECT CaptionBox(HWND button) {
    SIZE s = ClientSize(button);
    return RECT{s.cx / 4, 3, s.cx * 3 / 4, s.cy - 3};
}

TEST_F(FdxBasicTest, FocusedButtonShowsTheBlueGradientWithNearWhiteText) {
    HWND ok = view.ok;
    SetFocus(ok);
    SIZE s = ClientSize(ok);
    // Beside the caption: the gradient's upper and lower halves.
    EXPECT_TRUE(Near(Pixel(ok, 4, 3), RGB(66, 171, 254), 10)) << std::hex << Pixel(ok, 4, 3);
    EXPECT_TRUE(Near(Pixel(ok, 4, s.cy - 4), RGB(17, 150, 250), 10)) << std::hex << Pixel(ok, 4, s.cy - 4);
    // The frame in the focus colour.
    EXPECT_EQ(Pixel(ok, s.cx / 2, 0), RGB(66, 171, 254));
    Extremes caption = Scan(ok, CaptionBox(ok));
    // Anti-aliased strokes blend into the blue; the red channel shows the ink.
    EXPECT_GE(GetRValue(caption.brightest), 230) << std::hex << caption.brightest;
    EXPECT_TRUE(Near(caption.brightest, RGB(250, 250, 250), 20)) << std::hex << caption.brightest;
    // Nothing dark: the text is not drawn in black.
    EXPECT_GT(GetBValue(caption.darkest), 200) << std::hex << caption.darkest;
}

TEST_F(FdxBasicTest, EnabledButtonWithoutFocusShowsTheGreyGradientAndBlackText) {
    HWND ok = view.ok;
    SetFocus(view.code);
    SIZE s = ClientSize(ok);
    EXPECT_TRUE(Near(Pixel(ok, 4, 3), RGB(242, 242, 242), 4)) << std::hex << Pixel(ok, 4, 3);
    EXPECT_TRUE(Near(Pixel(ok, 4, s.cy - 4), RGB(207, 207, 207), 4)) << std::hex << Pixel(ok, 4, s.cy - 4);
    EXPECT_EQ(Pixel(ok, s.cx / 2, 0), RGB(112, 112, 112));
    Extremes caption = Scan(ok, CaptionBox(ok));
    EXPECT_TRUE(Near(caption.darkest, RGB(0, 0, 0), 24)) << std::hex << caption.darkest;
}

TEST_F(FdxBasicTest, DisabledButtonShowsAFlatFillInsideItsFrameAndGreyText) {
    HWND off = view.off;
    SIZE s = ClientSize(off);
    // Flat: the same fill at the top and at the bottom.
    EXPECT_EQ(Pixel(off, 4, 3), RGB(246, 246, 254));
    EXPECT_EQ(Pixel(off, s.cx - 5, s.cy - 4), RGB(246, 246, 254));
    EXPECT_EQ(Pixel(off, s.cx / 2, 0), RGB(112, 112, 112));
    EXPECT_EQ(Pixel(off, 0, s.cy / 2), RGB(112, 112, 112));
    // The rounded corner leaves the fill outside the frame.
    EXPECT_EQ(Pixel(off, 0, 0), RGB(246, 246, 254));
    Extremes caption = Scan(off, CaptionBox(off));
    EXPECT_TRUE(Near(caption.darkest, RGB(170, 170, 170), 8)) << std::hex << caption.darkest;
}

TEST_F(FdxBasicTest, TappingAButtonGivesItTheFocusLookAndClicksIt) {
    HWND ok = view.ok;
    SetFocus(view.code);
    ASSERT_TRUE(Near(Pixel(ok, 4, 3), RGB(242, 242, 242), 4));
    Tap(ok);
    EXPECT_EQ(GetFocus(), ok);
    EXPECT_TRUE(Near(Pixel(ok, 4, 3), RGB(66, 171, 254), 10)) << std::hex << Pixel(ok, 4, 3);
    // Losing the focus brings the grey back.
    Tap(view.code);
    EXPECT_TRUE(Near(Pixel(ok, 4, 3), RGB(242, 242, 242), 4)) << std::hex << Pixel(ok, 4, 3);
}

TEST_F(FdxBasicTest, CaptionFollowsTheAlignmentStyles) {
    struct Case {
        DWORD style;
        const char* where;
        bool left;   // ink in the left quarter
        bool right;  // ink in the right quarter
        bool top;    // ink in the upper third
        bool bottom; // ink in the lower third
    };
    const Case cases[] = {
        {BS_LEFT | BS_TOP, "left top", true, false, true, false},
        {BS_RIGHT | BS_BOTTOM, "right bottom", false, true, false, true},
        {BS_CENTER | BS_VCENTER, "centre", false, false, false, false},
        {BS_MULTILINE | BS_BOTTOM, "multi-line bottom", false, false, false, true},
        {BS_MULTILINE | BS_TOP, "multi-line top", false, false, true, false},
    };
    HWND ok = view.ok;
    SetWindowText(ok, L"OK");
    // Room for a tall button: the edits beneath make way.
    ShowWindow(view.code, SW_HIDE);
    ShowWindow(view.password, SW_HIDE);
    MoveWindow(ok, 10, 40, 120, 60, TRUE);
    SetFocus(view.empty);
    const DWORD base = GetWindowLong(ok, GWL_STYLE) & ~(BS_CENTER | BS_VCENTER | BS_MULTILINE);
    auto inked = [&](RECT box) { return Inked(Scan(ok, box).darkest); };
    for (const Case& c : cases) {
        SetWindowLong(ok, GWL_STYLE, base | c.style);
        InvalidateRect(ok, nullptr, TRUE);
        EXPECT_EQ(inked(RECT{3, 3, 30, 57}), c.left) << c.where;
        EXPECT_EQ(inked(RECT{90, 3, 117, 57}), c.right) << c.where;
        EXPECT_EQ(inked(RECT{3, 3, 117, 20}), c.top) << c.where;
        EXPECT_EQ(inked(RECT{3, 40, 117, 57}), c.bottom) << c.where;
    }
}

TEST_F(FdxBasicTest, PressedButtonMovesItsCaptionByOnePixel) {
    HWND ok = view.ok;
    SetWindowText(ok, L"I");
    SetFocus(view.code);
    SIZE s = ClientSize(ok);
    auto inkColumns = [&] {
        std::vector<int> columns;
        for (int x = 0; x < s.cx; ++x) {
            if (Inked(Scan(ok, RECT{x, 3, x + 1, s.cy - 3}).darkest)) columns.push_back(x);
        }
        return columns;
    };
    std::vector<int> before = inkColumns();
    ASSERT_FALSE(before.empty());
    SendMessage(ok, BM_SETSTATE, TRUE, 0);
    std::vector<int> pressed = inkColumns();
    ASSERT_EQ(pressed.size(), before.size());
    EXPECT_EQ(pressed.front(), before.front() + 1);
}

}  // namespace
