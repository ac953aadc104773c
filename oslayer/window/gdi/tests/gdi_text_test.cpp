// Fonts, extents and DrawText layout, checked by extents and pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "window/gdi/tests/gdi_test_util.h"

using gditest::Canvas;

namespace {

// Compares fonts, measured extents and DrawText's layout with one another. Expected positions are
// largely built from extents and line heights measured in the same test, so they follow the font
// in use. The fixture makes one font per test, and Use must select it into a Canvas before
// anything is measured or drawn there, or the DC keeps its default font. Ink means a pixel that
// differs from kWhite, the Canvas fill.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Canvases are locals of the test body and are gone before TearDown deletes the font, so it is no
// longer selected in their DCs by then.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A negative height asks for characters 12 pixels high, without the internal leading; the
        // cell may be taller.
        font_ = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        ASSERT_NE(font_, nullptr);
    }
    void TearDown() override { DeleteObject(font_); }
    void Use(const Canvas& c) {
        SelectObject(c.dc(), font_);
        SetBkMode(c.dc(), TRANSPARENT);
        SetTextColor(c.dc(), RGB(0, 0, 0));
    }
    // Width in the font now selected in dc. An ampersand counts as an ordinary character here,
    // unlike in DrawText without DT_NOPREFIX.
    int Extent(HDC dc, const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
        return size.cx;
    }
    int LineHeight(HDC dc) {
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        return tm.tmHeight;
    }
    HFONT font_ = nullptr;
};

}  // namespace

TEST_F(TextTest, FaceNamesAndHeightsMapToTheCjkFont) {
    Canvas c(10, 10);
    Use(c);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc(), &tm));
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 12);  // negative height: character height
    // "宋体" has half-width Latin.
    EXPECT_EQ(Extent(c.dc(), L"中"), 12);
    // Two half-width letters of 6 pixels take as much room as one full-width character.
    EXPECT_EQ(Extent(c.dc(), L"ab") , 12);

    struct Case {
        int height, width, weight;
        const wchar_t* face;
        const wchar_t* text;
        int cx;  // -1: only check it is proportional
    };
    const Case cases[] = {
        {32, 10, 100, L"Courier", L"A", 10},  // a cell width asks for that average width
        {16, 0, FW_NORMAL, L"MS Shell Dlg", L"中", 16},
        {-20, 0, FW_HEAVY, L"Arial", nullptr, -1},
        {-9, 0, FW_NORMAL, L"Tahoma", nullptr, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.face);
        HFONT f = CreateFont(k.height, k.width, 0, 0, k.weight, 1, 0, 0, 0, 0, 0, CLEARTYPE_QUALITY, 0x51, k.face);
        HGDIOBJ old = SelectObject(c.dc(), f);
        GetTextMetrics(c.dc(), &tm);
        // A positive height asks for the cell height, which tmHeight reports directly; a negative
        // one leaves the cell height open.
        if (k.height > 0) {
            EXPECT_EQ(tm.tmHeight, k.height);
        }
        // Rows with cx = -1 have a null text, so they must take the other branch, where narrow and
        // wide letters are compared.
        if (k.cx >= 0) {
            EXPECT_EQ(Extent(c.dc(), k.text), k.cx);
        } else {
            EXPECT_LT(Extent(c.dc(), L"iiii"), Extent(c.dc(), L"WWWW"));
        }
        SelectObject(c.dc(), old);
        DeleteObject(f);
    }
}

TEST_F(TextTest, CalcRectGrowsTheRectangleToTheText) {
    Canvas c(10, 10);
    Use(c);
    int lh = LineHeight(c.dc());
    RECT rc{10, 20, 10, 20};
    // The line break counts once, giving two lines. The width comes from the longer one, "cdef",
    // and the top left corner stays where it was.
    int h = DrawText(c.dc(), L"ab\r\ncdef", -1, &rc, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(h, 2 * lh);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 10 + Extent(c.dc(), L"cdef"));
    EXPECT_EQ(rc.bottom, 20 + 2 * lh);

    // Word breaks keep the width and add lines.
    RECT narrow{0, 0, 40, 0};
    // At 6 pixels a character "one two" needs 42 pixels, so no two of these words fit on a line of
    // 40.
    DrawText(c.dc(), L"one two three four", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(narrow.right, 40);
    EXPECT_GE(narrow.bottom, 3 * lh);

    // A prefix character takes no room; with DT_NOPREFIX it is text.
    RECT p{0, 0, 0, 0}, q{0, 0, 0, 0};
    DrawText(c.dc(), L"&File", -1, &p, DT_CALCRECT | DT_SINGLELINE);
    DrawText(c.dc(), L"&File", -1, &q, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(p.right, Extent(c.dc(), L"File"));
    EXPECT_EQ(q.right, Extent(c.dc(), L"&File"));
}

TEST_F(TextTest, WordBreakSplitsCjkTextBetweenCharacters) {
    Canvas c(200, 100);
    Use(c);
    int lh = LineHeight(c.dc());
    int w = Extent(c.dc(), L"中");
    int perLine = 100 / w;
    std::wstring text = L"中文字符换行测试中文字符换行测试";
    RECT rc{0, 0, 100, 100};
    RECT calc = rc;
    DrawText(c.dc(), text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // Rounds up to whole lines. With 12-pixel characters 100 / 12 = 8 fit on a line, and 16
    // characters give (16 + 7) / 8 = 2 lines. The measured width is then 8 * 12 = 96, not 100.
    int lines = (int(text.size()) + perLine - 1) / perLine;
    EXPECT_EQ(calc.right, perLine * w);
    EXPECT_EQ(calc.bottom, lines * lh);

    int drawn = DrawText(c.dc(), text.c_str(), -1, &rc, DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(drawn, lines * lh);
    EXPECT_LT(c.InkRight(kWhite, 200, 100), 100);
    int first, last;
    c.InkRows(kWhite, 200, 100, &first, &last);
    // Ink must begin within the first line and end within the last, so drawing is held to the
    // measured layout.
    EXPECT_LT(first, lh);
    EXPECT_GE(last, (lines - 1) * lh);
    EXPECT_LT(last, lines * lh);

    // Closing punctuation never starts a line: the character before it moves down too.
    std::wstring comma = text.substr(0, size_t(perLine)) + L"，好";
    RECT k{0, 0, 100, 0};
    DrawText(c.dc(), comma.c_str(), -1, &k, DT_CALCRECT | DT_WORDBREAK);
    // Eight characters would fit, but then the comma would open line two. Seven stay, 7 * 12 = 84
    // pixels, and the eighth moves down with the comma and the last character.
    EXPECT_EQ(k.right, (perLine - 1) * w);
    EXPECT_EQ(k.bottom, 2 * lh);

    // Latin words break at blanks, and Latin next to CJK may break.
    RECT m{0, 0, 100, 0};
    std::wstring mixed = L"TovrikPDA系统系统系统系统";
    DrawText(c.dc(), mixed.c_str(), -1, &m, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_LE(m.right, 100);
    // The Latin part takes 9 * 6 = 54 pixels, so three CJK characters still fit beside it (90) and
    // the other five go to line two.
    EXPECT_EQ(m.bottom, 2 * lh);
}

TEST_F(TextTest, EndEllipsisShortensALongLine) {
    std::wstring text = L"电量低于5%或更少，PDA会在30秒后关闭！";
    const int width = 100;
    Canvas a(200, 20), b(200, 20);
    Use(a);
    Use(b);
    RECT rc{0, 0, width, 20};
    RECT calc = rc;
    DrawText(a.dc(), text.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    EXPECT_LE(calc.right, width);
    // If the result were any narrower, one more full-width character would have fitted before the
    // dots.
    EXPECT_GT(calc.right, width - Extent(a.dc(), L"中..."));
    DrawText(a.dc(), text.c_str(), -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);

    // The same picture from the measured prefix and three dots.
    int fit = 0;
    SIZE size{};
    // Room for the dots is taken off first, so fit is the number of characters that can stand
    // before them.
    ASSERT_TRUE(GetTextExtentExPoint(b.dc(), text.c_str(), int(text.size()), width - Extent(b.dc(), L"..."), &fit,
                                     nullptr, &size));
    ASSERT_GT(fit, 0);
    // With fit between 0 and the full length the text really is cut, and the comparison below does
    // test the ellipsis.
    ASSERT_LT(fit, int(text.size()));
    std::wstring shortened = text.substr(0, size_t(fit)) + L"...";
    ExtTextOut(b.dc(), 0, 0, 0, nullptr, shortened.c_str(), UINT(shortened.size()), nullptr);
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x) differing += a.At(x, y) != b.At(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_LT(a.InkRight(kWhite, 200, 20), width);

    // A line that fits is left alone.
    Canvas d(200, 20);
    Use(d);
    RECT whole{0, 0, 200, 20};
    DrawText(d.dc(), L"就绪", -1, &whole, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The rectangle starts 200 wide, so measuring has to shrink it to the text.
    EXPECT_EQ(whole.right, Extent(d.dc(), L"就绪"));
}

TEST_F(TextTest, AlignmentPrefixUnderlineAndOpaqueBackground) {
    struct Case {
        UINT format;
        int left, right;  // expected ink span, -1 = not checked
    };
    Canvas probe(1, 1);
    Use(probe);
    int w = Extent(probe.dc(), L"就绪");
    int lh = LineHeight(probe.dc());
    // With w = 24 the spans are 0 to 24, 48 to 72 and 96 to 120; right ends are exclusive.
    const Case cases[] = {
        {DT_LEFT, 0, w},
        {DT_CENTER, (120 - w) / 2, (120 - w) / 2 + w},
        {DT_RIGHT, 120 - w, 120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.format);
        Canvas c(120, 40);
        Use(c);
        RECT rc{0, 0, 120, 40};
        int offset = DrawText(c.dc(), L"就绪", -1, &rc, k.format | DT_SINGLELINE | DT_VCENTER);
        // With DT_VCENTER the result is the distance from the top of the rectangle to the bottom
        // of the text, not the line height alone.
        EXPECT_EQ(offset, (40 - lh) / 2 + lh);
        int inkLeft = 120, inkRight = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (c.At(x, y) != kWhite) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        // Glyphs may leave blank columns at the sides of their cells, so the ink is only required
        // to lie within the span.
        EXPECT_GE(inkLeft, k.left);
        EXPECT_LT(inkRight, k.right);
        int first, last;
        c.InkRows(kWhite, 120, 40, &first, &last);
        EXPECT_GE(first, (40 - lh) / 2);
        EXPECT_LT(last, (40 - lh) / 2 + lh);
    }

    // "&F" underlines F only: the two pictures differ below F and nowhere else.
    Canvas u(60, 20), v(60, 20);
    Use(u);
    Use(v);
    RECT rc{0, 0, 60, 20};
    DrawText(u.dc(), L"&File", -1, &rc, DT_SINGLELINE);
    DrawText(v.dc(), L"File", -1, &rc, DT_SINGLELINE);
    int fw = Extent(u.dc(), L"F"), diff = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (u.At(x, y) != v.At(x, y)) {
                ++diff;
                // Any difference must fall in the columns of F; the count below makes sure that an
                // underline was drawn at all.
                EXPECT_LT(x, fw);
            }
    EXPECT_GT(diff, 0);

    // OPAQUE fills the text's cell with the background colour.
    Canvas o(60, 20);
    Use(o);
    SetBkMode(o.dc(), OPAQUE);
    SetBkColor(o.dc(), RGB(191, 191, 191));
    DrawText(o.dc(), L"就绪", -1, &rc, DT_SINGLELINE);
    EXPECT_EQ(o.At(0, 0), RGB(191, 191, 191));
    // The cell is w by lh pixels, so this is its last one. (w, 0) is the first beyond it and stays
    // white although rc reaches to 60.
    EXPECT_EQ(o.At(w - 1, lh - 1), RGB(191, 191, 191));
    EXPECT_EQ(o.At(w, 0), kWhite);
}
