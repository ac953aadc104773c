// Conformance: static controls (text, bitmap, notify) and the progress bar.
#include "osctl1_support.h"

using namespace osctl1;

namespace {

// Checks static controls and progress bars by sending them messages and comparing the replies, the
// notes their parent recorded and the pixels on the screen. The fixtures own the parent window,
// and the test framework builds a new fixture for each test, so the notes start empty. Pixel
// checks go through ScreenPixel, which paints what is pending first, and the sampled points are
// chosen from the control's size so that they fall well inside the area in question.
class StaticTest : public ::testing::Test {
protected:
    ParentWindow parent;
};

TEST_F(StaticTest, NotifyingStaticsReportTapsOthersLetThemThrough) {
    HWND icon = parent.Child(WC_STATIC, L"", SS_NOTIFY, 218);
    HWND label = parent.Child(WC_STATIC, L"用  户:", SS_LEFT, 1397, RECT{10, 40, 130, 60});
    wchar_t cls[32] = {};
    GetClassName(label, cls, 32);
    EXPECT_STREQ(cls, L"Static");
    // Sending the message directly skips hit testing, so the label receives the press as well.
    // Only the SS_NOTIFY style makes the difference in what the parent hears.
    SendMessage(icon, WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
    SendMessage(label, WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
    ASSERT_EQ(parent.Count(WM_COMMAND, STN_CLICKED), 1);
    EXPECT_EQ(parent.Of(WM_COMMAND)[0].id, 218);
    // The zero lParam means screen point (0, 0), which lies outside both controls, so the answers
    // depend on the style and not on the point.
    EXPECT_EQ(SendMessage(icon, WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(SendMessage(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessage(label, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_STATIC));

    SetWindowText(label, L"<1.0.0.1>");
    EXPECT_EQ(TextOf(label), L"<1.0.0.1>");
}

TEST_F(StaticTest, TextIsDrawnOnTheParentsBrushInItsTextColour) {
    HBRUSH back = CreateSolidBrush(RGB(246, 246, 254));
    // The answer is the brush for the background, while the text colours are set on the device
    // context passed in wParam. The brush has to live as long as the label can still paint.
    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (msg != WM_CTLCOLORSTATIC) return false;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(246, 246, 254));
        *result = reinterpret_cast<LRESULT>(back);
        return true;
    };
    HWND label = parent.Child(WC_STATIC, L"WWWW", SS_LEFT, 1, RECT{10, 10, 110, 40});
    // The label is 100 by 30, so (99, 29) is its last pixel, far from the text. It shows that the
    // brush fills the whole client area.
    EXPECT_EQ(ScreenPixel(label, 99, 29), RGB(246, 246, 254));
    bool inked = false;
    // Glyph shapes depend on the font, so the top left 40 by 16 pixels are searched for any dark
    // one instead of testing a fixed point.
    for (int y = 0; y < 16 && !inked; ++y) {
        for (int x = 0; x < 40 && !inked; ++x) inked = Dark(ScreenPixel(label, x, y));
    }
    EXPECT_TRUE(inked);
    DestroyWindow(label);
    DeleteObject(back);
}

TEST_F(StaticTest, BitmapStaticShowsItsImageAndHandsBackTheOldOne) {
    HWND picture = parent.Child(WC_STATIC, L"", SS_BITMAP, 207, RECT{10, 10, 50, 50});
    uint32_t pixels[4 * 4];
    for (uint32_t& p : pixels) p = 0x00FF8000;  // RGB(255, 128, 0) as 0x00RRGGBB
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, pixels);
    ASSERT_NE(bitmap, nullptr);
    // The reply is the image held before, which is 0 for a new control.
    EXPECT_EQ(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
    EXPECT_EQ(SendMessage(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
    RECT rc{};
    GetClientRect(picture, &rc);
    EXPECT_EQ(rc.right, 4);  // the control takes the bitmap's size
    EXPECT_EQ(rc.bottom, 4);
    EXPECT_EQ(ScreenPixel(picture, 1, 1), RGB(255, 128, 0));
    // Setting no image hands the bitmap back. The test still owns it and deletes it once the
    // window is gone.
    HBITMAP old = reinterpret_cast<HBITMAP>(SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, 0));
    EXPECT_EQ(old, bitmap);
    DestroyWindow(picture);
    DeleteObject(bitmap);
}

TEST_F(StaticTest, OwnerDrawnStaticAsksItsParent) {
    HWND item = parent.Child(WC_STATIC, L"", SS_OWNERDRAW, 33);
    // Forces the paint now, so the draw request is recorded before the notes are read.
    UpdateWindow(item);
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_STATIC));
    EXPECT_EQ(draws[0].draw.CtlID, 33u);
}

class ProgressTest : public ::testing::Test {
protected:
    HWND Make(DWORD style = 0) { return parent.Child(PROGRESS_CLASS, L"", style, 1000, RECT{0, 12, 156, 26}); }
    ParentWindow parent;
};

TEST_F(ProgressTest, RangePositionAndSteps) {
    HWND bar = Make();
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);
    // The reply packs the previous range, low limit in the low word and high limit in the high
    // word, which shows the default of 0 to 100.
    EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    PBRANGE range{};
    // The wParam picks the limit that is returned: FALSE gives the high one, TRUE the low one. The
    // structure gets both.
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 50);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 50);

    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 30, 0), 0);  // the old position
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 80, 0), 30);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 50);  // limited to the range
    // The negative step travels through an unsigned WPARAM and must be read back as signed: 50 -
    // 20 = 30, with the old 50 as the reply.
    EXPECT_EQ(SendMessage(bar, PBM_DELTAPOS, static_cast<WPARAM>(-20), 0), 50);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 30);

    EXPECT_EQ(SendMessage(bar, PBM_SETSTEP, 15, 0), 10);
    SendMessage(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 45);
    // 45 + 15 = 60 is 10 past the limit of 50, and that excess is counted on from 0.
    SendMessage(bar, PBM_STEPIT, 0, 0);  // past the end: round again from the start
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);

    SendMessage(bar, PBM_SETRANGE32, 10, 20);
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, 0), 10);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);
}

TEST_F(ProgressTest, BarAndBackgroundColoursShowThePosition) {
    HWND bar = Make(PBS_SMOOTH);
    EXPECT_EQ(static_cast<COLORREF>(SendMessage(bar, PBM_SETBARCOLOR, 0, RGB(158, 195, 89))), CLR_DEFAULT);
    EXPECT_EQ(static_cast<COLORREF>(SendMessage(bar, PBM_SETBKCOLOR, 0, RGB(127, 147, 172))), CLR_DEFAULT);
    // The bar is 156 pixels wide, so half way is near x = 78: x = 20 lies in the filled part and x
    // = 130 in the background until the position reaches 100.
    SendMessage(bar, PBM_SETPOS, 50, 0);
    EXPECT_EQ(ScreenPixel(bar, 20, 7), RGB(158, 195, 89));
    EXPECT_EQ(ScreenPixel(bar, 130, 7), RGB(127, 147, 172));
    SendMessage(bar, PBM_SETPOS, 100, 0);
    EXPECT_EQ(ScreenPixel(bar, 130, 7), RGB(158, 195, 89));
}

}  // namespace
