// Internal to GDI: pixel work on a surface inside a clip region (surface
// coordinates). Callers hold GdiMutex().
#pragma once

#include "window/gdi/objects.h"

namespace oslayer::gdi {

class FontInstance;

void FillPixels(Surface& s, const Region& clip, const RECT& rc, uint32_t pixel);
// Pattern brushes are aligned to `org`; monochrome patterns paint 0 bits in
// `text` and 1 bits in `bk`.
uint32_t BrushPixel(const Brush& brush, int x, int y, POINT org, COLORREF text, COLORREF bk);
void FillBrush(Surface& s, const Region& clip, const RECT& rc, const Brush& brush, POINT org, COLORREF text,
               COLORREF bk);
void PlotPixel(Surface& s, const Region& clip, int x, int y, uint32_t pixel);
// `alpha` 0..255 of `pixel` over what is there.
void BlendPixel(Surface& s, const Region& clip, int x, int y, uint32_t pixel, uint8_t alpha);
// A pen stroke from (x0, y0) up to, not including, (x1, y1). `dash` carries
// the dash position from one segment to the next.
// `gap`, when given, paints the gaps of a dashed pen (the DC's opaque background).
void StrokeLine(Surface& s, const Region& clip, const Pen& pen, int x0, int y0, int x1, int y1, int& dash,
                const COLORREF* gap = nullptr);
// Text with the cell's top left at (x, y); returns the advance. `dx` gives the
// advance of each character when not null.
int RenderText(Surface& s, const Region& clip, FontInstance& font, const LOGFONT& lf, int x, int y,
               const wchar_t* text, size_t count, const INT* dx, COLORREF color);
// The underline of one stretch [x0, x1) of a line whose cell top is y.
void RenderUnderline(Surface& s, const Region& clip, FontInstance& font, int x0, int x1, int y, COLORREF color);

inline uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

}  // namespace oslayer::gdi
