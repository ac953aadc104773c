// The trackbar: range, position, page and line sizes, ticks, dragging the
// thumb with the stylus, paging by pressing the channel, the arrow keys, and
// the WM_HSCROLL / WM_VSCROLL notifications.
#include "trackbar.h"

#include <algorithm>

#include "draw.h"

namespace oslayer::controls {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// Milliseconds: a held press pages at once, again after 400, then every 100.
constexpr UINT kFirstRepeat = 400;
constexpr UINT kNextRepeat = 100;
// Pixels kept free on each side that has ticks. The marks in Paint reach 4 pixels out from the
// thumb, so the two belong together.
constexpr int kTickSpace = 4;

// The signed macros matter while the capture is held: a pointer 5 pixels left of the bar must read
// as -5, not 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// The thumb's size across the bar. A horizontal bar 24 pixels high gives 24 - 4 - 4 = 16 with
// ticks on one side and 12 with TBS_BOTH; the result is held between 6 and 20. A length set by
// message counts only with TBS_FIXEDLENGTH.
int Trackbar::ThumbLength() const {
    if ((Style() & TBS_FIXEDLENGTH) && thumbLength_ > 0) return thumbLength_;
    RECT rc = Client();
    int across = Vertical() ? rc.right - rc.left : rc.bottom - rc.top;
    int ticks = (Style() & TBS_NOTICKS) ? 0 : ((Style() & TBS_BOTH) ? 2 * kTickSpace : kTickSpace);
    return std::clamp(across - ticks - 4, 6, 20);
}

// The size along the bar: length 20 gives 11, length 16 gives 9, and short thumbs stay at 7.
int Trackbar::ThumbWidth() const { return std::max(7, ThumbLength() / 2 + 1); }

// Inset by half a thumb and 2 pixels, so the thumb stays inside the bar at both ends. With a thumb
// 11 wide and a bar 200 long the span is 7 to 192. A bar too short for that gets an empty span,
// never a reversed one.
void Trackbar::ChannelSpan(int* from, int* to) const {
    RECT rc = Client();
    int length = Vertical() ? rc.bottom - rc.top : rc.right - rc.left;
    int margin = ThumbWidth() / 2 + 2;
    *from = margin;
    *to = std::max(margin, length - margin - 1);
}

// Centres the thumb across what the ticks leave free. For a bar 30 across and a thumb of 20, ticks
// below start it at 3, ticks above at 7, and none or both at 5.
RECT Trackbar::ThumbRect() const {
    RECT rc = Client();
    DWORD style = Style();
    int across = Vertical() ? rc.right - rc.left : rc.bottom - rc.top;
    int length = ThumbLength();
    int free = across - length;
    int start;
    if (style & (TBS_NOTICKS | TBS_BOTH)) {
        start = free / 2;
    } else if (style & TBS_TOP) {  // TBS_LEFT for a vertical bar
        start = kTickSpace + (free - kTickSpace) / 2;
    } else {
        start = (free - kTickSpace) / 2;
    }
    int width = ThumbWidth();
    int at = PixelOf(pos_) - width / 2;
    if (Vertical()) return RECT{start, at, start + length, at + width};
    return RECT{at, start, at + width, start + length};
}

// Takes its middle from the thumb, so the channel shifts with the tick side too. The + 1 is there
// because a RECT ends one past its last pixel.
RECT Trackbar::ChannelRect() const {
    int from = 0;
    int to = 0;
    ChannelSpan(&from, &to);
    RECT thumb = ThumbRect();
    if (Vertical()) {
        int cx = (thumb.left + thumb.right) / 2;
        return RECT{cx - 2, from, cx + 2, to + 1};
    }
    int cy = (thumb.top + thumb.bottom) / 2;
    return RECT{from, cy - 2, to + 1, cy + 2};
}

// Rounds to the nearest pixel: on a span of 7 to 192, position 50 of 0 to 100 is 7 + 93 = 100. An
// empty or reversed range puts everything at the start, which also avoids dividing by zero.
int Trackbar::PixelOf(long pos) const {
    int from = 0;
    int to = 0;
    ChannelSpan(&from, &to);
    if (max_ <= min_) return from;
    double share = static_cast<double>(pos - min_) / static_cast<double>(max_ - min_);
    return from + static_cast<int>(share * (to - from) + 0.5);
}

// The inverse of PixelOf: on the same span of 7 to 192, pixel 100 gives 50 again. A drag may run
// past the ends, so the result is limited to the range.
long Trackbar::PosOfPixel(int pixel) const {
    int from = 0;
    int to = 0;
    ChannelSpan(&from, &to);
    if (to <= from || max_ <= min_) return min_;
    double share = static_cast<double>(pixel - from) / static_cast<double>(to - from);
    // The cast cuts towards zero, so the half is added or taken away by sign to round to the
    // nearest.
    long pos = min_ + static_cast<long>(share * static_cast<double>(max_ - min_) + (share >= 0 ? 0.5 : -0.5));
    return std::clamp(pos, min_, max_);
}

// Auto ticks are computed afresh: 0 to 100 with a frequency of 20 gives 20, 40, 60, 80. Ticks set
// one by one are filtered here and not when the range changes, so one outside comes back if the
// range grows again. Sorting makes the index in TBM_GETTIC follow the position.
std::vector<long> Trackbar::InnerTicks() const {
    std::vector<long> out;
    if (Style() & TBS_AUTOTICKS) {
        long step = std::max<long>(1, freq_);
        for (long p = min_ + step; p < max_; p += step) out.push_back(p);
    } else {
        for (long t : ticks_) {
            if (t > min_ && t < max_) out.push_back(t);
        }
        std::sort(out.begin(), out.end());
    }
    return out;
}

// Tells the parent nothing; callers send the scroll code themselves, which is why TBM_SETPOS stays
// silent. The inner max keeps the clamp limits in order for a reversed range, which pins the
// position to min_.
bool Trackbar::MoveTo(long pos) {
    pos = std::clamp(pos, min_, std::max(min_, max_));
    if (pos == pos_) return false;
    pos_ = pos;
    Invalidate();
    return true;
}

void Trackbar::SetRange(long low, long high, bool redraw) {
    min_ = low;
    max_ = high;
    // Until TBM_SETPAGESIZE is used the page follows the range: 0 to 50 gives 10, and anything
    // under 5 gives 1.
    if (!pageSet_) page_ = std::max<long>(1, (max_ - min_) / 5);
    pos_ = std::clamp(pos_, min_, std::max(min_, max_));
    if (redraw) Invalidate();
}

// Only the two thumb codes carry the position, cut to 16 bits; for other codes or larger values
// the parent has to ask with TBM_GETPOS. The parent may destroy the control before SendMessage
// returns, so code that goes on afterwards must check Alive() first.
void Trackbar::Scroll(UINT code) {
    HWND parent = Parent();
    if (!parent) return;
    WORD position = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(pos_) : 0;
    SendMessage(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                reinterpret_cast<LPARAM>(Hwnd()));
}

// One page towards the pointer. With the centre at 100 and a thumb 11 wide, a downward press stops
// for a target up to 105 and pages for 106. The code is sent even if MoveTo had no room left.
void Trackbar::PageStep() {
    int centre = PixelOf(pos_);
    RECT thumb = ThumbRect();
    int half = (Vertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left) / 2;
    // Pages go the way of the first press only, and stop once the thumb
    // lies under the pointer or has passed it.
    bool reached = pageDown_ ? pageTarget_ <= centre + half : pageTarget_ >= centre - half;
    if (reached) return;
    MoveTo(pos_ + (pageDown_ ? page_ : -page_));
    Scroll(pageDown_ ? TB_PAGEDOWN : TB_PAGEUP);
}

void Trackbar::EndPress(bool release) {
    bool dragged = dragging_;
    bool paged = paging_;
    if (!dragged && !paged) return;
    // The flags are cleared before ReleaseCapture, because that sends WM_CAPTURECHANGED, which
    // calls EndPress again. The inner call must find nothing to end, or the parent would hear of
    // the end twice.
    dragging_ = false;
    paging_ = false;
    if (paged) KillTimer(Hwnd(), kRepeatTimer);
    if (release && GetCapture() == Hwnd()) ReleaseCapture();
    Invalidate();
    if (dragged) {
        Scroll(TB_THUMBPOSITION);
        if (!Alive()) return;
    }
    Scroll(TB_ENDTRACK);
}

LRESULT Trackbar::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus to another control.
        return DLGC_WANTARROWS;
    case WM_SIZE:
        Invalidate(true);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN:
    // The second of two quick presses arrives as a double click and has to page or drag like the
    // first.
    case WM_LBUTTONDBLCLK: {
        if (!Enabled() || dragging_ || paging_) return 0;
        if (!Focused()) {
            SetFocus(Hwnd());
            // Changing the focus runs other windows' handlers, and one of them may destroy this
            // control.
            if (!Alive()) return 0;
        }
        POINT pt = PointOf(lParam);
        RECT thumb = ThumbRect();
        SetCapture(Hwnd());
        if (!(Style() & TBS_NOTHUMB) && PtInRect(&thumb, pt)) {
            dragging_ = true;
            // Keeps the thumb from jumping to the pointer: pressed at 103 with the centre at 100
            // the offset is 3, so a move to 113 puts the centre at 110.
            dragOffset_ = Along(pt) - PixelOf(pos_);
            Invalidate();
        } else {
            paging_ = true;
            pageTarget_ = Along(pt);
            pageDown_ = pageTarget_ > PixelOf(pos_);
            PageStep();
            // The parent may have destroyed the control or ended the press during PageStep; then
            // no timer must be started.
            if (Alive() && paging_) SetTimer(Hwnd(), kRepeatTimer, kFirstRepeat, nullptr);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (dragging_) {
            if (MoveTo(PosOfPixel(Along(PointOf(lParam)) - dragOffset_))) Scroll(TB_THUMBTRACK);
        } else if (paging_) {
            // Only the target moves; the next timer tick pages towards it, still in the direction
            // of the first press.
            pageTarget_ = Along(PointOf(lParam));
        }
        return 0;
    case WM_LBUTTONUP:
        EndPress(true);
        return 0;
    case WM_CAPTURECHANGED:
        // Someone else took the stylus (or the subclass gave it back): the
        // press ends where the thumb is.
        if (reinterpret_cast<HWND>(lParam) != Hwnd()) EndPress(false);
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            if (paging_) {
                // Setting the same timer again shortens the wait from 400 to 100. It comes before
                // PageStep, whose notification may end the press and kill the timer; the other way
                // round would start it anew.
                SetTimer(Hwnd(), kRepeatTimer, kNextRepeat, nullptr);
                PageStep();
            } else {
                // A tick can still be in the queue after the press has ended.
                KillTimer(Hwnd(), kRepeatTimer);
            }
            return 0;
        }
        return Default(msg, wParam, lParam);
    case WM_KEYDOWN: {
        if (!Enabled()) return 0;
        UINT code;
        long target;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            target = pos_ - line_;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            target = pos_ + line_;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            target = pos_ - page_;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            target = pos_ + page_;
            break;
        case VK_HOME:
            code = TB_TOP;
            target = min_;
            break;
        case VK_END:
            code = TB_BOTTOM;
            target = max_;
            break;
        default:
            return 0;
        }
        // Targets may overshoot, as MoveTo limits them: 95 plus a page of 20 ends at 100.
        MoveTo(target);
        keyTracking_ = true;
        Scroll(code);
        return 0;
    }
    case WM_KEYUP:
        // A held key repeats WM_KEYDOWN but ends with one TB_ENDTRACK. A key pressed before the
        // bar had the focus ends nothing here.
        if (keyTracking_) {
            keyTracking_ = false;
            Scroll(TB_ENDTRACK);
        }
        return 0;
    case TBM_GETPOS:
        return pos_;
    case TBM_GETRANGEMIN:
        return min_;
    case TBM_GETRANGEMAX:
        return max_;
    case TBM_SETPOS:
        MoveTo(static_cast<int32_t>(lParam));
        return 0;
    case TBM_SETRANGE:
        // Both limits are unsigned 16-bit words here; negative or larger ones need the separate
        // minimum and maximum messages.
        SetRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
        return 0;
    case TBM_SETRANGEMIN:
        SetRange(static_cast<int32_t>(lParam), max_, wParam != 0);
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(min_, static_cast<int32_t>(lParam), wParam != 0);
        return 0;
    case TBM_SETPAGESIZE: {
        long old = page_;
        page_ = static_cast<int32_t>(lParam);
        pageSet_ = true;
        return old;
    }
    case TBM_GETPAGESIZE:
        return page_;
    case TBM_SETLINESIZE: {
        long old = line_;
        line_ = static_cast<int32_t>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return line_;
    case TBM_SETTICFREQ:
        freq_ = std::max<long>(1, static_cast<int32_t>(wParam));
        Invalidate();
        return 0;
    case TBM_SETTIC: {
        long pos = static_cast<int32_t>(lParam);
        if (pos < min_ || pos > max_) return FALSE;
        ticks_.push_back(pos);
        Invalidate();
        return TRUE;
    }
    case TBM_CLEARTICS:
        ticks_.clear();
        if (wParam) Invalidate();
        return 0;
    case TBM_GETNUMTICS:
        if (Style() & TBS_NOTICKS) return 0;
        // The two ends are counted on top: 0 to 100 with an automatic frequency of 20 gives 4 + 2
        // = 6.
        return static_cast<LRESULT>(InnerTicks().size() + 2);
    case TBM_GETTIC: {
        auto inner = InnerTicks();
        size_t index = static_cast<size_t>(wParam);
        return index < inner.size() ? inner[index] : -1;
    }
    case TBM_GETTICPOS: {
        auto inner = InnerTicks();
        size_t index = static_cast<size_t>(wParam);
        return index < inner.size() ? PixelOf(inner[index]) : -1;
    }
    case TBM_GETPTICS: {
        auto inner = InnerTicks();
        // Copied into a member so the pointer stays good after the call. The next TBM_GETPTICS
        // overwrites the array.
        tickArray_.assign(inner.begin(), inner.end());
        return tickArray_.empty() ? 0 : reinterpret_cast<LRESULT>(tickArray_.data());
    }
    case TBM_SETSEL:
        selStart_ = LOWORD(lParam);
        selEnd_ = HIWORD(lParam);
        if (wParam) Invalidate();
        return 0;
    case TBM_SETSELSTART:
        selStart_ = static_cast<int32_t>(lParam);
        if (wParam) Invalidate();
        return 0;
    case TBM_SETSELEND:
        selEnd_ = static_cast<int32_t>(lParam);
        if (wParam) Invalidate();
        return 0;
    case TBM_GETSELSTART:
        return selStart_;
    case TBM_GETSELEND:
        return selEnd_;
    case TBM_CLEARSEL:
        selStart_ = selEnd_ = 0;
        if (wParam) Invalidate();
        return 0;
    case TBM_SETTHUMBLENGTH:
        thumbLength_ = static_cast<int>(wParam);
        Invalidate();
        return 0;
    case TBM_GETTHUMBLENGTH:
        return ThumbLength();
    case TBM_GETTHUMBRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect();
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = ChannelRect();
        return 0;
    default:
        return Default(msg, wParam, lParam);
    }
}

// Draws from back to front: background, channel, selection, ticks, thumb, focus frame. The thumb
// has to come after the selection it may cover.
void Trackbar::Paint(HDC hdc) {
    RECT rc = Client();
    DWORD style = Style();
    HBRUSH background = oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, background);

    RECT channel = ChannelRect();
    FillSys(hdc, channel, COLOR_WINDOW);
    ThinEdge(hdc, channel, true);
    if ((style & TBS_ENABLESELRANGE) && selEnd_ > selStart_) {
        // The selection is stored as given and limited only here, so it may lie partly outside the
        // range.
        int a = PixelOf(std::clamp(selStart_, min_, max_));
        int b = PixelOf(std::clamp(selEnd_, min_, max_));
        RECT sel = channel;
        InflateRect(&sel, -1, -1);
        if (Vertical()) {
            sel.top = a;
            sel.bottom = b + 1;
        } else {
            sel.left = a;
            sel.right = b + 1;
        }
        FillSys(hdc, sel, COLOR_HIGHLIGHT);
    }

    RECT thumb = ThumbRect();
    if (!(style & TBS_NOTICKS)) {
        std::vector<long> at = InnerTicks();
        at.insert(at.begin(), min_);
        at.push_back(max_);
        COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        // TBS_TOP alone draws marks only before the thumb, neither flag only after it, and
        // TBS_BOTH on both sides.
        bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
        bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
        for (long p : at) {
            int px = PixelOf(p);
            if (Vertical()) {
                if (before) Line(hdc, thumb.left - 4, px, thumb.left - 1, px, ink);
                if (after) Line(hdc, thumb.right + 1, px, thumb.right + 4, px, ink);
            } else {
                if (before) Line(hdc, px, thumb.top - 4, px, thumb.top - 1, ink);
                if (after) Line(hdc, px, thumb.bottom + 1, px, thumb.bottom + 4, ink);
            }
        }
    }

    if (!(style & TBS_NOTHUMB)) {
        FillSys(hdc, thumb, dragging_ ? COLOR_3DLIGHT : COLOR_BTNFACE);
        Edge3D(hdc, thumb, false);
        if (!Enabled()) {
            RECT mark = thumb;
            InflateRect(&mark, -3, -3);
            if (mark.left < mark.right && mark.top < mark.bottom) FillSys(hdc, mark, COLOR_BTNSHADOW);
        }
    }
    if (Focused()) {
        RECT focus = rc;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(hdc, &focus);
    }
}

}  // namespace oslayer::controls
