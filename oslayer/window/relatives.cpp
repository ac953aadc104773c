// Relatives of a window, enumeration, hit testing and coordinates.
#include <algorithm>

#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "shared_windows.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// Answers questions about how windows relate and where they lie: walking the window tree, moving a
// window to another parent, finding the window under a point and converting between client and
// screen coordinates. The tree and the rectangles are read under UserLock, and the lock is
// released before a window procedure or a caller's callback runs, since either may call back into
// these functions. Searches take the first match, so the front of a list counts as the top. Hit
// testing alternates between a locked search and an unlocked question to the window found, until a
// window accepts the point.
bool Contains(const RECT& rc, POINT pt) {
    // Right and bottom edges lie outside: in a rectangle from 0 to 10, x = 10 already belongs to
    // the neighbour, so two touching windows do not both claim it.
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// With UserLock held: screen position of a window's client (0, 0).
bool ClientOrigin(HWND hwnd, POINT& origin) {
    // Null stands for the screen here, just as the desktop does, so converting to or from null
    // leaves that side's coordinates unshifted.
    if (!hwnd || IsDesktop(hwnd)) {
        origin = POINT{0, 0};
        return true;
    }
    auto w = Lookup(hwnd);
    if (!w) return false;
    RECT rc = ClientScreenRect(*w);
    origin = POINT{rc.left, rc.top};
    return true;
}

// Depth first, each window before its own descendants. The caller holds UserLock; an unknown
// window adds nothing.
void CollectDescendants(HWND hwnd, std::vector<HWND>& out) {
    auto w = Lookup(hwnd);
    if (!w) return;
    for (HWND child : w->children) {
        out.push_back(child);
        CollectDescendants(child, out);
    }
}

}  // namespace

namespace oslayer::window {

// Walks down from the first top-level window that takes the point to the deepest child that does.
// A window listed in passed is skipped together with everything inside it, so the search falls to
// a sibling beneath it, or else to its parent.
HWND WindowAtLocked(POINT screen, const std::vector<HWND>& passed) {
    auto through = [&](const Window& w) {
        return (w.exStyle & WS_EX_TRANSPARENT) || std::find(passed.begin(), passed.end(), w.hwnd) != passed.end();
    };
    for (HWND top : TopLevel()) {
        auto w = Lookup(top);
        if (!w || !Shown(*w) || !Contains(WindowScreenRect(*w), screen) || through(*w)) continue;
        for (;;) {
            // On the frame the children are out of play, as they show only inside the client area.
            if (!Contains(ClientScreenRect(*w), screen)) return w->hwnd;
            std::shared_ptr<Window> hit;
            for (HWND child : w->children) {
                auto c = Lookup(child);
                // The plain style bit is enough for a child, because the walk has already
                // established that its ancestors are shown.
                if (c && (c->style & WS_VISIBLE) && Contains(WindowScreenRect(*c), screen) && !through(*c)) {
                    hit = c;
                    break;
                }
            }
            // A disabled child still covers the siblings beneath it, but the point goes to its
            // parent instead.
            if (!hit || (hit->style & WS_DISABLED)) return w->hwnd;
            w = hit;
        }
    }
    return nullptr;
}

// The order of the tests matters: client area first, then the strips beside it, then the caption,
// and whatever is left is border. The corner square between two scroll bars matches neither strip
// and comes out as border.
LRESULT HitCodeLocked(const Window& w, POINT screen) {
    const RECT window = WindowScreenRect(w);
    if (!Contains(window, screen)) return HTNOWHERE;
    const RECT client = ClientScreenRect(w);
    if (Contains(client, screen)) return HTCLIENT;
    if ((w.style & WS_VSCROLL) && screen.x >= client.right && screen.x < client.right + kScrollBar &&
        screen.y >= client.top && screen.y < client.bottom) {
        return HTVSCROLL;
    }
    if ((w.style & WS_HSCROLL) && screen.y >= client.bottom && screen.y < client.bottom + kScrollBar &&
        screen.x >= client.left && screen.x < client.right) {
        return HTHSCROLL;
    }
    const Insets in = BorderInsets(w.style, w.exStyle);
    // WS_CAPTION is two bits, one of them WS_BORDER, so both must be set. The caption is the
    // lowest part of the top inset: if in.top is kCaption + 2, the first two rows are border and
    // the caption starts at the third.
    if ((w.style & WS_CAPTION) == WS_CAPTION && screen.y >= window.top + in.top - kCaption &&
        screen.y < window.top + in.top) {
        return HTCAPTION;
    }
    return HTBORDER;
}

// Returns null when nothing is hit, and in that case code may be left unwritten. Call it without
// UserLock, which is taken anew in each round.
HWND HitTestWindow(POINT screen, LRESULT* code) {
    const DWORD self = GetCurrentThreadId();
    std::vector<HWND> passed;
    // Bounded: each round passes one more window.
    for (int round = 0; round < 256; ++round) {
        HWND hit;
        bool ask;
        LRESULT frame;
        {
            // The scope ends before SendMessage below: the window procedure may call functions
            // that take UserLock, and a std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> lock(UserLock());
            hit = WindowAtLocked(screen, passed);
            auto w = Lookup(hit);
            if (!w) return nullptr;
            // As on Windows, a disabled window is not asked, and only windows
            // of this thread pass a tap on to what lies beneath them.
            ask = w->threadId == self && !(w->style & WS_DISABLED);
            frame = HitCodeLocked(*w, screen);
        }
        if (!ask) {
            if (code) *code = frame;
            return hit;
        }
        // Each coordinate travels as a signed 16-bit half, so x = -5 is packed as 0xFFFB and the
        // receiver must sign-extend it.
        const LRESULT answer = SendMessage(hit, WM_NCHITTEST, 0, MAKELPARAM(static_cast<SHORT>(screen.x),
                                                                            static_cast<SHORT>(screen.y)));
        if (answer == HTTRANSPARENT && IsWindow(hit)) {
            passed.push_back(hit);
            continue;
        }
        if (code) *code = answer;
        // The window may have been destroyed while it answered, so its handle is checked again
        // before it is handed out.
        return IsWindow(hit) ? hit : nullptr;
    }
    return nullptr;
}

}  // namespace oslayer::window

HWND GetDesktopWindow() { return DesktopHwnd(); }

// Reaching either end of the sibling list gives null without setting an error; only an unknown
// window or command sets one.
HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard<std::mutex> lock(UserLock());
    if (IsDesktop(hwnd)) {
        if (cmd != GW_CHILD) return nullptr;
        return TopLevel().empty() ? nullptr : TopLevel().front();
    }
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    switch (cmd) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
        return w->owner;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        auto* list = Siblings(*w);
        if (!list || list->empty()) return nullptr;
        if (cmd == GW_HWNDFIRST) return list->front();
        if (cmd == GW_HWNDLAST) return list->back();
        auto it = std::find(list->begin(), list->end(), hwnd);
        if (it == list->end()) return nullptr;
        if (cmd == GW_HWNDNEXT) return it + 1 == list->end() ? nullptr : *(it + 1);
        return it == list->begin() ? nullptr : *(it - 1);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : DesktopHwnd(), GW_CHILD); }

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    return IsDescendant(parent, hwnd) ? TRUE : FALSE;
}

// Returns the previous parent, with the desktop standing in for "none", so null means failure.
HWND SetParent(HWND child, HWND newParent) {
    // A top-level window is stored with a null parent, so the desktop is turned into that one form
    // before any comparison.
    if (IsDesktop(newParent)) newParent = nullptr;
    HWND old;
    bool wasShown;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(child);
        if (!w || w->messageOnly || (newParent && !Lookup(newParent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Without this test a window could become its own ancestor, and walks such as
        // CollectDescendants would never end.
        if (newParent && (newParent == child || IsDescendant(child, newParent))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        old = w->parent;
        if (old == newParent) return old ? old : DesktopHwnd();
        wasShown = Shown(*w);
        Exposure exposure;
        // Must run before w->parent changes, because Siblings finds the list through the present
        // parent.
        if (auto* list = Siblings(*w)) list->erase(std::remove(list->begin(), list->end(), child), list->end());
        w->parent = newParent;
        if (newParent) {
            w->owner = nullptr;
            // The front of the list makes the newcomer the topmost child.
            Lookup(newParent)->children.insert(Lookup(newParent)->children.begin(), child);
        } else {
            MutableTopLevel().insert(MutableTopLevel().begin(), child);
            PlaceInZOrder(*w, HWND_TOP);
        }
        exposure.Expose();
        // From here on wasShown means "shown before and hidden now", as when a visible window
        // moves under a hidden parent.
        wasShown = wasShown && !Shown(*w);
    }
    if (wasShown) AfterHide(child);
    return old ? old : DesktopHwnd();
}

// Looks at direct children only; if two share an id, the one nearer the front wins.
HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (HWND child : w->children) {
        auto c = Lookup(child);
        if (c && static_cast<int>(c->id) == id) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

// A top-level window gives 0 without an error, so 0 alone does not tell failure from an id of 0.
int GetDlgCtrlID(HWND hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->parent ? static_cast<int>(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // A copy, because proc runs unlocked and may create, destroy or reorder windows; those
        // gone by their turn are skipped below.
        list = TopLevel();
    }
    for (HWND hwnd : list) {
        if (IsWindow(hwnd) && !proc(hwnd, lParam)) return FALSE;
    }
    for (const auto& other : shared::OtherWindows()) {
        if (!proc(other.hwnd, lParam)) return FALSE;
    }
    return TRUE;
}

// Covers all descendants, not just direct children. An unknown parent yields an empty list and
// therefore TRUE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!parent || IsDesktop(parent)) return EnumWindows(proc, lParam);
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        CollectDescendants(parent, list);
    }
    for (HWND hwnd : list) {
        if (IsWindow(hwnd) && !proc(hwnd, lParam)) return FALSE;
    }
    return TRUE;
}

HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
    std::lock_guard<std::mutex> lock(UserLock());
    if (IsDesktop(parent)) {
        for (HWND top : TopLevel()) {
            auto t = Lookup(top);
            if (!t || ((flags & CWP_SKIPINVISIBLE) && !(t->style & WS_VISIBLE))) continue;
            if ((flags & CWP_SKIPDISABLED) && (t->style & WS_DISABLED)) continue;
            if (Contains(WindowScreenRect(*t), pt)) return top;
        }
        return parent;
    }
    auto w = Lookup(parent);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    RECT client = ClientScreenRect(*w);
    RECT window = WindowScreenRect(*w);
    // pt is relative to the parent's client area: with client.left at 100, pt.x = 7 becomes 107 on
    // the screen. For the desktop, pt is already a screen point.
    POINT screen{pt.x + client.left, pt.y + client.top};
    if (!Contains(window, screen)) return nullptr;
    for (HWND child : w->children) {
        auto c = Lookup(child);
        if (!c) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        if (Contains(WindowScreenRect(*c), screen)) return child;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

HWND WindowFromPoint(POINT pt) {
    HWND hit = HitTestWindow(pt, nullptr);
    return hit ? hit : DesktopHwnd();
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> lock(UserLock());
    POINT o;
    if (!ClientOrigin(hwnd, o)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> lock(UserLock());
    POINT o;
    if (!ClientOrigin(hwnd, o)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a, b;
    {
        // Both origins are read under one lock, so neither window can move between the two
        // readings.
        std::lock_guard<std::mutex> lock(UserLock());
        if (!ClientOrigin(from, a) || !ClientOrigin(to, b)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    // With from at (100, 50) and to at (30, 20) the shift is (70, 30), so the point (5, 5) becomes
    // (75, 35).
    const int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin give a result of 0, like failure does; the cleared error
    // lets the caller tell them apart.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}
