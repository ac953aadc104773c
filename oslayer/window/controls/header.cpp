// The header control: items with a caption, width, format and lParam; taps
// on an item report HDN_ITEMCLICK, drags on a divider track the width.
#include "header.h"

#include <algorithm>

namespace oslayer::controls::lists {

namespace {

// Lays out a row of items from left to right, paints them and turns mouse input into notifications
// to the parent. Proc dispatches the messages; MouseDown starts either a divider drag (tracking_)
// or a button press (pressed_), which MouseMove and MouseUp carry on and a loss of capture ends.
// Width changes from a drag take the same path through SetItem as HDM_SETITEM. Notifications are
// sent synchronously, so the parent can delete items or destroy the control before they return,
// which is why state is checked again after several of them.
constexpr int kDividerSlop = 4;
constexpr int kTextMargin = 6;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

Header::Header(HWND hwnd, const CREATESTRUCT& cs) : ControlBase(hwnd) { (void)cs; }

// An index outside the items yields 0, so a caller holding the index of a deleted item does not
// read past the vector.
int Header::Width(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].cxy : 0;
}

int Header::TotalWidth() const { return Left(Count()); }

// Sums the widths before the item, stopping at the last one. With widths 50, 0 and 30, Left(2) is
// 50 and Left(3) is 80, which is how TotalWidth gets its result.
int Header::Left(int index) const {
    int x = 0;
    for (int i = 0; i < std::min(index, Count()); ++i) x += std::max(0, items_[static_cast<size_t>(i)].cxy);
    return x;
}

int Header::PreferredHeight() const { return FontHeight(font_) + 6; }

RECT Header::ItemRect(int index) const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    int left = Left(index);
    return RECT{left, 0, left + std::max(0, Width(index)), client.bottom};
}

int Header::DividerAt(int x) const {
    // The right-most item whose divider is in reach, so zero-width items
    // can still be pulled open.
    for (int i = Count() - 1; i >= 0; --i) {
        int right = Left(i) + std::max(0, Width(i));
        // The reach is half-open: a divider at 100 is hit from 96 to 103. With widths 50 and 0
        // both dividers lie at 50, and the backward loop finds the zero-width item first.
        if (x >= right - kDividerSlop && x < right + kDividerSlop) return i;
    }
    return -1;
}

int Header::ItemAt(POINT pt) const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (pt.y < 0 || pt.y >= client.bottom) return -1;
    for (int i = 0; i < Count(); ++i) {
        RECT rc = ItemRect(i);
        // A zero-width item has equal edges and so can never be hit here; it is reachable only
        // through its divider.
        if (pt.x >= rc.left && pt.x < rc.right) return i;
    }
    return -1;
}

// Returns the parent's answer, or 0 without a parent. Callers treat a nonzero answer to
// HDN_ITEMCHANGING, HDN_BEGINTRACK and HDN_TRACK as a refusal.
LRESULT Header::Notify(UINT code, int index, HDITEM* item) {
    NMHEADER nm{};
    nm.iItem = index;
    nm.iButton = 0;
    nm.pitem = item;
    return SendNotify(hwnd_, &nm.hdr, code);
}

// Copies only the fields named in the mask and leaves the others as they were, so one routine
// serves both insertion and partial updates.
void Header::Assign(Item& item, const HDITEM& from) {
    if (from.mask & HDI_WIDTH) item.cxy = std::max(0, from.cxy);
    // A null pointer or the callback marker stores an empty caption; the marker is not a real
    // string and must not be read as one.
    if (from.mask & HDI_TEXT) item.text = from.pszText && from.pszText != LPSTR_TEXTCALLBACKW ? from.pszText : L"";
    if (from.mask & HDI_FORMAT) item.fmt = from.fmt;
    if (from.mask & HDI_LPARAM) item.lParam = from.lParam;
    if (from.mask & HDI_BITMAP) item.hbm = from.hbm;
    if (from.mask & HDI_IMAGE) item.image = from.iImage;
}

// Writes the requested fields into the caller's structure. Text goes into the caller's own buffer,
// cut to cchTextMax including the terminator, and the order reported is simply the item's index.
void Header::Fill(const Item& item, int index, HDITEM& to) const {
    if (to.mask & HDI_WIDTH) to.cxy = item.cxy;
    if (to.mask & HDI_TEXT) {
        if (to.pszText && to.cchTextMax > 0) CopyOut(item.text, to.pszText, to.cchTextMax);
    }
    if (to.mask & HDI_FORMAT) to.fmt = item.fmt;
    if (to.mask & HDI_LPARAM) to.lParam = item.lParam;
    if (to.mask & HDI_BITMAP) to.hbm = item.hbm;
    if (to.mask & HDI_IMAGE) to.iImage = item.image;
    if (to.mask & HDI_ORDER) to.iOrder = index;
}

bool Header::SetItem(int index, const HDITEM& item) {
    if (index < 0 || index >= Count()) return false;
    // The parent gets a copy, so changes it makes to the fields of this structure do not reach the
    // item; Assign below uses the caller's values.
    HDITEM changing = item;
    if (Notify(HDN_ITEMCHANGING, index, &changing)) return false;
    // The parent may have destroyed the control or deleted items while handling the notification,
    // so the index is checked a second time before it is used.
    if (Destroyed() || index >= Count()) return false;
    Assign(items_[static_cast<size_t>(index)], item);
    InvalidateRect(hwnd_, nullptr, TRUE);
    HDITEM changed = item;
    Notify(HDN_ITEMCHANGED, index, &changed);
    return true;
}

// Goes through SetItem, so a width set by dragging also asks the parent first with
// HDN_ITEMCHANGING and reports HDN_ITEMCHANGED afterwards.
bool Header::SetWidth(int index, int width) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    item.cxy = std::max(0, width);
    return SetItem(index, item);
}

void Header::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < Count(); ++i) {
        const Item& item = items_[static_cast<size_t>(i)];
        RECT rc = ItemRect(i);
        if (rc.right <= rc.left) continue;
        const bool pressed = i == pressed_ && pressedInside_;
        // The parent draws the whole item into this paint's device context, with the item's lParam
        // as itemData; the edge and caption below are skipped.
        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_HEADER;
            dis.CtlID = static_cast<UINT>(ControlId(hwnd_));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = pressed ? ODS_SELECTED : 0u;
            dis.hwndItem = hwnd_;
            dis.hDC = dc;
            dis.rcItem = rc;
            dis.itemData = static_cast<ULONG_PTR>(item.lParam);
            if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        DrawEdge3D(dc, rc, pressed);
        RECT text = rc;
        text.left += kTextMargin;
        text.right -= kTextMargin;
        // Shifting the caption one pixel down and right goes with the sunken edge to make the item
        // look pushed in.
        if (pressed) OffsetRect(&text, 1, 1);
        UINT align = DT_LEFT;
        if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
        if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;
        // An item must be wider than both margins together to show text: at 12 pixels, left + 6
        // meets right - 6 and nothing is drawn.
        if (text.right > text.left) {
            DrawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                     align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    // The part right of the last item is an empty button face.
    RECT rest = client;
    rest.left = TotalWidth();
    if (rest.right > rest.left) DrawEdge3D(dc, rest, false);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

void Header::EndCapture() {
    if (GetCapture() == hwnd_) {
        // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flag tells that handler
        // the release is our own, so it does not treat it as an interrupted drag or press.
        releasing_ = true;
        ReleaseCapture();
        releasing_ = false;
    }
}

void Header::MouseDown(POINT pt, bool doubleClick) {
    // Dividers are tested before items because their reach overlaps the items on both sides; a
    // press near an edge therefore resizes instead of clicking.
    int divider = DividerAt(pt.x);
    if (doubleClick) {
        if (divider >= 0) {
            Notify(HDN_DIVIDERDBLCLICK, divider, nullptr);
            return;
        }
        int index = ItemAt(pt);
        if (index >= 0) Notify(HDN_ITEMDBLCLICK, index, nullptr);
        return;
    }
    if (divider >= 0) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        item.cxy = Width(divider);
        if (Notify(HDN_BEGINTRACK, divider, &item) || Destroyed()) return;
        tracking_ = divider;
        trackStartX_ = pt.x;
        // Read after HDN_BEGINTRACK, so a width the parent set while handling it becomes the
        // starting point of the drag.
        trackStartWidth_ = Width(divider);
        SetCapture(hwnd_);
        return;
    }
    int index = ItemAt(pt);
    // Without HDS_BUTTONS an item takes no press, and so no HDN_ITEMCLICK follows.
    if (index < 0 || !(StyleOf(hwnd_) & HDS_BUTTONS)) return;
    pressed_ = index;
    pressedInside_ = true;
    SetCapture(hwnd_);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void Header::MouseMove(POINT pt) {
    if (tracking_ >= 0) {
        HDITEM item{};
        item.mask = HDI_WIDTH;
        // Measured from the start of the drag, not from the last move, so clamping at 0 does not
        // accumulate an error. Starting at x 100 with width 80, x 130 gives 110 and x 10 gives 0.
        item.cxy = std::max(0, trackStartWidth_ + pt.x - trackStartX_);
        int index = tracking_;
        if (Notify(HDN_TRACK, index, &item)) {
            // The owner stopped the drag.
            tracking_ = -1;
            EndCapture();
            return;
        }
        // The parent receives a pointer to this structure and may have adjusted cxy, so the value
        // is taken from there after the notification.
        if (!Destroyed() && index < Count()) SetWidth(index, item.cxy);
        return;
    }
    if (pressed_ >= 0) {
        // The press stays with its item while the pointer wanders; only the pushed look follows
        // whether the pointer is over it, and a repaint is needed only when that changes.
        bool inside = ItemAt(pt) == pressed_;
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
    }
}

void Header::MouseUp(POINT pt) {
    if (tracking_ >= 0) {
        int index = tracking_;
        // Cleared before the later notifications, so a mouse move handled during them does not
        // continue the finished drag.
        tracking_ = -1;
        EndCapture();
        HDITEM item{};
        item.mask = HDI_WIDTH;
        item.cxy = std::max(0, trackStartWidth_ + pt.x - trackStartX_);
        if (index < Count()) SetWidth(index, item.cxy);
        int before = Width(index);
        // The owner may change the final width in the notification, or set
        // one itself while handling it.
        Notify(HDN_ENDTRACK, index, &item);
        if (Destroyed() || index >= Count()) return;
        // Applies the parent's cxy only if the width is still what it was before the notification.
        // If it was 110 and the parent wrote 100, the item becomes 100; if the parent itself set
        // the item to 90, that stays.
        if (Width(index) == before && item.cxy != before) SetWidth(index, item.cxy);
        return;
    }
    if (pressed_ >= 0) {
        int index = pressed_;
        bool inside = ItemAt(pt) == index;
        pressed_ = -1;
        pressedInside_ = false;
        EndCapture();
        InvalidateRect(hwnd_, nullptr, FALSE);
        // A click counts only when the button is released over the item it was pressed on. It is
        // sent last, after the press state is cleared and the capture released.
        if (inside) Notify(HDN_ITEMCLICK, index, nullptr);
    }
}

LRESULT Header::Proc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the entire client area itself, so reporting the background as erased avoids
        // flicker.
        return 1;
    case WM_SETFONT:
        // The font is only remembered; the control never deletes it, so it must stay valid as long
        // as it is set here.
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_LBUTTONDOWN:
        MouseDown(PointOf(lParam), false);
        return 0;
    case WM_LBUTTONDBLCLK:
        MouseDown(PointOf(lParam), true);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        MouseUp(PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // Capture went elsewhere in the middle of a gesture. A drag ends with the width reached so
        // far, and a press is dropped without a click.
        if (!releasing_) {
            if (tracking_ >= 0) {
                int index = tracking_;
                tracking_ = -1;
                HDITEM item{};
                item.mask = HDI_WIDTH;
                item.cxy = Width(index);
                Notify(HDN_ENDTRACK, index, &item);
            }
            if (pressed_ >= 0) InvalidateRect(hwnd_, nullptr, FALSE);
            pressed_ = -1;
            pressedInside_ = false;
        }
        return 0;
    case WM_SIZE:
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;

    case HDM_GETITEMCOUNT:
        return Count();
    case HDM_INSERTITEM: {
        auto item = reinterpret_cast<const HDITEM*>(lParam);
        if (!item) return -1;
        // Out-of-range positions are pulled to the nearest end: with 3 items, 10 appends at 3 and
        // -1 inserts at 0.
        int index = std::clamp(static_cast<int>(wParam), 0, Count());
        Item made;
        Assign(made, *item);
        items_.insert(items_.begin() + index, std::move(made));
        InvalidateRect(hwnd_, nullptr, TRUE);
        return index;
    }
    case HDM_DELETEITEM: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return FALSE;
        items_.erase(items_.begin() + index);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEM: {
        int index = static_cast<int>(wParam);
        auto item = reinterpret_cast<HDITEM*>(lParam);
        if (!item || index < 0 || index >= Count()) return FALSE;
        Fill(items_[static_cast<size_t>(index)], index, *item);
        return TRUE;
    }
    case HDM_SETITEM: {
        auto item = reinterpret_cast<const HDITEM*>(lParam);
        return item && SetItem(static_cast<int>(wParam), *item) ? TRUE : FALSE;
    }
    case HDM_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        auto rc = reinterpret_cast<RECT*>(lParam);
        if (!rc || index < 0 || index >= Count()) return FALSE;
        *rc = ItemRect(index);
        return TRUE;
    }
    case HDM_HITTEST: {
        auto hit = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!hit) return -1;
        RECT client{};
        GetClientRect(hwnd_, &client);
        hit->iItem = -1;
        hit->flags = 0;
        if (hit->pt.y < 0) hit->flags |= HHT_ABOVE;
        if (hit->pt.y >= client.bottom) hit->flags |= HHT_BELOW;
        if (hit->pt.x < 0) hit->flags |= HHT_TOLEFT;
        if (hit->pt.x >= client.right) hit->flags |= HHT_TORIGHT;
        // Outside the client area the flags can combine, such as HHT_ABOVE with HHT_TOLEFT, and no
        // item is looked up.
        if (hit->flags) return -1;
        // The same order as in MouseDown, so a hit test near an edge names the divider that a
        // press there would drag.
        int divider = DividerAt(hit->pt.x);
        if (divider >= 0) {
            hit->iItem = divider;
            hit->flags = HHT_ONDIVIDER;
            return divider;
        }
        hit->iItem = ItemAt(hit->pt);
        hit->flags = hit->iItem >= 0 ? HHT_ONHEADER : HHT_NOWHERE;
        return hit->iItem;
    }
    default:
        // Messages in the reflected range, 0x400 values starting at OCM_BASE, go to the window
        // layer's own default handling.
        if (msg >= OCM_BASE && msg <= OCM_BASE + 0x3FF) return window::DefReflectedProc(hwnd_, msg, wParam, lParam);
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
}

// ListControlProc creates the Header on WM_NCCREATE and frees it once the window is gone and the
// outermost call has returned.
LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ListControlProc<Header>(hwnd, msg, wParam, lParam);
}

}  // namespace oslayer::controls::lists
