// Icons: ICO decoding, the system icons of message boxes, drawing through
// an AND mask and an XOR image.
#include "window/dialog/icons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "oslayer/kernel.h"
#include "oslayer/user.h"
#include "window/dialog/resource_table.h"

namespace oslayer::dialog {
namespace {

// Keeps icons as pairs of equal-sized 32-bit bitmaps in one process-wide table and hands out
// counter values as handles. Icons come from ICO bytes, from shapes drawn for the stock
// identifiers, or from copies of a caller's bitmaps. The first two pass through FromPixels, which
// blackens transparent pixels, and all of them end in Insert. Drawing looks up the handle, ANDs
// the mask onto the target and then XORs the image over it. One mutex guards the table and
// LoadIcon's two caches; Insert takes it, so it must not be held while an icon is being made.
struct Icon {
    HBITMAP color = nullptr;  // 32 bits, black where transparent
    HBITMAP mask = nullptr;   // 32 bits, white where transparent
    int width = 0;
    int height = 0;
    // Set for icons that LoadIcon caches and may hand to several callers; DestroyIcon then reports
    // success but frees nothing.
    bool shared = false;
};

struct Icons {
    std::mutex mutex;
    std::map<uintptr_t, Icon> byHandle;
    // Only ever counts up, so a destroyed handle fails its lookup instead of naming a newer icon.
    uintptr_t next = 0x000A0000u;
    std::map<const void*, HICON> fromResource;  // LoadIcon's shared icons by resource bytes
    std::map<uintptr_t, HICON> system;           // by IDI_ number
};

// The table is allocated once and not deleted, so it stays usable for code that runs during static
// destruction.
Icons& TheIcons() {
    static Icons* icons = new Icons;
    return *icons;
}

// Takes over both bitmaps: from here on the table entry owns them, and DestroyIcon releases them
// for an icon that is not shared. Takes the mutex itself, which is not recursive, so a caller
// holding it would deadlock.
HICON Insert(Icon icon) {
    Icons& t = TheIcons();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = t.next++;
    t.byHandle[id] = icon;
    return reinterpret_cast<HICON>(id);
}

// Copies the entry out under the lock so that the caller can draw without holding it. The bitmaps
// in the copy still belong to the table and must not be deleted.
bool Lookup(HICON handle, Icon* icon) {
    Icons& t = TheIcons();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.byHandle.end()) return false;
    *icon = it->second;
    return true;
}

// Pixels top-down, 0x00RRGGBB; `transparent` marks the mask.
HICON FromPixels(int width, int height, std::vector<uint32_t> pixels, const std::vector<bool>& transparent,
                 bool shared) {
    // Both vectors hold width * height elements in the same order; the loop indexes `transparent`
    // by the pixel position.
    std::vector<uint32_t> mask(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // XOR with black leaves the target as it was, so a transparent pixel has to be exactly 0
        // whatever colour the source stored there.
        if (transparent[i]) pixels[i] = 0;
        mask[i] = transparent[i] ? 0x00FFFFFFu : 0u;
    }
    Icon icon;
    icon.color = CreateBitmap(width, height, 1, 32, pixels.data());
    icon.mask = CreateBitmap(width, height, 1, 32, mask.data());
    icon.width = width;
    icon.height = height;
    icon.shared = shared;
    // Either bitmap may have been created without the other, so the survivor is released before
    // failing.
    if (!icon.color || !icon.mask) {
        if (icon.color) DeleteObject(icon.color);
        if (icon.mask) DeleteObject(icon.mask);
        return nullptr;
    }
    return Insert(icon);
}

template <typename T>
bool Read(const unsigned char* data, size_t size, size_t offset, T* out) {
    // Comparing against size - offset after checking offset > size keeps the unsigned subtraction
    // from wrapping. With size 10 and offset 8 a 4-byte read fails, because only 2 bytes remain.
    if (offset > size || size - offset < sizeof(T)) return false;
    // The offset need not suit T's alignment, which is why the bytes are copied rather than read
    // through a cast pointer.
    std::memcpy(out, data + offset, sizeof(T));
    return true;
}

// One directory entry of an ICO file. Its size and depth only rank the candidates; DecodeImage
// takes the real ones from the image's own header.
struct DirEntry {
    int width;
    int height;
    int bpp;
    uint32_t bytes;
    uint32_t offset;
};

// One DIB image of an ICO file: XOR bits then the AND mask, the height of
// the header counting both.
HICON DecodeImage(const unsigned char* data, size_t size, const DirEntry& e, bool shared) {
    // The entry's range must lie inside the file; afterwards every offset is relative to the image
    // and checked against its length.
    if (e.offset > size || size - e.offset < e.bytes) return nullptr;
    const unsigned char* image = data + e.offset;
    size_t imageSize = e.bytes;
    BITMAPINFOHEADER h{};
    if (!Read(image, imageSize, 0, &h) || h.biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
    int width = h.biWidth;
    // A 32x32 icon has 64 here, for the colour rows plus the mask rows. A negative height, the
    // mark of a top-down DIB, is turned away by the next check.
    int height = h.biHeight / 2;
    int bpp = h.biBitCount;
    if (width <= 0 || height <= 0 || width > 512 || height > 512) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    // A biClrUsed of 0 means a full palette: 16 entries for 4 bits, 256 for 8. Images of 24 and 32
    // bits are read as having none.
    size_t colors = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
    if (colors > 256) return nullptr;
    size_t paletteAt = h.biSize;
    size_t xorAt = paletteAt + colors * 4;
    // Rows are padded to 4 bytes. A width of 17 at 24 bits needs 408 bits, which rounds up to 13
    // words or 52 bytes; the one-bit mask row of the same width takes 4.
    size_t xorStride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t andAt = xorAt + xorStride * height;
    size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    // The colour rows must be complete, but a missing or short mask is tolerated and leaves the
    // pixels opaque unless alpha decides otherwise.
    if (andAt > imageSize) return nullptr;
    bool hasMask = imageSize - andAt >= andStride * height;

    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    std::vector<bool> transparent(pixels.size(), false);
    bool alphaSeen = false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = image + xorAt + xorStride * (height - 1 - y);  // bottom-up
        const unsigned char* andRow = image + andAt + andStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t p = 0;
            if (bpp <= 8) {
                unsigned index;
                if (bpp == 8) {
                    index = row[x];
                } else if (bpp == 4) {
                    // The left pixel of a pair is in the high four bits: x = 0 shifts by 4, x = 1
                    // by 0.
                    index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
                } else {
                    // The leftmost pixel is the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
                    // The mask below is read the same way.
                    index = (row[x / 8] >> (7 - (x & 7))) & 1;
                }
                // A palette may be shorter than the depth allows; an index beyond it stays black
                // instead of reading past the entries.
                if (index < colors) {
                    const unsigned char* q = image + paletteAt + index * 4;
                    // Palette entries and pixels are stored blue, green, red, and are turned into
                    // 0x00RRGGBB here.
                    p = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
                }
            } else {
                const unsigned char* q = row + static_cast<size_t>(x) * (bpp / 8);
                p = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
                if (bpp == 32) {
                    p |= uint32_t(q[3]) << 24;
                    // One nonzero alpha byte is enough to make alpha replace the mask. If all are
                    // zero, the image counts as having no alpha and the mask stands, otherwise the
                    // whole icon would vanish.
                    if (q[3]) alphaSeen = true;
                }
            }
            size_t i = static_cast<size_t>(y) * width + x;
            pixels[i] = p;
            if (hasMask) transparent[i] = (andRow[x / 8] >> (7 - (x & 7))) & 1;
        }
    }
    if (alphaSeen) {
        // Icons with an alpha channel often carry an empty AND mask.
        for (size_t i = 0; i < pixels.size(); ++i) transparent[i] = (pixels[i] >> 24) < 128;
    }
    // The alpha byte has served its purpose above and must go, since FromPixels expects the top
    // byte clear.
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return FromPixels(width, height, std::move(pixels), transparent, shared);
}

// A system icon drawn here: a coloured shape with a glyph.
HICON MakeSystemIcon(uintptr_t which) {
    int n = GetSystemMetrics(SM_CXICON);
    if (n <= 0) n = 32;
    enum Shape { kCircle, kTriangle, kSquare } shape = kCircle;
    COLORREF fill = RGB(30, 100, 200);
    COLORREF ink = RGB(255, 255, 255);
    const wchar_t* glyph = L"i";
    switch (which) {
    case 32513:  // IDI_HAND
        fill = RGB(208, 40, 40);
        glyph = L"\u00D7";
        break;
    case 32514:  // IDI_QUESTION
        glyph = L"?";
        break;
    case 32515:  // IDI_EXCLAMATION
        shape = kTriangle;
        fill = RGB(240, 192, 0);
        ink = RGB(0, 0, 0);
        glyph = L"!";
        break;
    case 32516:  // IDI_ASTERISK
        break;
    default:  // IDI_APPLICATION
        shape = kSquare;
        fill = RGB(255, 255, 255);
        glyph = L"";
        break;
    }
    HBITMAP color = CreateBitmap(n, n, 1, 32, nullptr);
    if (!color) return nullptr;
    std::vector<bool> transparent(static_cast<size_t>(n) * n, false);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, color);
    RECT all{0, 0, n, n};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // A bitmap created without bits has undefined contents, so it is cleared before drawing.
    FillRect(dc, &all, black);
    HBRUSH brush = CreateSolidBrush(fill);
    // The centre lies between pixels when n is even. For n = 32 it is 15.5, and pixel (0, 0) is
    // outside the circle because 480.5 exceeds the squared radius 256.
    double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            bool inside;
            if (shape == kCircle) {
                double dx = x - c, dy = y - c;
                inside = dx * dx + dy * dy <= (n / 2.0) * (n / 2.0);
            } else if (shape == kTriangle) {
                // The half width grows linearly from the apex at the top. For n = 32, row 0 gives
                // 0.5 and covers columns 15 and 16, while row 31 gives 16 and covers the full
                // width.
                double half = (y + 1) * (n / 2.0) / n;
                inside = x >= c - half && x <= c + half;
            } else {
                inside = true;
            }
            transparent[static_cast<size_t>(y) * n + x] = !inside;
            if (inside) SetPixel(dc, x, y, fill);
        }
    }
    if (shape == kSquare) {
        HBRUSH frame = CreateSolidBrush(RGB(64, 64, 64));
        FrameRect(dc, &all, frame);
        RECT bar{1, 1, n - 1, n / 5 + 1};
        HBRUSH title = CreateSolidBrush(RGB(30, 100, 200));
        FillRect(dc, &bar, title);
        DeleteObject(frame);
        DeleteObject(title);
    }
    if (*glyph) {
        // A negative height asks for the character height without internal leading; for n = 32
        // that is 24 pixels.
        HFONT font = CreateFont(-(n * 3 / 4), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        RECT text = all;
        // Moves the glyph down towards the wider part of the triangle; lowering the top by 4
        // shifts the centred text by 2.
        if (shape == kTriangle) text.top += n / 8;
        DrawText(dc, glyph, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    DeleteObject(brush);
    // Read the drawing back so the transparent part is exactly black.
    std::vector<uint32_t> pixels(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            COLORREF p = GetPixel(dc, x, y);
            // GetPixel returns red in the low byte, the reverse of the pixel layout used here, so
            // the channels are reassembled.
            pixels[static_cast<size_t>(y) * n + x] =
                (uint32_t(GetRValue(p)) << 16) | (uint32_t(GetGValue(p)) << 8) | GetBValue(p);
        }
    }
    // The bitmap has to leave the device context before it can be deleted. It was only a drawing
    // surface, as FromPixels creates its own bitmaps.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    DeleteObject(color);
    return FromPixels(n, n, std::move(pixels), transparent, true);
}

// Copies a bitmap into a new 32-bit one of the same size.
HBITMAP Copy32(HBITMAP source, int* width, int* height) {
    BITMAP bm{};
    if (!source || !GetObject(source, sizeof(bm), &bm)) return nullptr;
    HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, nullptr);
    if (!copy) return nullptr;
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, source);
    HGDIOBJ oldDst = SelectObject(dst, copy);
    // When a monochrome source is copied to a colour target, 0 bits take the text colour and 1
    // bits the background colour. Black and white therefore keep a one-bit mask's meaning, with
    // white as transparent.
    SetTextColor(dst, RGB(0, 0, 0));
    SetBkColor(dst, RGB(255, 255, 255));
    BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return copy;
}

}  // namespace

HICON IconFromIco(const void* bytes, size_t size, int cx, int cy, bool shared) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    WORD reserved = 0, type = 0, count = 0;
    if (!data || !Read(data, size, 0, &reserved) || !Read(data, size, 2, &type) || !Read(data, size, 4, &count) ||
        reserved != 0 || type != 1 || count == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::vector<DirEntry> entries;
    // The directory starts after a 6-byte header with 16 bytes per entry, so the third is at 38. A
    // directory cut short ends the loop, and the entries read so far are still tried.
    for (WORD i = 0; i < count; ++i) {
        size_t at = 6 + static_cast<size_t>(i) * 16;
        unsigned char w = 0, h = 0;
        WORD bpp = 0;
        uint32_t length = 0, offset = 0;
        if (!Read(data, size, at, &w) || !Read(data, size, at + 1, &h) || !Read(data, size, at + 6, &bpp) ||
            !Read(data, size, at + 8, &length) || !Read(data, size, at + 12, &offset))
            break;
        // Width and height are single bytes, where 0 stands for 256.
        entries.push_back(DirEntry{w ? w : 256, h ? h : 256, bpp, length, offset});
    }
    // The closest size, then the most colours.
    int wantW = cx > 0 ? cx : (entries.empty() ? 0 : entries[0].width);
    int wantH = cy > 0 ? cy : (entries.empty() ? 0 : entries[0].height);
    std::vector<const DirEntry*> order;
    // These pointers refer into `entries`, which must not grow from here on.
    for (const DirEntry& e : entries) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [&](const DirEntry* a, const DirEntry* b) {
        // Distance adds both axes. For a wanted 32x32, both 16x16 and 48x48 are 32 away, so the
        // deeper one goes first; a full tie keeps file order.
        int da = std::abs(a->width - wantW) + std::abs(a->height - wantH);
        int db = std::abs(b->width - wantW) + std::abs(b->height - wantH);
        return da != db ? da < db : a->bpp > b->bpp;
    });
    // An image that cannot be decoded does not fail the call; the next best is tried.
    for (const DirEntry* e : order) {
        if (HICON icon = DecodeImage(data, size, *e, shared)) return icon;
    }
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}

}  // namespace oslayer::dialog

using namespace oslayer::dialog;

// Returns the same shared handle for repeated requests. Without an instance, only the numbers
// 32512 to 32516 are accepted; with one, the name is looked up first as an icon group, then as a
// single icon.
HICON LoadIcon(HINSTANCE instance, LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Icons& t = TheIcons();
    if (!instance) {
        if (!IS_INTRESOURCE(name)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        uintptr_t which = reinterpret_cast<uintptr_t>(name);
        if (which < 32512 || which > 32516) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        {
            // The lock covers only the cache lookup and is dropped before drawing, because
            // MakeSystemIcon reaches Insert, which locks again.
            std::lock_guard<std::mutex> lock(t.mutex);
            auto it = t.system.find(which);
            if (it != t.system.end()) return it->second;
        }
        HICON made = MakeSystemIcon(which);
        if (!made) return nullptr;
        std::lock_guard<std::mutex> lock(t.mutex);
        // The cache is checked again by emplace, as two threads may both have missed above; both
        // end up returning the handle stored first.
        auto [it, inserted] = t.system.emplace(which, made);
        if (!inserted) t.byHandle.erase(reinterpret_cast<uintptr_t>(made));  // another thread was first
        return it->second;
    }
    oslayer::resource::Found found;
    if (!oslayer::resource::FindData(instance, name, RT_GROUP_ICON, &found) &&
        !oslayer::resource::FindData(instance, name, RT_ICON, &found))
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // The address of the resource bytes is the key, so different names leading to the same
        // data share one icon.
        auto it = t.fromResource.find(found.data);
        if (it != t.fromResource.end()) return it->second;
    }
    HICON made = IconFromIco(found.data, found.size, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), true);
    if (!made) return nullptr;
    std::lock_guard<std::mutex> lock(t.mutex);
    auto [it, inserted] = t.fromResource.emplace(found.data, made);
    return it->second;
}

// The icon gets copies of both bitmaps, so the caller keeps ownership of its own. Image and mask
// must agree in size, since drawing uses one width and height for both.
HICON CreateIconIndirect(PICONINFO info) {
    if (!info || !info->hbmColor || !info->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Icon icon;
    int mw = 0, mh = 0;
    icon.color = Copy32(info->hbmColor, &icon.width, &icon.height);
    icon.mask = Copy32(info->hbmMask, &mw, &mh);
    if (!icon.color || !icon.mask || mw != icon.width || mh != icon.height) {
        if (icon.color) DeleteObject(icon.color);
        if (icon.mask) DeleteObject(icon.mask);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Insert(icon);
}

// Hands out fresh copies that the caller must delete. The hotspot is reported as the centre, such
// as 16, 16 for a 32x32 icon.
BOOL GetIconInfo(HICON handle, PICONINFO info) {
    Icon icon;
    if (!info || !Lookup(handle, &icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int w = 0, h = 0;
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon.width / 2);
    info->yHotspot = static_cast<DWORD>(icon.height / 2);
    info->hbmColor = Copy32(icon.color, &w, &h);
    info->hbmMask = Copy32(icon.mask, &w, &h);
    return info->hbmColor && info->hbmMask;
}

BOOL DestroyIcon(HICON handle) {
    Icon icon;
    {
        Icons& t = TheIcons();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.byHandle.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.byHandle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (it->second.shared) return TRUE;
        icon = it->second;
        // Removing the entry under the lock comes first, so no later lookup can find a handle
        // whose bitmaps are about to be deleted.
        t.byHandle.erase(it);
    }
    DeleteObject(icon.color);
    DeleteObject(icon.mask);
    return TRUE;
}

// The frame step and the background brush are ignored. A zero width or height means the system
// icon size with DI_DEFAULTSIZE, else the icon's own size.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int width, int height, UINT, HBRUSH, UINT flags) {
    Icon icon;
    if (!Lookup(handle, &icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (width == 0) width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon.width;
    if (height == 0) height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon.height;
    if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
    HDC src = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(src, icon.mask);
    BOOL ok = TRUE;
    // With both parts the mask must come first. Where it is white, AND keeps the target and XOR
    // with black changes nothing; where it is black, AND clears the target and XOR puts in the
    // colour. A part drawn alone is simply copied.
    bool both = (flags & DI_NORMAL) == DI_NORMAL;
    if (flags & DI_MASK) ok &= StretchBlt(hdc, x, y, width, height, src, 0, 0, icon.width, icon.height, both ? SRCAND : SRCCOPY);
    if (flags & DI_IMAGE) {
        SelectObject(src, icon.color);
        ok &= StretchBlt(hdc, x, y, width, height, src, 0, 0, icon.width, icon.height, both ? SRCINVERT : SRCCOPY);
    }
    SelectObject(src, old);
    DeleteDC(src);
    return ok;
}

// Zero sizes without DI_DEFAULTSIZE draw the icon at its stored size, unscaled.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
