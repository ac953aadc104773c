/*
 * Works out where windows lie on the screen, which parts of them show, and what must be painted
 * again after a change. Screen rectangles come from climbing the parent chain, and visible regions
 * from cutting away children, higher siblings and whatever lies outside the ancestors. Those
 * siblings are found through the z-order lists, which are edited in place and keep topmost windows
 * first. Invalidation gathers areas in the window, wakes its queue and passes the area on to
 * transparent windows above. Exposure joins these parts: it records what shows, and after windows
 * have changed it records again and invalidates the difference.
 */
#include "geometry.h"

#include <algorithm>

#include "caret.h"
#include "message_queue.h"

namespace oslayer::window {
namespace {

bool Topmost(HWND hwnd) {
    auto w = Lookup(hwnd);
    // A handle that no longer resolves counts as not topmost, so FirstNormal stops at it.
    return w && (w->exStyle & WS_EX_TOPMOST);
}

// Index of the first non-topmost window of the top-level list.
size_t FirstNormal(const std::vector<HWND>& list) {
    // This relies on the topmost windows forming an unbroken run at the front. If all are topmost
    // the result is the list size, which is still a valid place to insert.
    size_t i = 0;
    while (i < list.size() && Topmost(list[i])) ++i;
    return i;
}

}  // namespace

Insets BorderInsets(DWORD style, DWORD exStyle) {
    int b = 0;
    if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) {
        b = kDialogFrame;
    } else if (style & WS_BORDER) {
        b = kBorder;
    }
    if (exStyle & WS_EX_CLIENTEDGE) b += kEdge;
    if (exStyle & WS_EX_STATICEDGE) b += kBorder;
    Insets in{b, b, b, b};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be compared; a plain border
    // would pass a non-zero test. A captioned window with WS_EX_CLIENTEDGE gets 2 + 2 = 4 on each
    // side and 24 at the top.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaption;
    return in;
}

Insets FrameInsets(const Window& w) {
    Insets in = BorderInsets(w.style, w.exStyle);
    // The bars take space at the right and bottom only, so they never shift the client origin that
    // children are placed from.
    if (w.style & WS_VSCROLL) in.right += kScrollBar;
    if (w.style & WS_HSCROLL) in.bottom += kScrollBar;
    return in;
}

POINT ParentOrigin(const Window& w) {
    if (!w.parent) return POINT{0, 0};
    auto parent = Lookup(w.parent);
    if (!parent) return POINT{0, 0};
    // This recurses through ClientScreenRect and WindowScreenRect up to the top-level window. A
    // child at (5, 5) in a parent at (10, 20) with a 1 pixel border lands at (16, 26).
    RECT rc = ClientScreenRect(*parent);
    return POINT{rc.left, rc.top};
}

RECT WindowScreenRect(const Window& w) {
    POINT o = ParentOrigin(w);
    return RECT{w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

RECT ClientScreenRect(const Window& w) {
    RECT rc = WindowScreenRect(w);
    Insets in = FrameInsets(w);
    RECT client{rc.left + in.left, rc.top + in.top, rc.right - in.right, rc.bottom - in.bottom};
    // A window smaller than its frame gets an empty client area, not a negative one. Width 10 at x
    // = 0 with 4 pixel borders and a scroll bar gives left 4 and right -7, which becomes 4.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

SIZE ClientSize(const Window& w) {
    RECT rc = ClientScreenRect(w);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

bool Shown(const Window& w) {
    const Window* cur = &w;
    std::shared_ptr<Window> hold;
    for (;;) {
        if (cur->messageOnly || !(cur->style & WS_VISIBLE)) return false;
        if (!cur->parent) return true;
        // hold owns the ancestor that cur points to; without it the raw pointer could outlive the
        // window.
        hold = Lookup(cur->parent);
        if (!hold) return false;
        cur = hold.get();
    }
}

bool Drawable(const Window& w) {
    const Window* cur = &w;
    std::shared_ptr<Window> hold;
    for (;;) {
        // The flag counts on ancestors too, so switching off drawing for a parent silences its
        // whole subtree.
        if (cur->messageOnly || !(cur->style & WS_VISIBLE) || cur->redrawOff) return false;
        if (!cur->parent) return true;
        hold = Lookup(cur->parent);
        if (!hold) return false;
        cur = hold.get();
    }
}

oslayer::gdi::Region VisibleRegion(const Window& w, bool client) {
    using oslayer::gdi::Region;
    if (!Drawable(w)) return Region();
    Region r(client ? ClientScreenRect(w) : WindowScreenRect(w));
    for (HWND child : w.children) {
        auto c = Lookup(child);
        if (c && (c->style & WS_VISIBLE) && !(c->exStyle & WS_EX_TRANSPARENT)) r.Subtract(WindowScreenRect(*c));
    }
    // Each round removes the siblings above cur, clips to the parent's client area and then moves
    // up to the parent, so windows covering an ancestor are cut out as well. An empty region ends
    // the climb early.
    const Window* cur = &w;
    std::shared_ptr<Window> hold;
    while (!r.Empty()) {
        if (auto* list = Siblings(*cur)) {
            for (HWND s : *list) {
                // The list runs from front to back: whatever comes before the window covers it,
                // whatever follows does not.
                if (s == cur->hwnd) break;
                auto sw = Lookup(s);
                // A transparent sibling (a group box) is painted after the
                // windows beneath it and does not hide them.
                if (sw && (sw->style & WS_VISIBLE) && !(sw->exStyle & WS_EX_TRANSPARENT)) {
                    r.Subtract(WindowScreenRect(*sw));
                }
            }
        }
        if (!cur->parent) {
            SIZE screen = oslayer::gdi::ScreenSize();
            r.Intersect(RECT{0, 0, screen.cx, screen.cy});
            break;
        }
        hold = Lookup(cur->parent);
        if (!hold) return Region();
        r.Intersect(ClientScreenRect(*hold));
        cur = hold.get();
    }
    return r;
}

HWND RootOf(HWND hwnd) {
    auto w = Lookup(hwnd);
    while (w && w->parent) {
        auto up = Lookup(w->parent);
        // A parent that cannot be found ends the climb, and the last window reached counts as the
        // root.
        if (!up) break;
        w = up;
    }
    return w ? w->hwnd : nullptr;
}

std::vector<HWND>* Siblings(const Window& w) {
    if (w.parent) {
        auto parent = Lookup(w.parent);
        // This points at the parent's own list, so edits take effect directly and the pointer
        // lasts no longer than the parent does.
        return parent ? &parent->children : nullptr;
    }
    if (w.messageOnly) return nullptr;
    return &MutableTopLevel();
}

void PlaceInZOrder(Window& w, HWND insertAfter) {
    auto* list = Siblings(w);
    if (!list) return;
    auto it = std::find(list->begin(), list->end(), w.hwnd);
    if (it == list->end()) return;
    // The window leaves the list first, so every index worked out below counts only the others.
    list->erase(it);
    const bool topLevel = !w.parent;
    size_t at;
    if (insertAfter == HWND_TOPMOST && topLevel) {
        w.exStyle |= WS_EX_TOPMOST;
        at = 0;
    } else if (insertAfter == HWND_NOTOPMOST && topLevel) {
        w.exStyle &= ~WS_EX_TOPMOST;
        at = FirstNormal(*list);
    } else if (insertAfter == HWND_BOTTOM) {
        // Without clearing the flag, the clamp below would pull the window back to the end of the
        // topmost run.
        if (topLevel) w.exStyle &= ~WS_EX_TOPMOST;
        at = list->size();
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // For a child all three values mean the front of its list, since the topmost band exists
        // only among top-level windows.
        at = topLevel && !(w.exStyle & WS_EX_TOPMOST) ? FirstNormal(*list) : 0;
    } else {
        auto after = std::find(list->begin(), list->end(), insertAfter);
        at = after == list->end() ? 0 : static_cast<size_t>(after - list->begin()) + 1;
    }
    if (topLevel) {
        // Topmost windows stay in front of the others.
        const size_t normal = FirstNormal(*list);
        // With two topmost windows in front, normal is 2: an ordinary window asking for index 1
        // goes to 2, and a topmost one asking for 3 also goes to 2.
        at = (w.exStyle & WS_EX_TOPMOST) ? std::min(at, normal) : std::max(at, normal);
    }
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(std::min(at, list->size())), w.hwnd);
}

void RaiseTopLevel(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w || w->parent || w->messageOnly) return;
    PlaceInZOrder(*w, HWND_TOP);
    // Owned windows stay above their owner, in their own order.
    auto& list = MutableTopLevel();
    // The handles are gathered first because each recursive call reorders the list being walked.
    std::vector<HWND> owned;
    for (HWND h : list) {
        auto o = Lookup(h);
        if (o && o->owner == hwnd) owned.push_back(h);
    }
    // The last one raised ends up in front, so going backwards keeps the order: for P before Q, Q
    // is raised first and then P.
    for (auto rit = owned.rbegin(); rit != owned.rend(); ++rit) RaiseTopLevel(*rit);
}

namespace {

// Transparent windows draw over what lies beneath them (their parent and
// the siblings below), so they paint again wherever that does.
void InvalidateTransparentOver(const Window& w, const oslayer::gdi::Region& screenArea) {
    auto overlap = [&](const std::shared_ptr<Window>& t) {
        if (!t || !(t->exStyle & WS_EX_TRANSPARENT) || !(t->style & WS_VISIBLE)) return;
        RECT client = ClientScreenRect(*t);
        oslayer::gdi::Region part = screenArea;
        part.Intersect(client);
        if (part.Empty()) return;
        // InvalidateLocked expects client coordinates, and it calls back here for whatever is
        // transparent above t. Each step goes to a child or to a sibling further forward, so the
        // recursion ends.
        part.Offset(-client.left, -client.top);
        InvalidateLocked(*t, part, false);
    };
    for (HWND child : w.children) overlap(Lookup(child));
    if (auto* list = Siblings(w)) {
        for (HWND s : *list) {
            if (s == w.hwnd) break;
            overlap(Lookup(s));
        }
    }
}

}  // namespace

void InvalidateLocked(Window& w, const oslayer::gdi::Region& clientArea, bool erase) {
    oslayer::gdi::Region area = clientArea;
    SIZE size = ClientSize(w);
    // An area wholly outside the client is dropped here, before it can wake the queue.
    area.Intersect(RECT{0, 0, size.cx, size.cy});
    if (area.Empty()) return;
    w.update.Unite(area);
    // The flag is only ever set here, so a later call without erase does not cancel an earlier
    // request.
    if (erase) w.eraseNeeded = true;
    if (w.queue) w.queue->Wake(QS_PAINT);
    RECT client = ClientScreenRect(w);
    area.Offset(client.left, client.top);
    InvalidateTransparentOver(w, area);
}

void InvalidateFrameLocked(Window& w) {
    Insets in = FrameInsets(w);
    if (!in.left && !in.top && !in.right && !in.bottom) return;
    w.frameNeeded = true;
    if (w.queue) w.queue->Wake(QS_PAINT);
}

bool HasPaintLocked(const Window& w) {
    // Pending work stays recorded while the window cannot be drawn and counts again once it can.
    return (!w.update.Empty() || w.frameNeeded || w.internalPaint) && Drawable(w);
}

void Exposure::Walk(HWND hwnd) {
    auto w = Lookup(hwnd);
    if (!w || !Drawable(*w)) return;
    Shot shot;
    shot.window = WindowScreenRect(*w);
    shot.client = ClientScreenRect(*w);
    shot.clientVisible = VisibleRegion(*w, true);
    shot.frameVisible = VisibleRegion(*w, false);
    // What remains is the border, caption and scroll bars, which are repainted separately from the
    // client area.
    shot.frameVisible.Subtract(shot.client);
    shots_.emplace(hwnd, std::move(shot));
    for (HWND child : w->children) Walk(child);
}

void Exposure::Take() {
    // The carets go back on once the windows have their new places.
    LiftAllCaretsLocked();
    shots_.clear();
    covered_ = oslayer::gdi::Region();
    for (HWND top : TopLevel()) {
        auto w = Lookup(top);
        if (!w || !Drawable(*w)) continue;
        covered_.Unite(WindowScreenRect(*w));
        Walk(top);
    }
    SIZE screen = oslayer::gdi::ScreenSize();
    covered_.Intersect(RECT{0, 0, screen.cx, screen.cy});
}

namespace {
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

void Exposure::Expose() {
    // The old picture is moved out because Take overwrites both members. The new one stays behind
    // as the starting point for the next Expose.
    auto before = std::move(shots_);
    oslayer::gdi::Region coveredBefore = std::move(covered_);
    Take();
    for (auto& [hwnd, now] : shots_) {
        auto w = Lookup(hwnd);
        if (!w) continue;
        auto old = before.find(hwnd);
        const bool moved = old == before.end() || !SameRect(old->second.client, now.client) ||
                           !SameRect(old->second.window, now.window);
        oslayer::gdi::Region client = now.clientVisible;
        oslayer::gdi::Region frame = now.frameVisible;
        // A window that stayed in place still has valid pixels where it showed before, so only the
        // newly visible part is painted. One that moved, resized or had no earlier shot repaints
        // everything visible.
        if (!moved) {
            client.Subtract(old->second.clientVisible);
            frame.Subtract(old->second.frameVisible);
        }
        if (!client.Empty()) {
            client.Offset(-now.client.left, -now.client.top);
            InvalidateLocked(*w, client, true);
        }
        if (!frame.Empty()) InvalidateFrameLocked(*w);
    }
    // This leaves the screen area that some top-level window covered before and none covers now;
    // no window will paint it.
    coveredBefore.Subtract(covered_);
    if (coveredBefore.Empty()) return;
    const uint32_t pixel = oslayer::gdi::ToPixel(GetSysColor(COLOR_BACKGROUND));
    auto screen = oslayer::gdi::ScreenSurface();
    auto pixels = oslayer::gdi::LockPixels();
    // Take clipped the region to the screen, which keeps the rows and columns written here within
    // the surface.
    for (const RECT& rc : coveredBefore.Rects()) {
        for (int y = rc.top; y < rc.bottom; ++y) std::fill(screen->Row(y) + rc.left, screen->Row(y) + rc.right, pixel);
    }
    screen->Touch();
}

}  // namespace oslayer::window
