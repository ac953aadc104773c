// Internal to the layer: small drawing pieces the standard controls share
// (the plain CE look: flat faces, one-pixel frames, 3D edges).
#pragma once

#include "oslayer/gdi.h"
#include "oslayer/user.h"

namespace oslayer::controls {

// BeginPaint/EndPaint for the life of the object.
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd), hdc_(BeginPaint(hwnd, &ps_)) {}
    ~PaintScope() { EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return hdc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC hdc_;
};

// Selects a font (null keeps the DC's) and restores the old one.
class FontScope {
public:
    FontScope(HDC hdc, HFONT font) : hdc_(hdc), old_(font ? SelectObject(hdc, font) : nullptr) {}
    ~FontScope() {
        if (old_) SelectObject(hdc_, old_);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    HDC hdc_;
    HGDIOBJ old_;
};

void FillSolid(HDC hdc, const RECT& rc, COLORREF color);
void FillSys(HDC hdc, const RECT& rc, int sysColor);
// One-pixel frame just inside `rc`.
void FrameSolid(HDC hdc, const RECT& rc, COLORREF color);
// Horizontal or vertical line from (x1, y1) up to, not including, (x2, y2).
void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF color);
// Two-pixel 3D edge: sunken (shadow top and left) or raised.
void Edge3D(HDC hdc, const RECT& rc, bool sunken);
// One-pixel 3D edge.
void ThinEdge(HDC hdc, const RECT& rc, bool sunken);

}  // namespace oslayer::controls
