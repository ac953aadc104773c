// Filling, shapes, gradients and the clip of a window's DC.
#include <gtest/gtest.h>

#include "window/gdi/tests/gdi_test_util.h"
#include "window/gdi/surface.h"

using gditest::Canvas;

// Paints shapes in known colours and reads back pixels on and just beyond their edges. Tests on a
// Canvas start from its white fill, so white at a probe means untouched. The window DC test draws
// on the shared screen surface instead: it paints that black first, then compares what the clipped
// DC wrote with what a DC for the whole screen reads. Selected pens and brushes are put back
// before they are deleted, except where deletion during selection is itself on test.
TEST(GdiFill, FillRectPaintsExactlyItsRectangle) {
    Canvas c(20, 20);
    HBRUSH brush = CreateSolidBrush(RGB(56, 60, 100));
    RECT rc{5, 6, 12, 15};
    ASSERT_TRUE(FillRect(c.dc(), &rc, brush));
    EXPECT_EQ(c.At(5, 6), RGB(56, 60, 100));
    EXPECT_EQ(c.At(11, 14), RGB(56, 60, 100));
    // Right and bottom edges are exclusive.
    EXPECT_EQ(c.At(12, 10), RGB(255, 255, 255));
    // One row below the rectangle; the next probe is one column to its left.
    EXPECT_EQ(c.At(8, 15), RGB(255, 255, 255));
    EXPECT_EQ(c.At(4, 6), RGB(255, 255, 255));
    DeleteObject(brush);

    // A system-colour brush given as COLOR_x + 1.
    RECT small{0, 0, 2, 2};
    // The + 1 keeps colour index 0 from turning into a null brush handle. FillRect takes it off
    // again, so the result must match GetSysColor for the plain index.
    FillRect(c.dc(), &small, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_BTNFACE));
}

// A pen of width 1 draws inside the exclusive bounds: for (2, 2)-(10, 8) the frame lies on columns
// 2 and 9 and rows 2 and 7. The brush fills what is left, from (3, 3) to (8, 6).
TEST(GdiFill, RectangleDrawsPenFrameAndBrushInterior) {
    Canvas c(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(112, 112, 112));
    HBRUSH brush = CreateSolidBrush(RGB(246, 246, 254));
    HGDIOBJ oldPen = SelectObject(c.dc(), pen);
    HGDIOBJ oldBrush = SelectObject(c.dc(), brush);
    ASSERT_TRUE(Rectangle(c.dc(), 2, 2, 10, 8));
    for (POINT p : {POINT{2, 2}, POINT{9, 2}, POINT{2, 7}, POINT{9, 7}, POINT{5, 2}, POINT{9, 5}})
        EXPECT_EQ(c.At(p.x, p.y), RGB(112, 112, 112)) << p.x << "," << p.y;
    EXPECT_EQ(c.At(3, 3), RGB(246, 246, 254));
    EXPECT_EQ(c.At(8, 6), RGB(246, 246, 254));
    EXPECT_EQ(c.At(10, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.At(5, 8), RGB(255, 255, 255));

    // Rounded corners leave the corner pixel alone.
    RoundRect(c.dc(), 12, 10, 20, 20, 6, 6);
    // An ellipse of 6 x 6 gives a corner radius of 3, so the top edge is straight from about x =
    // 12 + 3 = 15, where the pen colour is expected.
    EXPECT_EQ(c.At(12, 10), RGB(255, 255, 255));
    EXPECT_EQ(c.At(15, 10), RGB(112, 112, 112));
    EXPECT_EQ(c.At(15, 15), RGB(246, 246, 254));
    SelectObject(c.dc(), oldPen);
    SelectObject(c.dc(), oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(GdiFill, DashedPenLeavesGaps) {
    Canvas c(100, 4);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(250, 1, 1));
    HGDIOBJ old = SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), 0, 1, nullptr);
    // LineTo leaves out its end point, so the line covers x 0 to 99, the full width of the canvas.
    LineTo(c.dc(), 100, 1);
    int on = 0;
    for (int x = 0; x < 100; ++x) on += c.At(x, 1) == RGB(250, 1, 1);
    // Dash lengths are left open: more than half of the pixels must be drawn, but not all of them.
    EXPECT_GT(on, 50);
    EXPECT_LT(on, 100);
    SelectObject(c.dc(), old);
    DeleteObject(pen);
}

TEST(GdiFill, DashGapsTakeTheOpaqueBackgroundOnly) {
    struct Case {
        int mode;
        COLORREF gapWanted;
    };
    // Under OPAQUE the gaps are filled with the background colour; under TRANSPARENT they keep the
    // Canvas white.
    for (Case k : {Case{OPAQUE, RGB(0, 0, 200)}, Case{TRANSPARENT, RGB(255, 255, 255)}}) {
        Canvas c(100, 4);
        HPEN pen = CreatePen(PS_DASH, 1, RGB(250, 1, 1));
        HGDIOBJ old = SelectObject(c.dc(), pen);
        SetBkColor(c.dc(), RGB(0, 0, 200));
        SetBkMode(c.dc(), k.mode);
        MoveToEx(c.dc(), 0, 1, nullptr);
        LineTo(c.dc(), 100, 1);
        int on = 0, gaps = 0;
        for (int x = 0; x < 100; ++x) {
            on += c.At(x, 1) == RGB(250, 1, 1);
            gaps += c.At(x, 1) == k.gapWanted;
        }
        EXPECT_GT(on, 0) << k.mode;
        // Dashes and gaps together must account for the whole line, so a pixel of a third colour
        // fails here.
        EXPECT_EQ(on + gaps, 100) << k.mode;
        SelectObject(c.dc(), old);
        DeleteObject(pen);
    }
}

TEST(GdiFill, VerticalGradientRunsFromFirstToLastRow) {
    Canvas c(30, 40);
    // Vertex colours have 16 bits per channel with the 8-bit value in the high byte, hence the
    // shifts. The rectangle (2, 2)-(28, 20) excludes its right and bottom edges, so its last row
    // is 19, which must already show the second colour in full.
    TRIVERTEX v[2] = {{2, 2, 66 << 8, 171 << 8, 254 << 8, 0}, {28, 20, 0 << 8, 152 << 8, 255 << 8, 0}};
    GRADIENT_RECT gr{0, 1};
    ASSERT_TRUE(GradientFill(c.dc(), v, 2, &gr, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(c.At(2, 2), RGB(66, 171, 254));
    EXPECT_EQ(c.At(27, 2), RGB(66, 171, 254));
    EXPECT_EQ(c.At(2, 19), RGB(0, 152, 255));
    EXPECT_EQ(c.At(27, 19), RGB(0, 152, 255));
    // Nothing outside, and red falls row by row in between.
    EXPECT_EQ(c.At(2, 20), RGB(255, 255, 255));
    EXPECT_EQ(c.At(28, 10), RGB(255, 255, 255));
    // Red falls from 66 to 0 over 17 steps, about 4 a row; equal neighbours are accepted, a rise
    // is not.
    for (int y = 3; y < 20; ++y) EXPECT_LE(GetRValue(c.At(10, y)), GetRValue(c.At(10, y - 1)));

    // Vertices given bottom first still run top to bottom.
    TRIVERTEX w[2] = {{0, 39, 0, 0, 0, 0}, {30, 30, 0xFF00, 0xFF00, 0xFF00, 0}};
    // The colours stay with their vertices: white belongs to y = 30 and black to y = 39, so rows
    // 30 to 38 run from white to black although the black vertex comes first.
    GradientFill(c.dc(), w, 2, &gr, 1, GRADIENT_FILL_RECT_V);
    EXPECT_EQ(c.At(0, 30), RGB(255, 255, 255));
    EXPECT_EQ(c.At(0, 38), RGB(0, 0, 0));
}

TEST(GdiFill, WindowDcDrawsOnlyInsideItsClipAndAtItsOrigin) {
    // As the window manager makes it: a window at (50, 60) on the screen whose
    // child covers (10, 10)-(30, 30) of its client area.
    auto screen = oslayer::gdi::ScreenSurface();
    // The clip is in screen coordinates, so the child at client (10, 10)-(30, 30) is cut out as
    // (60, 70)-(80, 90).
    oslayer::gdi::Region clip(RECT{50, 60, 150, 160});
    clip.Subtract(RECT{60, 70, 80, 90});
    HDC dc = oslayer::gdi::CreateSurfaceDc(screen, POINT{50, 60}, clip, nullptr);
    ASSERT_NE(dc, nullptr);
    HDC whole = GetDC(nullptr);
    RECT all{0, 0, 240, 320};
    // The screen outlives a single test, so it is made black first to give the untouched pixels a
    // known colour.
    FillRect(whole, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // In client coordinates this reaches from screen (30, 40) to (250, 260), past every edge of
    // the window, so the clip alone limits the fill.
    RECT big{-20, -20, 200, 200};
    FillRect(dc, &big, red);
    EXPECT_EQ(GetPixel(whole, 50, 60), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(whole, 149, 159), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(whole, 65, 75), RGB(0, 0, 0));   // the child's part
    EXPECT_EQ(GetPixel(whole, 150, 100), RGB(0, 0, 0));  // outside the window
    EXPECT_EQ(GetPixel(whole, 49, 60), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));        // client coordinates
    // Client (15, 15) is screen (65, 75), inside the child's part; GetPixel outside the clip gives
    // CLR_INVALID.
    EXPECT_EQ(GetPixel(dc, 15, 15), CLR_INVALID);

    RECT box;
    // The hole makes the region complex. The box comes back in client coordinates: 50 - 50 = 0 to
    // 150 - 50 = 100.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 100);

    // The app's own clip narrows it further.
    IntersectClipRect(dc, 0, 0, 5, 5);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &big, green);
    // Client (4, 4), the last pixel of the narrowed clip, is screen (54, 64). Its right neighbour
    // keeps the red of the earlier fill.
    EXPECT_EQ(GetPixel(whole, 54, 64), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(whole, 55, 64), RGB(255, 0, 0));

    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    ReleaseDC(nullptr, whole);
    DeleteObject(red);
    DeleteObject(green);
}

TEST(GdiFill, DeletedObjectStaysUsableWhileSelected) {
    Canvas c(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc(), brush);
    EXPECT_TRUE(DeleteObject(brush));
    // The handle stops naming an object at once, while the DC goes on painting with the brush it
    // has selected.
    EXPECT_EQ(GetObjectType(brush), 0u);
    // The default pen frames the outermost pixels, so (1, 1) is the first one that shows the
    // brush.
    Rectangle(c.dc(), 0, 0, 4, 4);
    EXPECT_EQ(c.At(1, 1), RGB(1, 2, 3));
    SelectObject(c.dc(), old);
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
}
