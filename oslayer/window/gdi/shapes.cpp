// Rectangles, rounded rectangles, lines, pixels, gradients and focus frames.
#include <algorithm>
#include <cmath>

#include "oslayer/kernel.h"
#include "window/gdi/raster.h"

using namespace oslayer::gdi;

namespace {

// A DC that can be drawn on, or null (last error set).
std::shared_ptr<Dc> DrawableDc(HDC hdc) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

RECT Normalized(RECT r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Pixel (x, y) lies inside the rounded rectangle [l, r) x [t, b) whose
// corners are ellipses of radii a, b (tested at the pixel centre).
bool InRound(int x, int y, int l, int t, int r, int bt, double a, double b) {
    if (x < l || x >= r || y < t || y >= bt) return false;
    if (a <= 0 || b <= 0) return true;
    double px = x + 0.5, py = y + 0.5;
    double cx = px < l + a ? l + a : (px > r - a ? r - a : px);
    double cy = py < t + b ? t + b : (py > bt - b ? bt - b : py);
    double nx = (px - cx) / a, ny = (py - cy) / b;
    return nx * nx + ny * ny <= 1.0;
}

void Outline(Dc& dc, const Region& clip, int l, int t, int r, int b) {
    // A closed path through the pixel corners, as the pen walks it.
    int dash = 0;
    Surface& s = *dc.surface;
    const Pen& pen = *dc.pen;
    const COLORREF* gap = dc.bkMode == OPAQUE ? &dc.bkColor : nullptr;
    if (r - l == 1 || b - t == 1) {
        StrokeLine(s, clip, pen, l, t, r - 1, b - 1, dash, gap);
        PlotPixel(s, clip, r - 1, b - 1, ToPixel(pen.color));
        return;
    }
    StrokeLine(s, clip, pen, l, t, r - 1, t, dash, gap);
    StrokeLine(s, clip, pen, r - 1, t, r - 1, b - 1, dash, gap);
    StrokeLine(s, clip, pen, r - 1, b - 1, l, b - 1, dash, gap);
    StrokeLine(s, clip, pen, l, b - 1, l, t, dash, gap);
}

}  // namespace

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    auto b = FindBrush(brush);
    if (!dc || !b || !rc) return 0;
    FillBrush(*dc->surface, dc->Clip(), dc->ToSurface(*rc), *b, dc->origin, dc->textColor, dc->bkColor);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    auto b = FindBrush(brush);
    if (!dc || !b || !rc) return 0;
    RECT r = dc->ToSurface(*rc);
    if (r.left >= r.right || r.top >= r.bottom) return 1;
    Region clip = dc->Clip();
    Surface& s = *dc->surface;
    auto fill = [&](RECT piece) { FillBrush(s, clip, piece, *b, dc->origin, dc->textColor, dc->bkColor); };
    fill(RECT{r.left, r.top, r.right, r.top + 1});
    fill(RECT{r.left, r.bottom - 1, r.right, r.bottom});
    fill(RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1});
    fill(RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1});
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return FALSE;
    RECT r = Normalized(dc->ToSurface(RECT{left, top, right, bottom}));
    Region clip = dc->Clip();
    bool pen = dc->pen->style != PS_NULL;
    // Without a pen the shape is one pixel smaller, as on the device.
    RECT inner = pen ? RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}
                     : RECT{r.left, r.top, r.right - 1, r.bottom - 1};
    FillBrush(*dc->surface, clip, inner, *dc->brush, dc->origin, dc->textColor, dc->bkColor);
    if (pen && r.left < r.right && r.top < r.bottom) Outline(*dc, clip, r.left, r.top, r.right, r.bottom);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return FALSE;
    RECT r = Normalized(dc->ToSurface(RECT{left, top, right, bottom}));
    bool pen = dc->pen->style != PS_NULL;
    if (!pen) {
        --r.right;
        --r.bottom;
    }
    double a = std::min(std::abs(ellipseWidth) / 2.0, (r.right - r.left) / 2.0);
    double b = std::min(std::abs(ellipseHeight) / 2.0, (r.bottom - r.top) / 2.0);
    int w = pen ? std::max(1, dc->pen->width) : 0;
    Region clip = dc->Clip();
    Surface& s = *dc->surface;
    uint32_t penPixel = ToPixel(dc->pen->color);
    bool fill = dc->brush->style != BS_NULL;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (!InRound(x, y, r.left, r.top, r.right, r.bottom, a, b)) continue;
            bool inner = InRound(x, y, r.left + w, r.top + w, r.right - w, r.bottom - w, a - w, b - w);
            if (!inner) {
                PlotPixel(s, clip, x, y, penPixel);
            } else if (fill) {
                PlotPixel(s, clip, x, y, BrushPixel(*dc->brush, x, y, dc->origin, dc->textColor, dc->bkColor));
            }
        }
    }
    s.Touch();
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return FALSE;
    int dash = 0;
    StrokeLine(*dc->surface, dc->Clip(), *dc->pen, dc->SX(dc->position.x), dc->SY(dc->position.y), dc->SX(x),
               dc->SY(y), dash, dc->bkMode == OPAQUE ? &dc->bkColor : nullptr);
    dc->position = POINT{x, y};
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return CLR_INVALID;
    int sx = dc->SX(x), sy = dc->SY(y);
    if (!dc->Clip().Contains(sx, sy)) return CLR_INVALID;
    uint32_t p = MapPixel(*dc->surface, ToPixel(color));
    dc->surface->Row(sy)[sx] = p;
    dc->surface->Touch();
    return ToColorRef(p);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return CLR_INVALID;
    int sx = dc->SX(x), sy = dc->SY(y);
    if (!dc->Clip().Contains(sx, sy)) return CLR_INVALID;
    return ToColorRef(dc->surface->Row(sy)[sx] & 0xFFFFFFu);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc || !rc) return FALSE;
    RECT r = dc->ToSurface(*rc);
    Region clip = dc->Clip();
    Surface& s = *dc->surface;
    auto invert = [&](int x, int y) {
        if (((x - r.left) + (y - r.top)) % 2 == 0 && clip.Contains(x, y)) s.Row(y)[x] ^= 0xFFFFFFu;
    };
    for (int x = r.left; x < r.right; ++x) {
        invert(x, r.top);
        if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        invert(r.left, y);
        if (r.right - 1 > r.left) invert(r.right - 1, y);
    }
    s.Touch();
    return TRUE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount, ULONG mode) {
    if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_V && mode != GRADIENT_FILL_RECT_H)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(GdiMutex());
    auto dc = DrawableDc(hdc);
    if (!dc) return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    Region clip = dc->Clip();
    Surface& s = *dc->surface;
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    for (ULONG i = 0; i < meshCount; ++i) {
        const TRIVERTEX* a = &vertices[rects[i].UpperLeft];
        const TRIVERTEX* b = &vertices[rects[i].LowerRight];
        // The colours run from the vertex nearer the top (left) to the other.
        if (vertical ? a->y > b->y : a->x > b->x) std::swap(a, b);
        RECT r = Normalized(dc->ToSurface(RECT{a->x, a->y, b->x, b->y}));
        int steps = vertical ? r.bottom - r.top : r.right - r.left;
        for (int k = 0; k < steps; ++k) {
            auto mix = [&](int c1, int c2) {
                int v = steps > 1 ? c1 + int((int64_t(c2) - c1) * k / (steps - 1)) : c1;
                return uint32_t(v >> 8) & 0xFF;
            };
            uint32_t pixel = (mix(a->Red, b->Red) << 16) | (mix(a->Green, b->Green) << 8) | mix(a->Blue, b->Blue);
            RECT band = vertical ? RECT{r.left, r.top + k, r.right, r.top + k + 1}
                                 : RECT{r.left + k, r.top, r.left + k + 1, r.bottom};
            FillPixels(s, clip, band, pixel);
        }
    }
    return TRUE;
}
