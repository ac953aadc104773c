// Pixel work shared by the drawing calls.
#include "window/gdi/raster.h"

#include <algorithm>
#include <cstdlib>

#include "window/gdi/font_engine.h"

namespace oslayer::gdi {
namespace {

bool Clipped(const RECT& a, const RECT& b, RECT& out) {
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

int Mod(int a, int m) {
    int r = a % m;
    return r < 0 ? r + m : r;
}

// Dash pattern of PS_DASH in pixels along the line: on, off.
constexpr int kDashOn = 18;
constexpr int kDashOff = 6;

}  // namespace

void FillPixels(Surface& s, const Region& clip, const RECT& rc, uint32_t pixel) {
    pixel = MapPixel(s, pixel);
    RECT piece;
    for (const RECT& r : clip.Rects()) {
        if (!Clipped(r, rc, piece)) continue;
        for (int y = piece.top; y < piece.bottom; ++y) std::fill(s.Row(y) + piece.left, s.Row(y) + piece.right, pixel);
    }
    s.Touch();
}

uint32_t BrushPixel(const Brush& brush, int x, int y, POINT org, COLORREF text, COLORREF bk) {
    if (brush.style != BS_PATTERN || !brush.pattern) return ToPixel(brush.color);
    const Surface& p = *brush.pattern;
    uint32_t v = p.Row(Mod(y - org.y, p.Height()))[Mod(x - org.x, p.Width())];
    if (p.Monochrome()) return ToPixel((v & 0xFFFFFF) ? bk : text);
    return v & 0xFFFFFFu;
}

void FillBrush(Surface& s, const Region& clip, const RECT& rc, const Brush& brush, POINT org, COLORREF text,
               COLORREF bk) {
    if (brush.style == BS_NULL) return;
    if (brush.style != BS_PATTERN) return FillPixels(s, clip, rc, ToPixel(brush.color));
    RECT piece;
    for (const RECT& r : clip.Rects()) {
        if (!Clipped(r, rc, piece)) continue;
        for (int y = piece.top; y < piece.bottom; ++y) {
            uint32_t* row = s.Row(y);
            for (int x = piece.left; x < piece.right; ++x) row[x] = MapPixel(s, BrushPixel(brush, x, y, org, text, bk));
        }
    }
    s.Touch();
}

void PlotPixel(Surface& s, const Region& clip, int x, int y, uint32_t pixel) {
    if (!clip.Contains(x, y)) return;
    s.Row(y)[x] = MapPixel(s, pixel);
}

void BlendPixel(Surface& s, const Region& clip, int x, int y, uint32_t pixel, uint8_t alpha) {
    if (alpha == 0 || !clip.Contains(x, y)) return;
    uint32_t& d = s.Row(y)[x];
    if (alpha == 255 || s.Monochrome()) {
        if (alpha >= 128) d = MapPixel(s, pixel);
        return;
    }
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t sc = (pixel >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= Div255(sc * alpha + dc * (255u - alpha)) << shift;
    }
    d = out;
}

void StrokeLine(Surface& s, const Region& clip, const Pen& pen, int x0, int y0, int x1, int y1, int& dash,
                const COLORREF* gap) {
    if (pen.style == PS_NULL) return;
    uint32_t penPixel = ToPixel(pen.color);
    uint32_t gapPixel = gap ? ToPixel(*gap) : 0;
    int w = std::max(1, pen.width);
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        bool on = pen.style != PS_DASH || Mod(dash, kDashOn + kDashOff) < kDashOn;
        ++dash;
        if (on || gap) {
            uint32_t pixel = on ? penPixel : gapPixel;
            if (w == 1) {
                PlotPixel(s, clip, x, y, pixel);
            } else {
                int lo = -(w / 2);
                for (int j = lo; j < lo + w; ++j)
                    for (int i = lo; i < lo + w; ++i) PlotPixel(s, clip, x + i, y + j, pixel);
            }
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    s.Touch();
}

int RenderText(Surface& s, const Region& clip, FontInstance& font, const LOGFONT& lf, int x, int y,
               const wchar_t* text, size_t count, const INT* dx, COLORREF color) {
    uint32_t pixel = ToPixel(color);
    const FontMetrics& m = font.Metrics();
    int baseline = y + m.ascent;
    int pen = x;
    RECT bounds = clip.Bounds();
    for (size_t i = 0; i < count; ++i) {
        const Glyph& g = font.GetGlyph(text[i]);
        int gx = pen + g.left, gy = baseline - g.top;
        // Skip glyphs wholly outside the clip's bounds.
        if (gx < bounds.right && gx + g.width > bounds.left && gy < bounds.bottom && gy + g.rows > bounds.top) {
            for (int row = 0; row < g.rows; ++row)
                for (int col = 0; col < g.width; ++col)
                    BlendPixel(s, clip, gx + col, gy + row, pixel, g.coverage[size_t(row) * size_t(g.width) + size_t(col)]);
        }
        pen += dx ? dx[i] : g.advance;
    }
    if (lf.lfUnderline) RenderUnderline(s, clip, font, x, pen, y, color);
    if (lf.lfStrikeOut) {
        int thick = std::max(1, m.em / 14);
        FillPixels(s, clip, RECT{x, baseline - m.ascent * 2 / 5, pen, baseline - m.ascent * 2 / 5 + thick}, pixel);
    }
    s.Touch();
    return pen - x;
}

void RenderUnderline(Surface& s, const Region& clip, FontInstance& font, int x0, int x1, int y, COLORREF color) {
    const FontMetrics& m = font.Metrics();
    int thick = std::max(1, m.em / 14);
    int top = y + m.ascent + std::max(1, m.descent / 2);
    FillPixels(s, clip, RECT{x0, top, x1, top + thick}, ToPixel(color));
}

}  // namespace oslayer::gdi
