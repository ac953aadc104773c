// The live view: an SDL2 window on its own thread that copies the screen
// surface whenever it changed and feeds the person's keys and clicks to the
// terminal's input.
#include "oslayer/liveview.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oslayer/debug.h"
#include "window/automation/protocol.h"
#include "window/gdi/surface.h"
#include "window/input.h"
#include "window/liveview/key_map.h"

namespace oslayer::liveview {

namespace {

namespace input = oslayer::window::input;

struct View {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
};

View& V() {
    static View* view = new View;  // the thread may outlive static destruction order
    return *view;
}

bool DisplayThere() {
    const char* x = getenv("DISPLAY");
    const char* wl = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

int ScaleFromEnvironment() {
    if (const char* v = getenv("TERMINAL_LIVEVIEW_SCALE")) {
        int s = atoi(v);
        if (s >= 1 && s <= 8) return s;
    }
    return 2;
}

void Log(const char* what) {
    std::wstring line = L"liveview: " + oslayer::automation::protocol::FromUtf8(what) + L"\n";
    OutputDebugString(line.c_str());
}

const KeyMapping* Lookup(SDL_Keycode key) {
    for (const auto& m : kKeyMap)
        if (m.key == key) return &m;
    return nullptr;
}

void OnKey(const SDL_KeyboardEvent& e) {
    const KeyMapping* m = Lookup(e.keysym.sym);
    if (!m) return;
    const bool up = e.type == SDL_KEYUP;
    if (m->vk == oslayer::devicesim::kTriggerKey) {
        // The trigger is a hardware key; holding it is one press.
        if (e.repeat) return;
        if (up)
            oslayer::devicesim::TriggerRelease();
        else
            oslayer::devicesim::TriggerPress();
        return;
    }
    if (up)
        input::KeyUp(m->vk);
    else
        input::KeyDown(m->vk);  // repeats too, as a held key does
}

void Run(int scale, std::promise<bool> opened) {
    View& v = V();
    // The view is a tool window: it does not keep the host's screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log(SDL_GetError());
        SDL_Quit();
        opened.set_value(false);
        return;
    }
    auto screen = oslayer::gdi::ScreenSurface();
    const int w = screen->Width(), h = screen->Height();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Window* window = SDL_CreateWindow("Terminal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w * scale,
                                          h * scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!texture) {
        Log(SDL_GetError());
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        opened.set_value(false);
        return;
    }
    SDL_StartTextInput();
    v.running = true;
    opened.set_value(true);

    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    uint64_t shown = ~uint64_t(0);
    auto lastFrame = std::chrono::steady_clock::time_point{};
    bool stylusDown = false;
    auto toScreen = [scale](int x, int y) { return SDL_Point{x / scale, y / scale}; };

    while (!v.stop) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 16)) {
            do {
                switch (e.type) {
                case SDL_QUIT: v.stop = true; break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: OnKey(e.key); break;
                case SDL_TEXTINPUT: input::TypeText(oslayer::automation::protocol::FromUtf8(e.text.text)); break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        SDL_Point p = toScreen(e.button.x, e.button.y);
                        stylusDown = true;
                        input::MouseDown(p.x, p.y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    // A stylus has no hover: only drags move it.
                    if (stylusDown) {
                        SDL_Point p = toScreen(e.motion.x, e.motion.y);
                        input::MouseMove(p.x, p.y);
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && stylusDown) {
                        SDL_Point p = toScreen(e.button.x, e.button.y);
                        stylusDown = false;
                        input::MouseUp(p.x, p.y);
                    }
                    break;
                default: break;
                }
            } while (SDL_PollEvent(&e));
        }
        auto now = std::chrono::steady_clock::now();
        // Copy when the screen changed, and now and then regardless (a window
        // exposed by the host needs a frame).
        if (screen->Generation() != shown || now - lastFrame > std::chrono::milliseconds(500)) {
            {
                auto lock = oslayer::gdi::LockPixels();
                shown = screen->Generation();
                for (int y = 0; y < h; ++y) memcpy(&pixels[size_t(y) * size_t(w)], screen->Row(y), size_t(w) * 4);
            }
            SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            lastFrame = now;
        }
    }
    if (stylusDown) input::MouseUp(0, 0);
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    v.running = false;
}

}  // namespace

bool Start(int scale) {
    View& v = V();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (v.running) return true;
    if (!DisplayThere()) return false;
    if (v.thread.joinable()) v.thread.join();  // closed by the person before
    if (scale <= 0 || scale > 8) scale = ScaleFromEnvironment();
    // Made before the exit handler is registered, so they outlive the view.
    oslayer::gdi::ScreenSurface();
    oslayer::gdi::LockPixels();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(Stop); });
    v.stop = false;
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    v.thread = std::thread(Run, scale, std::move(opened));
    if (!result.get()) {
        v.thread.join();
        return false;
    }
    return true;
}

bool StartIfAsked() {
    const char* asked = getenv("TERMINAL_LIVEVIEW");
    if (!asked || strcmp(asked, "1") != 0) return false;
    return Start();
}

void Stop() {
    View& v = V();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.stop = true;
    if (v.thread.joinable()) v.thread.join();
}

bool Running() { return V().running; }

namespace {
// A process asked for the view through the environment opens it as it
// loads; the view touches the layer only once its window is up.
__attribute__((constructor)) void StartAtLoad() { StartIfAsked(); }
}  // namespace

}  // namespace oslayer::liveview
