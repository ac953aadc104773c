// The message pump of the UI tests and what the screen shows, over the
// window-system tests' helpers.
#pragma once

#include <windows.h>

#include "oswm_helpers.h"

namespace uitest {

// Dispatches what waits for this thread (the test's own windows), then
// paints what is still invalid and places the caret.
inline void Pump() {
    oswmtest::Pump();
    oslayer::window::PaintPending();
}

// The colour on the screen at a client point of the window, once everything
// pending is painted.
inline COLORREF Pixel(HWND hwnd, int x, int y) {
    Pump();
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    return oswmtest::ScreenPixel(pt.x, pt.y);
}

}  // namespace uitest
