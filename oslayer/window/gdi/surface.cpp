// Framebuffers and the screen.
#include "window/gdi/surface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/gdi/objects.h"

namespace oslayer::gdi {

std::shared_ptr<Surface> Surface::Create(int width, int height, bool monochrome) {
    if (width <= 0 || height <= 0) return nullptr;
    auto memory = std::shared_ptr<uint32_t[]>(new uint32_t[size_t(width) * size_t(height)]());
    auto surface = Wrap(reinterpret_cast<uint8_t*>(memory.get()), width, height, ptrdiff_t(width) * 4, memory);
    surface->monochrome_ = monochrome;
    return surface;
}

std::shared_ptr<Surface> Surface::Wrap(uint8_t* top, int width, int height, ptrdiff_t stride,
                                       std::shared_ptr<void> owner) {
    std::shared_ptr<Surface> surface(new Surface());
    surface->width_ = width;
    surface->height_ = height;
    surface->top_ = top;
    surface->stride_ = stride;
    surface->owner_ = std::move(owner);
    return surface;
}

std::mutex& GdiMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_lock<std::mutex> LockPixels() { return std::unique_lock<std::mutex>(GdiMutex()); }

SIZE ScreenSize() {
    static const SIZE size = [] {
        SIZE s{240, 320};
        if (const char* v = getenv("TERMINAL_SCREEN")) {
            int w = 0, h = 0;
            // Bounded so a bad setting cannot ask for a huge framebuffer.
            if (sscanf(v, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 4096 && h <= 4096) s = SIZE{w, h};
        }
        return s;
    }();
    return size;
}

std::shared_ptr<Surface> ScreenSurface() {
    static const std::shared_ptr<Surface> screen = Surface::Create(ScreenSize().cx, ScreenSize().cy);
    return screen;
}

}  // namespace oslayer::gdi
