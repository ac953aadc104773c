// Drawing pieces shared by the standard controls.
#include "draw.h"

namespace oslayer::controls {

// Paints solid fills, frames, lines and 3D edges by filling rectangles, so no pen is needed and
// the objects selected into the DC stay as they were. The pieces build on each other: Edge3D draws
// through ThinEdge and Line, ThinEdge through Line, and Line through FillSolid. Colors come from
// the caller or are looked up in the system colors at each call.
void FillSolid(HDC hdc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
}

// The system owns this brush, so unlike the one in FillSolid it is not deleted.
void FillSys(HDC hdc, const RECT& rc, int sysColor) { FillRect(hdc, &rc, GetSysColorBrush(sysColor)); }

void FrameSolid(HDC hdc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(hdc, &rc, brush);
    DeleteObject(brush);
}

void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF color) {
    RECT rc{};
    if (y1 == y2) {
        // Drawn right to left, the start pixel is still kept and the end left out: x1 = 10, x2 = 4
        // fills 5 to 10.
        rc = RECT{x1 < x2 ? x1 : x2 + 1, y1, x1 < x2 ? x2 : x1 + 1, y1 + 1};
    } else {
        rc = RECT{x1, y1 < y2 ? y1 : y2 + 1, x1 + 1, y1 < y2 ? y2 : y1 + 1};
    }
    FillSolid(hdc, rc, color);
}

void ThinEdge(HDC hdc, const RECT& rc, bool sunken) {
    COLORREF topLeft = GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    COLORREF bottomRight = GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    Line(hdc, rc.left, rc.top, rc.right, rc.top, topLeft);
    Line(hdc, rc.left, rc.top, rc.left, rc.bottom, topLeft);
    // The bottom and right lines come last, so the top right and bottom left corners take their
    // color.
    Line(hdc, rc.left, rc.bottom - 1, rc.right, rc.bottom - 1, bottomRight);
    Line(hdc, rc.right - 1, rc.top, rc.right - 1, rc.bottom, bottomRight);
}

void Edge3D(HDC hdc, const RECT& rc, bool sunken) {
    RECT inner = rc;
    InflateRect(&inner, -1, -1);
    if (sunken) {
        ThinEdge(hdc, rc, true);
        COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
        COLORREF light = GetSysColor(COLOR_3DLIGHT);
        Line(hdc, inner.left, inner.top, inner.right, inner.top, dark);
        Line(hdc, inner.left, inner.top, inner.left, inner.bottom, dark);
        Line(hdc, inner.left, inner.bottom - 1, inner.right, inner.bottom - 1, light);
        Line(hdc, inner.right - 1, inner.top, inner.right - 1, inner.bottom, light);
    } else {
        COLORREF light = GetSysColor(COLOR_3DLIGHT);
        COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
        Line(hdc, rc.left, rc.top, rc.right, rc.top, light);
        Line(hdc, rc.left, rc.top, rc.left, rc.bottom, light);
        Line(hdc, rc.left, rc.bottom - 1, rc.right, rc.bottom - 1, dark);
        Line(hdc, rc.right - 1, rc.top, rc.right - 1, rc.bottom, dark);
        ThinEdge(hdc, inner, false);
    }
}

}  // namespace oslayer::controls
