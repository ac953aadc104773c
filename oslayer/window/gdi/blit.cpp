// Block transfers: raster operations, stretching, transparent colour and
// alpha blending.
#include <algorithm>
#include <cstring>

#include "oslayer/kernel.h"
#include "window/gdi/raster.h"

using namespace oslayer::gdi;

namespace {

// Copies rectangles of pixels between device contexts, combining source, brush pattern and
// destination by raster operation, by a transparent colour or by alpha. Each public call takes
// GdiMutex, resolves its source into a Source, passes it through Detach in case both sides share a
// surface, and lets Transfer do the clipping, scaling and mirroring. Transfer hands each pixel
// pair to a lambda that holds the actual blending rule. The helpers that look up handles rely on
// the caller's lock.
bool UsesSource(DWORD rop) {
    uint32_t r = (rop >> 16) & 0xFF;
    return ((r >> 2) & 0x33) != (r & 0x33);
}

bool UsesPattern(DWORD rop) {
    // The high half of the code holds the results with pattern bit 1, the low half those with
    // pattern bit 0; if they agree, the pattern has no influence. 0xF0 gives 0xF against 0x0, so
    // it needs the pattern; 0xCC gives 0xC twice and does not.
    uint32_t r = (rop >> 16) & 0xFF;
    return ((r >> 4) & 0x0F) != (r & 0x0F);
}

// The ternary raster operation, bit by bit: result bit i of the code answers
// pattern, source and destination bits (P S D) forming i.
uint32_t Rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d) {
    // Shortcuts for common codes, giving the same values as the general loop below.
    switch (code) {
        case 0xCC: return s;
        case 0xF0: return p;
        case 0x00: return 0;
        case 0xFF: return 0xFFFFFFFFu;
        case 0x88: return s & d;
        case 0xEE: return s | d;
        case 0x66: return s ^ d;
        default: break;
    }
    uint32_t out = 0;
    // Each set bit of the code adds those bit positions where P, S and D have exactly that
    // combination. Code 0x5A has bits 1, 3, 4 and 6 set, which together make p ^ d whatever s is.
    for (int i = 0; i < 8; ++i)
        if (code & (1u << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return out;
}

// Where source pixels come from: a surface and the position of logical (0, 0).
struct Source {
    std::shared_ptr<Surface> surface;
    POINT offset{};
    COLORREF bkColor = RGB(255, 255, 255);
};

// `sx`, `sy` in surface coordinates. A private copy when source and destination share pixels, so overlapping
// moves read what was there before.
Source Detach(const Source& src, const Surface& dst, int sx, int sy, int sw, int sh) {
    // With different surfaces nothing can overlap, so the source is used in place and no copy is
    // paid for.
    if (src.surface.get() != &dst) return src;
    // A negative size extends to the left or upwards, so the copy starts at the smaller edge.
    int x0 = std::min(sx, sx + sw), y0 = std::min(sy, sy + sh);
    int w = std::abs(sw), h = std::abs(sh);
    Source copy = src;
    // Shifts the offset so the caller's logical coordinates still work on the copy. With offset 10
    // and logical x 5, sx is 15 and the new offset is -5, so logical 5 lands on column 0.
    copy.offset = POINT{src.offset.x - x0, src.offset.y - y0};
    copy.surface = Surface::Create(std::max(1, w), std::max(1, h), src.surface->Monochrome());
    const Surface& s = *src.surface;
    for (int y = 0; y < h; ++y) {
        int yy = y0 + y;
        if (yy < 0 || yy >= s.Height()) continue;
        for (int x = 0; x < w; ++x) {
            int xx = x0 + x;
            if (xx >= 0 && xx < s.Width()) copy.surface->Row(y)[x] = s.Row(yy)[xx];
        }
    }
    return copy;
}

// Calls f(destination pixel, source pixel, x, y) for every destination pixel
// inside the clip whose source pixel exists (nearest-pixel scaling,
// negative sizes mirror).
template <class F>
void Transfer(Dc& dst, int x, int y, int w, int h, const Source* src, int sx, int sy, int sw, int sh, F f) {
    // Negative sizes are turned into positive ones with the origin moved to the other edge. The
    // flags toggle, so mirroring both source and destination cancels out.
    bool flipX = false, flipY = false;
    if (w < 0) { x += w; w = -w; flipX = !flipX; }
    if (h < 0) { y += h; h = -h; flipY = !flipY; }
    if (sw < 0) { sx += sw; sw = -sw; flipX = !flipX; }
    if (sh < 0) { sy += sh; sh = -sh; flipY = !flipY; }
    if (w == 0 || h == 0) return;
    RECT target = dst.ToSurface(RECT{x, y, x + w, y + h});
    Region clip = dst.Clip();
    // Clipping narrows only the loops. Positions are still counted from the unclipped target, so a
    // partly covered blit picks the same source pixels as a full one.
    clip.Intersect(target);
    Surface& d = *dst.surface;
    const Surface* s = src ? src->surface.get() : nullptr;
    for (const RECT& r : clip.Rects()) {
        for (int py = r.top; py < r.bottom; ++py) {
            int j = py - target.top;
            int srcY = 0;
            if (s) {
                int jj = flipY ? h - 1 - j : j;
                // Samples at the centre of the destination pixel. Shrinking 4 rows to 2 picks rows
                // 1 and 3; stretching 2 to 4 picks 0, 0, 1, 1. The product is 64-bit because two
                // large sizes would overflow an int.
                srcY = sy + int((int64_t(2 * jj + 1) * sh) / (2 * int64_t(h))) + src->offset.y;
                if (srcY < 0 || srcY >= s->Height()) continue;
            }
            uint32_t* row = d.Row(py);
            for (int px = r.left; px < r.right; ++px) {
                uint32_t sp = 0;
                if (s) {
                    int i = px - target.left;
                    int ii = flipX ? w - 1 - i : i;
                    int srcX = sx + int((int64_t(2 * ii + 1) * sw) / (2 * int64_t(w))) + src->offset.x;
                    // A pixel without a source is left as it is rather than filled.
                    if (srcX < 0 || srcX >= s->Width()) continue;
                    sp = s->Row(srcY)[srcX];
                }
                f(row[px], sp, px, py);
            }
        }
    }
    d.Touch();
}

// Call with GdiMutex held. It reports failure only by its result and leaves the last error to the
// caller. The offset joins origin and viewport, so logical source coordinates plus offset give
// surface coordinates.
bool SourceFromDc(HDC hdc, Source& src) {
    auto dc = FindDc(hdc);
    if (!dc || !dc->surface) return false;
    src.surface = dc->surface;
    src.offset = POINT{dc->origin.x + dc->viewport.x, dc->origin.y + dc->viewport.y};
    src.bkColor = dc->bkColor;
    return true;
}

BOOL RopBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
    std::lock_guard lock(GdiMutex());
    auto dst = FindDc(hdst);
    if (!dst || !dst->surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    uint32_t code = (rop >> 16) & 0xFF;
    bool needSource = UsesSource(rop);
    Source src;
    if (needSource) {
        // The source handle is looked at only when the operation depends on it, so a pure pattern
        // or fill operation may pass null.
        if (!SourceFromDc(hsrc, src)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        src = Detach(src, *dst->surface, sx + src.offset.x, sy + src.offset.y, sw, sh);
    } else {
        // Without a source the sizes just follow the destination, and Transfer reads no source
        // pixels.
        sw = w;
        sh = h;
    }
    bool needPattern = UsesPattern(rop);
    const Brush& brush = *dst->brush;
    // A null brush has no pattern to paint, so the call succeeds and draws nothing.
    if (needPattern && brush.style == BS_NULL) return TRUE;
    bool dstMono = dst->surface->Monochrome();
    bool srcMono = needSource && src.surface->Monochrome();
    uint32_t textPixel = ToPixel(dst->textColor), bkPixel = ToPixel(dst->bkColor);
    uint32_t srcBkPixel = ToPixel(src.bkColor);
    const Surface& d = *dst->surface;
    Transfer(*dst, x, y, w, h, needSource ? &src : nullptr, sx, sy, sw, sh,
             [&](uint32_t& out, uint32_t s, int px, int py) {
                 // Colour and monochrome meet through the DCs' text and background colours.
                 if (needSource && srcMono != dstMono) {
                     // From monochrome, set pixels take the destination's background colour and
                     // clear ones its text colour. Towards monochrome, pixels equal to the source
                     // DC's background colour become white and all others black.
                     if (srcMono)
                         s = (s & 0xFFFFFF) ? bkPixel : textPixel;
                     else
                         s = (s & 0xFFFFFF) == srcBkPixel ? 0xFFFFFFu : 0u;
                 }
                 uint32_t p = needPattern ? BrushPixel(brush, px, py, dst->origin, dst->textColor, dst->bkColor) : 0;
                 uint32_t v = Rop3(code, p, s, out);
                 // The operation can produce values that are neither black nor white, so a
                 // monochrome destination has them mapped back.
                 out = dstMono ? MapPixel(d, v) : v;
             });
    return TRUE;
}

// Shared by TransparentBlt and TransparentImage, which hold the lock and have resolved the source.
// The source comes by value, so swapping it for a detached copy stays local.
BOOL TransparentFrom(HDC hdst, int x, int y, int w, int h, Source src, int sx, int sy, int sw, int sh,
                     COLORREF transparent) {
    auto dst = FindDc(hdst);
    if (!dst || !dst->surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Unlike RopBlt, negative sizes are refused here, so nothing mirrors.
    if (w < 0 || h < 0 || sw < 0 || sh < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    src = Detach(src, *dst->surface, sx + src.offset.x, sy + src.offset.y, sw, sh);
    uint32_t key = ToPixel(transparent);
    const Surface& d = *dst->surface;
    Transfer(*dst, x, y, w, h, &src, sx, sy, sw, sh, [&](uint32_t& out, uint32_t s, int, int) {
        // The top byte is masked off before comparing, so a stored alpha value can't keep a pixel
        // from matching the key.
        if ((s & 0xFFFFFFu) != key) out = MapPixel(d, s);
    });
    return TRUE;
}

}  // namespace

// With equal sizes on both sides the scaling formula reduces to (2i + 1) * w / 2w = i, a plain
// copy.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    return RopBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
    return RopBlt(dst, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, UINT transparent) {
    std::lock_guard lock(GdiMutex());
    Source s;
    if (!SourceFromDc(src, s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TransparentFrom(dst, x, y, width, height, s, xSrc, ySrc, srcWidth, srcHeight, transparent);
}

BOOL TransparentImage(HDC dst, int x, int y, int width, int height, HANDLE src, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, COLORREF transparent) {
    std::lock_guard lock(GdiMutex());
    Source s;
    // The handle may name a bitmap or a DC; the bitmap is tried first. Its offset stays (0, 0), as
    // no DC origin or viewport applies.
    if (auto bitmap = FindBitmap(src)) {
        s.surface = bitmap->surface;
    } else if (!SourceFromDc(static_cast<HDC>(src), s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TransparentFrom(dst, x, y, width, height, s, xSrc, ySrc, srcWidth, srcHeight, transparent);
}

BOOL AlphaBlend(HDC hdst, int x, int y, int width, int height, HDC hsrc, int xSrc, int ySrc, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
    std::lock_guard lock(GdiMutex());
    auto dst = FindDc(hdst);
    Source src;
    if (!dst || !dst->surface || !SourceFromDc(hsrc, src)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The source rectangle must lie inside the source, and nothing mirrors.
    int left = xSrc + src.offset.x, top = ySrc + src.offset.y;
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || left < 0 ||
        top < 0 || left + srcWidth > src.surface->Width() || top + srcHeight > src.surface->Height()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The bounds check above needs the original surface, so it comes before the source is swapped
    // for a copy.
    src = Detach(src, *dst->surface, left, top, srcWidth, srcHeight);
    uint32_t ca = blend.SourceConstantAlpha;
    bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const Surface& d = *dst->surface;
    Transfer(*dst, x, y, width, height, &src, xSrc, ySrc, srcWidth, srcHeight, [&](uint32_t& out, uint32_t s, int, int) {
        uint32_t sa = perPixel ? (s >> 24) : 255;
        // Effective opacity is pixel alpha times constant alpha. With sa 128 and ca 255, keep is
        // 127.
        uint32_t keep = 255 - Div255(sa * ca);  // what is left of the destination
        uint32_t v = 0;
        for (int shift = 0; shift <= 24; shift += 8) {
            uint32_t sc = shift == 24 ? sa : (s >> shift) & 0xFF;
            uint32_t dc = (out >> shift) & 0xFF;
            // Per-pixel sources are taken as already multiplied by their alpha: sc 64, dc 255, ca
            // 255 and keep 127 give 64 + 127 = 191. Without pixel alpha it is a plain mix: sc 200,
            // dc 100, ca 51 give (10200 + 20400) / 255 = 120.
            uint32_t c = perPixel ? Div255(sc * ca) + Div255(dc * keep) : Div255(sc * ca + dc * (255 - ca));
            // A source channel larger than its alpha can push the sum past 255; uncapped, it would
            // spill into the next channel.
            v |= std::min<uint32_t>(c, 255) << shift;
        }
        out = d.Monochrome() ? MapPixel(d, v) : v;
    });
    return TRUE;
}
