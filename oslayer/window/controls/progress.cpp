// The progress bar: range, position, steps and colours.
#include "progress.h"

#include <algorithm>

#include "draw.h"

namespace oslayer::controls {

// Keeps a progress bar's position within its range and draws the filled part in proportion.
// Messages that move the position or change the range end in SetPos, which limits the value,
// repaints only on a real change and returns the previous position as the message's answer. The
// limits may be stored in either order, so they are sorted before clamping, but the bar is filled
// only when the high limit is above the low one. Colours left at CLR_DEFAULT are looked up from
// the system at each paint.
int Progress::SetPos(long pos) {
    int old = pos_;
    int lo = std::min(low_, high_);
    int hi = std::max(low_, high_);
    pos_ = static_cast<int>(std::clamp<long>(pos, lo, hi));
    if (pos_ != old) Invalidate();
    return old;
}

LRESULT Progress::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case PBM_SETRANGE: {
        // The old limits are packed into 16 bits each, so a range set through PBM_SETRANGE32 comes
        // back with only its low words.
        LRESULT old = MAKELRESULT(static_cast<WORD>(low_), static_cast<WORD>(high_));
        low_ = LOWORD(lParam);
        high_ = HIWORD(lParam);
        // Pulls the position into the new range. The explicit Invalidate is still needed: an
        // unchanged position fills a different share of the bar once the limits move, and SetPos
        // would not repaint for it.
        SetPos(pos_);
        Invalidate();
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(static_cast<WORD>(low_), static_cast<WORD>(high_));
        low_ = static_cast<int32_t>(wParam);
        high_ = static_cast<int32_t>(lParam);
        SetPos(pos_);
        Invalidate();
        return old;
    }
    case PBM_GETRANGE:
        if (lParam) {
            auto range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = low_;
            range->iHigh = high_;
        }
        // The return value carries one limit, the low one when wParam is nonzero, whether or not a
        // structure was supplied.
        return wParam ? low_ : high_;
    case PBM_SETPOS:
        return SetPos(static_cast<int32_t>(wParam));
    case PBM_DELTAPOS:
        // A relative move stops at the limits, unlike PBM_STEPIT, which wraps round.
        return SetPos(static_cast<long>(pos_) + static_cast<int32_t>(wParam));
    case PBM_GETPOS:
        return pos_;
    case PBM_SETSTEP: {
        int old = step_;
        step_ = static_cast<int32_t>(wParam);
        return old;
    }
    case PBM_STEPIT: {
        // Past the end the bar starts over from the beginning.
        long next = static_cast<long>(pos_) + step_;
        int lo = std::min(low_, high_);
        int hi = std::max(low_, high_);
        // Landing exactly on a limit does not wrap, so the bar can show completely full. An empty
        // range is left out because the remainder below would divide by zero.
        if (hi > lo && (next > hi || next < lo)) {
            long span = hi - lo;
            // Adding span keeps the remainder from being negative. In 0 to 100, 95 plus 10 gives
            // 105 and wraps to 5, while 5 minus 10 gives -5 and wraps to 95.
            next = lo + ((next - lo) % span + span) % span;
        }
        return SetPos(next);
    }
    case PBM_SETBARCOLOR: {
        COLORREF old = bar_;
        bar_ = static_cast<COLORREF>(lParam);
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
        COLORREF old = background_;
        background_ = static_cast<COLORREF>(lParam);
        Invalidate();
        return static_cast<LRESULT>(old);
    }
    default:
        return Default(msg, wParam, lParam);
    }
}

void Progress::Paint(HDC hdc) {
    RECT rc = Client();
    if (background_ == CLR_DEFAULT) {
        FillSys(hdc, rc, COLOR_BTNFACE);
    } else {
        FillSolid(hdc, rc, background_);
    }
    ThinEdge(hdc, rc, true);
    RECT inner = rc;
    // Leaves room for the edge just drawn; a control too small to have anything inside it stops
    // here.
    InflateRect(&inner, -2, -2);
    if (inner.right <= inner.left || inner.bottom <= inner.top) return;
    long span = static_cast<long>(high_) - low_;
    if (span <= 0) return;
    bool vertical = (Style() & PBS_VERTICAL) != 0;
    long length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // Multiplies before dividing so the fraction is not lost: 196 pixels at position 50 of 0 to
    // 100 give 98.
    long filled = length * (static_cast<long>(pos_) - low_) / span;
    COLORREF color = bar_ == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : bar_;
    if (Style() & PBS_SMOOTH) {
        RECT bar = inner;
        if (vertical) {
            bar.top = inner.bottom - filled;
        } else {
            bar.right = inner.left + filled;
        }
        if (filled > 0) FillSolid(hdc, bar, color);
        return;
    }
    // Blocks of two thirds of the bar's thickness with one-pixel gaps.
    long thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
    long block = std::max<long>(2, thickness * 2 / 3);
    // The last block is cut at the filled length. With a thickness of 12, blocks are 8 long and
    // start at 0, 9 and 18, so a filled length of 20 ends in a piece of 2. Vertical bars grow
    // upwards from the bottom.
    for (long at = 0; at < filled; at += block + 1) {
        long end = std::min(at + block, filled);
        RECT piece = inner;
        if (vertical) {
            piece.bottom = inner.bottom - at;
            piece.top = inner.bottom - end;
        } else {
            piece.left = inner.left + at;
            piece.right = inner.left + end;
        }
        FillSolid(hdc, piece, color);
    }
}

}  // namespace oslayer::controls
