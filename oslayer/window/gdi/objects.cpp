// The GDI object table, stock objects, pens, brushes and the object calls.
#include "window/gdi/objects.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "oslayer/kernel.h"
#include "window/gdi/font_engine.h"

namespace oslayer::gdi {
namespace {

// Maps handle values to shared objects and implements the calls that create, select, query and
// delete them. A DC keeps both the handle and a shared pointer for each selected object, so an
// object deleted while selected leaves the table but lives on until the DC lets go of it. Stock
// objects are built on first request and flagged, which makes DeleteObject leave them in place.
// The public calls take GdiMutex(), which is not recursive, so the helpers that expect it held
// must not call them.
struct Table {
    // Handle values stay clear of the small sys-colour brush values and are
    // never reused within a process.
    uintptr_t next = 0x10000;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
};

Table& TheTable() {
    static Table table;
    return table;
}

// COLOR_GRADIENTINACTIVECAPTION is the highest index accepted, hence the plus one.
constexpr int kSysColorCount = COLOR_GRADIENTINACTIVECAPTION + 1;

// The flag set here is what DeleteObject checks before erasing.
HGDIOBJ MakeStock(std::shared_ptr<Object> object) {
    object->stock = true;
    return Insert(std::move(object));
}

HGDIOBJ StockBrush(int style, COLORREF color) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = color;
    return MakeStock(b);
}

HGDIOBJ StockPen(int style, COLORREF color) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = color;
    return MakeStock(p);
}

// The LOGFONT is filled in before InstanceFor reads it. The negative height asks for a 12-pixel
// em, not a 12-pixel cell.
HGDIOBJ StockFont() {
    auto f = std::make_shared<Font>();
    f->lf.lfHeight = -12;
    f->lf.lfWeight = FW_NORMAL;
    f->lf.lfCharSet = GB2312_CHARSET;
    wcscpy(f->lf.lfFaceName, L"宋体");
    f->instance = InstanceFor(f->lf);
    return MakeStock(f);
}

// Removes the flag first, then checks the range; -1 means no such colour.
int SysColorIndex(uintptr_t value) {
    uintptr_t index = value & ~uintptr_t(SYS_COLOR_INDEX_FLAG);
    if (index >= uintptr_t(kSysColorCount)) return -1;
    return int(index);
}

}  // namespace

// The counter only goes up, so a new object never takes over the handle of a deleted one.
HGDIOBJ Insert(std::shared_ptr<Object> object) {
    Table& t = TheTable();
    uintptr_t value = t.next++;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

// Returns a shared reference, so the object survives even if its entry is erased while the caller
// uses it. A null handle finds nothing, since values start at 0x10000.
std::shared_ptr<Object> Find(HGDIOBJ handle) {
    Table& t = TheTable();
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

// Drops only the table's reference; DCs that have the object selected keep theirs.
void Erase(HGDIOBJ handle) { TheTable().objects.erase(reinterpret_cast<uintptr_t>(handle)); }

// The whole set is built on the first call. Indices without an assignment stay null and are
// reported like out-of-range ones. The two fonts are separate objects but share one FontInstance,
// because their LOGFONTs are equal.
HGDIOBJ StockObject(int index) {
    static std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> stock = [] {
        std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> s{};
        s[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
        s[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
        s[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
        s[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
        s[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
        s[NULL_BRUSH] = StockBrush(BS_NULL, 0);
        s[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
        s[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
        s[NULL_PEN] = StockPen(PS_NULL, 0);
        s[SYSTEM_FONT] = StockFont();
        s[DEFAULT_GUI_FONT] = StockFont();
        return s;
    }();
    if (index < 0 || index >= int(stock.size())) return nullptr;
    return stock[index];
}

HGDIOBJ DefaultBitmap() {
    static HGDIOBJ bitmap = [] {
        auto b = std::make_shared<Bitmap>();
        b->surface = Surface::Create(1, 1, true);
        return MakeStock(b);
    }();
    return bitmap;
}

std::shared_ptr<Brush> FindBrush(HBRUSH brush) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // Small values are colour indices plus one, so 6 means index 5; real handles start at 0x10000
    // and cannot be mistaken for them. Values carrying the flag take the same path. Zero goes to
    // the ordinary lookup, which finds nothing.
    if (value != 0 && (value < 0x10000 || (value & SYS_COLOR_INDEX_FLAG))) {
        int index = SysColorIndex(value - 1);
        if (index < 0) return nullptr;
        return FindAs<Brush>(GetSysColorBrushLocked(index), Kind::Brush);
    }
    return FindAs<Brush>(brush, Kind::Brush);
}

// Each brush is made on first request and kept, so SysColor is read once per index. Being stock,
// it survives DeleteObject and the stored handle stays valid.
HBRUSH GetSysColorBrushLocked(int index) {
    static std::array<HGDIOBJ, kSysColorCount> brushes{};
    if (index < 0 || index >= kSysColorCount) return nullptr;
    if (!brushes[index]) brushes[index] = StockBrush(BS_SOLID, SysColor(index));
    return static_cast<HBRUSH>(brushes[index]);
}

// hasAppClip keeps "no clip" apart from an empty region. The region is stored by value, so the DC
// does not depend on the caller's object afterwards. The result describes the combined clip, not
// just the region passed in.
int SelectClipLocked(Dc& dc, const Region* region) {
    dc.hasAppClip = region != nullptr;
    dc.appClip = region ? *region : Region();
    return dc.Clip().Kind();
}

}  // namespace oslayer::gdi

using namespace oslayer::gdi;

HGDIOBJ GetStockObject(int index) {
    std::lock_guard lock(GdiMutex());
    HGDIOBJ h = StockObject(index);
    if (!h) SetLastError(ERROR_INVALID_PARAMETER);
    return h;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    auto object = Find(obj);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = nullptr;
    switch (object->kind) {
        case Kind::Pen:
            // Handle and pointer change together: the handle is what the next selection returns,
            // and the pointer keeps the object alive after its handle is deleted.
            old = dc->penHandle;
            dc->penHandle = obj;
            dc->pen = std::static_pointer_cast<Pen>(object);
            return old;
        case Kind::Brush:
            old = dc->brushHandle;
            dc->brushHandle = obj;
            dc->brush = std::static_pointer_cast<Brush>(object);
            return old;
        case Kind::Font:
            old = dc->fontHandle;
            dc->fontHandle = obj;
            dc->font = std::static_pointer_cast<Font>(object);
            return old;
        case Kind::Bitmap: {
            // Only memory DCs can change their bitmap; others get null with the last error left
            // untouched.
            if (!dc->memory) return nullptr;
            auto bitmap = std::static_pointer_cast<Bitmap>(object);
            old = dc->bitmapHandle;
            dc->bitmapHandle = obj;
            dc->bitmap = bitmap;
            // The drawing target and system clip follow the new bitmap, since the old bounds could
            // reach past a smaller surface.
            dc->surface = bitmap->surface;
            dc->systemClip = Region(bitmap->surface->Bounds());
            return old;
        }
        case Kind::Region: {
            auto region = std::static_pointer_cast<RegionObject>(object);
            // For a region the result is the clip's kind cast to a handle, not a previous object.
            // The DC keeps no reference to this handle.
            return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipLocked(*dc, &region->region)));
        }
        default: return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ obj) {
    std::lock_guard lock(GdiMutex());
    auto object = Find(obj);
    // DCs and image lists share the table but are refused here; an image list goes through
    // ImageList_Destroy.
    if (!object || object->kind == Kind::Dc || object->kind == Kind::ImageList) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting a stock object reports success but leaves it usable.
    if (!object->stock) Erase(obj);
    return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return dc->penHandle;
        case OBJ_BRUSH: return dc->brushHandle;
        case OBJ_FONT: return dc->fontHandle;
        case OBJ_BITMAP: return dc->bitmapHandle;
        default: return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ obj) {
    std::lock_guard lock(GdiMutex());
    auto object = Find(obj);
    if (!object) return 0;
    switch (object->kind) {
        case Kind::Pen: return OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Font: return OBJ_FONT;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Region: return OBJ_REGION;
        // One kind covers both DC types; the memory flag tells them apart.
        case Kind::Dc: return std::static_pointer_cast<Dc>(object)->memory ? OBJ_MEMDC : OBJ_DC;
        default: return 0;
    }
}

namespace {

// A null buffer asks for the full size, whatever `size` says. A short buffer gets the leading
// bytes: 8 of a 16-byte structure are copied and 8 is returned.
int CopyOut(const void* data, int needed, int size, LPVOID buffer) {
    if (!buffer) return needed;
    if (size <= 0) return 0;
    int n = size < needed ? size : needed;
    memcpy(buffer, data, size_t(n));
    return n;
}

}  // namespace

int GetObject(HGDIOBJ obj, int size, LPVOID buffer) {
    std::lock_guard lock(GdiMutex());
    auto object = Find(obj);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (object->kind) {
        case Kind::Pen: {
            auto p = std::static_pointer_cast<Pen>(object);
            // LOGPEN holds the width in the x part of a POINT; y is unused and set to 0.
            LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
            return CopyOut(&lp, sizeof lp, size, buffer);
        }
        case Kind::Brush: {
            auto b = std::static_pointer_cast<Brush>(object);
            LOGBRUSH lb{UINT(b->style), b->color, 0};
            return CopyOut(&lb, sizeof lb, size, buffer);
        }
        case Kind::Font: {
            auto f = std::static_pointer_cast<Font>(object);
            return CopyOut(&f->lf, sizeof f->lf, size, buffer);
        }
        case Kind::Bitmap: {
            auto b = std::static_pointer_cast<Bitmap>(object);
            const Surface& s = *b->surface;
            BITMAP bm{};
            bm.bmWidth = s.Width();
            bm.bmHeight = s.Height();
            bm.bmPlanes = 1;
            bm.bmBitsPixel = s.Monochrome() ? 1 : 32;
            // Monochrome rows are reported as one bit per pixel, padded to 16 bits: width 17 gives
            // 4 bytes. This is not how the surface stores them, which is four bytes per pixel in
            // both cases.
            bm.bmWidthBytes = s.Monochrome() ? ((s.Width() + 15) / 16) * 2 : s.Width() * 4;
            // Null unless the bitmap is a DIB section.
            bm.bmBits = b->dibBits;
            return CopyOut(&bm, sizeof bm, size, buffer);
        }
        default: return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    p->style = style;
    // Zero and negative widths become one pixel.
    p->width = width < 1 ? 1 : width;
    p->color = color & 0xFFFFFFu;
    // The pen is not shared until it is inserted, so filling it in needs no lock.
    std::lock_guard lock(GdiMutex());
    return static_cast<HPEN>(Insert(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<Brush>();
    // The style is left at the Brush default, BS_SOLID; the mask drops the top byte of the colour.
    b->color = color & 0xFFFFFFu;
    std::lock_guard lock(GdiMutex());
    return static_cast<HBRUSH>(Insert(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    std::lock_guard lock(GdiMutex());
    auto bm = FindBitmap(bitmap);
    if (!bm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Surface& src = *bm->surface;
    // The brush gets its own copy, so drawing into the bitmap or deleting it later does not change
    // the pattern. Rows take four bytes per pixel even when the surface is monochrome.
    auto copy = Surface::Create(src.Width(), src.Height(), src.Monochrome());
    for (int y = 0; y < src.Height(); ++y) memcpy(copy->Row(y), src.Row(y), size_t(src.Width()) * 4);
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN;
    b->pattern = copy;
    return static_cast<HBRUSH>(Insert(b));
}

HBRUSH GetSysColorBrush(int index) {
    std::lock_guard lock(GdiMutex());
    // The flag is removed here because GetSysColorBrushLocked checks the plain index against its
    // range.
    return GetSysColorBrushLocked(index & ~SYS_COLOR_INDEX_FLAG);
}
