// The tab control: items, the current selection with its TCN_ notifications,
// hit testing, owner draw and the plain CE drawing of a single row of tabs.
#include "tab.h"

#include <algorithm>

#include "draw.h"

namespace oslayer::controls {

namespace {

// Keeps a row of tabs as a vector of items plus the index of the selected one, and turns window
// messages into changes of that state. Handle checks indexes and pointers, edits the items and
// marks the window for repaint; Paint later redraws from the state. Layout is not stored:
// StripHeight and ItemWidth measure on demand, ItemRect adds the results up, and painting and hit
// testing both rely on it. Mouse, arrow keys and TCM_SETCURFOCUS go through Choose, which notifies
// the parent, while TCM_SETCURSEL changes the selection silently. Parent code runs inside
// notifications and may destroy the window, hence the Alive checks after them.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Pixels by which the selected tab stands out. StripHeight reserves them, ItemRect leaves them
// free beside a resting tab, and Paint gives them to the selected one; all three must use the same
// value.
constexpr int kSelectedRise = 2;

}  // namespace

// A fixed height is taken as the whole strip, rise included. Otherwise a 16-pixel font with padY_
// 3 gives 16 + 6 + 2 = 24, plus the rise: 26. A 24-pixel image raises the 24 to 32, so the strip
// becomes 34.
int Tab::StripHeight() {
    if (fixedHeight_ > 0) return fixedHeight_;
    TEXTMETRIC tm{};
    GetTextMetrics(MeasureDC(), &tm);
    int height = tm.tmHeight + 2 * padY_ + 2;
    if (images_) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(images_, &cx, &cy);
        height = std::max(height, cy + 2 * padY_ + 2);
    }
    return height + kSelectedRise;
}

// The index must be valid, as items_ is read without a check. With padX_ 6, a 40-pixel text gives
// 52, and a 16-pixel image adds 16 + 3 for 71. The fixed width counts only together with
// TCS_FIXEDWIDTH.
int Tab::ItemWidth(int index) {
    if ((Style() & TCS_FIXEDWIDTH) && fixedWidth_ > 0) return fixedWidth_;
    const Item& item = items_[static_cast<size_t>(index)];
    SIZE size{};
    if (!item.text.empty()) {
        GetTextExtentPoint32(MeasureDC(), item.text.c_str(), static_cast<int>(item.text.size()), &size);
    }
    int width = size.cx + 2 * padX_;
    if (images_ && item.image >= 0) {
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(images_, &cx, &cy);
        width += cx + 3;
    }
    return std::max(width, 2 * padX_);
}

// Resting rectangle of a tab in client coordinates, without the growth of the selected one. Tabs
// start at x = 2 and each left edge is the sum of the widths before it: widths 52 and 60 put tab 1
// at 54 to 114. With a strip of 26 a top tab spans y 2 to 26.
RECT Tab::ItemRect(int index) {
    RECT rc = Client();
    int strip = StripHeight();
    int x = 2;
    for (int i = 0; i < index; ++i) x += ItemWidth(i);
    RECT item{x, 0, x + ItemWidth(index), 0};
    if (Style() & TCS_BOTTOM) {
        item.top = rc.bottom - strip;
        item.bottom = rc.bottom - kSelectedRise;
    } else {
        item.top = rc.top + kSelectedRise;
        item.bottom = rc.top + strip;
    }
    return item;
}

int Tab::HitTest(POINT pt) {
    for (int i = 0; i < Count(); ++i) {
        RECT item = ItemRect(i);
        // PtInRect leaves out the right and bottom edges, so a point on the border of two tabs
        // belongs to the right one: at x = 54 tab 0 (2 to 54) misses and tab 1 hits.
        if (PtInRect(&item, pt)) return i;
    }
    return -1;
}

void Tab::Choose(int index) {
    if (index < 0 || index >= Count() || index == current_) return;
    if (Notify(TCN_SELCHANGING)) return;  // refused by the parent
    // The parent's handler has just run and may have destroyed the window or deleted tabs, so the
    // index is checked again before it becomes current_.
    if (!Alive() || index >= Count()) return;
    current_ = index;
    focusItem_ = index;
    Invalidate();
    Notify(TCN_SELCHANGE);
}

// Copies the fields named in the mask and leaves the others, so an inserted item keeps the
// defaults of Item for what the caller omits. State is merged by bits: state 0101 with mask 0011
// and new value 0010 becomes 0110.
void Tab::SetItem(Item& item, const TCITEM& from) {
    if ((from.mask & TCIF_TEXT) && from.pszText) item.text = from.pszText;
    if (from.mask & TCIF_IMAGE) item.image = from.iImage;
    if (from.mask & TCIF_PARAM) item.param = from.lParam;
    if (from.mask & TCIF_STATE) item.state = (item.state & ~from.dwStateMask) | (from.dwState & from.dwStateMask);
}

LRESULT Tab::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case WM_GETDLGCODE:
        // DLGC_WANTARROWS makes the dialog manager leave the arrow keys to this control; without
        // it WM_KEYDOWN below would not see them in a dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
        Invalidate(true);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN: {
        int index = HitTest(PointOf(lParam));
        if (!(Style() & TCS_FOCUSNEVER) && !Focused()) {
            SetFocus(Hwnd());
            // SetFocus sends focus messages synchronously, and a handler may destroy this window
            // before the click is acted on.
            if (!Alive()) return 0;
        }
        if (index >= 0) Choose(index);
        return 0;
    }
    case WM_LBUTTONUP:
        if (HitTest(PointOf(lParam)) >= 0) Notify(NM_CLICK);
        return 0;
    case WM_KEYDOWN: {
        NMTCKEYDOWN key{};
        key.wVKey = static_cast<WORD>(wParam);
        key.flags = static_cast<UINT>(HIWORD(lParam));
        // The parent hears of the key before the selection moves. The header is passed by address
        // as the first part of NMTCKEYDOWN, so the parent can reach the key fields from it.
        Notify(TCN_KEYDOWN, &key.hdr);
        if (!Alive()) return 0;
        if (wParam == VK_LEFT && current_ > 0) Choose(current_ - 1);
        if (wParam == VK_RIGHT && current_ + 1 < Count()) Choose(current_ + 1);
        return 0;
    }
    case WM_SETFONT:
        // No cached sizes need a reset: the next paint measures with the font then in force.
        Invalidate(true);
        return Default(msg, wParam, lParam);
    case TCM_GETITEMCOUNT:
        return Count();
    case TCM_INSERTITEM: {
        auto from = reinterpret_cast<const TCITEM*>(lParam);
        if (!from) return -1;
        // An index out of range is moved to the nearest end instead of refused: with 3 tabs, 99
        // appends at 3 and -1 inserts at 0. The return value is the index really used.
        int index = std::clamp(static_cast<int>(static_cast<int32_t>(wParam)), 0, Count());
        Item item;
        SetItem(item, *from);
        items_.insert(items_.begin() + index, item);
        if (current_ < 0) {
            // The first tab inserted is the current one.
            current_ = 0;
        } else if (index <= current_) {
            // Inserting at or before the selected tab pushes it one place right, so the index
            // follows to keep the same tab selected: current_ 1 with an insert at 1 becomes 2.
            ++current_;
        }
        // Keeps focusItem_ equal to current_, as each of the other places that write the two also
        // does.
        if (focusItem_ < 0 || index <= focusItem_) focusItem_ = current_;
        Invalidate();
        return index;
    }
    case TCM_DELETEITEM: {
        int index = static_cast<int32_t>(wParam);
        if (index < 0 || index >= Count()) return FALSE;
        items_.erase(items_.begin() + index);
        if (index < current_) {
            // The selected tab moved one place left. Deleting the selected tab itself leaves no
            // selection, and neither case notifies the parent.
            --current_;
        } else if (index == current_) {
            current_ = -1;
        }
        focusItem_ = current_;
        Invalidate(true);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        items_.clear();
        current_ = -1;
        focusItem_ = -1;
        Invalidate(true);
        return TRUE;
    case TCM_GETITEM: {
        int index = static_cast<int32_t>(wParam);
        auto to = reinterpret_cast<TCITEM*>(lParam);
        if (!to || index < 0 || index >= Count()) return FALSE;
        const Item& item = items_[static_cast<size_t>(index)];
        if ((to->mask & TCIF_TEXT) && to->pszText && to->cchTextMax > 0) {
            // cchTextMax counts the terminator: a buffer of 4 receives "Hel" and a zero from
            // "Hello". The test for a positive size above keeps the subtraction from going
            // negative and turning into a huge size_t.
            size_t n = std::min(item.text.size(), static_cast<size_t>(to->cchTextMax - 1));
            std::wmemcpy(to->pszText, item.text.data(), n);
            to->pszText[n] = 0;
        }
        if (to->mask & TCIF_IMAGE) to->iImage = item.image;
        if (to->mask & TCIF_PARAM) to->lParam = item.param;
        if (to->mask & TCIF_STATE) to->dwState = item.state & to->dwStateMask;
        return TRUE;
    }
    case TCM_SETITEM: {
        int index = static_cast<int32_t>(wParam);
        auto from = reinterpret_cast<const TCITEM*>(lParam);
        if (!from || index < 0 || index >= Count()) return FALSE;
        SetItem(items_[static_cast<size_t>(index)], *from);
        Invalidate();
        return TRUE;
    }
    case TCM_GETCURSEL:
        return current_;
    case TCM_SETCURSEL: {
        int index = static_cast<int32_t>(wParam);
        // An index out of range leaves the selection alone. The result -1 can also mean that the
        // call succeeded and no tab was selected before.
        if (index < 0 || index >= Count()) return -1;
        int old = current_;
        current_ = index;
        focusItem_ = index;
        if (old != index) Invalidate();
        return old;
    }
    case TCM_GETCURFOCUS:
        return focusItem_;
    case TCM_SETCURFOCUS:
        Choose(static_cast<int32_t>(wParam));
        return 0;
    case TCM_GETITEMRECT: {
        int index = static_cast<int32_t>(wParam);
        if (index < 0 || index >= Count() || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(index);
        return TRUE;
    }
    case TCM_HITTEST: {
        auto info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info) return -1;
        int index = HitTest(info->pt);
        info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
        return index;
    }
    case TCM_ADJUSTRECT: {
        auto rc = reinterpret_cast<RECT*>(lParam);
        if (!rc) return 0;
        int strip = StripHeight();
        bool bottom = (Style() & TCS_BOTTOM) != 0;
        // Nonzero wParam goes from the display area to the whole control, zero the other way, with
        // the steps in reverse order so that the two undo each other. For a top strip of 26, the
        // control 0,0,200,100 gives the display area 2,28,198,98 and back.
        if (wParam) {
            InflateRect(rc, 2, 2);
            if (bottom) {
                rc->bottom += strip;
            } else {
                rc->top -= strip;
            }
        } else {
            if (bottom) {
                rc->bottom -= strip;
            } else {
                rc->top += strip;
            }
            InflateRect(rc, -2, -2);
        }
        return 0;
    }
    case TCM_SETITEMSIZE: {
        // Zero stands for "measure instead" in both fields. The old pair is packed before it is
        // overwritten because it is the return value.
        LRESULT old = MAKELRESULT(static_cast<WORD>(fixedWidth_), static_cast<WORD>(fixedHeight_));
        fixedWidth_ = LOWORD(lParam);
        fixedHeight_ = HIWORD(lParam);
        Invalidate(true);
        return old;
    }
    case TCM_SETPADDING:
        padX_ = LOWORD(lParam);
        padY_ = HIWORD(lParam);
        Invalidate(true);
        return 0;
    case TCM_GETROWCOUNT:
        return 1;
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = images_;
        // The handle is only stored; this class never destroys an image list, so the previous one
        // goes back to the caller.
        images_ = reinterpret_cast<HIMAGELIST>(lParam);
        Invalidate(true);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(images_);
    case TCM_SETITEMEXTRA:
        return TRUE;
    default:
        return Default(msg, wParam, lParam);
    }
}

void Tab::Paint(HDC hdc) {
    RECT rc = Client();
    bool bottom = (Style() & TCS_BOTTOM) != 0;
    bool ownerDraw = (Style() & TCS_OWNERDRAWFIXED) != 0;
    HBRUSH background = oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, background);

    int strip = StripHeight();
    RECT page = rc;
    if (bottom) {
        // The page reaches kSelectedRise pixels under the tabs: with a top strip of 26 it starts
        // at y 24 while the tabs end at 26. It is therefore drawn first and the tabs over it.
        page.bottom -= strip - kSelectedRise;
    } else {
        page.top += strip - kSelectedRise;
    }
    FillSys(hdc, page, COLOR_BTNFACE);
    ThinEdge(hdc, page, false);

    FontScope font(hdc, Font());
    SetBkMode(hdc, TRANSPARENT);
    COLORREF ink = GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int i = 0; i < Count(); ++i) {
        RECT item = ItemRect(i);
        bool selected = i == current_;
        // Left edges never decrease, so once one tab starts past the client area the rest are out
        // of sight too.
        if (item.left >= rc.right) break;
        if (selected) {
            // The selected tab grows 2 pixels to each side and 2 away from the page: a top tab at
            // 54,2 to 114,26 is drawn at 52,0 to 116,26.
            InflateRect(&item, kSelectedRise, 0);
            if (bottom) {
                item.bottom += kSelectedRise;
            } else {
                item.top -= kSelectedRise;
            }
        }
        // The selected tab joins the page: no line between them.
        RECT face = item;
        if (selected) {
            if (bottom) {
                face.top -= 1;
            } else {
                face.bottom += 1;
            }
        }
        FillSys(hdc, face, COLOR_BTNFACE);
        COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        if (bottom) {
            Line(hdc, item.left, item.top, item.left, item.bottom, light);
            Line(hdc, item.left, item.bottom - 1, item.right, item.bottom - 1, shadow);
            Line(hdc, item.right - 1, item.top, item.right - 1, item.bottom, shadow);
        } else {
            Line(hdc, item.left, item.top, item.right, item.top, light);
            Line(hdc, item.left, item.top, item.left, item.bottom, light);
            Line(hdc, item.right - 1, item.top, item.right - 1, item.bottom, shadow);
        }
        RECT inner = item;
        InflateRect(&inner, -2, -2);
        const Item& data = items_[static_cast<size_t>(i)];
        if (ownerDraw) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_TAB;
            dis.CtlID = static_cast<UINT>(Id());
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | (selected && Focused() ? ODS_FOCUS : 0) |
                            (Enabled() ? 0 : ODS_DISABLED);
            dis.hwndItem = Hwnd();
            dis.hDC = hdc;
            dis.rcItem = inner;
            dis.itemData = static_cast<ULONG_PTR>(data.param);
            if (HWND parent = Parent()) {
                SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
            }
            // The parent has drawn inside SendMessage and may have destroyed the window, so the
            // loop must not go on with its items. Otherwise the tab is finished: label and focus
            // rectangle are left to the parent.
            if (!Alive()) return;
            continue;
        }
        RECT label = inner;
        if (images_ && data.image >= 0) {
            int cx = 0;
            int cy = 0;
            ImageList_GetIconSize(images_, &cx, &cy);
            // The inner rectangle is already inset by 2, so taking 2 off padX_ puts the image
            // padX_ from the tab's edge. The text is then centred in what remains after the image
            // and the same 3-pixel gap that ItemWidth counts.
            ImageList_Draw(images_, data.image, hdc, label.left + padX_ - 2, (label.top + label.bottom - cy) / 2,
                           ILD_TRANSPARENT);
            label.left += cx + 3;
        }
        SetTextColor(hdc, ink);
        DrawText(hdc, data.text.c_str(), static_cast<int>(data.text.size()), &label,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (selected && Focused()) DrawFocusRect(hdc, &inner);
    }
}

}  // namespace oslayer::controls
