/*
 * Turns a PNG file into printer raster data and sends it. cPrintBitmap splits its mode number into
 * output format, dithering and threshold, has the file decoded and scaled to the print width,
 * dithers it if asked, and packs the dots with EscStar or GsV0 for a single write. An Image
 * carries the picture between the steps, and each step relies on rgb holding exactly width x
 * height x 3 bytes. Dithering has to follow scaling, because resampling finished dots would break
 * up their pattern.
 */
#include "CvlBitmap.h"

#include <png.h>
#include <windows.h>

#include <cmath>

#include "CVLSDK.h"
#include "CvlTrace.h"

namespace cvl {

// On failure the image may already hold a new width and height, so the caller must not use it.
bool LoadImageFile(const std::wstring& path, Image& image) {
    HANDLE f = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.insert(bytes.end(), buf, buf + got);
    CloseHandle(f);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    // png_image_begin_read_from_memory fills in the file's own format, so the wanted one is set
    // after it. libpng then converts palette, grey or 16-bit files to plain RGB.
    png.format = PNG_FORMAT_RGB;
    // The limit caps the pixel buffer at 20000 x 20000 x 3 = 1.2 billion bytes. Leaving between
    // begin and finish requires png_image_free, or the decoder's state leaks.
    if (png.width == 0 || png.height == 0 || png.width > 20000 || png.height > 20000) {
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    // RGB output has no alpha, so transparent parts are blended onto white and stay unprinted at
    // thresholds below 255.
    png_color white{255, 255, 255};
    // A row stride of 0 means tightly packed rows from the top, the layout that Image promises.
    if (!png_image_finish_read(&png, &white, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

// Nearest-neighbour scaling; both widths must be above 0. The height keeps the proportions and
// rounds down: 1000 x 300 scaled to 384 gives 300 * 384 / 1000 = 115 rows.
Image ScaleToWidth(const Image& source, int width) {
    Image out;
    out.width = width;
    out.height = static_cast<int>(static_cast<long long>(source.height) * width / source.width);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        // The wide product avoids int overflow on tall images. Since y is below out.height, the
        // result stays below source.height.
        int sy = static_cast<int>(static_cast<long long>(y) * source.height / out.height);
        for (int x = 0; x < out.width; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x) * source.width / out.width);
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    source.rgb[(static_cast<size_t>(sy) * source.width + sx) * 3 + c];
        }
    }
    return out;
}

void ErrorDiffusion(Image& image) {
    Log("bmImageProcessing Start.");
    const int w = image.width, h = image.height;
    std::vector<double> grey(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < grey.size(); ++i) {
        int sum = 0;
        // Brightens before averaging and caps each channel: 100, 100, 240 become 138, 138, 255,
        // which average to 177.
        for (int c = 0; c < 3; ++c) sum += std::min(255, image.rgb[i * 3 + c] + 38);
        grey[i] = std::floor(sum / 3.0 + 0.5);
    }
    // Shares that fall outside the left, right or bottom edge are dropped. The result is rounded
    // and held within 0 to 255.
    auto spread = [&](int x, int y, double error) {
        if (x < 0 || x >= w || y >= h) return;
        double& v = grey[static_cast<size_t>(y) * w + x];
        double n = v + error;
        v = n < 0 ? 0 : n >= 255 ? 255 : std::floor(n + 0.5);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double& v = grey[static_cast<size_t>(y) * w + x];
            double old = v;
            // A grey of 100 becomes 0 and leaves an error of 100: 43.75 goes right, 18.75 below
            // left, 31.25 below and 6.25 below right. These pixels come later in the scan, so each
            // is decided after its shares have arrived.
            v = old > 127 ? 255 : 0;
            double error = old - v;
            spread(x + 1, y, error * 7 / 16);
            spread(x - 1, y + 1, error * 3 / 16);
            spread(x, y + 1, error * 5 / 16);
            spread(x + 1, y + 1, error * 1 / 16);
        }
    // Every channel takes the dithered value: a channel left at its grey
    // would decide the dot on its own and undo the diffusion.
    for (size_t i = 0; i < grey.size(); ++i)
        for (int c = 0; c < 3; ++c) image.rgb[i * 3 + c] = static_cast<uint8_t>(grey[i]);
}

namespace {
// One dark channel is enough, so pure red prints as black at any threshold from 0 up.
bool Black(const Image& image, int x, int y, int threshold) {
    const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] <= threshold || p[1] <= threshold || p[2] <= threshold;
}
}  // namespace

// Works in bands of 24 rows. Within a band the bytes run column by column, three per column from
// top to bottom.
std::string EscStar(const Image& image, int threshold) {
    std::string out;
    for (int band = 0; band < image.height; band += 24) {
        out += "\x1b\x2a\x21";
        out.push_back(static_cast<char>(image.width & 0xFF));
        out.push_back(static_cast<char>(image.width >> 8));
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < 3; ++k) {
                uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int y = band + k * 8 + bit;
                    // Rows past the bottom stay white: with a height of 30 the second band covers
                    // rows 24 to 47, and 30 to 47 are blank.
                    if (y < image.height && Black(image, x, y, threshold)) byte |= static_cast<uint8_t>(0x80 >> bit);
                }
                out.push_back(static_cast<char>(byte));
            }
        // Feeds 24 dots, the height of the band just sent, so that the next band joins it.
        out += "\x1b\x4a\x18";
    }
    return out;
}

std::string GsV0(const Image& image, int threshold) {
    // Bytes per row, rounded up: 100 pixels need 13 bytes, whose last 4 bits stay white.
    const int x = image.width / 8 + (image.width % 8 ? 1 : 0);
    // The explicit length keeps the final zero byte, which the constructor would otherwise take as
    // the end of the string.
    std::string out = std::string("\x1d\x76\x30\x00", 4);
    for (int v : {x, image.height}) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    for (int y = 0; y < image.height; ++y)
        for (int bx = 0; bx < x; ++bx) {
            uint8_t byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                int px = bx * 8 + bit;
                if (px < image.width && Black(image, px, y, threshold)) byte |= static_cast<uint8_t>(0x80 >> bit);
            }
            out.push_back(static_cast<char>(byte));
        }
    return out;
}

// Mode 50 uses GS v 0 with a 50 percent threshold, 10050 uses ESC *, and 1050 dithers. With 11050
// both subtractions apply, and dithering switches the output back to GS v 0.
int CVLSDK::cPrintBitmap(const std::wstring& imageFile, int width, int alignment, int mode) {
    LogStateLine("cPrintBitmap");
    bool escStar = false, diffusion = false;
    if (mode >= 10000) {
        mode -= 10000;
        escStar = true;
        Log("cPrintBitmap : ESC * selected : %d, %d", mode, 2);
    }
    if (mode >= 1000) {
        mode -= 1000;
        diffusion = true;
        escStar = false;
        Log("cPrintBitmap : using error diffusion : %d, %d", mode, 1);
    }
    // Percent to a channel value: 50 * 255 / 100 = 127.
    const int threshold = mode * 255 / 100;
    Image source;
    if (!LoadImageFile(imageFile, source)) {
        Log("cPrintBitmap : bmLoadImageFile fail.");
        return kImageNotLoaded;
    }
    const int printer = PrinterWidth();
    // -1 stands for the full printer width and -2 for the image's own width. Anything wider than
    // the printer is reduced to fit, and other values of 0 or less are refused below.
    if (width == -1) width = printer;
    else if (width == -2) width = source.width;
    if (width > printer) width = printer;
    if (width <= 0) {
        Log("cPrintBitmap : bmLoadImageFile fail.");
        return kImageNotLoaded;
    }
    Image image = ScaleToWidth(source, width);
    // Afterwards each channel is 0 or 255, so thresholds from 0 to 254 all give the same dots.
    if (diffusion) ErrorDiffusion(image);
    Log(escStar ? "cPrintBitmap : bmEscStar." : "cPrintBitmap : bmGSv.");
    cSetAlignment(alignment);
    std::string block = escStar ? EscStar(image, threshold) : GsV0(image, threshold);
    int taken = Write(block);
    if (taken != static_cast<int>(block.size())) {
        if (escStar) Log("bmEscStar : write fail. total len = %d, write len = %d", static_cast<int>(block.size()), taken);
        else Log("bmGSv : write fail. len = %d", taken);
        return kWriteIncomplete;
    }
    Log(escStar ? "bmEscStar : success." : "bmGSv : success.");
    return kOk;
}

}  // namespace cvl
