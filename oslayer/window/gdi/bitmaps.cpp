// Bitmaps: compatible, device-dependent and DIB sections.
#include <cstring>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

using namespace oslayer::gdi;

namespace {

// Beyond this a request is refused rather than tried.
constexpr int64_t kMaxPixels = int64_t(16) << 20;

// Refuses sizes no surface may have and sets the last error: a negative side gives
// ERROR_INVALID_PARAMETER, a zero side or too large an area ERROR_NOT_ENOUGH_MEMORY. The product
// is taken in 64 bits, as two large ints would overflow. 4096 x 4096 is exactly the limit and
// passes.
bool SizeOk(int width, int height) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) {
        SetLastError(width < 0 || height < 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Touches the handle table, so callers hold GdiMutex. dibBits stays null except for DIB sections,
// where it is the address the application draws through.
HBITMAP InsertBitmap(std::shared_ptr<Surface> surface, void* dibBits = nullptr) {
    auto b = std::make_shared<Bitmap>();
    b->surface = std::move(surface);
    b->dibBits = dibBits;
    return static_cast<HBITMAP>(Insert(b));
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only a memory DC with a monochrome surface selected yields a monochrome bitmap; window and
    // screen DCs give colour.
    bool mono = dc->memory && dc->surface && dc->surface->Monochrome();
    // A zero side is no error here: it yields a 1 x 1 monochrome bitmap. This has to come before
    // SizeOk, which would refuse it.
    if (width == 0 || height == 0) return InsertBitmap(Surface::Create(1, 1, true));
    if (!SizeOk(width, height)) return nullptr;
    return InsertBitmap(Surface::Create(width, height, mono));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        std::lock_guard lock(GdiMutex());
        return InsertBitmap(Surface::Create(1, 1, true));
    }
    if (!SizeOk(width, height)) return nullptr;
    bool mono = bitsPerPixel == 1;
    auto surface = Surface::Create(width, height, mono);
    if (bits) {
        const auto* src = static_cast<const uint8_t*>(bits);
        // Monochrome rows in the caller's data are padded to 16 bits: a width of 17 gives (17 +
        // 15) / 16 = 2 words, so 4 bytes a row.
        size_t stride = mono ? size_t((width + 15) / 16) * 2 : size_t(width) * 4;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = src + stride * size_t(y);
            uint32_t* out = surface->Row(y);
            if (mono) {
                // The leftmost pixel is the highest bit of its byte. Each bit widens to a full
                // pixel, since monochrome surfaces also store one uint32_t per pixel.
                for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFFu : 0u;
            } else {
                memcpy(out, row, size_t(width) * 4);
            }
        }
    }
    // The surface is still private while it is filled, so the lock is needed only for the
    // insertion.
    std::lock_guard lock(GdiMutex());
    return InsertBitmap(surface);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared first, so every failure below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    bool standardMasks = true;
    if (h.biCompression == BI_BITFIELDS) {
        const auto* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
        standardMasks = masks[0] == 0xFF0000u && masks[1] == 0xFF00u && masks[2] == 0xFFu;
    }
    // Only 32-bit pixels in the surface's own layout are accepted, because the application and the
    // surface share this memory and nothing converts between them. INT32_MIN is refused because
    // negating it below would overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) || !standardMasks ||
        h.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (!SizeOk(width, height)) return nullptr;
    auto memory = std::shared_ptr<uint32_t[]>(new uint32_t[size_t(width) * size_t(height)]());
    auto* base = reinterpret_cast<uint8_t*>(memory.get());
    ptrdiff_t stride = ptrdiff_t(width) * 4;
    // A positive height keeps rows bottom-up in memory.
    auto surface = h.biHeight < 0 ? Surface::Wrap(base, width, height, stride, memory)
                                  : Surface::Wrap(base + stride * (height - 1), width, height, -stride, memory);
    // The lowest address of the block is handed out, whichever way the rows run.
    if (bits) *bits = base;
    std::lock_guard lock(GdiMutex());
    return InsertBitmap(surface, base);
}
