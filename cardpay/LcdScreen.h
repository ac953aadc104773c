// The payment terminal's 128 x 112 monochrome LCD, drawn into the dialog's
// backing bitmap at 3/2 across and 2 down, plus a text model of what it
// shows (for the automation and the tests).
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CCardPayDlg;

// One text row of the screen as it reads.
struct LcdTextLine {
    int y = 0;                                 // logical row of the line's top
    std::wstring text;
    std::vector<std::pair<int, int>> inverted; // [first, last) character spans
};

class LcdScreen {
public:
    virtual ~LcdScreen();

    unsigned char invert = 0;
    int wideHeight = 32, wideWidth = 12;       // per byte of a double-byte character
    int narrowHeight = 16, narrowWidth = 9;
    HFONT wideFont = nullptr, narrowFont = nullptr;
    int cursorX = 5, cursorY = 5;
    int textStartX = 5, textStartY = 5;
    RECT screen{5, 5, 197, 229};
    RECT frame{0, 0, 202, 233};
    CCardPayDlg* dialog = nullptr;
    HDC windowDC = nullptr;

    // Drawing state: the memory DC on the dialog's bitmap, and the lock the
    // dialog's paint takes too.
    HDC memDC = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::recursive_mutex lock;
    int narrowCode = 8, wideCode = 16;

    struct Cell {
        RECT rc;
        wchar_t ch;
        bool inverted;
        bool wide;
    };
    std::vector<Cell> cells;
};

extern LcdScreen glLcd;

void LcdAttach(CCardPayDlg* dialog);
void LcdDetach();
void LcdClear();
void LcdClearRows(int firstRow, int lastRow);
void LcdMoveTo(int x, int y);
void LcdSetFont(int narrowCode, int wideCode, int ignored);
void LcdGetFontSize(int* narrow, int* wide, int* zero);
int LcdSetInvert(int flag);
int LcdPrintf(const char* format, ...);
int LcdPrintAt(int x, int y, int attribute, const char* format, ...);
void LcdPlot(int x, int y, int colour);
void LcdDrawRect(int x0, int y0, int x1, int y1);
void LcdBackspace();
void LcdEraseLastText();
void LcdCursorToLogical(int* x, int* y);
// Paint: copies the bitmap to `hdc` at (15, 20).
void LcdPaint(HDC hdc);

// What the screen says, row by row, top to bottom.
std::vector<LcdTextLine> LcdText();
// The rows joined with '\n' (inverted spans not marked).
std::wstring LcdPlainText();
