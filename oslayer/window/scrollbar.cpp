// The scroll bars in a window's frame and ScrollWindowEx.
#include <algorithm>

#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "window/gdi/objects.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// Keeps the state of the scroll bars in a window's frame, works out where their parts lie, paints
// them and turns stylus input into scroll messages. Painting, pressing and dragging share one
// geometry, so what is drawn is what can be hit. A drag records only a tracking position and posts
// messages; the position itself changes when the window answers by setting it. State is read and
// changed under UserLock, while painting and WM_SIZE happen after it is released. Setting a range
// or page can also show or hide a bar, which resizes the client area.
enum Part { kNone, kArrowBack, kPageBack, kThumb, kPageForward, kArrowForward };

// The press being followed. There is a single one for all windows, so only one bar can be held at
// a time.
struct Track {
    HWND hwnd = nullptr;
    int bar = SB_VERT;
    int grab = 0;  // stylus offset into the thumb
    // True only if the press landed on the thumb. A press on an arrow or the track posts its code
    // once, and moves after that post nothing.
    bool thumb = false;
    bool active = false;
};

// Under UserLock.
Track& TheTrack() {
    // Allocated once and never destroyed, so it stays valid even while other static objects are
    // torn down at exit.
    static Track* track = new Track;
    return *track;
}

// Null for anything but the two frame bars, SB_CTL included; SetInfo and GetScrollInfo report that
// as an invalid parameter.
ScrollBar* BarOf(Window& w, int bar) {
    if (bar == SB_VERT) return &w.vbar;
    if (bar == SB_HORZ) return &w.hbar;
    return nullptr;
}

// Every value other than SB_VERT counts as horizontal, so the caller has to rule out other values
// first.
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The highest position that can be reached. max is the last unit shown, not the last position: a
// range of 0 to 99 with a page of 10 stops at 90, where units 90 to 99 fill the page. Without a
// page it is max itself. The result is at least min, which std::clamp in SetInfo relies on.
int MaxPos(const ScrollBar& sb) {
    int top = sb.page ? sb.max - static_cast<int>(sb.page) + 1 : sb.max;
    return std::max(top, sb.min);
}

bool Needed(const ScrollBar& sb) {
    // A page that covers the whole range leaves nothing to scroll: 0 to 99 is 100 units, so a page
    // of 100 gives false and 99 gives true. The wide type keeps the count from overflowing for
    // extreme ranges.
    if (sb.page) return static_cast<long long>(sb.max) - sb.min + 1 > static_cast<long long>(sb.page);
    return sb.max > sb.min;
}

bool Usable(const ScrollBar& sb) { return Needed(sb) && !sb.disabled; }

// The bar's rectangle in window coordinates (empty when not shown).
RECT BarRect(const Window& w, int bar) {
    if (!(w.style & StyleBit(bar))) return RECT{0, 0, 0, 0};
    Insets b = BorderInsets(w.style, w.exStyle);
    const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    // With both bars present each stops short by kScrollBar, leaving a free square in the corner
    // that DrawScrollBars fills.
    const bool both = (w.style & WS_VSCROLL) && (w.style & WS_HSCROLL);
    if (bar == SB_VERT) {
        return RECT{width - b.right - kScrollBar, b.top, width - b.right,
                    height - b.bottom - (both ? kScrollBar : 0)};
    }
    return RECT{b.left, height - b.bottom - kScrollBar, width - b.right - (both ? kScrollBar : 0),
                height - b.bottom};
}

// Along the bar: where the track starts and ends and where the thumb lies.
struct Layout {
    int start = 0;       // first pixel of the track
    int end = 0;         // past the last pixel of the track
    int thumbStart = 0;  // within the track
    int thumbLength = 0;
};

// Positions run along the bar in window coordinates, thumbStart included. Take a track of 200
// pixels, range 0 to 99, page 10 and position 45: the thumb is 200 * 10 / 100 = 20 long and starts
// 45 * 180 / 90 = 90 pixels past the start of the track.
Layout LayoutOf(const Window& w, int bar, const ScrollBar& sb) {
    RECT rc = BarRect(w, bar);
    const int lo = bar == SB_VERT ? rc.top : rc.left;
    const int hi = bar == SB_VERT ? rc.bottom : rc.right;
    Layout l;
    l.start = lo + kScrollBar;
    // On a bar too short for both arrows the track is empty rather than negative.
    l.end = std::max(l.start, hi - kScrollBar);
    const int track = l.end - l.start;
    const long long range = static_cast<long long>(sb.max) - sb.min + 1;
    int length = sb.page && range > 0 ? static_cast<int>(track * static_cast<long long>(sb.page) / range) : kScrollBar;
    // Eight pixels keep the thumb of a huge range large enough to grab, but it may not outgrow the
    // track.
    length = std::min(track, std::max(length, 8));
    const int span = MaxPos(sb) - sb.min;
    l.thumbLength = length;
    l.thumbStart = l.start + (span > 0 ? static_cast<int>(static_cast<long long>(sb.pos - sb.min) * (track - length) / span) : 0);
    return l;
}

// The reverse of LayoutOf: along is where the thumb should start, and the result is the nearest
// position. With 180 pixels of room and 90 positions, an offset of 91 gives (91 * 90 + 90) / 180 =
// 46. Places beyond the track are clamped to its ends.
int PosAt(const Window& w, int bar, const ScrollBar& sb, int along) {
    Layout l = LayoutOf(w, bar, sb);
    const int room = l.end - l.start - l.thumbLength;
    const int span = MaxPos(sb) - sb.min;
    if (room <= 0 || span <= 0) return sb.min;
    int offset = std::clamp(along - l.start, 0, room);
    return sb.min + static_cast<int>((static_cast<long long>(offset) * span + room / 2) / room);
}

// System colour brushes belong to the system, so the brush is not deleted here.
void FillColor(HDC hdc, const RECT& rc, int color) { FillRect(hdc, &rc, GetSysColorBrush(color)); }

void RaisedBox(HDC hdc, const RECT& rc) {
    // The face goes down first and the edges over it. The shadow comes last and so wins the two
    // corners it shares with the highlight.
    FillColor(hdc, rc, COLOR_BTNFACE);
    FillColor(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, COLOR_BTNHIGHLIGHT);
    FillColor(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, COLOR_BTNHIGHLIGHT);
    FillColor(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_BTNSHADOW);
    FillColor(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, COLOR_BTNSHADOW);
}

// A small triangle pointing up, down, left or right.
void Arrow(HDC hdc, const RECT& rc, int direction, bool enabled) {
    RaisedBox(hdc, rc);
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    const int color = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    // Three strips 1, 3 and 5 pixels wide, growing away from the tip. Directions 0 to 3 are up,
    // down, left and right.
    for (int i = 0; i < 3; ++i) {
        switch (direction) {
        case 0: FillColor(hdc, RECT{cx - i, cy - 1 + i, cx + i + 1, cy + i}, color); break;
        case 1: FillColor(hdc, RECT{cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i}, color); break;
        case 2: FillColor(hdc, RECT{cx - 1 + i, cy - i, cx + i, cy + i + 1}, color); break;
        default: FillColor(hdc, RECT{cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1}, color); break;
        }
    }
}

// MAKEWPARAM keeps just the low 16 bits of pos. The zero lParam marks a bar of the window's own
// frame rather than a control, so ReflectionTarget finds no window to send it back to.
void PostScroll(HWND hwnd, int bar, int code, int pos) {
    PostMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

// After the bars changed: the frame is repainted, and a bar that came or
// went changes the client area.
void BarsChanged(HWND hwnd, bool redraw, SIZE before) {
    SIZE after{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        after = ClientSize(*w);
        if (redraw) InvalidateFrameLocked(*w);
    }
    if (after.cx != before.cx || after.cy != before.cy) {
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.cx, after.cy));
    }
}

// Returns the position after clamping, or 0 on failure. The order range, page, position is needed,
// because each step is limited by the ones before it.
int SetInfo(HWND hwnd, int bar, const SCROLLINFO& si, BOOL redraw, int* previous) {
    SIZE before{};
    int pos;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        ScrollBar* sb = w ? BarOf(*w, bar) : nullptr;
        if (!sb) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        before = ClientSize(*w);
        if (previous) *previous = sb->pos;
        if (si.fMask & SIF_RANGE) {
            sb->min = si.nMin;
            // A maximum below the minimum is raised to it, leaving a range of one unit.
            sb->max = std::max(si.nMin, si.nMax);
        }
        if (si.fMask & SIF_PAGE) {
            const long long range = static_cast<long long>(sb->max) - sb->min + 1;
            // A page larger than the range is cut to it: with 0 to 99, a page of 500 becomes 100
            // and the only position left is 0.
            sb->page = static_cast<UINT>(std::min<long long>(si.nPage, range));
        }
        if (si.fMask & SIF_POS) sb->pos = si.nPos;
        // Runs even if no position was given, since a smaller range or larger page may have left
        // the old one out of reach.
        sb->pos = std::clamp(sb->pos, sb->min, MaxPos(*sb));
        // A call that sets only the position leaves the bar's visibility alone. With
        // SIF_DISABLENOSCROLL a bar that is not needed stays in place and is drawn greyed.
        if (si.fMask & (SIF_RANGE | SIF_PAGE)) {
            sb->disableNoScroll = (si.fMask & SIF_DISABLENOSCROLL) != 0;
            const bool show = Needed(*sb) || sb->disableNoScroll;
            const DWORD bit = StyleBit(bar);
            if (show != ((w->style & bit) != 0)) {
                // Created before the style changes and asked to expose afterwards, all under the
                // same lock, so that it spans the change.
                Exposure exposure;
                w->style = show ? (w->style | bit) : (w->style & ~bit);
                exposure.Expose();
            }
        }
        pos = sb->pos;
    }
    BarsChanged(hwnd, redraw != FALSE, before);
    return pos;
}

}  // namespace

namespace oslayer::window {

// hdc must have its origin at the window's corner, not the client area's. The bars are copied
// under the lock and painted from the copies after it is released.
void DrawScrollBars(HWND hwnd, HDC hdc) {
    struct Bar {
        int bar;
        RECT rc;
        ScrollBar sb;
        Layout layout;
    };
    std::vector<Bar> bars;
    RECT corner{0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        for (int bar : {SB_VERT, SB_HORZ}) {
            RECT rc = BarRect(*w, bar);
            if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
            const ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
            bars.push_back(Bar{bar, rc, sb, LayoutOf(*w, bar, sb)});
        }
        // Two entries mean the vertical bar is first, as the loop visits it first; the corner
        // takes its columns and the rows of the horizontal one.
        if (bars.size() == 2) corner = RECT{bars[0].rc.left, bars[1].rc.top, bars[0].rc.right, bars[1].rc.bottom};
    }
    for (const Bar& b : bars) {
        const bool enabled = Usable(b.sb);
        FillColor(hdc, b.rc, COLOR_SCROLLBAR);
        if (b.bar == SB_VERT) {
            Arrow(hdc, RECT{b.rc.left, b.rc.top, b.rc.right, b.rc.top + kScrollBar}, 0, enabled);
            Arrow(hdc, RECT{b.rc.left, b.rc.bottom - kScrollBar, b.rc.right, b.rc.bottom}, 1, enabled);
            if (enabled) {
                RaisedBox(hdc, RECT{b.rc.left, b.layout.thumbStart, b.rc.right, b.layout.thumbStart + b.layout.thumbLength});
            }
        } else {
            Arrow(hdc, RECT{b.rc.left, b.rc.top, b.rc.left + kScrollBar, b.rc.bottom}, 2, enabled);
            Arrow(hdc, RECT{b.rc.right - kScrollBar, b.rc.top, b.rc.right, b.rc.bottom}, 3, enabled);
            if (enabled) {
                RaisedBox(hdc, RECT{b.layout.thumbStart, b.rc.top, b.layout.thumbStart + b.layout.thumbLength, b.rc.bottom});
            }
        }
    }
    if (corner.right > corner.left) FillColor(hdc, corner, COLOR_BTNFACE);
}

// Also ends tracking if the window being followed no longer exists. hwnd is written only when the
// answer is true.
bool ScrollBarTracking(HWND* hwnd) {
    std::lock_guard<std::mutex> lock(UserLock());
    Track& t = TheTrack();
    if (t.active && !Lookup(t.hwnd)) t.active = false;
    if (t.active && hwnd) *hwnd = t.hwnd;
    return t.active;
}

// Returns true if a bar used the event, which then should go no further. Messages are posted only
// after the lock is released.
bool ScrollBarMouse(HWND hwnd, UINT kind, POINT screen) {
    int code = -1, bar = SB_VERT, pos = 0;
    bool endScroll = false;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        Track& t = TheTrack();
        // While a press is held its window receives the events, wherever the stylus has moved to.
        auto w = Lookup(t.active ? t.hwnd : hwnd);
        if (!w) {
            t.active = false;
            return false;
        }
        RECT win = WindowScreenRect(*w);
        POINT pt{screen.x - win.left, screen.y - win.top};
        if (kind == WM_LBUTTONDOWN && !t.active) {
            for (int b : {SB_VERT, SB_HORZ}) {
                RECT rc = BarRect(*w, b);
                if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) continue;
                ScrollBar& sb = b == SB_VERT ? w->vbar : w->hbar;
                // A greyed bar swallows the press but starts no tracking.
                if (!Usable(sb)) return true;
                const int along = b == SB_VERT ? pt.y : pt.x;
                Layout l = LayoutOf(*w, b, sb);
                // grab keeps the thumb from jumping under the stylus: with the thumb at 106 and a
                // press at 112 it is 6, so a move to 130 asks PosAt for 124.
                t = Track{w->hwnd, b, along - l.thumbStart, false, true};
                bar = b;
                if (along < l.start) {
                    code = SB_LINEUP;
                } else if (along >= l.end) {
                    code = SB_LINEDOWN;
                } else if (along < l.thumbStart) {
                    code = SB_PAGEUP;
                } else if (along >= l.thumbStart + l.thumbLength) {
                    code = SB_PAGEDOWN;
                } else {
                    // code stays -1, so touching the thumb posts nothing until the stylus moves or
                    // lifts.
                    t.thumb = true;
                    sb.trackPos = sb.pos;
                }
                break;
            }
            if (!t.active) return false;
        } else if (t.active) {
            bar = t.bar;
            ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
            if (t.thumb) {
                const int along = (bar == SB_VERT ? pt.y : pt.x) - t.grab;
                sb.trackPos = PosAt(*w, bar, sb, along);
                pos = sb.trackPos;
                code = kind == WM_LBUTTONUP ? SB_THUMBPOSITION : SB_THUMBTRACK;
            }
            if (kind == WM_LBUTTONUP) {
                endScroll = true;
                t.active = false;
            }
            hwnd = w->hwnd;
        } else {
            return false;
        }
        hwnd = w->hwnd;
    }
    if (code >= 0) PostScroll(hwnd, bar, code, pos);
    // Posted last, so on release of the thumb the window gets SB_THUMBPOSITION before
    // SB_ENDSCROLL.
    if (endScroll) PostScroll(hwnd, bar, SB_ENDSCROLL, 0);
    return true;
}

}  // namespace oslayer::window

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
    if (!si) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return SetInfo(hwnd, bar, *si, redraw, nullptr);
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
    if (!si) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    ScrollBar* sb = w ? BarOf(*w, bar) : nullptr;
    if (!sb) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (si->fMask & SIF_RANGE) {
        si->nMin = sb->min;
        si->nMax = sb->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = sb->page;
    if (si->fMask & SIF_POS) si->nPos = sb->pos;
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = TheTrack().active && TheTrack().hwnd == hwnd ? sb->trackPos : sb->pos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    int previous = 0;
    SetInfo(hwnd, bar, si, redraw, &previous);
    // The position before the change, unlike SetScrollInfo, which returns the new one; 0 if the
    // window or bar was not found.
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // SetInfo returns a position, and 0 is a valid one, so failure has to be read from the error
    // code.
    SetLastError(0);
    SetInfo(hwnd, bar, si, redraw, nullptr);
    return GetLastError() == 0 ? TRUE : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    SIZE before{};
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w || bar == SB_CTL) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        before = ClientSize(*w);
        DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : StyleBit(bar);
        Exposure exposure;
        // Only the style bits change. Range, page and position stay, and a later SetInfo with a
        // range or page decides anew whether the bar shows.
        w->style = show ? (w->style | bits) : (w->style & ~bits);
        exposure.Expose();
    }
    BarsChanged(hwnd, true, before);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = Lookup(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Anything but ESB_ENABLE_BOTH greys the whole bar, as the state is kept per bar and not per
    // arrow. SetInfo does not touch it, so it lasts until the next call here.
    const bool disable = arrows != ESB_ENABLE_BOTH;
    if (bar == SB_VERT || bar == SB_BOTH) w->vbar.disabled = disable;
    if (bar == SB_HORZ || bar == SB_BOTH) w->hbar.disabled = disable;
    InvalidateFrameLocked(*w);
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
    oslayer::gdi::Region area;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return RGN_ERROR;
        }
        SIZE s = ClientSize(*w);
        RECT rc = scroll ? *scroll : RECT{0, 0, s.cx, s.cy};
        area = oslayer::gdi::Region(rc);
        if (clip) area.Intersect(*clip);
        if (flags & SW_SCROLLCHILDREN) {
            Exposure exposure;
            for (HWND child : w->children) {
                auto c = Lookup(child);
                if (!c) continue;
                RECT cr = c->rect;
                // Without a scroll rectangle all children move. With one, a child moves if any
                // part overlaps it; merely touching an edge is not enough, and clip has no say.
                const bool inside = !scroll || (cr.left < rc.right && cr.right > rc.left && cr.top < rc.bottom &&
                                                cr.bottom > rc.top);
                if (inside) c->rect = RECT{cr.left + dx, cr.top + dy, cr.right + dx, cr.bottom + dy};
            }
            exposure.Expose();
        }
        // No pixels are moved: the whole area is painted again.
        InvalidateLocked(*w, area, (flags & SW_ERASE) != 0);
    }
    if (updateRect) *updateRect = area.Empty() ? RECT{0, 0, 0, 0} : area.Bounds();
    if (update) {
        // Taken after UserLock is released, so the two locks are not held together here. The
        // handle must already name a region, whose contents are replaced.
        std::lock_guard<std::mutex> lock(oslayer::gdi::GdiMutex());
        if (auto r = oslayer::gdi::FindAs<oslayer::gdi::RegionObject>(update, oslayer::gdi::Kind::Region)) r->region = area;
    }
    return area.Empty() ? NULLREGION : area.Kind();
}
