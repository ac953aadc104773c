// The image steps of cPrintBitmap, apart so that they can be checked alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvl {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows from the top
};

// A PNG file by its terminal path; false when it cannot be read.
bool LoadImageFile(const std::wstring& path, Image& image);
Image ScaleToWidth(const Image& source, int width);
// Brightened, grey, Floyd-Steinberg dithered to black and white.
void ErrorDiffusion(Image& image);
// One bit a dot, rows padded to whole bytes, most significant bit left.
std::vector<uint8_t> Dots(const Image& image, int threshold, int& bytesPerRow);
std::string EscStar(const Image& image, int threshold);
std::string GsV0(const Image& image, int threshold);

}  // namespace cvl
