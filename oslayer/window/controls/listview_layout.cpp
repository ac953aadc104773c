// The list view's columns, geometry (rows, cells, scrolling through the
// window's scroll bars, hit testing) and stylus and key input.
#include <algorithm>

#include "listview.h"

namespace oslayer::controls::lists {

namespace {

// Keeps the columns in step with the header, turns indices into rectangles and points into items,
// and moves focus and selection on input. Scrolling stores a wished position in top_ or scrollX_
// and lets Layout cut it to the allowed range and set the scroll bars, so callers may ask for too
// much. Rectangles and hit tests are worked out from those two fields, the row height and the
// header's column positions, and so must agree with each other. Mouse and keys end in SelectOnly,
// which works through ChangeState and so sends the usual notices.
constexpr int kHScrollStep = 8;
// Added to the widest text when a column is fitted to its contents.
constexpr int kAutoSizeMargin = 12;

}  // namespace

// ---------------------------------------------------------------- columns

int ListView::InsertColumn(int column, const LVCOLUMN& col) {
    // Adds the column to the header first and then its entry to subItems_, at the index the header
    // gave. Returns that index, or -1 with nothing changed here. A column without LVCF_WIDTH
    // starts at width 0.
    if (!header_ || column < 0) return -1;
    HDITEM hd{};
    hd.mask = HDI_WIDTH | HDI_FORMAT;
    hd.cxy = (col.mask & LVCF_WIDTH) ? std::max(0, col.cx) : 0;
    int fmt = (col.mask & LVCF_FMT) ? col.fmt : LVCFMT_LEFT;
    // The justify bits have the same values in LVCFMT_ and HDF_, so they can be handed over as
    // they are. Other format bits are dropped.
    hd.fmt = HDF_STRING | (fmt & LVCFMT_JUSTIFYMASK);
    if (col.mask & LVCF_TEXT) {
        hd.mask |= HDI_TEXT;
        hd.pszText = col.pszText;
    }
    int index = static_cast<int>(SendMessage(header_, HDM_INSERTITEM, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd)));
    if (index < 0) return -1;
    int subItem = (col.mask & LVCF_SUBITEM) ? col.iSubItem : index;
    // Entries after the new column move along with their columns. Inserting at 1 with sub-item 2
    // turns 0, 1 into 0, 2, 1. Without LVCF_SUBITEM the column shows the sub-item with its own
    // index.
    subItems_.insert(subItems_.begin() + std::min(index, static_cast<int>(subItems_.size())), subItem);
    Layout();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return index;
}

bool ListView::SetColumn(int column, const LVCOLUMN& col) {
    if (column < 0 || column >= Columns()) return false;
    HDITEM hd{};
    if (col.mask & LVCF_WIDTH) {
        hd.mask |= HDI_WIDTH;
        hd.cxy = std::max(0, col.cx);
    }
    if (col.mask & LVCF_FMT) {
        hd.mask |= HDI_FORMAT;
        hd.fmt = HDF_STRING | (col.fmt & LVCFMT_JUSTIFYMASK);
    }
    if (col.mask & LVCF_TEXT) {
        hd.mask |= HDI_TEXT;
        hd.pszText = col.pszText;
    }
    // The header knows nothing of sub-items, so this is kept here alone. A call that changes only
    // the sub-item sends the header no message.
    if (col.mask & LVCF_SUBITEM) subItems_[static_cast<size_t>(column)] = col.iSubItem;
    if (hd.mask) SendMessage(header_, HDM_SETITEM, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd));
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

bool ListView::GetColumn(int column, LVCOLUMN& col) {
    Header* h = Hdr();
    if (!h || column < 0 || column >= h->Count()) return false;
    if (col.mask & LVCF_FMT) col.fmt = h->Format(column) & HDF_JUSTIFYMASK;
    if (col.mask & LVCF_WIDTH) col.cx = h->Width(column);
    if ((col.mask & LVCF_TEXT) && col.pszText && col.cchTextMax > 0) CopyOut(h->Text(column), col.pszText, col.cchTextMax);
    if (col.mask & LVCF_SUBITEM) col.iSubItem = SubItemOf(column);
    // No separate display order is kept, so a column's order is its index.
    if (col.mask & LVCF_ORDER) col.iOrder = column;
    return true;
}

bool ListView::DeleteColumn(int column) {
    if (column < 0 || column >= Columns()) return false;
    SendMessage(header_, HDM_DELETEITEM, static_cast<WPARAM>(column), 0);
    // Only the map loses its entry; the items keep their texts. Deleting column 1 from 0, 1, 2
    // leaves 0, 2, so the last column still shows sub-item 2.
    subItems_.erase(subItems_.begin() + column);
    Layout();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

bool ListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= Columns()) return false;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = 0;
        // Reads the text of all the items, so callback texts are asked from the owner one by one.
        // The cost grows with the length of the list.
        for (int i = 0; i < Count(); ++i) widest = std::max(widest, TextWidth(font_, ItemText(i, SubItemOf(column))));
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            widest = std::max(widest, TextWidth(font_, Hdr()->Text(column)));
            if (column == Columns() - 1) {
                // The last column fills the rest of the list.
                RECT content = Content();
                // The margin is taken off here because it is added again below. With the widest
                // text 40, content 240 wide and the column starting at 100, this gives max(52,
                // 140) - 12 = 128, and the final width is 140, just up to the right edge. A text
                // of 150 gives 162 and the list scrolls.
                widest = std::max(widest + kAutoSizeMargin, static_cast<int>(content.right - content.left) - ColumnLeft(column)) -
                         kAutoSizeMargin;
            }
        }
        width = widest + kAutoSizeMargin;
    }
    HDITEM hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = std::max(0, width);
    // Only the header is told. The list lays itself out again when the header's HDN_ITEMCHANGED
    // arrives in OnHeaderNotify.
    return SendMessage(header_, HDM_SETITEM, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd)) != 0;
}

// ---------------------------------------------------------------- geometry

int ListView::HeaderHeight() const {
    if (!header_ || (Style() & LVS_NOCOLUMNHEADER)) return 0;
    Header* h = Hdr();
    return h ? h->PreferredHeight() : 0;
}

RECT ListView::Content() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    // In a window lower than its header the top is cut to the bottom, so the area becomes empty
    // and its height does not turn negative.
    rc.top = std::min(static_cast<int>(rc.bottom), HeaderHeight());
    return rc;
}

void ListView::Measure() {
    measured_ = true;
    int height = FontHeight(font_) + 4;
    if (OwnerDraw()) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_LISTVIEW;
        mis.CtlID = static_cast<UINT>(ControlId(hwnd_));
        mis.itemID = 0;
        mis.itemWidth = static_cast<UINT>(std::max<LONG>(0, (client.right)));
        mis.itemHeight = static_cast<UINT>(height);
        // The owner may replace itemHeight. Without a parent or a new value, the height taken from
        // the font stands. One height serves all rows, so it is asked for item 0 only.
        if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        height = static_cast<int>(mis.itemHeight);
    }
    // At least 1, because PerPage, Layout, HitTest and LVM_SCROLL divide by the row height.
    rowHeight_ = std::clamp(height, 1, 32767);
}

int ListView::RowHeight() {
    if (!measured_) Measure();
    return rowHeight_;
}

int ListView::PerPage() {
    RECT content = Content();
    // Counts whole rows only: 105 pixels with rows of 20 give 5, and the strip of 5 pixels is left
    // out. It can be 0, so callers that step by pages raise it to 1.
    return std::max(0, static_cast<int>(content.bottom - content.top) / RowHeight());
}

// The scroll bars are the window's: setting their ranges shows or hides
// them, which resizes the client area and brings WM_SIZE back here; the
// loop settles when the bars stop changing. The vertical range stays set
// (0 .. count - 1) when every item shows, as callers read it.
void ListView::Layout() {
    // SetScrollInfo can send WM_SIZE before it returns, which lands here again. The nested call
    // just leaves a note and the running loop takes another pass with the new client size.
    if (inLayout_) {
        layoutAgain_ = true;
        return;
    }
    inLayout_ = true;
    const bool scrolls = !(Style() & LVS_NOSCROLL);
    // The limit of 4 ends the case where one bar appearing makes the other come and go without
    // settling.
    for (int pass = 0; pass < 4; ++pass) {
        layoutAgain_ = false;
        RECT content = Content();
        const int width = std::max(0, static_cast<int>(content.right - content.left));
        const int perPage = std::max(0, static_cast<int>(content.bottom - content.top)) / RowHeight();
        // The last page stays full: 100 items with 10 rows to a page allow a top of at most 90. If
        // not even one row fits, the limit is 99, so each item can still be brought to the top.
        top_ = std::clamp(top_, 0, std::max(0, Count() - std::max(perPage, 1)));
        scrollX_ = std::clamp(scrollX_, 0, std::max(0, TotalWidth() - width));
        // With LVS_NOSCROLL the positions are still kept in range, but the bars are left alone.
        if (!scrolls) break;
        SCROLLINFO v{};
        v.cbSize = sizeof(v);
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range includes its end, so 100 items give 0 to 99. The bar goes away once the page
        // covers the whole range.
        v.nMax = std::max(0, Count() - 1);
        // With items present the page is at least 1, even when the window is too low for a full
        // row.
        v.nPage = static_cast<UINT>(std::max(perPage, Count() > 0 && perPage == 0 ? 1 : perPage));
        v.nPos = top_;
        SetScrollInfo(hwnd_, SB_VERT, &v, redraw_);
        if (Destroyed()) break;
        SCROLLINFO h{};
        h.cbSize = sizeof(h);
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMax = std::max(0, TotalWidth() - 1);
        h.nPage = static_cast<UINT>(std::max(width, 1));
        h.nPos = scrollX_;
        SetScrollInfo(hwnd_, SB_HORZ, &h, redraw_);
        if (Destroyed() || !layoutAgain_) break;
    }
    if (header_ && !Destroyed()) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        const int headerH = HeaderHeight();
        // With scrollX_ 50 and a client width of 200, the header starts at -50 and is 250 wide, so
        // its right edge falls on 200.
        if (headerH > 0) {
            // Scrolled sideways with the rows, and no wider than the client.
            SetWindowPos(header_, nullptr, -scrollX_, 0, scrollX_ + static_cast<int>(client.right), headerH,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            ShowWindow(header_, SW_HIDE);
        }
    }
    // The breaks in the loop lead here as well. If the flag stayed set, later calls to Layout
    // would do nothing.
    inLayout_ = false;
}

void ListView::SetTop(int top) {
    int before = top_;
    // Stored as given; Layout cuts it to the range. The comparison comes after that, so a scroll
    // beyond the end that moves nothing causes no repaint.
    top_ = top;
    Layout();
    if (top_ != before && redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void ListView::SetScrollX(int x) {
    int before = scrollX_;
    scrollX_ = x;
    Layout();
    if (scrollX_ != before && redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
}

bool ListView::EnsureVisible(int index, bool partialOk) {
    if (!Valid(index)) return false;
    int perPage = std::max(1, PerPage());
    if (index < top_) {
        SetTop(index);
    } else if (index >= top_ + perPage) {
        if (partialOk) {
            RECT content = Content();
            RECT row = RowRect(index);
            // With partialOk it is enough that the row's top edge is in view, as for the cut-off
            // row at the bottom.
            if (row.top < content.bottom) return true;
        }
        // Makes the item the last full row: index 12 with 5 rows to a page gives top 8, showing 8
        // to 12. An item above the view becomes the first row instead.
        SetTop(index - perPage + 1);
    }
    return true;
}

RECT ListView::RowRect(int index) {
    RECT content = Content();
    // With the header 20 high, rows of 16 and top_ 3, item 5 starts at 20 + 2 * 16 = 52. The index
    // is not checked, and rows scrolled out above get a y less than the content's top.
    int y = content.top + (index - top_) * RowHeight();
    return RECT{-scrollX_, y, TotalWidth() - scrollX_, y + RowHeight()};
}

RECT ListView::CellRect(int index, int column) {
    RECT row = RowRect(index);
    int left = row.left + ColumnLeft(column);
    return RECT{left, row.top, left + ColumnWidth(column), row.bottom};
}

bool ListView::ItemRect(int index, int code, RECT& rc) {
    if (!Valid(index)) return false;
    RECT row = RowRect(index);
    RECT first = CellRect(index, 0);
    // Without columns the label is an empty strip at the left of the row.
    if (Columns() == 0) first = RECT{row.left, row.top, row.left, row.bottom};
    switch (code) {
    case LVIR_BOUNDS:
        rc = row;
        return true;
    case LVIR_ICON:
        // The icon part has no width and sits at the left edge of the first column.
        rc = RECT{first.left, first.top, first.left, first.bottom};
        return true;
    case LVIR_LABEL:
        rc = first;
        return true;
    case LVIR_SELECTBOUNDS:
        // The selection covers the whole row only with LVS_EX_FULLROWSELECT, as in HitTest.
        rc = (exStyle_ & LVS_EX_FULLROWSELECT) ? row : first;
        return true;
    default:
        return false;
    }
}

bool ListView::SubItemRect(int index, int subItem, int code, RECT& rc) {
    if (!Valid(index)) return false;
    if (subItem == 0) {
        // Sub-item 0 stands for the whole item, as on the device.
        return ItemRect(index, code == LVIR_LABEL ? LVIR_LABEL : LVIR_BOUNDS, rc);
    }
    for (int c = 0; c < Columns(); ++c) {
        // The first column that shows the sub-item counts. A sub-item that no column shows has no
        // rectangle and gives false.
        if (SubItemOf(c) == subItem) {
            rc = CellRect(index, c);
            if (code == LVIR_ICON) rc.right = rc.left;
            return true;
        }
    }
    return false;
}

// Finds the row and column under hit.pt and fills in the rest of hit. A point outside the row area
// gets direction flags and -1; the header counts as above. With subItems set, any column of a row
// counts as a hit and iSubItem is filled in.
int ListView::HitTest(LVHITTESTINFO& hit, bool subItems) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT content = Content();
    hit.iItem = -1;
    hit.iSubItem = 0;
    hit.flags = 0;
    if (hit.pt.y < content.top) hit.flags |= LVHT_ABOVE;
    if (hit.pt.y >= content.bottom) hit.flags |= LVHT_BELOW;
    if (hit.pt.x < 0) hit.flags |= LVHT_TOLEFT;
    if (hit.pt.x >= content.right) hit.flags |= LVHT_TORIGHT;
    if (hit.flags) return -1;
    // With the header 20 high, rows of 16 and top_ 3, y 53 gives 3 + 33 / 16 = 5. The test above
    // has made sure that y is not less than the content's top, so the division does not round the
    // wrong way.
    int index = top_ + (hit.pt.y - content.top) / RowHeight();
    int column = -1;
    // Column positions do not know of scrolling, so the shift is added back.
    int x = hit.pt.x + scrollX_;
    for (int c = 0; c < Columns(); ++c) {
        if (x >= ColumnLeft(c) && x < ColumnLeft(c) + ColumnWidth(c)) {
            column = c;
            break;
        }
    }
    if (!Valid(index)) {
        hit.flags = LVHT_NOWHERE;
        return -1;
    }
    // Without full-row selection only column 0 stands for the item. A point to the right of the
    // last column leaves column at -1 and is on no item even with it.
    bool onItem = column == 0 || (column > 0 && ((exStyle_ & LVS_EX_FULLROWSELECT) || subItems));
    if (subItems && column >= 0) hit.iSubItem = SubItemOf(column);
    if (!onItem) {
        hit.flags = LVHT_NOWHERE;
        // A sub-item test still names the row beside the columns, with LVHT_NOWHERE to tell the
        // two apart.
        if (subItems) hit.iItem = index;
        return subItems ? index : -1;
    }
    hit.flags = LVHT_ONITEMLABEL;
    hit.iItem = index;
    return index;
}

void ListView::InvalidateItem(int index) {
    if (!redraw_ || !Valid(index)) return;
    RECT row = RowRect(index);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // RowRect is only as wide as the columns, so the row is widened to the client area to take in
    // the part to the right of them.
    row.left = 0;
    row.right = client.right;
    InvalidateRect(hwnd_, &row, TRUE);
}

void ListView::OnScroll(int bar, int code) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    // The thumb position is read here because the message carries only 16 bits of it, too few for
    // a long list.
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(hwnd_, bar, &si);
    if (bar == SB_VERT) {
        int page = std::max(1, PerPage());
        switch (code) {
        case SB_LINEUP: SetTop(top_ - 1); break;
        case SB_LINEDOWN: SetTop(top_ + 1); break;
        case SB_PAGEUP: SetTop(top_ - page); break;
        case SB_PAGEDOWN: SetTop(top_ + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTop(si.nTrackPos); break;
        case SB_TOP: SetTop(0); break;
        // Count() is past the last useful top row; Layout brings it back, as it does for steps
        // before 0.
        case SB_BOTTOM: SetTop(Count()); break;
        default: break;
        }
        return;
    }
    RECT content = Content();
    int page = std::max(1, static_cast<int>(content.right - content.left));
    switch (code) {
    case SB_LINELEFT: SetScrollX(scrollX_ - kHScrollStep); break;
    case SB_LINERIGHT: SetScrollX(scrollX_ + kHScrollStep); break;
    case SB_PAGELEFT: SetScrollX(scrollX_ - page); break;
    case SB_PAGERIGHT: SetScrollX(scrollX_ + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetScrollX(si.nTrackPos); break;
    case SB_LEFT: SetScrollX(0); break;
    case SB_RIGHT: SetScrollX(TotalWidth()); break;
    default: break;
    }
}

// ---------------------------------------------------------------- input

void ListView::SelectOnly(int index, bool focus) {
    // The others lose the selection first, so a list with multiple selection also ends up with one
    // item. Count and Destroyed are looked at on each round since every change runs the owner's
    // code.
    for (int i = 0; i < Count() && !Destroyed(); ++i) {
        if (i != index && (items_[static_cast<size_t>(i)].state & LVIS_SELECTED)) ChangeState(i, 0, LVIS_SELECTED);
    }
    if (Destroyed() || !Valid(index)) return;
    UINT state = LVIS_SELECTED | (focus ? LVIS_FOCUSED : 0u);
    // Both bits go in one call, so the item sends one pair of notices. If it already has them,
    // none are sent, and the item is still scrolled into view.
    ChangeState(index, state, state);
    if (!Destroyed()) EnsureVisible(index, false);
}

void ListView::MouseDown(POINT pt, bool doubleClick) {
    if (GetFocus() != hwnd_) SetFocus(hwnd_);
    // Taking the focus sends NM_SETFOCUS, in which the owner may close the window.
    if (Destroyed()) return;
    LVHITTESTINFO hit{};
    hit.pt = pt;
    int index = HitTest(hit, false);
    LVHITTESTINFO sub{};
    sub.pt = pt;
    // A second test with sub-items on finds the column for the notice. A press on the third column
    // without full-row selection gives index -1, but still reports that column's sub-item.
    HitTest(sub, true);
    if (index >= 0) {
        SelectOnly(index, true);
    } else {
        // A press beside the items clears the selection and leaves the focused item as it is.
        SetStateAll(0, LVIS_SELECTED);
    }
    if (Destroyed()) return;
    if (doubleClick) {
        NotifyActivate(NM_DBLCLK, index, sub.iSubItem, pt);
        // pressed_ stays false after a double click, so the button-up that follows sends no
        // further NM_CLICK.
        return;
    }
    pressed_ = true;
    SetCapture(hwnd_);
}

void ListView::MouseUp(POINT pt) {
    if (!pressed_) return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED to
    // this window at once.
    pressed_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    LVHITTESTINFO hit{};
    hit.pt = pt;
    // The notice names what lies under the point of release, which may differ from the item
    // selected on the press.
    int index = HitTest(hit, false);
    LVHITTESTINFO sub{};
    sub.pt = pt;
    HitTest(sub, true);
    NotifyActivate(NM_CLICK, index, sub.iSubItem, pt);
}

void ListView::KeyDown(UINT vk) {
    NMLVKEYDOWN nm{};
    nm.wVKey = static_cast<WORD>(vk);
    nm.flags = 0;
    // The owner sees the key first and may close the window or empty the list, so both are tested
    // before moving. Its answer is not used.
    SendNotify(hwnd_, &nm.hdr, LVN_KEYDOWN);
    if (Destroyed() || Count() == 0) return;
    int focused = NextItem(-1, LVNI_FOCUSED);
    // One row less than a page, so a row of the old page stays in view: 10 rows give steps of 9.
    int page = std::max(1, PerPage() - 1);
    int to = focused;
    switch (vk) {
    case VK_UP: to = focused < 0 ? 0 : focused - 1; break;
    // Without a focused item focused is -1, so this goes to the first item. The clamp below holds
    // the result between the first and last item.
    case VK_DOWN: to = focused + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count() - 1; break;
    case VK_PRIOR: to = focused < 0 ? 0 : focused - page; break;
    case VK_NEXT: to = focused + page; break;
    // Left and right scroll the columns by pixels and leave the selection alone.
    case VK_LEFT: SetScrollX(scrollX_ - kHScrollStep); return;
    case VK_RIGHT: SetScrollX(scrollX_ + kHScrollStep); return;
    default: return;
    }
    to = std::clamp(to, 0, Count() - 1);
    SelectOnly(to, true);
}

void ListView::OnChar(wchar_t ch) {
    // Control characters such as Enter, Tab and Backspace are not searched for.
    if (ch < L' ' || Count() == 0) return;
    int focused = NextItem(-1, LVNI_FOCUSED);
    std::wstring prefix(1, ch);
    for (int k = 1; k <= Count(); ++k) {
        // Starts after the focused item and goes round to it last, so typing the same letter again
        // steps through the matches. With 5 items and focus on 3 the order is 4, 0, 1, 2, 3. With
        // no focus, -1 + 1 + 5 gives 0; adding Count() keeps the left side of % from being
        // negative.
        int i = (focused + k + Count()) % Count();
        if (StartsWithNoCase(ItemText(i, 0), prefix)) {
            SelectOnly(i, true);
            return;
        }
    }
}

}  // namespace oslayer::controls::lists
