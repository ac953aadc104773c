// Internal to GDI: the object table and the objects behind the handles. Every
// function here expects GdiMutex() held.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "window/gdi/surface.h"

namespace oslayer::gdi {

class FontInstance;

std::mutex& GdiMutex();

enum class Kind { Pen, Brush, Font, Bitmap, Region, Dc, ImageList };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    int style = BS_SOLID;
    COLORREF color = 0;
    std::shared_ptr<Surface> pattern;  // BS_PATTERN
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    void* dibBits = nullptr;  // DIB sections only
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONT lf{};
    std::shared_ptr<FontInstance> instance;
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    Region region;
};

struct ImageList : Object {
    ImageList() : Object(Kind::ImageList) {}
    int cx = 0;
    int cy = 0;
    bool masked = false;
    int count = 0;
    std::shared_ptr<Surface> images;  // one row of cx-wide cells
    std::vector<uint8_t> transparent;  // per pixel of `images`, masked lists only
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = false;
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;
    POINT origin{};     // surface position of the device's (0, 0)
    Region systemClip;  // surface coordinates
    bool hasAppClip = false;
    Region appClip;  // device coordinates
    POINT viewport{};

    HGDIOBJ penHandle = nullptr;
    std::shared_ptr<Pen> pen;
    HGDIOBJ brushHandle = nullptr;
    std::shared_ptr<Brush> brush;
    HGDIOBJ fontHandle = nullptr;
    std::shared_ptr<Font> font;
    HGDIOBJ bitmapHandle = nullptr;  // memory DCs
    std::shared_ptr<Bitmap> bitmap;

    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    POINT position{};  // MoveToEx/LineTo, logical

    // Logical to surface coordinates.
    int SX(int x) const { return x + viewport.x + origin.x; }
    int SY(int y) const { return y + viewport.y + origin.y; }
    RECT ToSurface(const RECT& rc) const {
        return RECT{SX(rc.left), SY(rc.top), SX(rc.right), SY(rc.bottom)};
    }
    // What drawing may touch, in surface coordinates.
    Region Clip() const;
};

HGDIOBJ Insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(HGDIOBJ handle);
void Erase(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ handle, Kind kind) {
    auto object = Find(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<Dc> FindDc(HDC hdc) { return FindAs<Dc>(hdc, Kind::Dc); }
inline std::shared_ptr<Bitmap> FindBitmap(HGDIOBJ h) { return FindAs<Bitmap>(h, Kind::Bitmap); }
// Also takes (HBRUSH)(COLOR_x + 1).
std::shared_ptr<Brush> FindBrush(HBRUSH brush);

HGDIOBJ StockObject(int index);
// The 1 x 1 monochrome bitmap every memory DC starts with.
HGDIOBJ DefaultBitmap();
COLORREF SysColor(int index);
HBRUSH GetSysColorBrushLocked(int index);
// Sets or (NULL) removes the app clip, in device coordinates.
int SelectClipLocked(Dc& dc, const Region* region);

// Nearest of black and white for monochrome surfaces.
inline uint32_t MapPixel(const Surface& s, uint32_t pixel) {
    if (!s.Monochrome()) return pixel & 0xFFFFFFu;
    uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 383 ? 0xFFFFFFu : 0u;
}

}  // namespace oslayer::gdi
