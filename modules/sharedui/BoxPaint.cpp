/*
 * Implements the fills, frames and texts of the boxes with plain GDI calls, plus an off-screen
 * canvas. A painter draws into the canvas's DC, and the result reaches the target only when the
 * canvas is destroyed, so the target DC must outlive it.
 */
#include "BoxPaint.h"

namespace sharedui {

void FillSolid(HDC hdc, const RECT& rc, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
}

void Draw3dFrame(HDC hdc, const RECT& rc, COLORREF topLeft, COLORREF bottomRight) {
    RECT ring = rc;
    // Two one-pixel rings, the second one pixel further in: for 0..10 the rings start at 0 and 1,
    // leaving 2..8 inside. A rectangle too small for the next ring ends the loop early.
    for (int i = 0; i < 2; ++i) {
        const int w = ring.right - ring.left;
        const int h = ring.bottom - ring.top;
        if (w <= 0 || h <= 0) break;
        // The light edges stop one pixel short, so the top-right and bottom-left corners belong to
        // the dark edges.
        FillSolid(hdc, {ring.left, ring.top, ring.right - 1, ring.top + 1}, topLeft);
        FillSolid(hdc, {ring.left, ring.top, ring.left + 1, ring.bottom - 1}, topLeft);
        FillSolid(hdc, {ring.right - 1, ring.top, ring.right, ring.bottom}, bottomRight);
        FillSolid(hdc, {ring.left, ring.bottom - 1, ring.right, ring.bottom}, bottomRight);
        ring = Shrunk(ring, 1, 1);
    }
}

RECT Shrunk(RECT rc, int dx, int dy) { return {rc.left + dx, rc.top + dy, rc.right - dx, rc.bottom - dy}; }

void DrawLine(HDC hdc, const std::wstring& text, RECT rc, COLORREF colour, COLORREF background, UINT format) {
    SetTextColor(hdc, colour);
    if (background == CLR_INVALID) {
        SetBkMode(hdc, TRANSPARENT);
    } else {
        SetBkMode(hdc, OPAQUE);
        SetBkColor(hdc, background);
    }
    DrawText(hdc, text.c_str(), -1, &rc, format);
}

MemoryCanvas::MemoryCanvas(HDC target, const RECT& area) : m_target(target), m_area(area) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    m_dc = CreateCompatibleDC(target);
    // Made from the target because a fresh memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours. An empty area still gets one pixel.
    m_bitmap = CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1);
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    // The window's font, so texts look as they would drawn directly.
    m_oldFont = SelectObject(m_dc, GetCurrentObject(target, OBJ_FONT));
    // Shifts drawing so that an area starting at (30, 40) lands at the bitmap's (0, 0).
    SetViewportOrgEx(m_dc, -area.left, -area.top, nullptr);
}

MemoryCanvas::~MemoryCanvas() {
    // The shift is undone first, so that source position 0, 0 means the bitmap's corner again.
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    BitBlt(m_target, m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, m_dc, 0, 0,
           SRCCOPY);
    // The original objects go back in before the deletes, since GDI does not delete a bitmap that
    // is still selected into a DC.
    SelectObject(m_dc, m_oldFont);
    SelectObject(m_dc, m_oldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

}  // namespace sharedui
