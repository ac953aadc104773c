// The paint cycle, window DCs, the frame and screenshots.
#include <algorithm>

#include "caret.h"
#include "geometry.h"
#include "manager.h"
#include "message_queue.h"

using namespace oslayer;
using namespace oslayer::window;
using oslayer::gdi::Region;

namespace {

// PeekCore passes its window filter on to NextPaintLocked unchanged, so this must equal the
// constant of the same name in messages.cpp.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// A DC on the screen for the window: its client area or the whole window,
// clipped to what it shows (and to `limit`, screen coordinates).
HDC MakeDc(HWND hwnd, bool client, const Region* limit) {
    auto screen = oslayer::gdi::ScreenSurface();
    // The desktop has no window behind it: the DC covers the whole screen and `limit` is not
    // applied.
    if (!hwnd || IsDesktop(hwnd)) return oslayer::gdi::CreateSurfaceDc(screen, POINT{0, 0}, Region(screen->Bounds()), nullptr);
    // Taken here, so callers must have released UserLock before they ask for a DC.
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) return nullptr;
    RECT rc = client ? ClientScreenRect(*w) : WindowScreenRect(*w);
    Region clip = VisibleRegion(*w, client);
    if (limit) clip.Intersect(*limit);
    // The caret is taken off the area before anything is drawn there; UpdateCaret follows once the
    // painting is done.
    LiftCaretsLocked(clip);
    // The origin is the corner of the client area or of the window, so drawing at (0, 0) lands
    // there.
    return oslayer::gdi::CreateSurfaceDc(screen, POINT{rc.left, rc.top}, clip, hwnd);
}

HDC ClientDc(HWND hwnd) { return MakeDc(hwnd, true, nullptr); }

// The comma expression registers ClientDc while statics are initialised; the `true` merely gives
// the variable a value.
const bool g_providerSet = (oslayer::gdi::SetWindowDcProvider(&ClientDc), true);

Region RegionOf(HRGN rgn) {
    Region region;
    oslayer::gdi::RegionOfHandle(rgn, region);
    return region;
}

bool SetRegionOf(HRGN rgn, const Region& region) { return oslayer::gdi::SetRegionOfHandle(rgn, region); }

// In client coordinates, with the corner at (0, 0), as `Window::update` is.
Region WholeClient(const Window& w) {
    SIZE s = ClientSize(w);
    return Region(RECT{0, 0, s.cx, s.cy});
}

// With UserLock held. This drops the erase and frame marks too, so BeginPaint and DeliverPaint
// copy what they still need before the call.
void ValidateLocked(Window& w) {
    w.update = Region();
    w.eraseNeeded = false;
    w.frameNeeded = false;
    w.internalPaint = false;
}

// Parents before their children, children in z-order; transparent
// children after their opaque siblings, since they draw over them.
void PaintOrder(HWND hwnd, std::vector<HWND>& out) {
    // Needs UserLock and appends to `out`, so several trees can be listed one after another. With
    // children A (transparent), B and C the order is B, C, A, each followed at once by its own
    // subtree.
    auto w = Lookup(hwnd);
    if (!w) return;
    out.push_back(hwnd);
    for (bool transparent : {false, true}) {
        for (HWND child : w->children) {
            auto c = Lookup(child);
            if (c && ((c->exStyle & WS_EX_TRANSPARENT) != 0) == transparent) PaintOrder(child, out);
        }
    }
}

// A snapshot: windows may be destroyed while the caller walks it, so each handle has to be looked
// up again.
std::vector<HWND> TreeOf(HWND hwnd) {
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(UserLock());
    PaintOrder(hwnd, out);
    return out;
}

// Sends WM_ERASEBKGND now for the part of the update region still to erase.
void EraseNow(HWND hwnd) {
    Region area;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || !w->eraseNeeded || !Drawable(*w)) return;
        // Cleared before the message goes out, so a later BeginPaint does not erase a second time.
        // The update region itself stays, since the window has still to be painted.
        w->eraseNeeded = false;
        RECT rc = ClientScreenRect(*w);
        area = w->update;
        // From client to screen coordinates, which MakeDc expects of its limit. With the client
        // corner at (100, 50), the rectangle (10, 10, 30, 30) becomes (110, 60, 130, 80).
        area.Offset(rc.left, rc.top);
    }
    HDC hdc = MakeDc(hwnd, true, &area);
    if (!hdc) return;
    SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    ReleaseDC(hwnd, hdc);
}

void FillEdge(HDC hdc, const RECT& rc, int color) {
    FillRect(hdc, &rc, GetSysColorBrush(color));
}

// A frame `width` pixels wide: top and left in one colour, bottom and right
// in another. Returns the rectangle inside it.
RECT Edge(HDC hdc, RECT rc, int width, int topLeft, int bottomRight) {
    // Bottom and right are filled last and so own the two corners they share with the other
    // colour. Each round shrinks the rectangle by a pixel on every side: (0, 0, 100, 50) with a
    // width of 2 returns (2, 2, 98, 48).
    for (int i = 0; i < width; ++i) {
        FillEdge(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, topLeft);
        FillEdge(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, topLeft);
        FillEdge(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
        FillEdge(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
        rc = RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    }
    return rc;
}

}  // namespace

namespace oslayer::window {

// Needs UserLock. Returns the first window in paint order with something to paint, so a parent
// comes before the children that draw over it. The marks are left alone: the same window is
// returned until they are cleared.
HWND NextPaintLocked(DWORD threadId, HWND filter) {
    // A paint message belongs to a window, so this filter can match none.
    if (filter == kThreadMessagesOnly) return nullptr;
    std::vector<HWND> order;
    if (filter) {
        PaintOrder(filter, order);
    } else {
        for (HWND top : TopLevel()) PaintOrder(top, order);
    }
    for (HWND hwnd : order) {
        auto w = Lookup(hwnd);
        // The tree may hold windows of other threads; those are left for their own threads to
        // paint.
        if (w && w->threadId == threadId && HasPaintLocked(*w)) return hwnd;
    }
    return nullptr;
}

// BeginPaint raises paintSerial, which shows whether the procedure called it. If 7 has become 8,
// the marks are left alone, as they may hold areas invalidated during the painting. If it is still
// 7, they are cleared here.
void DeliverPaint(HWND hwnd) {
    unsigned serial;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        serial = w->paintSerial;
    }
    SendMessage(hwnd, WM_PAINT, 0, 0);
    bool frame = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Looked up again, since the procedure may have destroyed the window.
        auto w = Lookup(hwnd);
        if (w && w->paintSerial == serial) {
            // The procedure painted without BeginPaint: what was asked for
            // counts as done, so WM_PAINT does not come back for ever.
            frame = w->frameNeeded;
            ValidateLocked(*w);
        }
    }
    // BeginPaint would have sent this; without it the frame would stay undrawn, its mark being
    // cleared above. A wParam of 1 stands for the whole frame.
    if (frame) SendMessage(hwnd, WM_NCPAINT, 1, 0);
    // Painting took the caret off where it drew.
    UpdateCaret();
}

// Copies what it needs under the lock and draws without it, because GetWindowDC takes UserLock
// itself. The parts are drawn from the outside in, each Edge call starting from the rectangle the
// last one left.
void DrawFrame(HWND hwnd) {
    DWORD style, exStyle;
    std::wstring text;
    bool active;
    SIZE size;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        style = w->style;
        exStyle = w->exStyle;
        text = w->text;
        // Compares the root window, so a caption inside a child shows as active along with its
        // top-level window.
        active = Ui().active == RootOf(hwnd);
        size = SIZE{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc) return;
    RECT rc{0, 0, size.cx, size.cy};
    if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) {
        rc = Edge(hdc, rc, 1, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        // One pixel of line and kDialogFrame - 1 of button face add up to the kDialogFrame that
        // GetSystemMetrics reports.
        rc = Edge(hdc, rc, kDialogFrame - 1, COLOR_BTNFACE, COLOR_BTNFACE);
    } else if (style & WS_BORDER) {
        rc = Edge(hdc, rc, kBorder, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        rc = Edge(hdc, rc, 1, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        rc = Edge(hdc, rc, 1, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    }
    if (exStyle & WS_EX_STATICEDGE) rc = Edge(hdc, rc, 1, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. A plain `&` test would give a
    // caption to a window that has just a border.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        RECT bar{rc.left, rc.top, rc.right, rc.top + kCaption};
        FillEdge(hdc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        bar.left += 4;
        DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &bar,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    DrawScrollBars(hwnd, hdc);
    ReleaseDC(hwnd, hdc);
}

// Sets the DC's background colour and returns a brush of the same colour, so the ground behind the
// text matches the rest of the control. It is a system brush, which the caller must not delete.
LRESULT DefaultControlColor(UINT msg, HDC hdc) {
    int text = COLOR_BTNTEXT, back = COLOR_BTNFACE;
    if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) {
        text = COLOR_WINDOWTEXT;
        back = COLOR_WINDOW;
    } else if (msg == WM_CTLCOLORSTATIC) {
        text = COLOR_STATICTEXT;
        back = COLOR_STATIC;
    }
    SetTextColor(hdc, GetSysColor(text));
    SetBkColor(hdc, GetSysColor(back));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

bool SaveWindowPng(HWND hwnd, const std::string& hostPath) {
    // Pending paints are delivered first, or the picture would show stale content. The pixels come
    // from the screen, so whatever covers the window is in the picture too.
    PaintPending();
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return false;
    return oslayer::gdi::SavePng(*oslayer::gdi::ScreenSurface(), rc, hostPath);
}

bool SaveScreenPng(const std::string& hostPath) {
    PaintPending();
    auto screen = oslayer::gdi::ScreenSurface();
    return oslayer::gdi::SavePng(*screen, screen->Bounds(), hostPath);
}

void PaintPending() {
    // Paints windows of the calling thread only.
    const DWORD self = GetCurrentThreadId();
    // Bounded: a window that invalidates itself while painting must not
    // keep the caller here.
    for (int i = 0; i < 10000; ++i) {
        HWND next;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            // Asked anew in each round, as painting one window may invalidate or destroy others.
            next = NextPaintLocked(self, nullptr);
        }
        if (!next) break;
        DeliverPaint(next);
    }
    UpdateCaret();
}

}  // namespace oslayer::window

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *ps = PAINTSTRUCT{};
    Region update;
    bool erase, frame;
    POINT origin;
    Region clip;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Tells DeliverPaint that the procedure took charge of the update region.
        ++w->paintSerial;
        update = w->update;
        erase = w->eraseNeeded;
        frame = w->frameNeeded;
        // Cleared before any painting, so whatever is invalidated from now on counts as new and
        // brings another WM_PAINT.
        ValidateLocked(*w);
        RECT rc = ClientScreenRect(*w);
        origin = POINT{rc.left, rc.top};
        update.Intersect(WholeClient(*w).Bounds());
        // `update` stays in client coordinates for rcPaint, while `clip` moves to the screen and
        // loses the covered parts. rcPaint can therefore be larger than what the DC lets through.
        clip = update;
        clip.Offset(origin.x, origin.y);
        clip.Intersect(VisibleRegion(*w, true));
        LiftCaretsLocked(clip);
    }
    // Sent after the lock is released, as the procedure takes it again when it draws its frame.
    if (frame) SendMessage(hwnd, WM_NCPAINT, 1, 0);
    HDC hdc = oslayer::gdi::CreateSurfaceDc(oslayer::gdi::ScreenSurface(), origin, clip, hwnd);
    if (!hdc) return nullptr;
    ps->hdc = hdc;
    ps->rcPaint = update.Empty() ? RECT{0, 0, 0, 0} : update.Bounds();
    // A procedure that answers 0 has not erased, and fErase then tells the program to do it.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

// The update region was already cleared in BeginPaint, so there is only the DC to give back.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    std::lock_guard<std::mutex> lock(UserLock());
    if (!hwnd || IsDesktop(hwnd)) {
        // No window means the whole screen: client areas and frames of the shown windows are
        // marked.
        for (HWND h : AllWindows()) {
            auto w = Lookup(h);
            if (w && Shown(*w)) {
                InvalidateLocked(*w, WholeClient(*w), erase != FALSE);
                InvalidateFrameLocked(*w);
            }
        }
        return TRUE;
    }
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A hidden window is painted whole when it shows.
    if (!Shown(*w)) return TRUE;
    InvalidateLocked(*w, rc ? Region(*rc) : WholeClient(*w), erase != FALSE);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    // Handed on before the lock is taken, since InvalidateRect locks it itself.
    if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
    Region area = RegionOf(rgn);
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (Shown(*w)) InvalidateLocked(*w, area, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rc) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // No rectangle clears the whole region and a pending internal paint; a rectangle is just cut
    // out of the region.
    if (!rc) {
        w->update = Region();
        w->internalPaint = false;
    } else {
        w->update.Subtract(*rc);
    }
    // The erase mark goes when nothing is left to paint. Validating the upper half of a fully
    // invalid window keeps it for the lower half.
    if (w->update.Empty()) w->eraseNeeded = false;
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    if (!rgn) return ValidateRect(hwnd, nullptr);
    Region area = RegionOf(rgn);
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->update.Subtract(area);
    if (w->update.Empty()) w->eraseNeeded = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
    // Before the lock, because EraseNow sends a message. The region is still reported afterwards,
    // as erasing does not validate it.
    if (erase) EraseNow(hwnd);
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool empty = w->update.Empty();
    if (rc) *rc = empty ? RECT{0, 0, 0, 0} : w->update.Bounds();
    // FALSE means nothing to paint or, with the last error set, a bad handle.
    return empty ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    if (erase) EraseNow(hwnd);
    Region update;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return RGN_ERROR;
        }
        // Copied out, so that the caller's region is filled after the lock is released.
        update = w->update;
    }
    if (!SetRegionOf(rgn, update)) return RGN_ERROR;
    return update.Kind();
}

// Paints the window and its descendants before it returns, without waiting for the message loop.
// Windows of other threads are included, since DeliverPaint sends WM_PAINT and SendMessage crosses
// over to the owner.
BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    for (HWND h : TreeOf(hwnd)) {
        bool pending;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(h);
            // Read just before each delivery: painting an earlier window may have validated or
            // destroyed this one.
            pending = w && HasPaintLocked(*w);
        }
        if (pending) DeliverPaint(h);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
    if (!hwnd || IsDesktop(hwnd)) {
        std::vector<HWND> tops;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            tops = TopLevel();
        }
        // The area is dropped, so each top-level window is redrawn whole with its children. The
        // handles were copied because the recursive call takes UserLock.
        for (HWND top : tops) RedrawWindow(top, nullptr, nullptr, flags | RDW_ALLCHILDREN);
        return TRUE;
    }
    Region area;
    // When both are given, the region wins over the rectangle. With neither, each target uses its
    // own full client area.
    const bool whole = !rgn && !rc;
    if (rgn) area = RegionOf(rgn);
    if (!rgn && rc) area = Region(*rc);
    std::vector<HWND> targets;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto root = Lookup(hwnd);
        if (!root) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (flags & RDW_ALLCHILDREN) {
            PaintOrder(hwnd, targets);
        } else {
            targets.push_back(hwnd);
        }
        RECT base = ClientScreenRect(*root);
        for (HWND h : targets) {
            auto w = Lookup(h);
            if (!w) continue;
            RECT own = ClientScreenRect(*w);
            Region mine = whole && h == hwnd ? WholeClient(*w) : area;
            if (whole && h != hwnd) {
                mine = WholeClient(*w);
            } else if (h != hwnd) {
                // `area` is relative to the client corner of `hwnd` and has to be moved for a
                // descendant. With corners at (100, 100) and (150, 120), the rectangle (60, 30,
                // 80, 50) becomes (10, 10, 30, 30) in the child.
                mine.Offset(base.left - own.left, base.top - own.top);
            }
            if ((flags & RDW_INVALIDATE) && Shown(*w)) {
                InvalidateLocked(*w, mine, (flags & RDW_ERASE) != 0);
                if (flags & RDW_FRAME) InvalidateFrameLocked(*w);
                if (flags & RDW_INTERNALPAINT) {
                    w->internalPaint = true;
                    w->queue->Wake(QS_PAINT);
                }
            }
            if (flags & RDW_VALIDATE) {
                if (whole) {
                    w->update = Region();
                } else {
                    w->update.Subtract(mine);
                }
                if (w->update.Empty() || (flags & RDW_NOERASE)) w->eraseNeeded = false;
                if (flags & RDW_NOFRAME) w->frameNeeded = false;
                if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
            }
        }
    }
    // Done after the lock is released, as both ways send messages. RDW_UPDATENOW goes first
    // because BeginPaint erases as part of painting.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        for (HWND h : targets) {
            if (flags & RDW_UPDATENOW) {
                bool pending;
                {
                    std::lock_guard<std::mutex> lock(UserLock());
                    auto w = Lookup(h);
                    pending = w && HasPaintLocked(*w);
                }
                if (pending) DeliverPaint(h);
            } else {
                EraseNow(h);
            }
        }
    }
    return TRUE;
}

// A null window yields a DC for the whole screen.
HDC GetWindowDC(HWND hwnd) {
    HDC hdc = MakeDc(hwnd, false, nullptr);
    if (!hdc) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return hdc;
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    const bool client = !(flags & DCX_WINDOW);
    if (!(flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)) || !clip) return client ? GetDC(hwnd) : GetWindowDC(hwnd);
    // The region is copied before its handle is deleted; the caller must not use the handle
    // afterwards.
    Region area = RegionOf(clip);
    DeleteObject(clip);  // the region is ours now
    Region limit;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        RECT rc = client ? ClientScreenRect(*w) : WindowScreenRect(*w);
        area.Offset(rc.left, rc.top);
        if (flags & DCX_INTERSECTRGN) {
            limit = area;
        } else {
            // Starts from the whole window and cuts the region out. MakeDc then narrows the rest
            // to what is visible.
            limit = Region(WindowScreenRect(*w));
            limit.Subtract(area);
        }
    }
    // Outside the block above, since MakeDc takes UserLock itself.
    return MakeDc(hwnd, client, &limit);
}

BOOL LockWindowUpdate(HWND hwnd) {
    // One window at a time for the whole process, guarded by UserLock. A second lock fails until
    // the first is released with a null handle, even for the same window.
    static HWND locked = nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    if (hwnd && locked) return FALSE;
    if (!hwnd) {
        if (auto w = Lookup(locked)) {
            w->redrawOff = false;
            // The whole client area is marked, to be erased and painted anew now that redrawing is
            // on again. If the window was destroyed meanwhile, only `locked` is reset.
            InvalidateLocked(*w, WholeClient(*w), true);
        }
        locked = nullptr;
        return TRUE;
    }
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->redrawOff = true;
    locked = hwnd;
    return TRUE;
}
