// Image lists: a row of equal cells with an optional transparency mask.
#include <algorithm>
#include <cstring>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

using namespace oslayer::gdi;

namespace {

// Keeps same-sized images side by side in one wide surface and draws them cell by cell. Both add
// calls go through Append, which builds a wider strip and differs only in the test for see-through
// pixels. The lists live in the same handle table as other GDI objects, and the public calls hold
// GdiMutex() while they look one up and use it.
std::shared_ptr<ImageList> FindList(HIMAGELIST list) {
    return FindAs<ImageList>(reinterpret_cast<HGDIOBJ>(list), Kind::ImageList);
}

// Appends the cells of `image`; `transparentAt` says which of its pixels are
// see-through. Returns the first new index or -1.
template <class F>
int Append(ImageList& list, const Surface& image, F transparentAt) {
    // Only whole cells count: a 40-pixel image in a list of 16-pixel cells adds two and drops the
    // last 8 columns.
    int added = image.Width() / list.cx;
    if (added <= 0) return -1;
    int oldCount = list.count;
    int newCount = oldCount + added;
    // Caps the strip at 16 * 1024 * 1024 pixels, multiplied in 64 bits so the check itself cannot
    // overflow.
    if (int64_t(newCount) * list.cx * list.cy > (int64_t(16) << 20)) return -1;
    auto grown = Surface::Create(newCount * list.cx, list.cy);
    std::vector<uint8_t> transparent(size_t(newCount) * size_t(list.cx) * size_t(list.cy), 0);
    int oldWidth = oldCount * list.cx, newWidth = newCount * list.cx;
    for (int y = 0; y < list.cy; ++y) {
        if (oldCount) {
            // The row length changes with the cell count, so old pixels and mask bytes are copied
            // row by row to their new offsets.
            memcpy(grown->Row(y), list.images->Row(y), size_t(oldWidth) * 4);
            if (list.masked)
                memcpy(&transparent[size_t(y) * size_t(newWidth)], &list.transparent[size_t(y) * size_t(oldWidth)],
                       size_t(oldWidth));
        }
        // An image shorter than the cell has no more rows to give; the old cells' part of this row
        // is already copied. Mask bytes left at 0 mean opaque.
        if (y >= image.Height()) continue;
        for (int x = 0; x < added * list.cx; ++x) {
            grown->Row(y)[oldWidth + x] = image.Row(y)[x];
            if (list.masked && transparentAt(x, y)) transparent[size_t(y) * size_t(newWidth) + size_t(oldWidth + x)] = 1;
        }
    }
    // The list changes only here, after the new strip is complete, so the early failures leave it
    // as it was.
    list.images = grown;
    if (list.masked) list.transparent.swap(transparent);
    list.count = newCount;
    return oldCount;
}

}  // namespace

// No surface is made yet: `images` stays null until the first add, which is why Append checks
// oldCount before copying. The last two arguments are ignored.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    std::lock_guard lock(GdiMutex());
    return reinterpret_cast<HIMAGELIST>(Insert(list));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard lock(GdiMutex());
    // The kind check keeps a handle to another sort of object from being erased here.
    if (!FindList(list)) return FALSE;
    Erase(reinterpret_cast<HGDIOBJ>(list));
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard lock(GdiMutex());
    auto l = FindList(list);
    return l ? l->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    std::lock_guard lock(GdiMutex());
    auto l = FindList(list);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    std::lock_guard lock(GdiMutex());
    auto l = FindList(list);
    auto img = FindBitmap(image);
    if (!l || !img) return -1;
    auto m = mask ? FindBitmap(mask) : nullptr;
    const Surface* ms = m ? m->surface.get() : nullptr;
    return Append(*l, *img->surface, [&](int x, int y) {
        // White in the mask means see-through. Without a mask, or where it is smaller than the
        // image, pixels are opaque.
        return ms && x < ms->Width() && y < ms->Height() && (ms->Row(y)[x] & 0xFFFFFFu) == 0xFFFFFFu;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    std::lock_guard lock(GdiMutex());
    auto l = FindList(list);
    auto img = FindBitmap(image);
    if (!l || !img) return -1;
    const Surface& s = *img->surface;
    uint32_t key = ToPixel(mask);
    // Compares colour bits only, ignoring the top byte. In a list created without ILC_MASK the key
    // has no effect and the pixels stay opaque.
    return Append(*l, s, [&](int x, int y) { return (s.Row(y)[x] & 0xFFFFFFu) == key; });
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
    std::lock_guard lock(GdiMutex());
    auto l = FindList(list);
    auto dc = FindDc(hdc);
    // An empty list fails the index test, so `images` is set whenever drawing goes on.
    if (!l || !dc || !dc->surface || index < 0 || index >= l->count) return FALSE;
    Region clip = dc->Clip();
    Surface& d = *dc->surface;
    int width = l->count * l->cx;
    int sx = dc->SX(x), sy = dc->SY(y);
    for (int j = 0; j < l->cy; ++j) {
        for (int i = 0; i < l->cx; ++i) {
            int src = index * l->cx + i;
            if (l->masked && l->transparent[size_t(j) * size_t(width) + size_t(src)]) continue;
            // The clip test comes before the write, so pixels outside the clip are left alone;
            // MapPixel reduces colours to black or white on a monochrome target.
            if (clip.Contains(sx + i, sy + j)) d.Row(sy + j)[sx + i] = MapPixel(d, l->images->Row(j)[src]);
        }
    }
    d.Touch();
    return TRUE;
}
