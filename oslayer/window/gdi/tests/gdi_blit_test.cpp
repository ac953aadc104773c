// Block transfers: masks, transparent colour, image lists and alpha.
#include <gtest/gtest.h>

#include <functional>

#include "window/gdi/tests/gdi_test_util.h"

using gditest::Canvas;

namespace {

// Moves pixels between small bitmaps with each transfer call and reads single pixels back to
// compare them with worked-out colours. The first test sends one icon through a table of drawing
// routes and puts the same checks to each, so a route that disagrees fails under its own name. The
// other tests take raster operations, an overlapping copy, alpha blending and bitmap formats in
// turn. Canvases are built inside a test or a loop pass, so no pixels carry over from one check to
// the next.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kIcon = RGB(250, 250, 250);
constexpr COLORREF kBack = RGB(56, 60, 100);

// A 16 x 16 image: magenta with an icon-coloured square at (4, 4)-(12, 12).
void PaintIcon(HDC dc) {
    // Right and bottom edges are exclusive, so the square covers pixels 4 to 11. Drawn at (20, 10)
    // it lands on x 24 to 31 and y 14 to 21, which the checks in the test below rely on.
    RECT all{0, 0, 16, 16}, square{4, 4, 12, 12};
    HBRUSH m = CreateSolidBrush(kMagenta), w = CreateSolidBrush(kIcon);
    FillRect(dc, &all, m);
    FillRect(dc, &square, w);
    DeleteObject(m);
    DeleteObject(w);
}

// One route for drawing the icon at (20, 10) of dst. A route may change the icon's own pixels, as
// the mask route does, so each needs a freshly painted one.
struct Way {
    const char* name;
    std::function<void(HDC dst, Canvas& icon)> draw;
};

}  // namespace

TEST(GdiBlit, MaskTransparentColourAndImageListAgree) {
    const Way ways[] = {
        {"mask with SRCAND and SRCPAINT",
         [](HDC dst, Canvas& icon) {
             // The classic way: a monochrome mask made from the background colour.
             HDC maskDc = CreateCompatibleDC(dst);
             // With a null pointer the bits start undefined; the SRCCOPY below writes all 16 x 16
             // of them before they are read.
             HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
             HGDIOBJ old = SelectObject(maskDc, mask);
             // Going from colour to monochrome, pixels equal to the source DC's background colour
             // become 1 and the rest 0. Magenta therefore gives 1 and the square 0, provided the
             // colour is set before the blit.
             SetBkColor(icon.dc(), kMagenta);
             BitBlt(maskDc, 0, 0, 16, 16, icon.dc(), 0, 0, SRCCOPY);
             // Background pixels of the image to black, then AND the mask, OR the image.
             SetBkColor(icon.dc(), RGB(0, 0, 0));
             // Going from monochrome to colour, 0 bits take the destination DC's text colour and 1
             // bits its background colour. The square is ANDed with white and stays, the magenta
             // is ANDed with black and becomes 0.
             SetTextColor(icon.dc(), RGB(255, 255, 255));
             BitBlt(icon.dc(), 0, 0, 16, 16, maskDc, 0, 0, SRCAND);
             // The same mask with the colours swapped: the surround is ANDed with white and keeps
             // kBack, the square is ANDed with black. SRCPAINT then ORs black onto kBack and kIcon
             // onto black, so neither colour mixes with the other.
             SetBkColor(dst, RGB(255, 255, 255));
             SetTextColor(dst, RGB(0, 0, 0));
             BitBlt(dst, 20, 10, 16, 16, maskDc, 0, 0, SRCAND);
             BitBlt(dst, 20, 10, 16, 16, icon.dc(), 0, 0, SRCPAINT);
             SelectObject(maskDc, old);
             DeleteObject(mask);
             DeleteDC(maskDc);
         }},
        {"TransparentBlt",
         [](HDC dst, Canvas& icon) { TransparentBlt(dst, 20, 10, 16, 16, icon.dc(), 0, 0, 16, 16, kMagenta); }},
        {"TransparentImage of the bitmap",
         [](HDC dst, Canvas& icon) { TransparentImage(dst, 20, 10, 16, 16, icon.bitmap(), 0, 0, 16, 16, kMagenta); }},
        {"image list AddMasked and ILD_TRANSPARENT",
         [](HDC dst, Canvas& icon) {
             // Room is asked for one image, growing by one, so adding a strip of two also makes
             // the list grow.
             HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR | ILC_MASK, 1, 1);
             // Two images in a strip; the second is the one drawn.
             Canvas strip(32, 16);
             // The left cell stays Canvas white with no magenta in it, so drawing index 0 by
             // mistake would paint the corner white and fail the kBack checks.
             BitBlt(strip.dc(), 16, 0, 16, 16, icon.dc(), 0, 0, SRCCOPY);
             // The result is the index of the first image added, 0 for an empty list. The strip is
             // cut by the list's image width: 32 / 16 = 2 images.
             EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap(), kMagenta), 0);
             EXPECT_EQ(ImageList_GetImageCount(list), 2);
             ImageList_Draw(list, 1, dst, 20, 10, ILD_TRANSPARENT);
             ImageList_Destroy(list);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Canvas dst(60, 40, kBack);
        Canvas icon(16, 16);
        PaintIcon(icon.dc());
        way.draw(dst.dc(), icon);
        EXPECT_EQ(dst.At(20, 10), kBack);     // transparent corner
        EXPECT_EQ(dst.At(23, 13), kBack);
        // (24, 14) and (31, 21) are the square's first and last pixels; (32, 22) is one past it
        // and (19, 9) one before the icon, so a shift by a single pixel shows.
        EXPECT_EQ(dst.At(24, 14), kIcon);     // the square
        EXPECT_EQ(dst.At(31, 21), kIcon);
        EXPECT_EQ(dst.At(32, 22), kBack);
        EXPECT_EQ(dst.At(19, 9), kBack);
    }
}

// The operations work bit by bit on each channel. For red, SRCAND gives 0x0F & 0x33 = 0x03,
// SRCPAINT 0x0F | 0x33 = 0x3F and SRCINVERT 0x0F ^ 0x33 = 0x3C. MERGECOPY ANDs source and pattern,
// 0x0F & 0xF0 = 0.
TEST(GdiBlit, RasterOperations) {
    struct Case {
        DWORD rop;
        COLORREF expected;
    };
    // Source 0x0F0F0F onto destination 0x336699 with a pattern of 0xF0F0F0.
    const Case cases[] = {
        {SRCCOPY, RGB(0x0F, 0x0F, 0x0F)},   {SRCAND, RGB(0x03, 0x06, 0x09)},
        {SRCPAINT, RGB(0x3F, 0x6F, 0x9F)},  {SRCINVERT, RGB(0x3C, 0x69, 0x96)},
        {PATCOPY, RGB(0xF0, 0xF0, 0xF0)},   {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},    {DSTINVERT, RGB(0xCC, 0x99, 0x66)},
        {NOTSRCCOPY, RGB(0xF0, 0xF0, 0xF0)}, {MERGECOPY, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        Canvas src(4, 4, RGB(0x0F, 0x0F, 0x0F));
        Canvas dst(4, 4, RGB(0x33, 0x66, 0x99));
        HBRUSH pattern = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
        // PATCOPY and MERGECOPY take their pattern from the brush selected in the destination DC.
        HGDIOBJ old = SelectObject(dst.dc(), pattern);
        ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 2, 2, src.dc(), 0, 0, c.rop));
        EXPECT_EQ(dst.At(1, 1), c.expected);
        // The 2 x 2 transfer starts at (1, 1), so this pixel has to keep the destination colour.
        EXPECT_EQ(dst.At(0, 0), RGB(0x33, 0x66, 0x99));
        SelectObject(dst.dc(), old);
        DeleteObject(pattern);
    }
}

// Source and destination are one bitmap, shifted right by one pixel. A plain left-to-right copy in
// place would smear pixel 0 along the row, leaving red 0 at x = 9 where 8 is wanted.
TEST(GdiBlit, OverlappingCopyOnOneBitmapReadsTheOldPixels) {
    Canvas c(10, 1);
    for (int x = 0; x < 10; ++x) SetPixel(c.dc(), x, 0, RGB(x, 0, 0));
    BitBlt(c.dc(), 1, 0, 9, 1, c.dc(), 0, 0, SRCCOPY);
    for (int x = 1; x < 10; ++x) EXPECT_EQ(c.At(x, 0), RGB(x - 1, 0, 0));
}

TEST(GdiBlit, AlphaBlendOnePixel) {
    // Constant alpha: half of 200 over 100.
    Canvas src(1, 1, RGB(200, 0, 255));
    Canvas dst(1, 1, RGB(100, 100, 0));
    // With alpha format 0 the constant alpha of 128 decides alone: red is (200 * 128 + 100 * 127)
    // / 255 = 150.2 and blue 255 * 128 / 255 = 128. The tolerance of 1 leaves room for rounding.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, half));
    COLORREF c = dst.At(0, 0);
    EXPECT_NEAR(GetRValue(c), 150, 1);
    EXPECT_NEAR(GetGValue(c), 50, 1);
    EXPECT_NEAR(GetBValue(c), 128, 1);

    // Per-pixel alpha from a 32-bit DIB, premultiplied: alpha 64, colour 64,0,0.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The section owns the memory behind bits, so the pixel is written straight into it and must
    // not be freed separately; DeleteObject ends its life.
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    *static_cast<uint32_t*>(bits) = 0x40400000u;  // A=64, R=64, G=0, B=0
    HDC dibDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dibDc, dib);
    Canvas dst2(1, 1, RGB(0, 200, 100));
    // A constant alpha of 255 leaves the per-pixel alpha in charge. The source is premultiplied,
    // so it is added as it is and only the destination is scaled, by (255 - 64) / 255.
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst2.dc(), 0, 0, 1, 1, dibDc, 0, 0, 1, 1, perPixel));
    c = dst2.At(0, 0);
    EXPECT_NEAR(GetRValue(c), 64, 1);          // 64 + 0 * 191/255
    EXPECT_NEAR(GetGValue(c), 200 * 191 / 255, 1);
    EXPECT_NEAR(GetBValue(c), 100 * 191 / 255, 1);
    // A source rectangle outside the source is refused.
    EXPECT_FALSE(AlphaBlend(dst2.dc(), 0, 0, 1, 1, dibDc, 1, 0, 1, 1, perPixel));
    SelectObject(dibDc, old);
    DeleteObject(dib);
    DeleteDC(dibDc);
}

// CreateCompatibleBitmap follows the bitmap selected in the DC, and a new memory DC holds a
// monochrome one. A colour bitmap must be asked for with the screen DC, as Canvas does.
TEST(GdiBlit, CompatibleBitmapOfAFreshMemoryDcIsMonochrome) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(mem, 8, 8);
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    BITMAP bm{};
    ASSERT_EQ(GetObject(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    ASSERT_EQ(GetObject(colour, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidth, 8);
    DeleteObject(mono);
    DeleteObject(colour);
    ReleaseDC(nullptr, screen);

    // A DIB section with a positive height keeps its bottom row first in memory.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    // The first word in memory is the bottom row, y = 1. DIB words hold red in bits 16 to 23 while
    // a COLORREF holds it in the low byte, so 0x00FF0000 reads back as RGB(255, 0, 0).
    static_cast<uint32_t*>(bits)[0] = 0x00FF0000u;
    HGDIOBJ old = SelectObject(mem, dib);
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0));
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
}
