// Device contexts: memory DCs, the screen DC and the window manager's seam.
#include <atomic>
#include <utility>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

namespace oslayer::gdi {
namespace {

// Creates, hands out and frees device contexts, and reads or changes their drawing attributes.
// Memory DCs start on the default bitmap, screen DCs wrap the screen surface, and window DCs come
// from a provider the window manager registers. Table lookups and attribute changes run under
// GdiMutex; the provider pointer is atomic instead, so GetDC can read it and call it without
// holding that lock. Surface-backed DCs end in ReleaseDC or DeleteDC, memory DCs in DeleteDC.
std::atomic<WindowDcProvider> provider{nullptr};

// Call with GdiMutex held. Pen, brush and font are stored both as handle and as object, so drawing
// code can use the object without a lookup. The surface is left for the caller to set.
std::shared_ptr<Dc> NewDc() {
    auto dc = std::make_shared<Dc>();
    dc->penHandle = StockObject(BLACK_PEN);
    dc->pen = FindAs<Pen>(dc->penHandle, Kind::Pen);
    dc->brushHandle = StockObject(WHITE_BRUSH);
    dc->brush = FindAs<Brush>(dc->brushHandle, Kind::Brush);
    dc->fontHandle = StockObject(SYSTEM_FONT);
    dc->font = FindAs<Font>(dc->fontHandle, Kind::Font);
    return dc;
}

}  // namespace

// Takes GdiMutex itself. A null surface gives a null handle with no last error set.
HDC CreateSurfaceDc(std::shared_ptr<Surface> surface, POINT origin, const Region& clip, HWND hwnd) {
    if (!surface) return nullptr;
    std::lock_guard lock(GdiMutex());
    auto dc = NewDc();
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->systemClip = clip;
    dc->hwnd = hwnd;
    return static_cast<HDC>(Insert(dc));
}

bool SetSurfaceDcGeometry(HDC hdc, POINT origin, const Region& clip) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    // Memory DCs are refused: their clip follows the bitmap they draw on, not a window's position.
    if (!dc || dc->memory) return false;
    dc->origin = origin;
    dc->systemClip = clip;
    return true;
}

HWND DcWindow(HDC hdc) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    return dc ? dc->hwnd : nullptr;
}

// The result shares ownership, so the pixels outlive the DC if it is deleted meanwhile.
std::shared_ptr<Surface> DcSurface(HDC hdc) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    return dc ? dc->surface : nullptr;
}

std::shared_ptr<Surface> BitmapSurface(HBITMAP bitmap) {
    std::lock_guard lock(GdiMutex());
    auto b = FindBitmap(bitmap);
    return b ? b->surface : nullptr;
}

void SetWindowDcProvider(WindowDcProvider p) { provider.store(p); }

}  // namespace oslayer::gdi

using namespace oslayer::gdi;

HDC CreateCompatibleDC(HDC hdc) {
    std::lock_guard lock(GdiMutex());
    // Null is allowed. Any other handle is only checked for validity; no attributes are copied
    // from it.
    if (hdc && !FindDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto dc = NewDc();
    dc->memory = true;
    // Selecting a bitmap from the start gives the DC a valid surface and a clip of that surface's
    // bounds before the application selects its own.
    dc->bitmapHandle = DefaultBitmap();
    dc->bitmap = FindBitmap(dc->bitmapHandle);
    dc->surface = dc->bitmap->surface;
    dc->systemClip = Region(dc->surface->Bounds());
    return static_cast<HDC>(Insert(dc));
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard lock(GdiMutex());
    // Memory and surface DCs are both accepted here, unlike in ReleaseDC.
    if (!FindDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Erase(hdc);
    return TRUE;
}

// A null window means the whole screen. Otherwise the provider decides; no provider and a null
// answer from it both end in ERROR_INVALID_WINDOW_HANDLE. The caller gets a newly created DC for
// the screen each time.
HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        auto screen = ScreenSurface();
        return CreateSurfaceDc(screen, POINT{0, 0}, Region(screen->Bounds()), nullptr);
    }
    WindowDcProvider p = provider.load();
    HDC hdc = p ? p(hwnd) : nullptr;
    if (!hdc) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return hdc;
}

// The window argument is ignored; the DC handle alone decides. The result is 1 if freed, otherwise
// 0, with no last error set.
int ReleaseDC(HWND, HDC hdc) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    // Memory DCs are freed with DeleteDC only.
    if (!dc || dc->memory) return 0;
    Erase(hdc);
    return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return 0;
    switch (index) {
        // A memory DC reports the screen's size, not that of its selected bitmap, which may be as
        // small as 1 x 1.
        case HORZRES: return dc->memory ? ScreenSize().cx : dc->surface->Width();
        case VERTRES: return dc->memory ? ScreenSize().cy : dc->surface->Height();
        case BITSPIXEL: return dc->surface && dc->surface->Monochrome() ? 1 : 32;
        case PLANES: return 1;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        default: return 0;
    }
}

namespace {

// Runs f on the DC with the lock held, or sets ERROR_INVALID_HANDLE and returns fail. The type of
// fail is worked out from f's result, so CLR_INVALID, 0 or FALSE converts to whatever the lambda
// returns.
template <class F>
auto WithDc(HDC hdc, decltype(std::declval<F>()(std::declval<Dc&>())) fail, F f) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return fail;
    }
    return f(*dc);
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](Dc& dc) {
        COLORREF old = dc.textColor;
        // Keeps only the three colour bytes: 0x02FF0000 is stored as 0xFF0000. A stored colour
        // therefore never equals CLR_INVALID, the failure result.
        dc.textColor = color & 0xFFFFFFu;
        return old;
    });
}

COLORREF GetTextColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.textColor; });
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [&](Dc& dc) {
        COLORREF old = dc.bkColor;
        dc.bkColor = color & 0xFFFFFFu;
        return old;
    });
}

COLORREF GetBkColor(HDC hdc) {
    return WithDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.bkColor; });
}

int SetBkMode(HDC hdc, int mode) {
    return WithDc(hdc, 0, [&](Dc& dc) {
        if (mode != TRANSPARENT && mode != OPAQUE) {
            // A bad mode leaves the old one in place and returns 0, as an invalid handle does; the
            // last error tells them apart.
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        int old = dc.bkMode;
        dc.bkMode = mode;
        return old;
    });
}

int GetBkMode(HDC hdc) {
    return WithDc(hdc, 0, [](Dc& dc) { return dc.bkMode; });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // The old origin is written before it is replaced, and a null pointer skips that.
        if (old) *old = dc.viewport;
        dc.viewport = POINT{x, y};
        return TRUE;
    });
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // A null pointer fails without setting the last error.
        if (!org) return FALSE;
        *org = dc.viewport;
        return TRUE;
    });
}
