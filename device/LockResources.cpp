// The resources of ZRDevice: the screen lock's padlock symbol (a 32-bit
// bitmap with per-pixel alpha, drawn here at compile time) and its texts.
#include <array>
#include <cstdint>

#include "LockResources.h"
#include "oslayer/resource.h"

namespace zrdevice {
namespace {

constexpr int kSize = kLockSymbolSize;
constexpr size_t kHeaderBytes = 40;
constexpr size_t kBitmapBytes = kHeaderBytes + size_t(kSize) * kSize * 4;

struct Pixel {
    uint8_t r, g, b, a;
};

// Coordinates doubled, so that the centre of a 48-pixel square is whole.
constexpr bool InCircle(int x, int y, int cx2, int cy2, int r2) {
    int dx = 2 * x + 1 - cx2;
    int dy = 2 * y + 1 - cy2;
    return dx * dx + dy * dy <= r2 * r2;
}

constexpr Pixel SymbolPixel(int x, int y) {
    constexpr Pixel clear{0, 0, 0, 0};
    constexpr Pixel plate{40, 48, 64, 160};
    constexpr Pixel shackle{220, 220, 228, 255};
    constexpr Pixel body{240, 190, 40, 255};
    constexpr Pixel keyhole{40, 30, 10, 255};
    bool inBody = x >= 12 && x < 36 && y >= 24 && y < 40;
    if (inBody) {
        bool hole = InCircle(x, y, 48, 60, 5) || (x >= 23 && x < 25 && y >= 30 && y < 36);
        return hole ? keyhole : body;
    }
    bool ring = y < 22 && InCircle(x, y, 48, 44, 20) && !InCircle(x, y, 48, 44, 12);
    bool legs = y >= 20 && y < 24 && ((x >= 14 && x < 18) || (x >= 30 && x < 34));
    if (ring || legs) return shackle;
    return InCircle(x, y, 48, 48, 46) ? plate : clear;
}

constexpr void Put32(std::array<uint8_t, kBitmapBytes>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A BITMAP resource: the info header, then bottom-up BGRA rows.
constexpr std::array<uint8_t, kBitmapBytes> MakeSymbol() {
    std::array<uint8_t, kBitmapBytes> out{};
    Put32(out, 0, kHeaderBytes);
    Put32(out, 4, kSize);
    Put32(out, 8, kSize);
    out[12] = 1;   // planes
    out[14] = 32;  // bits per pixel
    Put32(out, 20, uint32_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        size_t row = kHeaderBytes + size_t(kSize - 1 - y) * kSize * 4;
        for (int x = 0; x < kSize; ++x) {
            Pixel p = SymbolPixel(x, y);
            size_t at = row + size_t(x) * 4;
            out[at] = p.b;
            out[at + 1] = p.g;
            out[at + 2] = p.r;
            out[at + 3] = p.a;
        }
    }
    return out;
}

constexpr std::array<uint8_t, kBitmapBytes> kSymbol = MakeSymbol();

const oslayer::resource::StringEntry kStrings[] = {
    {kHintChineseString, L"请按 %s 解锁。"},
    {kHintEnglishString, L"Press %s to unlock."},
    {kDefaultKeyString, L"Fn + 5"},
};

const oslayer::resource::DataEntry kData[] = {
    {RT_BITMAP, MAKEINTRESOURCE(kLockSymbolBitmap), kSymbol.data(), kSymbol.size()},
};

const oslayer::resource::ModuleResources kResources(&kResources, kStrings, kData);

}  // namespace
}  // namespace zrdevice
