/*
 * Draws the status icon strips at compile time and stores them as 24-bit bitmaps. StripPixel
 * decides for one pixel of one image whether it is white, using text pictures or simple geometry.
 * Strip::Make asks it for each pixel, writes white or the mask colour and puts a bitmap header in
 * front. The images of a strip lie side by side, so an image's index is also its place from the
 * left. StatusBitmaps hands out the finished table.
 */
#include "StatusBitmaps.h"

#include <array>

#include "SharedUIResources.h"

namespace sharedui {
namespace {

constexpr int kSize = kIconSize;
// Rows of a 16 x 16 picture: '#' white, anything else the mask colour.
using Art = std::array<const char*, kSize>;

constexpr Art kBluetoothSign = {
    "................", ".......#........", ".......##.......", ".......#.#......", "...#...#..#.....",
    "....#..#.#......", ".....#.##.......", "......##........", ".....#.##.......", "....#..#.#......",
    "...#...#..#.....", ".......#.#......", ".......##.......", ".......#........", "................",
    "................"};
// Kept to the lower right corner, columns 11 to 15 and rows 10 to 14, so that it can be laid over
// the Bluetooth sign without touching it.
constexpr Art kArrowMark = {
    "................", "................", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "............#...", ".............#..", "...........#####", ".............#..", "............#...",
    "................"};
// Uses the same corner as the arrow. It marks both the second Bluetooth image and the signal image
// without bars.
constexpr Art kCrossMark = {
    "................", "................", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "...........#...#", "............#.#.", ".............#..", "............#.#.", "...........#...#",
    "................"};
// The inside, columns 3 to 12 and rows 2 to 13, stays free for the digit or letter drawn over it.
constexpr Art kFrame = {
    "................", "..############..", "..#..........#..", "..#..........#..", "..#..........#..",
    "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..",
    "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..", "..############..",
    "................"};
constexpr Art kDigitOne = {
    "................", "................", "................", "................", ".......#........",
    "......##........", ".....#.#........", ".......#........", ".......#........", ".......#........",
    ".......#........", ".....#####......", "................", "................", "................",
    "................"};
constexpr Art kCapitalA = {
    "................", "................", "................", "................", "......###.......",
    ".....#...#......", ".....#...#......", ".....#####......", ".....#...#......", ".....#...#......",
    ".....#...#......", "................", "................", "................", "................",
    "................"};
constexpr Art kSmallA = {
    "................", "................", "................", "................", "................",
    "................", "......###.......", ".........#......", "......####......", ".....#...#......",
    "......####......", "................", "................", "................", "................",
    "................"};
constexpr Art kKeyboard = {
    "................", "................", "................", "................", "###############.",
    "#.............#.", "#.#.#.#.#.#.#.#.", "#.............#.", "#..#.#.#.#.#..#.", "#.............#.",
    "#...#######...#.", "#.............#.", "###############.", "................", "................",
    "................"};
constexpr Art kHand = {
    "................", "..........###...", "....######......", ".......#........", "...#########....",
    ".......#........", ".......#........", "..###########...", ".......#........", ".......#........",
    ".......#........", ".......#........", ".......#........", ".....###........", "................",
    "................"};
constexpr Art kTransfer = {
    "................", "....#...........", "...###......#...", "..#.#.#.....#...", "....#.......#...",
    "....#.......#...", "....#.......#...", "....#.......#...", "....#.......#...", "....#.......#...",
    "....#.....#.#.#.", "....#......###..", "............#...", "................", "................",
    "................"};
// The two arrows of kTransfer with a cross in the gap between them, columns 6 to 10.
constexpr Art kTransferCrossed = {
    "................", "....#...........", "...###......#...", "..#.#.#.....#...", "....#.......#...",
    "....#.#...#.#...", "....#..#.#..#...", "....#...#...#...", "....#..#.#..#...", "....#.#...#.#...",
    "....#.....#.#.#.", "....#......###..", "............#...", "................", "................",
    "................"};
constexpr Art kLetterW = {
    "................", "................", "................", "#.....#.....#...", "#.....#.....#...",
    "#.....#.....#...", ".#...#.#...#....", ".#...#.#...#....", ".#...#.#...#....", "..#.#...#.#.....",
    "..#.#...#.#.....", "...#.....#......", "...#.....#......", "................", "................",
    "................"};
constexpr Art kLetterG = {
    "................", "................", "................", ".....#####......", "....#.....#.....",
    "...#............", "...#............", "...#...####.....", "...#......#.....", "...#......#.....",
    "....#.....#.....", ".....#####......", "................", "................", "................",
    "................"};
// Stands in for a network image index outside 0 to 3.
constexpr Art kBlank = {
    "................", "................", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "................"};

// True when each row has exactly 16 characters. A picture with too few rows fails to compile as
// well, because its missing rows are null pointers that a constant expression cannot read.
constexpr bool Square(const Art& art) {
    for (const char* row : art) {
        int n = 0;
        while (row[n]) ++n;
        if (n != kSize) return false;
    }
    return true;
}
// At does no range check of its own, so a short row has to be caught here.
static_assert(Square(kBluetoothSign) && Square(kArrowMark) && Square(kCrossMark) && Square(kFrame) &&
              Square(kDigitOne) && Square(kCapitalA) && Square(kSmallA) && Square(kKeyboard) && Square(kHand) &&
              Square(kTransfer) && Square(kTransferCrossed) && Square(kLetterW) && Square(kLetterG) && Square(kBlank));

// The row comes first in the picture, so y picks the string and x the character. Both must lie in
// 0 to 15.
constexpr bool At(const Art& art, int x, int y) { return art[size_t(y)][x] == '#'; }

// Antenna at the left, `bars` bars of growing height at the right, a cross
// where there is no signal.
constexpr bool SignalPixel(int image, int x, int y) {
    const bool mast = x == 2 && y >= 3 && y <= 14;
    const bool arms = (y == 3 && x >= 0 && x <= 4) || (y == 4 && (x == 1 || x == 3));
    if (mast || arms) return true;
    // No bars are drawn for image 0; the cross takes their place at the lower right.
    if (image == 0) return At(kCrossMark, x, y);
    for (int bar = 1; bar <= image; ++bar) {
        // Bars are two columns wide with one column between them, and all end at row 14. Bar 1
        // covers columns 5 and 6 from row 11, bar 4 columns 14 and 15 from row 2. Pixel (12, 6)
        // belongs to bar 3, so it is white in images 3 and 4 but not in image 2.
        const int left = 2 + 3 * bar;
        const int top = 14 - 3 * bar;
        if (x >= left && x <= left + 1 && y >= top && y <= 14) return true;
    }
    return false;
}

// A battery lying down: outline, a nub at the right, one to four bars, or a
// lightning bolt while on mains power.
constexpr bool BatteryPixel(int image, int x, int y) {
    const bool outline = ((y == 4 || y == 11) && x >= 0 && x <= 13) || ((x == 0 || x == 13) && y >= 4 && y <= 11);
    const bool nub = x >= 14 && x <= 15 && y >= 6 && y <= 9;
    if (outline || nub) return true;
    // Image 0 matches neither this test nor the one for 5 and shows an empty battery.
    if (image >= 1 && image <= 4) {
        for (int bar = 0; bar < image; ++bar) {
            // Counted from 0, unlike the signal bars: the four bars start at columns 2, 5, 8 and
            // 11, the last one ending right beside the outline at column 13.
            const int left = 2 + 3 * bar;
            if (x >= left && x <= left + 1 && y >= 6 && y <= 9) return true;
        }
        return false;
    }
    if (image == 5) {
        constexpr Art bolt = {
            "................", "................", "................", "................", "................",
            ".......##.......", "......##........", ".....######.....", "........##......", ".......##.......",
            "................", "................", "................", "................", "................",
            "................"};
        return At(bolt, x, y);
    }
    return false;
}

// The image index picks a variant, counted from 0 at the left of the strip. An id without a case
// gives a strip filled with the mask colour.
constexpr bool StripPixel(unsigned id, int image, int x, int y) {
    switch (id) {
    case IDB_SIGNAL:
        return SignalPixel(image, x, y);
    case IDB_BATTERY:
        return BatteryPixel(image, x, y);
    case IDB_BLUETOOTH:
        // Image 0 adds the arrow, image 1 the cross, and image 2 is the bare sign.
        return At(kBluetoothSign, x, y) || (image == 0 && At(kArrowMark, x, y)) ||
               (image == 1 && At(kCrossMark, x, y));
    case IDB_CAPS:
        // Image 0 shows the digit, 1 the capital letter, and 2 the small one.
        return At(kFrame, x, y) || At(image == 0 ? kDigitOne : image == 1 ? kCapitalA : kSmallA, x, y);
    case IDB_HANDWRITING:
        return At(kHand, x, y);
    case IDB_KEYBOARD:
        return At(kKeyboard, x, y);
    case IDB_NETWORK: {
        // The order here is the order in the strip: crossed arrows, plain arrows, W, G.
        const Art* pictures[] = {&kTransferCrossed, &kTransfer, &kLetterW, &kLetterG};
        return At(image >= 0 && image < 4 ? *pictures[image] : kBlank, x, y);
    }
    default:
        return false;
    }
}

// The size of a BITMAPINFOHEADER. A bitmap resource starts with it directly, without the file
// header that a .bmp file has.
constexpr size_t kHeaderBytes = 40;

// Writes the lowest byte first, as the bitmap format requires: 240 becomes F0 00 00 00.
constexpr void Put32(uint8_t* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Images must match the number of variants StripPixel draws for Id. Five signal images give a
// width of 80 pixels, rows of 240 bytes and 40 + 240 * 16 = 3880 bytes in all.
template <unsigned Id, int Images>
struct Strip {
    static constexpr int kWidth = kSize * Images;
    static constexpr size_t kRowBytes = size_t(kWidth) * 3;  // a multiple of 4: 48 bytes per image
    static constexpr size_t kBytes = kHeaderBytes + kRowBytes * kSize;

    static constexpr std::array<uint8_t, kBytes> Make() {
        // Zeroed first, so header fields not written below stay 0, among them the compression
        // field, where 0 means uncompressed.
        std::array<uint8_t, kBytes> out{};
        Put32(out.data(), 0, kHeaderBytes);
        Put32(out.data(), 4, kWidth);
        // A positive height means that the rows are stored from the bottom up.
        Put32(out.data(), 8, kSize);
        // A 16-bit field of which the low byte is enough; the same goes for the bit depth.
        out[12] = 1;   // planes
        out[14] = 24;  // bits per pixel
        Put32(out.data(), 20, uint32_t(kRowBytes * kSize));
        for (int y = 0; y < kSize; ++y) {
            // Turns the picture over to match: row 0 is written last, and row 15 comes right after
            // the header.
            const size_t row = kHeaderBytes + size_t(kSize - 1 - y) * kRowBytes;
            for (int x = 0; x < kWidth; ++x) {
                // Column 37 of a strip is column 5 of image 2, since 37 / 16 = 2 with 5 left over.
                const bool white = StripPixel(Id, x / kSize, x % kSize, y);
                const size_t at = row + size_t(x) * 3;
                // Pixels are stored as blue, green, red, the reverse of the order in RGB().
                out[at] = white ? 255 : GetBValue(kMaskColour);
                out[at + 1] = white ? 255 : GetGValue(kMaskColour);
                out[at + 2] = white ? 255 : GetRValue(kMaskColour);
            }
        }
        return out;
    }
    // Has static storage, so the pointers kept in kBitmaps stay valid for as long as the module is
    // loaded.
    static constexpr std::array<uint8_t, kBytes> kData = Make();
};

using SignalStrip = Strip<IDB_SIGNAL, 5>;
using BatteryStrip = Strip<IDB_BATTERY, 6>;
using BluetoothStrip = Strip<IDB_BLUETOOTH, 3>;
using CapsStrip = Strip<IDB_CAPS, 3>;
using HandStrip = Strip<IDB_HANDWRITING, 1>;
using KeyboardStrip = Strip<IDB_KEYBOARD, 1>;
using NetworkStrip = Strip<IDB_NETWORK, 4>;

// A new strip needs a row here, a case in StripPixel and its own number in SharedUIResources.h.
const BitmapBytes kBitmaps[] = {
    {IDB_SIGNAL, SignalStrip::kData.data(), SignalStrip::kData.size()},
    {IDB_BATTERY, BatteryStrip::kData.data(), BatteryStrip::kData.size()},
    {IDB_BLUETOOTH, BluetoothStrip::kData.data(), BluetoothStrip::kData.size()},
    {IDB_CAPS, CapsStrip::kData.data(), CapsStrip::kData.size()},
    {IDB_HANDWRITING, HandStrip::kData.data(), HandStrip::kData.size()},
    {IDB_KEYBOARD, KeyboardStrip::kData.data(), KeyboardStrip::kData.size()},
    {IDB_NETWORK, NetworkStrip::kData.data(), NetworkStrip::kData.size()},
};

}  // namespace

// Callers get the shared table itself and must not free it; count may be null.
const BitmapBytes* StatusBitmaps(size_t* count) {
    if (count) *count = sizeof(kBitmaps) / sizeof(kBitmaps[0]);
    return kBitmaps;
}

}  // namespace sharedui
