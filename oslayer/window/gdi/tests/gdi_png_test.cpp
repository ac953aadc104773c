// Screenshots as PNG, checked by an independent reader (Python's zlib), and
// bitmaps from BMP bytes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "window/gdi/surface.h"
#include "window/gdi/tests/gdi_test_util.h"

namespace {

// Checks signature, chunk CRCs, IHDR (8-bit RGB), inflates and unfilters the
// rows and prints "W H R G B" for the pixel asked for.
constexpr const char* kReader = R"PY(
import struct, sys, zlib
path, px, py = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, idat, ihdr, seen_end = 8, b'', None, False
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of %r' % kind
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    if kind == b'IEND': seen_end = True
    pos += 12 + n
assert seen_end and ihdr, 'chunks'
w, h, depth, ctype = ihdr[:4]
assert depth == 8 and ctype == 2, 'format'
raw = zlib.decompress(idat)
stride = w * 3
assert len(raw) == h * (stride + 1), 'size'
rows, prev = [], bytearray(stride)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b, c = prev[i], prev[i - 3] if i >= 3 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
r, g, b = rows[py][px * 3:px * 3 + 3]
print(w, h, r, g, b)
)PY";

// Folder for the files these tests write. TERMINAL_ROOT must be set before they run, since a
// std::string cannot be built from the null that getenv returns otherwise.
std::string Root() { return getenv("TERMINAL_ROOT"); }

// Runs kReader on a PNG and returns its "W H R G B" line for the pixel (x, y). When Python exits
// with an error, as on a failed assert, the result starts with "failed: " and so cannot equal an
// expected string; the caller's EXPECT_EQ then prints it.
std::string Read(const std::string& pngPath, int x, int y) {
    std::string script = Root() + "/png_reader.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << kReader;
    std::string out = Root() + "/png_reader.out";
    // Error output goes to the same file, so after a failure the line read back comes from
    // Python's own message.
    std::string cmd = "python3 " + script + " " + pngPath + " " + std::to_string(x) + " " + std::to_string(y) + " > " +
                      out + " 2>&1";
    int rc = system(cmd.c_str());
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return rc == 0 ? line : "failed: " + line;
}

// Writes the low byte first, as BMP data needs, whatever the byte order of the host: 54 becomes
// 54, 0, 0, 0.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// A BITMAPINFOHEADER.
void Header(std::vector<uint8_t>& v, int w, int h, int bpp, uint32_t colours = 0) {
    Put32(v, 40);
    Put32(v, uint32_t(w));
    Put32(v, uint32_t(h));
    Put16(v, 1);
    Put16(v, uint16_t(bpp));
    // Four zero fields: compression (BI_RGB), image size and the two resolutions. The palette
    // count follows, then the number of important colours.
    for (int i = 0; i < 4; ++i) Put32(v, 0);
    Put32(v, colours);
    Put32(v, 0);
}

}  // namespace

TEST(GdiPng, ScreenAndBitmapSaveAsValidPngOfTheirSize) {
    HDC screen = GetDC(nullptr);
    // spot is the single pixel (7, 11), so its right neighbour at (8, 11) must still be white.
    RECT all{0, 0, 240, 320}, spot{7, 11, 8, 12};
    FillRect(screen, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
    FillRect(screen, &spot, brush);
    std::string path = Root() + "/screen.png";
    ASSERT_TRUE(oslayer::gdi::SaveScreenPng(path));
    EXPECT_EQ(Read(path, 7, 11), "240 320 12 34 56");
    EXPECT_EQ(Read(path, 8, 11), "240 320 255 255 255");

    // A piece of the screen, through a DC.
    RECT part{5, 10, 25, 20};
    ASSERT_TRUE(oslayer::gdi::SavePng(screen, &part, path));
    // The piece is 25 - 5 = 20 wide and 20 - 10 = 10 high, and the spot moves to (7 - 5, 11 - 10)
    // = (2, 1).
    EXPECT_EQ(Read(path, 2, 1), "20 10 12 34 56");
    ReleaseDC(nullptr, screen);

    // A width of 33 gives PNG rows of 99 colour bytes, which must not be padded to a multiple of
    // four; the reader checks the total size. (32, 16) is the last pixel.
    gditest::Canvas c(33, 17, RGB(200, 100, 50));
    ASSERT_TRUE(oslayer::gdi::SavePng(c.bitmap(), path));
    EXPECT_EQ(Read(path, 32, 16), "33 17 200 100 50");
    // A null rectangle stands for the DC's whole bitmap.
    ASSERT_TRUE(oslayer::gdi::SavePng(c.dc(), nullptr, path));
    EXPECT_EQ(Read(path, 0, 0), "33 17 200 100 50");

    EXPECT_FALSE(oslayer::gdi::SaveScreenPng(Root() + "/no/such/folder/x.png"));
    DeleteObject(brush);
}

TEST(GdiPng, BitmapFromBmpBytes) {
    // A BMP file: 24 bits, 3 x 2, bottom-up rows padded to 4 bytes.
    std::vector<uint8_t> file = {'B', 'M'};
    // File size: 14 bytes of file header, 40 of info header and two rows of 12. The pixels start
    // at 14 + 40 = 54.
    Put32(file, 14 + 40 + 24);
    Put32(file, 0);
    Put32(file, 14 + 40);
    Header(file, 3, 2, 24);
    // Pixels are stored blue first, so 0, 0, 255 is red. Three pixels take 9 bytes, and three
    // zeros fill the row up to 12.
    const uint8_t bottom[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};     // red green blue
    const uint8_t top[12] = {255, 255, 255, 0, 0, 0, 10, 20, 30, 0, 0, 0};    // white black (30,20,10)
    file.insert(file.end(), bottom, bottom + 12);
    file.insert(file.end(), top, top + 12);
    HBITMAP bmp = oslayer::gdi::BitmapFromBmp(file.data(), file.size());
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The row stored second is the upper one, so it is read at y = 0 and the first stored row at y
    // = 1.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(30, 20, 10));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);

    // A BITMAP resource (no file header): 4 bits with a two-colour palette.
    std::vector<uint8_t> res;
    // The count of 2 matters: with 0, a 4-bit image would have a palette of 16 entries, and the
    // pixels would be looked for further on.
    Header(res, 2, 1, 4, 2);
    Put32(res, 0x00FF00FF);  // magenta
    Put32(res, 0x00FFFFFF);  // white
    // The first byte is 0x10 and its high half is the left pixel: index 1, white, then index 0,
    // magenta. The other three bytes pad the row.
    Put32(res, 0x00000010);  // pixels 1, 0
    bmp = oslayer::gdi::BitmapFromBmp(res.data(), res.size());
    ASSERT_NE(bmp, nullptr);
    old = SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 255));
    SelectObject(dc, old);
    DeleteObject(bmp);

    // Truncated pixels, absurd sizes and unknown depths are refused.
    std::vector<uint8_t> cut(file.begin(), file.end() - 5);
    // Dropping 5 bytes leaves 7 of the last row's 12. Its pixels need 9, so real colour data is
    // missing and not just padding.
    EXPECT_EQ(oslayer::gdi::BitmapFromBmp(cut.data(), cut.size()), nullptr);
    std::vector<uint8_t> huge;
    // The rows would need 300000 * 100000 = 30 billion bytes, more than 32 bits can count, and no
    // pixels follow the header.
    Header(huge, 100000, 100000, 24);
    EXPECT_EQ(oslayer::gdi::BitmapFromBmp(huge.data(), huge.size()), nullptr);
    std::vector<uint8_t> odd;
    // BMP has no depth of 7 bits. The four bytes added next are enough for a row of one pixel.
    Header(odd, 1, 1, 7);
    Put32(odd, 0);
    EXPECT_EQ(oslayer::gdi::BitmapFromBmp(odd.data(), odd.size()), nullptr);
    // Ten bytes end inside the 14-byte file header.
    EXPECT_EQ(oslayer::gdi::BitmapFromBmp(file.data(), 10), nullptr);
    DeleteDC(dc);
}
