// The caret API and the carets drawn over their windows on the screen.
#include "caret.h"

#include <algorithm>
#include <unordered_map>

#include "geometry.h"
#include "oslayer/clock.h"
#include "oslayer/kernel.h"

using namespace oslayer;
using namespace oslayer::window;
using oslayer::gdi::Region;

namespace {

constexpr UINT kDefaultBlinkMs = 500;

// One thread's caret. The drawn fields at the end record the inversion that is on the screen now,
// apart from the wanted state above them, so Lift can undo exactly that even after the position or
// the window has changed.
struct Caret {
    HWND hwnd = nullptr;
    int width = 1;
    int height = 1;
    bool gray = false;
    // A bitmap caret inverts where its own pixels are light; a copy, so the
    // program may change or delete the bitmap meanwhile.
    std::shared_ptr<oslayer::gdi::Surface> shape;
    POINT pos{};
    // A count, not a flag: the caret shows only at 0. After creation (1) and one HideCaret (2), a
    // single ShowCaret leaves it at 1 and still hidden.
    int hidden = 1;  // created hidden
    uint64_t phaseStart = 0;
    // The virtual time the screen was last brought up to date for: the next
    // blink is the first after it, even when the clock has moved on since.
    uint64_t updatedAt = 0;
    // What is inverted on the screen now.
    bool drawn = false;
    // The whole caret rectangle, unclipped, because a bitmap shape is read relative to its corner;
    // drawnArea is the part of it that was really inverted.
    RECT drawnRect{};
    Region drawnArea;
};

// Keyed by thread id, so a thread has at most one caret; the blink time is shared by all threads.
struct Carets {
    std::unordered_map<DWORD, Caret> byThread;
    UINT blinkMs = kDefaultBlinkMs;
};

// Under UserLock.
Carets& All() {
    // Never deleted, so the table stays valid for threads that still run while static objects are
    // destroyed at exit.
    static Carets* carets = new Carets;
    return *carets;
}

// The pointer leads into the map and stays good until that caret is erased; inserting other carets
// does not move it.
Caret* Find(DWORD threadId) {
    auto it = All().byThread.find(threadId);
    return it == All().byThread.end() ? nullptr : &it->second;
}

// XORs the caret's mask into the screen, so a second call with the same caret, rectangle and area
// restores the pixels. Changing the shape or the gray flag between the two calls would leave
// traces behind.
void Invert(const Caret& c, const RECT& rect, const Region& area) {
    auto screen = oslayer::gdi::ScreenSurface();
    auto pixels = oslayer::gdi::LockPixels();
    for (RECT rc : area.Rects()) {
        // The area may reach past the screen, and rows and columns outside the surface must not be
        // touched.
        rc.left = std::max<LONG>(rc.left, 0);
        rc.top = std::max<LONG>(rc.top, 0);
        rc.right = std::min<LONG>(rc.right, screen->Width());
        rc.bottom = std::min<LONG>(rc.bottom, screen->Height());
        for (int y = rc.top; y < rc.bottom; ++y) {
            uint32_t* row = screen->Row(y);
            for (int x = rc.left; x < rc.right; ++x) {
                uint32_t mask = 0xFFFFFFu;
                if (c.shape) {
                    // Taken from the unclipped rectangle: a caret half off the left edge still
                    // shows the right half of its bitmap.
                    const int sx = x - rect.left, sy = y - rect.top;
                    mask = sx < c.shape->Width() && sy < c.shape->Height() ? c.shape->Row(sy)[sx] & 0xFFFFFFu : 0;
                } else if (c.gray) {
                    // The checkerboard hangs on screen coordinates, so the lift flips the same
                    // pixels the drawing did.
                    mask = ((x + y) & 1) ? 0xFFFFFFu : 0;
                }
                row[x] ^= mask;
            }
        }
    }
    screen->Touch();
}

// Does nothing when the caret is not on the screen, so callers need not check first; inverting
// twice by mistake would draw it again.
void Lift(Caret& c) {
    if (!c.drawn) return;
    Invert(c, c.drawnRect, c.drawnArea);
    c.drawn = false;
    c.drawnArea = Region();
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Subtracting one way only proves that a lies within b, so both differences must be empty.
bool SameRegion(const Region& a, const Region& b) {
    Region d = a;
    d.Subtract(b);
    if (!d.Empty()) return false;
    d = b;
    d.Subtract(a);
    return d.Empty();
}

// With a start of 1000 and a blink time of 500, the caret shows at 1499 (0 periods), is off at
// 1500 (1) and shows again at 2000 (2). The early return also keeps the unsigned subtraction from
// wrapping.
bool BlinkOff(const Caret& c, uint64_t now) {
    const UINT blink = All().blinkMs;
    if (blink == INFINITE || now <= c.phaseStart) return false;
    return ((now - c.phaseStart) / blink) % 2 == 1;
}

// Where the caret shows now; false when it does not.
bool Wanted(const Caret& c, uint64_t now, RECT& rect, Region& area) {
    if (c.hidden > 0 || BlinkOff(c, now)) return false;
    auto w = Lookup(c.hwnd);
    if (!w || w->destroying) return false;
    RECT client = ClientScreenRect(*w);
    rect = RECT{client.left + c.pos.x, client.top + c.pos.y, client.left + c.pos.x + c.width,
                client.top + c.pos.y + c.height};
    area = VisibleRegion(*w, true);
    area.Intersect(rect);
    return !area.Empty();
}

// Moves the screen from the recorded state to the wanted one. The old inversion is lifted before a
// new one is made, and a caret that already shows in the right place is left alone, so it does not
// flicker.
void Update(Caret& c) {
    RECT rect{};
    Region area;
    // Set even when nothing is drawn, since NextCaretBlinkLocked counts from it; the same value
    // decides the blink phase below.
    c.updatedAt = clock::NowMs();
    const bool want = Wanted(c, c.updatedAt, rect, area);
    if (c.drawn && (!want || !SameRect(rect, c.drawnRect) || !SameRegion(area, c.drawnArea))) Lift(c);
    if (want && !c.drawn) {
        Invert(c, rect, area);
        c.drawn = true;
        c.drawnRect = rect;
        c.drawnArea = area;
    }
}

// The calling thread's caret, when `hwnd` (or any window for NULL) owns it.
Caret* Owned(HWND hwnd) {
    Caret* c = Find(GetCurrentThreadId());
    if (!c || (hwnd && c->hwnd != hwnd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return c;
}

}  // namespace

namespace oslayer::window {

void LiftCaretsLocked(const Region& area) {
    for (auto& [thread, c] : All().byThread) {
        if (!c.drawn) continue;
        // A copy, because Intersect changes its region and drawnArea must stay whole for the lift.
        Region overlap = c.drawnArea;
        overlap.Intersect(area);
        if (!overlap.Empty()) Lift(c);
    }
}

void LiftAllCaretsLocked() {
    for (auto& [thread, c] : All().byThread) Lift(c);
}

void ForgetCaretLocked(HWND hwnd) {
    auto& carets = All().byThread;
    for (auto it = carets.begin(); it != carets.end();) {
        if (it->second.hwnd == hwnd) {
            // Lifted before the erase, which destroys the only record of what was inverted.
            Lift(it->second);
            it = carets.erase(it);
        } else {
            ++it;
        }
    }
}

void UpdateCaretLocked(DWORD threadId) {
    if (Caret* c = Find(threadId)) Update(*c);
}

uint64_t NextCaretBlinkLocked(DWORD threadId) {
    const Caret* c = Find(threadId);
    const UINT blink = All().blinkMs;
    if (!c || c->hidden > 0 || blink == INFINITE) return UINT64_MAX;
    // A window that does not show wakes its thread when it shows again
    // (it gets painted), so its caret need not wake it meanwhile.
    auto w = Lookup(c->hwnd);
    if (!w || !Drawable(*w)) return UINT64_MAX;
    const uint64_t at = c->updatedAt;
    // The phase may have restarted after the last update; the subtraction below would then wrap.
    if (at < c->phaseStart) return c->phaseStart;
    // The first phase change strictly after the last update: with a start of 1000 and a blink time
    // of 500, an update at 1700 gives 2000, and one at exactly 1500 gives 2000 too.
    return c->phaseStart + ((at - c->phaseStart) / blink + 1) * blink;
}

void UpdateCaret() {
    std::lock_guard<std::mutex> lock(UserLock());
    UpdateCaretLocked(GetCurrentThreadId());
}

}  // namespace oslayer::window

// Leaves the new caret hidden until ShowCaret. Every failure returns before the thread's old caret
// is touched. The bitmap handle value 1 asks for a gray caret and is not looked up as a bitmap.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    const bool gray = bitmap == reinterpret_cast<HBITMAP>(1);
    std::shared_ptr<oslayer::gdi::Surface> shape;
    if (bitmap && !gray) {
        auto source = oslayer::gdi::BitmapSurface(bitmap);
        if (!source) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        shape = oslayer::gdi::Surface::Create(source->Width(), source->Height());
        auto pixels = oslayer::gdi::LockPixels();
        for (int y = 0; y < source->Height(); ++y) {
            std::copy(source->Row(y), source->Row(y) + source->Width(), shape->Row(y));
        }
        // A bitmap's own size replaces the width and height passed in.
        width = source->Width();
        height = source->Height();
    }
    if (width <= 0) width = GetSystemMetrics(SM_CXBORDER);
    if (height <= 0) height = GetSystemMetrics(SM_CYBORDER);
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A new caret replaces the thread's old one, whichever window owned it.
    Caret& c = All().byThread[w->threadId];
    // Must come before the reset below, which wipes the drawn state and would leave the old caret
    // on the screen for good.
    Lift(c);
    c = Caret{};
    c.hwnd = hwnd;
    c.width = width;
    c.height = height;
    c.gray = gray;
    c.shape = std::move(shape);
    c.phaseStart = clock::NowMs();
    return TRUE;
}

BOOL DestroyCaret() {
    std::lock_guard<std::mutex> lock(UserLock());
    auto& carets = All().byThread;
    auto it = carets.find(GetCurrentThreadId());
    if (it == carets.end()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Lift(it->second);
    carets.erase(it);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    std::lock_guard<std::mutex> lock(UserLock());
    Caret* c = Owned(nullptr);
    if (!c) return FALSE;
    // Setting the same position again does not restart the blink, so repeated calls cannot hold
    // the caret lit.
    if (c->pos.x != x || c->pos.y != y) {
        c->pos = POINT{x, y};
        // A moved caret shows at once, so typing never waits for a blink.
        c->phaseStart = clock::NowMs();
    }
    Update(*c);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
    if (!pt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    Caret* c = Owned(nullptr);
    if (!c) return FALSE;
    *pt = c->pos;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Caret* c = Owned(hwnd);
    if (!c) return FALSE;
    // Only the step from 1 to 0 restarts the blink, so the caret appears lit. Surplus calls stop
    // at 0 and do not build up credit against a later HideCaret.
    if (c->hidden > 0 && --c->hidden == 0) c->phaseStart = clock::NowMs();
    Update(*c);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Caret* c = Owned(hwnd);
    if (!c) return FALSE;
    ++c->hidden;
    Update(*c);
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    if (milliseconds == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    // The carets keep their phase start and are not redrawn here; the new time counts from their
    // next update.
    All().blinkMs = milliseconds;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    std::lock_guard<std::mutex> lock(UserLock());
    return All().blinkMs;
}
