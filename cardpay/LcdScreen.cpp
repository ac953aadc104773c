/*
 * Draws the terminal's LCD into a memory DC and keeps a list of the character cells on show, so
 * the text can be read back without looking at pixels. LcdAttach must come first: without the
 * memory DC, printing and drawing do nothing. Text is formatted, placed cell by cell at the shared
 * cursor by DrawText, then copied to the window. Fill ties picture and text together, since
 * painting an area also drops the cells it touches. The state lives in glLcd, under its recursive
 * lock.
 */
#include "LcdScreen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CardPayDlg.h"

LcdScreen glLcd;

namespace {

const COLORREF kFrame = RGB(100, 100, 100);
const COLORREF kBack = RGB(220, 220, 220);
const COLORREF kInvBack = RGB(35, 35, 35);

using Guard = std::lock_guard<std::recursive_mutex>;

// Five pixels of frame, then three pixels for two columns: column 8 gives 5 + 12 = 17. The cap of
// 197 is column 128, the right edge of the screen area.
int BitmapX(int x) { return std::min(5 + x * 3 / 2, 197); }
int BitmapY(int y) { return std::min(5 + 2 * y, 229); }

// Edges that merely touch do not count, so repainting one cell leaves its neighbours in the text
// model.
bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Removes the text cells under a painted area.
void Forget(const RECT& rc) {
    auto& cells = glLcd.cells;
    cells.erase(std::remove_if(cells.begin(), cells.end(), [&](const LcdScreen::Cell& c) { return Overlaps(c.rc, rc); }),
                cells.end());
}

void Fill(const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(glLcd.memDC, &rc, brush);
    DeleteObject(brush);
    Forget(rc);
}

void Border(const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(glLcd.memDC, &rc, brush);
    DeleteObject(brush);
}

// Without a window DC the bitmap and the text model still change; they are just not copied out.
void Show() {
    if (glLcd.windowDC) BitBlt(glLcd.windowDC, 15, 20, 197, 229, glLcd.memDC, 0, 0, SRCCOPY);
}

HFONT MakeFont(int height, int width) {
    return CreateFont(height, width - 2, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0x51, L"Courier");
}

// Narrow codes 6 and 8 give 9 x 16 cells, 12 gives 9 x 24, anything else 12 x 32. Wide widths are
// per byte, so a wide character takes twice that. The old fonts can be deleted here because
// DrawText deselects its font after each character.
void ChooseFonts(int narrowCode, int wideCode) {
    glLcd.narrowCode = narrowCode;
    glLcd.wideCode = wideCode;
    if (narrowCode == 6 || narrowCode == 8) glLcd.narrowWidth = 9, glLcd.narrowHeight = 16;
    else if (narrowCode == 12) glLcd.narrowWidth = 9, glLcd.narrowHeight = 24;
    else glLcd.narrowWidth = 12, glLcd.narrowHeight = 32;
    if (wideCode == 12) glLcd.wideWidth = 9, glLcd.wideHeight = 24;
    else glLcd.wideWidth = 12, glLcd.wideHeight = 32;
    if (glLcd.narrowFont) DeleteObject(glLcd.narrowFont);
    if (glLcd.wideFont) DeleteObject(glLcd.wideFont);
    glLcd.narrowFont = MakeFont(glLcd.narrowHeight, glLcd.narrowWidth);
    glLcd.wideFont = MakeFont(glLcd.wideHeight, glLcd.wideWidth);
}

// Expects the lock held and memDC present. A byte from 0x80 up starts a two-byte character. In the
// 9-pixel font a row holds 21 characters: the 22nd would end at 5 + 22 * 9 = 203, past 197, and
// wraps.
void DrawText(const char* text, int length) {
    LcdScreen& s = glLcd;
    bool inv = s.invert != 0;
    SetTextColor(s.memDC, inv ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetBkColor(s.memDC, inv ? kInvBack : kBack);
    // Kept for LcdEraseLastText, which works back from the cursor to this point.
    s.textStartX = s.cursorX;
    s.textStartY = s.cursorY;
    for (int i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            s.cursorX = s.screen.left;
            s.cursorY += s.narrowHeight;
            continue;
        }
        bool wide = b >= 0x80;
        // A lead byte without its second byte is not drawn.
        if (wide && i + 1 >= length) break;
        int w = wide ? 2 * s.wideWidth : s.narrowWidth;
        int h = wide ? s.wideHeight : s.narrowHeight;
        // A wrap steps down by the narrow height even for a wide character, and text that runs off
        // the bottom goes on at the top.
        if (s.cursorX + w > s.screen.right || s.cursorY + h > s.screen.bottom) {
            s.cursorX = s.screen.left;
            s.cursorY += s.narrowHeight;
            if (s.cursorY >= s.screen.bottom) s.cursorY = s.screen.top;
        }
        RECT cell{s.cursorX, s.cursorY, std::min<LONG>(s.cursorX + w, s.screen.right),
                  std::min<LONG>(s.cursorY + h, s.screen.bottom)};
        wchar_t ch[2] = {L'?', 0};
        if (wide) {
            // A pair that does not convert to one UTF-16 unit shows as a question mark; its second
            // byte is skipped either way.
            if (MultiByteToWideChar(CP_ACP, 0, text + i, 2, ch, 1) != 1) ch[0] = L'?';
            ++i;
        } else {
            ch[0] = static_cast<wchar_t>(b);
        }
        // ExtTextOut paints the background too, but Fill also removes the old cells, so
        // overwritten text does not turn up twice in LcdText.
        Fill(cell, inv ? kInvBack : kBack);
        HGDIOBJ old = SelectObject(s.memDC, wide ? s.wideFont : s.narrowFont);
        ExtTextOut(s.memDC, cell.left, cell.top, ETO_OPAQUE | ETO_CLIPPED, &cell, ch, 1, nullptr);
        SelectObject(s.memDC, old);
        s.cells.push_back({cell, ch[0], inv, wide});
        s.cursorX = cell.left + w;
    }
    Show();
}

}  // namespace

LcdScreen::~LcdScreen() = default;

// Does nothing for a dialog without a window. The screen area stays in the frame colour until
// LcdClear paints it.
void LcdAttach(CCardPayDlg* dialog) {
    if (!dialog || !dialog->m_hWnd) return;
    Guard g(glLcd.lock);
    LcdScreen& s = glLcd;
    s.dialog = dialog;
    s.windowDC = GetDC(dialog->m_hWnd);
    ChooseFonts(8, 16);
    HDC screenDC = s.windowDC;
    // Made from the window's DC, since a fresh memory DC holds a monochrome bitmap. The dialog
    // keeps it, and a later attach uses it again.
    if (!dialog->m_lcdBitmap) dialog->m_lcdBitmap = CreateCompatibleBitmap(screenDC, 202, 233);
    if (!s.memDC) {
        s.memDC = CreateCompatibleDC(screenDC);
        s.oldBitmap = SelectObject(s.memDC, dialog->m_lcdBitmap);
    }
    s.cells.clear();
    Fill(s.frame, kFrame);
    Border(s.frame, kFrame);
    s.cursorX = s.cursorY = s.textStartX = s.textStartY = 5;
    if (s.windowDC) BitBlt(s.windowDC, 15, 20, 202, 233, s.memDC, 0, 0, SRCCOPY);
}

void LcdDetach() {
    Guard g(glLcd.lock);
    LcdScreen& s = glLcd;
    if (s.memDC) {
        // Takes the dialog's bitmap out before the DC goes, as a selected bitmap cannot be
        // deleted. The bitmap itself is left to the dialog.
        SelectObject(s.memDC, s.oldBitmap);
        DeleteDC(s.memDC);
    }
    if (s.windowDC && s.dialog) ReleaseDC(s.dialog->m_hWnd, s.windowDC);
    if (s.narrowFont) DeleteObject(s.narrowFont);
    if (s.wideFont) DeleteObject(s.wideFont);
    s.memDC = nullptr;
    s.windowDC = nullptr;
    s.narrowFont = s.wideFont = nullptr;
    s.dialog = nullptr;
    s.cells.clear();
    s.invert = 0;
}

void LcdClear() {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    Border(glLcd.frame, kFrame);
    Fill(glLcd.screen, kBack);
    glLcd.cursorX = glLcd.screen.left;
    glLcd.cursorY = glLcd.screen.top;
    Show();
}

void LcdClearRows(int firstRow, int lastRow) {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    RECT band{glLcd.screen.left, BitmapY(firstRow), glLcd.screen.right, BitmapY(lastRow + 1)};
    Fill(band, kBack);
    glLcd.cursorX = band.left;
    glLcd.cursorY = band.top;
    Show();
}

void LcdMoveTo(int x, int y) {
    Guard g(glLcd.lock);
    glLcd.cursorX = BitmapX(x);
    glLcd.cursorY = BitmapY(y);
}

void LcdSetFont(int narrowCode, int wideCode, int) {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    ChooseFonts(narrowCode, wideCode);
}

// Heights come back in logical rows, half the bitmap height, so narrow font code 6 reads back as
// 8.
void LcdGetFontSize(int* narrow, int* wide, int* zero) {
    Guard g(glLcd.lock);
    if (narrow) *narrow = glLcd.narrowHeight / 2;
    if (wide) *wide = glLcd.wideHeight / 2;
    if (zero) *zero = 0;
}

int LcdSetInvert(int flag) {
    Guard g(glLcd.lock);
    int old = glLcd.invert;
    glLcd.invert = static_cast<unsigned char>(flag ? 1 : 0);
    return old;
}

int LcdPrintf(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf reports the length it wanted, or a negative error; the clamp keeps n within the
    // 2047 bytes the buffer holds.
    n = std::clamp(n, 0, static_cast<int>(sizeof text) - 1);
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return 0;
    DrawText(text, n);
    return n;
}

// The low seven bits of attribute pick the fonts and bit 0x80 inverts: 0x81 is the 16/16 pair,
// inverted. Values above 2 keep the current fonts. The font choice outlasts the call; the invert
// flag is put back.
int LcdPrintAt(int x, int y, int attribute, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    n = std::clamp(n, 0, static_cast<int>(sizeof text) - 1);
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return 0;
    glLcd.cursorX = BitmapX(x);
    glLcd.cursorY = BitmapY(y);
    int font = attribute & 0x7F;
    if (font == 0) ChooseFonts(8, 16);
    else if (font == 1) ChooseFonts(16, 16);
    else if (font == 2) ChooseFonts(12, 12);
    unsigned char saved = glLcd.invert;
    if (attribute & 0x80) glLcd.invert = 1;
    DrawText(text, n);
    glLcd.invert = saved;
    return n;
}

// Counts in bitmap pixels from the screen's corner, without the scaling of LcdMoveTo, and leaves
// the text model alone.
void LcdPlot(int x, int y, int colour) {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    int px = glLcd.screen.left + x, py = glLcd.screen.top + y;
    if (px < glLcd.screen.left || px >= glLcd.screen.right || py < glLcd.screen.top || py >= glLcd.screen.bottom) return;
    SetPixel(glLcd.memDC, px, py, colour ? RGB(0, 0, 0) : kBack);
    Show();
}

void LcdDrawRect(int x0, int y0, int x1, int y1) {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    HPEN pen = CreatePen(0, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(glLcd.memDC, pen);
    int l = BitmapX(x0), t = BitmapY(y0), r = BitmapX(x1), b = BitmapY(y1);
    // The right and bottom lines sit just inside the screen area.
    if (r >= glLcd.screen.right) r = glLcd.screen.right - 1;
    if (b >= glLcd.screen.bottom) b = glLcd.screen.bottom - 1;
    MoveToEx(glLcd.memDC, l, t, nullptr);
    LineTo(glLcd.memDC, r, t);
    LineTo(glLcd.memDC, r, b);
    LineTo(glLcd.memDC, l, b);
    LineTo(glLcd.memDC, l, t);
    SelectObject(glLcd.memDC, old);
    DeleteObject(pen);
    Show();
}

// Blanks one narrow cell left of the cursor, 14 to 23 for a cursor at 23, but does not move the
// cursor.
void LcdBackspace() {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    int left = std::max(0, glLcd.cursorX - glLcd.narrowWidth);
    RECT cell{left, glLcd.cursorY, glLcd.cursorX, glLcd.cursorY + glLcd.narrowHeight};
    Fill(cell, kBack);
    Show();
}

// Walks up from the cursor's row to the row where the last print began, at most eight rows. With a
// start at (100, 37), a cursor at (32, 53) and 16-pixel rows, it blanks 5 to 32 on the lower row,
// then 100 to 197 on the upper. It steps by the current narrow height, so the font must not change
// in between.
void LcdEraseLastText() {
    Guard g(glLcd.lock);
    if (!glLcd.memDC) return;
    LcdScreen& s = glLcd;
    int y = s.cursorY;
    for (int row = 0; row < 8 && y >= s.screen.top; ++row, y -= s.narrowHeight) {
        bool first = row == 0;
        bool start = y <= s.textStartY;
        RECT band{start ? s.textStartX : s.screen.left, y, first ? s.cursorX : s.screen.right, y + s.narrowHeight};
        if (band.right > band.left) Fill(band, kBack);
        if (start) break;
    }
    Show();
}

// Converts in place. Odd columns come back one lower through rounding: column 3 sits at pixel 9,
// and (9 - 5) * 2 / 3 is 2.
void LcdCursorToLogical(int* x, int* y) {
    if (x) *x = (*x - 5) * 2 / 3;
    if (y) *y = (*y - 5) / 2;
}

void LcdPaint(HDC hdc) {
    Guard g(glLcd.lock);
    if (glLcd.memDC) BitBlt(hdc, 15, 20, 202, 233, glLcd.memDC, 0, 0, SRCCOPY);
}

// Sorts a copy of the cells by position and joins those with the same top into a row; tops one
// pixel apart make separate rows.
std::vector<LcdTextLine> LcdText() {
    Guard g(glLcd.lock);
    std::vector<LcdScreen::Cell> cells = glLcd.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.rc.top != b.rc.top ? a.rc.top < b.rc.top : a.rc.left < b.rc.left;
    });
    std::vector<LcdTextLine> lines;
    for (size_t i = 0; i < cells.size();) {
        LcdTextLine line;
        line.y = (cells[i].rc.top - 5) / 2;
        LONG top = cells[i].rc.top;
        int x = glLcd.screen.left;
        bool inSpan = false;
        for (; i < cells.size() && cells[i].rc.top == top; ++i) {
            const auto& c = cells[i];
            // The width of one byte's cell measures the gaps: a first 9-pixel cell at 50 has 45
            // pixels before it and gets five spaces. The minimum of 1 keeps the gap loop from
            // running forever.
            int unit = std::max<int>(1, (c.rc.right - c.rc.left) / (c.wide ? 2 : 1));
            for (int gap = c.rc.left - x; gap >= unit; gap -= unit) line.text += L' ';
            if (c.inverted && !inSpan) line.inverted.push_back({static_cast<int>(line.text.size()), 0});
            inSpan = c.inverted;
            line.text += c.ch;
            if (c.inverted) line.inverted.back().second = static_cast<int>(line.text.size());
            x = c.rc.right;
        }
        size_t keep = line.text.find_last_not_of(L' ');
        // Trailing blanks are trimmed, except inside an inverted span, whose end must stay within
        // the text.
        int minimum = line.inverted.empty() ? 0 : line.inverted.back().second;
        size_t length = keep == std::wstring::npos ? 0 : keep + 1;
        line.text.resize(std::max<size_t>(length, static_cast<size_t>(minimum)));
        if (!line.text.empty() || !line.inverted.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::wstring LcdPlainText() {
    std::wstring all;
    for (const auto& line : LcdText()) {
        if (!all.empty()) all += L'\n';
        all += line.text;
    }
    return all;
}
