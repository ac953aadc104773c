// DrawText: prefixes, tabs, lines, word breaks (also between CJK characters),
// end ellipsis, alignment and the calculated rectangle.
#include <algorithm>
#include <cwchar>
#include <string_view>
#include <vector>

#include "oslayer/kernel.h"
#include "window/gdi/font_engine.h"
#include "window/gdi/raster.h"

using namespace oslayer::gdi;

namespace {

// Lays out text in a rectangle and draws it, or only measures it. DrawText splits the text into
// paragraphs of Ch, where each character carries its underline mark, then Layout wraps them into
// lines and shortens them if asked. The finished lines are either measured into the rectangle or
// rendered one by one. Tab widths depend on the position in the line, so measuring, wrapping and
// drawing all go through Layout::Advance with a running x and agree on every width. GdiMutex is
// held throughout.
struct Ch {
    wchar_t c;
    bool underline;
};
using Line = std::vector<Ch>;

// 0x3000 is the full-width space of CJK text, so it takes part in wrapping like an ordinary blank.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

bool IsCjk(wchar_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that must not begin a line, and openers that must not end one.
constexpr std::wstring_view kNoLineStart = L"!%),.:;?]}°’”、。〉》」』】〕〗！％），．：；？］｝～";
constexpr std::wstring_view kNoLineEnd = L"$([{£¥‘“〈《「『【〔〖（［｛￡￥";

// A line may break between a and b.
bool BreakBetween(wchar_t a, wchar_t b) {
    // The order of these tests matters. In "a b" there is no break before the blank but one after
    // it; in Latin words there is none at all; next to a CJK character a break is allowed unless
    // the punctuation lists forbid it.
    if (IsSpace(b)) return false;  // blanks stay at the end of the line
    if (IsSpace(a)) return true;
    if (!IsCjk(a) && !IsCjk(b)) return false;
    return kNoLineStart.find(b) == std::wstring_view::npos && kNoLineEnd.find(a) == std::wstring_view::npos;
}

// Holds the font by reference, so it must not outlive it. Widths are in logical units, counted
// from the start of the line.
class Layout {
public:
    Layout(FontInstance& font, UINT format, int tabChars) : font_(font), format_(format) {
        tabWidth_ = tabChars * font.Metrics().aveCharWidth;
    }

    // Advance of ch when it starts at x (from the line's start).
    int Advance(const Ch& ch, int x) const {
        // A tab reaches to the next multiple of the tab width: with 80, a tab at x 30 advances 50
        // and one at 80 a full 80. Without DT_EXPANDTABS it takes the font's own advance for that
        // character.
        if (ch.c == L'\t' && (format_ & DT_EXPANDTABS)) return tabWidth_ > 0 ? tabWidth_ - x % tabWidth_ : 0;
        return font_.Advance(ch.c);
    }

    int Width(const Line& line) const {
        int x = 0;
        for (const Ch& ch : line) x += Advance(ch, x);
        return x;
    }

    void Wrap(const Line& par, int maxWidth, std::vector<Line>& out) const {
        size_t n = par.size(), start = 0;
        // An empty paragraph still takes up a line.
        if (n == 0) out.emplace_back();
        while (start < n) {
            int x = 0;
            size_t candidate = 0, i = start;
            for (; i < n; ++i) {
                // Remembers the latest permitted break before the character that overflows.
                if (i > start && BreakBetween(par[i - 1].c, par[i].c)) candidate = i;
                int a = Advance(par[i], x);
                // Blanks may run past the edge, since they are dropped at the break anyway.
                if (x + a > maxWidth && !IsSpace(par[i].c)) break;
                x += a;
            }
            size_t end = n;
            // Reaching n means the rest fits. For "aa bb" with 10 units per character and a width
            // of 45, the last b overflows with candidate 3; the line becomes "aa" and the next
            // starts at "bb".
            if (i < n) {
                if (candidate > start) {
                    end = candidate;
                } else if (format_ & DT_EDITCONTROL) {
                    // Breaks inside the word, but takes at least one character so the loop moves
                    // on even if none fits.
                    end = std::max(i, start + 1);
                } else {
                    // One word wider than the line stays whole and runs over.
                    end = i + 1;
                    while (end < n && !BreakBetween(par[end - 1].c, par[end].c)) ++end;
                }
            }
            // Trimming happens only at a real break; blanks at the end of the paragraph stay, and
            // a line never shrinks below its start.
            size_t last = end;
            // Blanks at a break belong to neither line.
            while (end < n && last > start && IsSpace(par[last - 1].c)) --last;
            out.emplace_back(par.begin() + ptrdiff_t(start), par.begin() + ptrdiff_t(last));
            start = end;
            while (start < n && IsSpace(par[start].c)) ++start;
        }
    }

    void Ellipsize(Line& line, int maxWidth) const {
        if (Width(line) <= maxWidth) return;
        static const wchar_t dots[] = L"...";
        int dotsWidth = font_.Measure(dots, 3);
        size_t keep = 0;
        int x = 0;
        while (keep < line.size()) {
            int a = Advance(line[keep], x);
            // Keeps characters as long as the dots still fit behind them. Six characters of 10
            // with dots of 15 in a width of 50 keep three: 30 + 15 = 45. If the dots alone are too
            // wide, they are still added.
            if (x + a + dotsWidth > maxWidth) break;
            x += a;
            ++keep;
        }
        line.resize(keep);
        for (int i = 0; i < 3; ++i) line.push_back(Ch{L'.', false});
    }

private:
    FontInstance& font_;
    UINT format_;
    int tabWidth_ = 0;
};

// Paragraphs of the text with the prefix characters taken out.
std::vector<Line> Paragraphs(const wchar_t* text, int count, UINT format) {
    // Starts with one paragraph, so the result is never empty.
    std::vector<Line> pars(1);
    bool underlineNext = false;
    for (int i = 0; i < count; ++i) {
        wchar_t c = text[i];
        // "&&" falls through as one literal ampersand, while a single one disappears and marks the
        // next kept character for underlining.
        if (c == L'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < count && text[i + 1] == L'&') {
                ++i;
            } else {
                underlineNext = true;
                continue;
            }
        } else if (c == L'\r' || c == L'\n') {
            // Line breaks are dropped in single-line mode, joining the text on both sides.
            if (format & DT_SINGLELINE) continue;
            if (c == L'\r' && i + 1 < count && text[i + 1] == L'\n') ++i;
            // A line break at the very end opens no new paragraph: "a\r\n" is one line, while
            // "a\n\nb" is three.
            if (i + 1 < count) pars.emplace_back();
            continue;
        }
        pars.back().push_back(Ch{c, underlineNext});
        underlineNext = false;
    }
    return pars;
}

}  // namespace

int DrawText(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc || !dc->surface || !rc || (!text && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count < 0) count = int(wcslen(text));
    int tabChars = 8;
    // The tab size occupies bits 8 to 15, which otherwise hold flags such as DT_NOCLIP and
    // DT_CALCRECT. They are cleared before anything else tests format, or the size would be read
    // as flags.
    if (format & DT_TABSTOP) {
        tabChars = int((format >> 8) & 0xFF);
        format &= ~0xFF00u;
    }
    FontInstance& font = *dc->font->instance;
    // A tab size of zero falls back to eight characters.
    Layout layout(font, format, tabChars ? tabChars : 8);
    int lineHeight = font.Metrics().height;
    int maxWidth = rc->right - rc->left;
    if (count == 0) {
        // An empty text is one line high, but a multi-line one calculates as nothing.
        if (format & DT_CALCRECT) {
            rc->right = rc->left;
            rc->bottom = rc->top + ((format & DT_SINGLELINE) ? lineHeight : 0);
        }
        return lineHeight;
    }

    std::vector<Line> lines;
    for (const Line& par : Paragraphs(text, count, format)) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            layout.Wrap(par, maxWidth, lines);
        else
            lines.push_back(par);
    }
    // Shortening comes before measuring, so DT_CALCRECT reports the width with the dots.
    if (format & DT_END_ELLIPSIS)
        for (Line& line : lines) layout.Ellipsize(line, maxWidth);

    int total = int(lines.size()) * lineHeight;
    // Only right and bottom change, the top left corner stays, and nothing is drawn.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) widest = std::max(widest, layout.Width(line));
        rc->right = rc->left + widest;
        rc->bottom = rc->top + total;
        return total;
    }

    int y = rc->top;
    bool single = (format & DT_SINGLELINE) != 0;
    // In a rectangle 40 high, a line of 16 starts 12 below the top. Vertical placement applies to
    // single-line text only, and DT_BOTTOM wins if both flags are set.
    if (single && (format & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
    if (single && (format & DT_BOTTOM)) y = rc->bottom - lineHeight;
    int top = y;
    Surface& s = *dc->surface;
    Region clip = dc->Clip();
    // The clip is in surface coordinates, so the logical rectangle is converted first.
    if (!(format & DT_NOCLIP)) clip.Intersect(dc->ToSurface(*rc));
    std::vector<wchar_t> chars;
    std::vector<INT> advances;
    for (const Line& line : lines) {
        chars.clear();
        advances.clear();
        int width = 0;
        for (const Ch& ch : line) {
            int a = layout.Advance(ch, width);
            // A tab is drawn as a blank; its real width is carried by the advance, so the font's
            // tab glyph never shows.
            chars.push_back(ch.c == L'\t' ? L' ' : ch.c);
            advances.push_back(a);
            width += a;
        }
        int x = rc->left;
        if (format & DT_CENTER) x = rc->left + (maxWidth - width) / 2;
        // Comes after centring, so DT_RIGHT wins when both are set.
        if (format & DT_RIGHT) x = rc->right - width;
        int sx = dc->SX(x), sy = dc->SY(y);
        // The background covers only the width of the line, not the whole rectangle, and is
        // painted first so that it doesn't hide the glyphs.
        if (dc->bkMode == OPAQUE) FillPixels(s, clip, RECT{sx, sy, sx + width, sy + lineHeight}, ToPixel(dc->bkColor));
        RenderText(s, clip, font, dc->font->lf, sx, sy, chars.data(), chars.size(), advances.data(), dc->textColor);
        int px = sx;
        for (size_t i = 0; i < line.size(); ++i) {
            // Walks the same advances the glyphs were placed with, so the underline sits exactly
            // below its character.
            if (line[i].underline) RenderUnderline(s, clip, font, px, px + advances[i], sy, dc->textColor);
            px += advances[i];
        }
        y += lineHeight;
    }
    // With vertical placement the result counts from the rectangle's top to the bottom of the
    // text: 12 + 16 = 28 in the example above, not just the line height.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top + total - rc->top;
    return total;
}
