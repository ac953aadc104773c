// Bitmaps from BMP files and BITMAP resources. The bytes come from files and
// resources, so every size and offset is checked before use.
#include <bit>
#include <cstring>
#include <vector>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

namespace oslayer::gdi {
namespace {

// Turns a BMP image held in memory into a bitmap handle, with or without the leading file header.
// BitmapFromBmp walks the data in order: headers, channel masks, palette, then pixel rows, with
// Reader checking that each block lies inside the buffer before it is read. Pixels are converted
// into a new surface, and only the finished bitmap enters the handle table under GdiMutex. Data it
// can't accept ends in Fail, before any surface exists.
constexpr int64_t kMaxPixels = int64_t(16) << 20;

// A view that doesn't own the bytes. U32 and U16 read little-endian at any alignment and check
// nothing themselves, so a Has covering the range must come first.
struct Reader {
    const uint8_t* data;
    size_t size;
    // Compares with size - offset instead of adding offset + n, which could wrap around for huge
    // values.
    bool Has(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
    uint32_t U32(size_t o) const {
        return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8 | uint32_t(data[o + 2]) << 16 |
               uint32_t(data[o + 3]) << 24;
    }
    uint16_t U16(size_t o) const { return uint16_t(data[o] | data[o + 1] << 8); }
};

// Pulls one colour channel out of a packed pixel and scales it to 0..255. Mask 0x7C00 gives shift
// 10 and max 31, so a stored 16 becomes 16 * 255 / 31 = 131. An empty mask yields 0, which also
// avoids dividing by zero.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint32_t Get(uint32_t v) const { return max ? ((v & mask) >> shift) * 255 / max : 0; }
};

HBITMAP Fail() {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}

}  // namespace

HBITMAP BitmapFromBmp(const void* bytes, size_t size) {
    if (!bytes) return Fail();
    Reader r{static_cast<const uint8_t*>(bytes), size};
    size_t header = 0;
    size_t pixelOffset = 0;
    bool fileHeader = r.Has(0, 14) && r.data[0] == 'B' && r.data[1] == 'M';
    // A file states where its pixels start. A resource has no file header, so there the pixels
    // directly follow the masks or palette.
    if (fileHeader) {
        header = 14;
        pixelOffset = r.U32(10);
    }
    if (!r.Has(header, 4)) return Fail();
    uint32_t headerSize = r.U32(header);
    int64_t width, height;
    unsigned bpp, compression = BI_RGB, paletteEntrySize;
    uint32_t colorsUsed = 0;
    // The old 12-byte header has 16-bit sizes, three-byte palette entries and no compression
    // field.
    if (headerSize == 12) {
        if (!r.Has(header, 12)) return Fail();
        width = r.U16(header + 4);
        height = int16_t(r.U16(header + 6));
        bpp = r.U16(header + 10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40) {
        // Requires the whole declared header, which covers all its fixed fields read here and the
        // alpha mask further down.
        if (!r.Has(header, headerSize)) return Fail();
        width = int32_t(r.U32(header + 4));
        height = int32_t(r.U32(header + 8));
        bpp = r.U16(header + 14);
        compression = r.U32(header + 16);
        colorsUsed = r.U32(header + 32);
        paletteEntrySize = 4;
    } else {
        return Fail();
    }
    bool topDown = height < 0;
    // Width and height are 64-bit, so even the most negative 32-bit height can be negated, and the
    // area below can't overflow.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width * height > kMaxPixels) return Fail();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail();
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return Fail();

    size_t after = header + headerSize;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == BI_BITFIELDS) {
        // Masks follow a 40-byte header and sit inside the larger ones.
        size_t at = headerSize == 40 ? after : header + 40;
        if (!r.Has(at, 12)) return Fail();
        for (int i = 0; i < 3; ++i) masks[i] = r.U32(at + 4 * size_t(i));
        // Only headers of 56 bytes or more have room for an alpha mask at offset 52; otherwise it
        // stays 0 and alpha reads as 0.
        if (headerSize >= 56) masks[3] = r.U32(header + 52);
        if (headerSize == 40) after += 12;
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }

    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        // Zero means a full palette, and larger counts are cut to what the depth can index. A
        // 4-bit image naming 2 colours reads 2 entries and is then filled up to 16, so every index
        // is valid.
        uint32_t count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > (1u << bpp)) count = 1u << bpp;
        if (!r.Has(after, size_t(count) * paletteEntrySize)) return Fail();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = r.data + after + size_t(i) * paletteEntrySize;
            palette.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
        }
        after += size_t(count) * paletteEntrySize;
        palette.resize(size_t(1) << bpp, 0);  // indices past the palette read black
    }
    if (!fileHeader) pixelOffset = after;
    // Rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    size_t stride = size_t((width * bpp + 31) / 32) * 4;
    // This one check covers all the row reads in the loop below.
    if (!r.Has(pixelOffset, stride * size_t(height))) return Fail();

    auto surface = Surface::Create(int(width), int(height), bpp == 1);
    Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int64_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up unless the height was negative, so output row 0 normally comes
        // from the last stored row.
        const uint8_t* row = r.data + pixelOffset + stride * size_t(topDown ? y : height - 1 - y);
        uint32_t* out = surface->Row(int(y));
        for (int64_t x = 0; x < width; ++x) {
            uint32_t p;
            switch (bpp) {
                // The palette may hold any two colours, but the surface is monochrome, so the
                // looked-up colour is mapped to one of its values.
                case 1: p = MapPixel(*surface, palette[(row[x >> 3] >> (7 - (x & 7))) & 1]); break;
                // The left pixel of each pair sits in the high four bits.
                case 4: p = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
                case 8: p = palette[row[x]]; break;
                case 16: {
                    uint32_t v = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
                    p = red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
                    break;
                }
                case 24: p = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
                default: {
                    uint32_t v;
                    memcpy(&v, row + 4 * x, 4);
                    if (compression == BI_BITFIELDS)
                        p = alpha.Get(v) << 24 | red.Get(v) << 16 | green.Get(v) << 8 | blue.Get(v);
                    else
                        p = v;  // keeps the alpha byte
                    break;
                }
            }
            out[x] = p;
        }
    }
    std::lock_guard lock(GdiMutex());
    auto b = std::make_shared<Bitmap>();
    b->surface = surface;
    return static_cast<HBITMAP>(Insert(b));
}

}  // namespace oslayer::gdi
