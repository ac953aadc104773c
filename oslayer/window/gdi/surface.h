// Internal to the layer: framebuffers, clip regions and the seam through which
// the window manager makes window DCs on the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/gdi.h"

namespace oslayer::gdi {

// Pixels are 32-bit words 0xAARRGGBB (the byte order of a 32-bit DIB).
// Drawing writes 0 alpha; copies keep it.
inline uint32_t ToPixel(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
inline COLORREF ToColorRef(uint32_t p) { return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu); }

class Surface {
public:
    // Owned, zeroed memory, rows top-down.
    static std::shared_ptr<Surface> Create(int width, int height, bool monochrome = false);
    // Memory of someone else (a DIB section, shared memory): `top` is the
    // first row on screen, `stride` in bytes (negative for bottom-up rows).
    // `owner` keeps the memory alive.
    static std::shared_ptr<Surface> Wrap(uint8_t* top, int width, int height, ptrdiff_t stride,
                                         std::shared_ptr<void> owner);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Monochrome bitmaps hold only 0x000000 and 0xFFFFFF.
    bool Monochrome() const { return monochrome_; }
    RECT Bounds() const { return RECT{0, 0, width_, height_}; }
    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(top_ + y * stride_); }
    // Counts changes, so a viewer can tell when to copy the pixels again.
    uint64_t Generation() const { return generation_.load(std::memory_order_relaxed); }
    void Touch() { generation_.fetch_add(1, std::memory_order_relaxed); }

private:
    Surface() = default;
    int width_ = 0;
    int height_ = 0;
    bool monochrome_ = false;
    uint8_t* top_ = nullptr;
    ptrdiff_t stride_ = 0;
    std::shared_ptr<void> owner_;
    std::atomic<uint64_t> generation_{0};
};

// A set of disjoint rectangles.
class Region {
public:
    Region() = default;
    explicit Region(const RECT& rc);

    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    RECT Bounds() const;
    bool Contains(int x, int y) const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;

    void Intersect(const RECT& rc);
    void Intersect(const Region& other);
    void Subtract(const RECT& rc);
    void Subtract(const Region& other);
    void Unite(const RECT& rc);
    void Unite(const Region& other);
    void Offset(int dx, int dy);

private:
    std::vector<RECT> rects_;
};

// The one pixel lock: every drawing call holds it, and so must anyone who
// reads a surface's pixels directly (a viewer, a screenshot).
std::unique_lock<std::mutex> LockPixels();

// The screen: TERMINAL_SCREEN=WIDTHxHEIGHT, 240x320 by default.
SIZE ScreenSize();
std::shared_ptr<Surface> ScreenSurface();

// A display DC on `surface` whose logical (0, 0) lies at `origin` and whose
// drawing stays inside `clip` (surface coordinates). ReleaseDC or DeleteDC
// frees it.
HDC CreateSurfaceDc(std::shared_ptr<Surface> surface, POINT origin, const Region& clip, HWND hwnd);
// Moves an existing display DC (the window moved or the visible part changed).
bool SetSurfaceDcGeometry(HDC hdc, POINT origin, const Region& clip);
HWND DcWindow(HDC hdc);
std::shared_ptr<Surface> DcSurface(HDC hdc);
std::shared_ptr<Surface> BitmapSurface(HBITMAP bitmap);

// The rectangles behind a region handle (HRGN), read and replaced; false
// when the handle is not a region. They take the GDI lock themselves.
bool RegionOfHandle(HRGN rgn, Region& out);
bool SetRegionOfHandle(HRGN rgn, const Region& region);

// GetDC(hwnd) for a window asks this; it is called without any GDI lock held.
using WindowDcProvider = HDC (*)(HWND hwnd);
void SetWindowDcProvider(WindowDcProvider provider);

// PNG of `area` (surface coordinates, clipped to the surface). The caller must
// not hold LockPixels.
bool EncodePng(const Surface& surface, const RECT& area, std::vector<uint8_t>& png);
bool SavePng(const Surface& surface, const RECT& area, const std::string& hostPath);

}  // namespace oslayer::gdi
