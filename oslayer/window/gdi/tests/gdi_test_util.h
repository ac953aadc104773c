// A memory DC over a 32-bit bitmap for the GDI tests.
#pragma once

#include <gtest/gtest.h>

#include "oslayer/gdi.h"

namespace gditest {

// Gives a test a drawing area of its own: a colour bitmap selected into a memory DC, filled on
// construction and released on destruction. Tests draw through the DC and read the result back by
// pixel or as the extent of the ink. It owns its handles, so it cannot be copied.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Asked of the screen DC, since the new memory DC would give a monochrome bitmap.
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        // The first bitmap goes back before bitmap_ is deleted, so that it is no longer selected.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    // Columns (or rows) holding any pixel different from `background`.
    int InkRight(COLORREF background, int width, int height) const {
        // Stays -1 when the area holds no ink.
        int right = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background && x > right) right = x;
        return right;
    }
    int InkRows(COLORREF background, int width, int height, int* first, int* last) const {
        int rows = 0;
        *first = -1;
        *last = -1;
        for (int y = 0; y < height; ++y) {
            bool ink = false;
            for (int x = 0; x < width && !ink; ++x) ink = At(x, y) != background;
            if (!ink) continue;
            // Blank rows between inked ones are not counted, so the result can be less than last -
            // first + 1.
            ++rows;
            if (*first < 0) *first = y;
            *last = y;
        }
        return rows;
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace gditest
