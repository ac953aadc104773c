// Line breaking and measuring for the edit control.
#include "edit_layout.h"

namespace oslayer::controls {

namespace {

// Splits an edit control's text into display lines and measures where the characters of a line
// begin. LayoutLines cuts at line breaks and hands each piece to WrapSegment, which measures it
// once with CaretOffsets and breaks it by width, using BreakBetween to find a suitable place. The
// resulting lines are in text order, which LineOfPosition relies on for its search.
bool IsCjk(wchar_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// Closing punctuation stays with the character before it.
bool NoBreakBefore(wchar_t c) {
    static constexpr std::wstring_view kClosing = L"，。、；：？！）」』】》〉’”,.;:?!)]}";
    return kClosing.find(c) != std::wstring_view::npos;
}

bool BreakBetween(wchar_t before, wchar_t after) {
    // Tested first, so closing punctuation is held back even after a blank or a CJK character.
    if (NoBreakBefore(after)) return false;
    if (before == L' ' || before == L'\t') return true;
    return IsCjk(before) || IsCjk(after);
}

// Appends the wrapped lines of text[from, to).
void WrapSegment(HDC hdc, const std::wstring& text, size_t from, size_t to, size_t next, int width,
                 std::vector<EditLine>& lines) {
    // An empty piece still yields a line, so blank lines show and the caret has a place.
    if (from == to || width <= 0) {
        lines.push_back(EditLine{from, to, next});
        return;
    }
    std::vector<int> x = CaretOffsets(hdc, text.data() + from, to - from);
    size_t s = from;
    while (s < to) {
        // Every line takes at least one character, so the loop moves on even when the width is
        // less than that.
        size_t e = s + 1;
        while (e < to && x[e + 1 - from] - x[s - from] <= width) ++e;
        if (e >= to) {
            lines.push_back(EditLine{s, to, next});
            return;
        }
        // Blanks at the break stay at the end of the line, out of sight.
        size_t blanks = e;
        while (blanks < to && text[blanks] == L' ') ++blanks;
        size_t cut = blanks;
        if (blanks == e) {
            // 0 can mean "none found" because k stays above s. With room for 8 characters, "hello
            // world" stops at e = 8, the search goes back to 6, and the lines are "hello " and
            // "world".
            cut = 0;
            for (size_t k = e; k > s; --k) {
                if (BreakBetween(text[k - 1], text[k])) {
                    cut = k;
                    break;
                }
            }
            if (cut == 0) cut = e;  // one long word: break it anywhere
        }
        if (cut >= to) {
            lines.push_back(EditLine{s, to, next});
            return;
        }
        lines.push_back(EditLine{s, cut, cut});
        s = cut;
    }
}

}  // namespace

std::vector<int> CaretOffsets(HDC hdc, const wchar_t* chars, size_t count) {
    std::vector<int> x(count + 1, 0);
    if (count == 0) return x;
    std::vector<int> dx(count, 0);
    int fit = 0;
    SIZE size{};
    if (GetTextExtentExPoint(hdc, chars, static_cast<int>(count), 0x7FFFFFFF, &fit, dx.data(), &size)) {
        // Each dx value is the width up to and including its character, hence the shift by one. If
        // measuring fails, all offsets stay 0.
        for (size_t i = 0; i < count; ++i) x[i + 1] = dx[i];
    }
    return x;
}

std::vector<EditLine> LayoutLines(HDC hdc, const std::wstring& text, bool multiline, int wrapWidth) {
    std::vector<EditLine> lines;
    if (!multiline) {
        lines.push_back(EditLine{0, text.size(), text.size()});
        return lines;
    }
    size_t pos = 0;
    while (true) {
        size_t lf = text.find(L'\n', pos);
        if (lf == std::wstring::npos) {
            WrapSegment(hdc, text, pos, text.size(), text.size(), wrapWidth, lines);
            break;
        }
        // The "\r" of a pair is left out of the shown part: "ab\r\n" gives a line from 0 to 2 with
        // next 4, then an empty line at 4.
        size_t end = (lf > pos && text[lf - 1] == L'\r') ? lf - 1 : lf;
        WrapSegment(hdc, text, pos, end, lf + 1, wrapWidth, lines);
        pos = lf + 1;
    }
    return lines;
}

size_t LineOfPosition(const std::vector<EditLine>& lines, size_t pos) {
    size_t line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // At a wrap, the position shared by two lines belongs to the later one.
        if (lines[i].start <= pos) line = i;
        if (lines[i].start > pos) break;
    }
    return line;
}

}  // namespace oslayer::controls
