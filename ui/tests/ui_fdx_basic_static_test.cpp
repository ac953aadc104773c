// The static: the view's gradient under it, white centred text or an image
// of its image list.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

// The background gradient of a parent `height` pixels high at row y.
COLORREF Background(int y, int height) {
    auto lerp = [](int a, int b, int i, int n) { return a + (b - a) * i / (n > 1 ? n - 1 : 1); };
    const int half = height / 2;
    if (y < half) return RGB(lerp(120, 33, y, half), lerp(137, 37, y, half), lerp(139, 48, y, half));
    return RGB(lerp(4, 3, y - half, height - half), 9, lerp(15, 14, y - half, height - half));
}

// Row of the static's client point in its parent.
int ParentRow(HWND control, int y) {
    POINT pt{0, y};
    ClientToScreen(control, &pt);
    ScreenToClient(GetParent(control), &pt);
    return pt.y;
}

RECT WhiteBox(HWND control) {
    SIZE s = ClientSize(control);
    RECT box{s.cx, s.cy, -1, -1};
    for (int y = 0; y < s.cy; ++y) {
        for (int x = 0; x < s.cx; ++x) {
            COLORREF c = Pixel(control, x, y);
            // The background is dark: anything this bright is the text.
            if (GetRValue(c) < 200 || GetGValue(c) < 200 || GetBValue(c) < 200) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

TEST_F(FdxBasicTest, StaticShowsTheParentsGradientUnderIt) {
    const int height = ClientSize(view.m_hWnd).cy;
    struct Probe {
        HWND control;
        int x;
        int y;
    };
    SIZE top = ClientSize(view.top);
    SIZE low = ClientSize(view.low);
    const Probe probes[] = {
        {view.top, 0, 0},
        {view.top, 2, top.cy - 1},
        {view.low, low.cx - 1, 0},
        {view.low, 1, low.cy - 1},
    };
    for (const Probe& p : probes) {
        COLORREF want = Background(ParentRow(p.control, p.y), height);
        COLORREF got = Pixel(p.control, p.x, p.y);
        EXPECT_TRUE(Near(got, want, 3)) << std::hex << got << " want " << want << " at row "
                                        << std::dec << ParentRow(p.control, p.y);
    }
    // The same row of the parent looks the same through either end.
    EXPECT_EQ(Pixel(view.top, 0, 10), Pixel(view.top, top.cx - 1, 10));
}

TEST_F(FdxBasicTest, StaticTextIsWhiteAndCentred) {
    for (HWND control : {view.top.m_hWnd, view.low.m_hWnd}) {
        SIZE s = ClientSize(control);
        RECT box = WhiteBox(control);
        ASSERT_LT(box.left, box.right);
        EXPECT_NEAR((box.left + box.right) / 2.0, s.cx / 2.0, 2.0);
        EXPECT_NEAR((box.top + box.bottom) / 2.0, s.cy / 2.0, 2.5);
    }
    // No text, no white.
    SetWindowText(view.top, L"");
    RECT none = WhiteBox(view.top);
    EXPECT_GE(none.left, none.right);
}

TEST_F(FdxBasicTest, StaticWithAnImageListDrawsTheImageTransparently) {
    // Two 16 x 16 images: red with a magenta (transparent) right half, then
    // green.
    const COLORREF kMask = RGB(255, 0, 255);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    ASSERT_NE(list, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
    HGDIOBJ old = SelectObject(dc, strip);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH magenta = CreateSolidBrush(kMask);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT a{0, 0, 8, 16}, b{8, 0, 16, 16}, c{16, 0, 32, 16};
    FillRect(dc, &a, red);
    FillRect(dc, &b, magenta);
    FillRect(dc, &c, green);
    SelectObject(dc, old);
    ASSERT_EQ(ImageList_AddMasked(list, strip, kMask), 0);

    view.top.SetImageList(list);
    EXPECT_EQ(Pixel(view.top, 3, 8), RGB(255, 0, 0));
    // Through the transparent half: the background, not the mask colour.
    const int height = ClientSize(view.m_hWnd).cy;
    EXPECT_TRUE(Near(Pixel(view.top, 12, 8), Background(ParentRow(view.top, 8), height), 3));
    // No text while there is an image list.
    RECT white = WhiteBox(view.top);
    EXPECT_GE(white.left, white.right);

    view.top.SetImageIndex(1);
    EXPECT_EQ(Pixel(view.top, 3, 8), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(view.top, 12, 8), RGB(0, 255, 0));

    view.top.SetImageList(nullptr);
    RECT text = WhiteBox(view.top);
    EXPECT_LT(text.left, text.right);

    DeleteObject(red);
    DeleteObject(magenta);
    DeleteObject(green);
    DeleteObject(strip);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_Destroy(list);
}

TEST_F(FdxBasicTest, StaticWithoutAWindowIgnoresTheCalls) {
    CFdxStatic detached;
    detached.SetImageList(nullptr);
    detached.SetImageIndex(3);
    EXPECT_EQ(detached.m_hWnd, nullptr);
}

}  // namespace
