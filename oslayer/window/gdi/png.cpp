// Screenshots: any part of a surface as an 8-bit RGB PNG (libpng).
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

namespace oslayer::gdi {

bool EncodePng(const Surface& surface, const RECT& area, std::vector<uint8_t>& png) {
    RECT r{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, surface.Width()),
           std::min<LONG>(area.bottom, surface.Height())};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    {
        auto lock = LockPixels();
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = surface.Row(r.top + y) + r.left;
            uint8_t* out = rgb.data() + size_t(y) * size_t(w) * 3;
            for (int x = 0; x < w; ++x) {
                out[3 * x] = uint8_t(row[x] >> 16);
                out[3 * x + 1] = uint8_t(row[x] >> 8);
                out[3 * x + 2] = uint8_t(row[x]);
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgb.data(), 0, nullptr)) return false;
    png.resize(bytes);
    bool ok = png_image_write_to_memory(&image, png.data(), &bytes, 0, rgb.data(), 0, nullptr) != 0;
    png.resize(ok ? bytes : 0);
    png_image_free(&image);
    return ok;
}

bool SavePng(const Surface& surface, const RECT& area, const std::string& hostPath) {
    std::vector<uint8_t> png;
    if (!EncodePng(surface, area, png)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Written beside the target and renamed, so a reader never sees half a file.
    std::string temp = hostPath + ".tmp" + std::to_string(getpid());
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), hostPath.c_str()) != 0) {
        remove(temp.c_str());
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

bool SavePng(HDC hdc, const RECT* area, const std::string& hostPath) {
    std::shared_ptr<Surface> surface;
    RECT r;
    {
        std::lock_guard lock(GdiMutex());
        auto dc = FindDc(hdc);
        if (!dc || !dc->surface) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        surface = dc->surface;
        if (area)
            r = dc->ToSurface(*area);
        else
            r = dc->memory ? surface->Bounds() : dc->Clip().Bounds();
    }
    return SavePng(*surface, r, hostPath);
}

bool SavePng(HBITMAP bitmap, const std::string& hostPath) {
    auto surface = BitmapSurface(bitmap);
    if (!surface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return SavePng(*surface, surface->Bounds(), hostPath);
}

bool SaveScreenPng(const std::string& hostPath, const RECT* area) {
    auto screen = ScreenSurface();
    return SavePng(*screen, area ? *area : screen->Bounds(), hostPath);
}

}  // namespace oslayer::gdi
