// The list view in report mode: items, columns, state and notifications,
// sorting, finding, scrolling and input. Drawing is in listview_paint.cpp.
#include "listview.h"

#include <algorithm>

namespace oslayer::controls::lists {

namespace {

// Handles the list's window messages and owns its rows. Proc unpacks a message and hands it to a
// method that changes items_, columns, state or scroll position. Changes to an item are announced
// to the parent through SendNotify, which runs the owner's code before it returns. That code may
// destroy the window or remove items, so methods test Destroyed() and Valid() again after a notice
// before they touch items_. A change in the number of items is followed by Layout, which brings
// top_, scrollX_ and the scroll bars back in line. Sorting works on indices and moves the items
// once at the end.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// Takes over just the system colours. The header child is made in WM_CREATE, so until then header_
// is null and the column getters answer 0.
ListView::ListView(HWND hwnd, const CREATESTRUCT& cs)
    : ControlBase(hwnd),
      bk_(GetSysColor(COLOR_WINDOW)),
      text_(GetSysColor(COLOR_WINDOWTEXT)),
      textBk_(GetSysColor(COLOR_WINDOW)) {
    (void)cs;
}

// Gives the object behind the header child, or null while there is no header. The column getters
// below go through it, so widths and positions have one home, the header, and are not copied here.
Header* ListView::Hdr() const { return header_ ? ObjectOf<Header>(header_) : nullptr; }

int ListView::Columns() const {
    Header* h = Hdr();
    return h ? h->Count() : 0;
}

int ListView::ColumnWidth(int column) const {
    Header* h = Hdr();
    return h ? h->Width(column) : 0;
}

int ListView::ColumnLeft(int column) const {
    Header* h = Hdr();
    return h ? h->Left(column) : 0;
}

int ListView::TotalWidth() const {
    Header* h = Hdr();
    return h ? h->TotalWidth() : 0;
}

// Maps a column to the sub-item whose text it shows. The two differ once a column is inserted in
// the middle or LVCF_SUBITEM names another sub-item. A column outside the map stands for the
// sub-item of the same number.
int ListView::SubItemOf(int column) const {
    return column >= 0 && column < static_cast<int>(subItems_.size()) ? subItems_[static_cast<size_t>(column)] : column;
}

// ---------------------------------------------------------------- notifications

LRESULT ListView::NotifyItem(UINT code, int index, int subItem, UINT newState, UINT oldState, UINT changed) {
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.iSubItem = subItem;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    // An index of -1, as in LVN_COLUMNCLICK and LVN_DELETEALLITEMS, leaves lParam at 0. For a real
    // item the owner gets its own lParam back, so notices about a deletion have to go out while
    // the item is still in items_.
    if (Valid(index)) nm.lParam = items_[static_cast<size_t>(index)].lParam;
    return SendNotify(hwnd_, &nm.hdr, code);
}

// Sends the click notices. The state is reported as both old and new because a click notice itself
// changes nothing; the selection was already moved by MouseDown. An index of -1, a click beside
// the items, leaves lParam and the states at 0.
LRESULT ListView::NotifyActivate(UINT code, int index, int subItem, POINT pt) {
    NMITEMACTIVATE nm{};
    nm.iItem = index;
    nm.iSubItem = subItem;
    nm.ptAction = pt;
    if (Valid(index)) {
        nm.lParam = items_[static_cast<size_t>(index)].lParam;
        nm.uNewState = items_[static_cast<size_t>(index)].state;
        nm.uOldState = nm.uNewState;
    }
    return SendNotify(hwnd_, &nm.hdr, code);
}

// Header notices go on to the list's parent, as from the header itself.
LRESULT ListView::OnHeaderNotify(NMHDR* hdr) {
    HWND parent = GetParent(hwnd_);
    // The owner hears of it first and its answer is handed back to the header. Its handler may
    // destroy the list, hence the test before the list reacts itself.
    LRESULT answer = parent ? SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
    if (Destroyed()) return answer;
    auto nm = reinterpret_cast<NMHEADER*>(hdr);
    switch (hdr->code) {
    case HDN_ITEMCHANGED:
        // A column width may have changed, which moves the horizontal scroll range and the limit
        // of scrollX_.
        Layout();
        InvalidateRect(hwnd_, nullptr, TRUE);
        break;
    case HDN_ITEMCLICK:
        // The column travels in iSubItem and the item is -1, the form in which LVN_COLUMNCLICK
        // reports a column.
        NotifyItem(LVN_COLUMNCLICK, -1, nm->iItem, 0, 0, 0);
        break;
    case HDN_DIVIDERDBLCLICK:
        // A non-zero answer from the owner keeps the column from being fitted to its text.
        if (!answer) SetColumnWidth(nm->iItem, LVSCW_AUTOSIZE);
        break;
    default:
        break;
    }
    return answer;
}

// ---------------------------------------------------------------- items

std::wstring ListView::ItemText(int index, int subItem) {
    // Returns a copy of the text. Text marked as callback is asked from the owner at each call, so
    // this can run the owner's code even when the caller only wants to read, for example while
    // finding or measuring.
    if (!Valid(index) || subItem < 0) return {};
    const Item& item = items_[static_cast<size_t>(index)];
    auto sub = static_cast<size_t>(subItem);
    if (sub < item.callback.size() && item.callback[sub]) {
        // The owner keeps the text.
        wchar_t buffer[MAX_PATH + 1] = {};
        NMLVDISPINFO info{};
        info.item.mask = LVIF_TEXT;
        info.item.iItem = index;
        info.item.iSubItem = subItem;
        info.item.pszText = buffer;
        // The owner is told 260 characters while the buffer holds 261, so the last place stays
        // free for the terminator set below.
        info.item.cchTextMax = MAX_PATH;
        info.item.lParam = item.lParam;
        SendNotify(hwnd_, &info.hdr, LVN_GETDISPINFO);
        // The owner may fill the buffer or point pszText at its own string. Null, or the callback
        // mark handed back again, counts as no text; the mark is not a readable address.
        if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACKW) return {};
        if (info.item.pszText == buffer) buffer[MAX_PATH] = 0;
        return info.item.pszText;
    }
    return sub < item.texts.size() ? item.texts[sub] : std::wstring{};
}

// Keeps texts and callback the same length, growing both to reach the sub-item. Setting sub-item 3
// on an item with one text makes four entries, with 1 and 2 empty and not marked as callback.
void ListView::StoreText(Item& item, int subItem, LPCWSTR text) {
    auto sub = static_cast<size_t>(subItem);
    if (item.texts.size() <= sub) {
        item.texts.resize(sub + 1);
        item.callback.resize(sub + 1, false);
    }
    item.callback[sub] = text == LPSTR_TEXTCALLBACKW;
    // LPSTR_TEXTCALLBACKW is a marker and not a string, so it is compared as a pointer and never
    // read. The marker and null both store an empty text.
    item.texts[sub] = text && text != LPSTR_TEXTCALLBACKW ? text : L"";
}

int ListView::InsertItem(const LVITEM& lv) {
    // An insert creates a whole row, so it has to name sub-item 0. Texts for other sub-items are
    // set afterwards through SetItem.
    if (lv.iSubItem != 0 || lv.iItem < 0) return -1;
    Item item;
    item.texts.resize(1);
    item.callback.resize(1, false);
    if (lv.mask & LVIF_TEXT) StoreText(item, 0, lv.pszText);
    if (lv.mask & LVIF_PARAM) item.lParam = lv.lParam;
    if (lv.mask & LVIF_IMAGE) item.image = lv.iImage;
    if (lv.mask & LVIF_INDENT) item.indent = lv.iIndent;
    // Held back from the new item and applied through ChangeState once it is in the list, so that
    // the state notices go out and any earlier focus or single selection is taken away.
    UINT state = (lv.mask & LVIF_STATE) ? (lv.state & lv.stateMask) : 0u;
    // A place past the end means append: with 3 items, 100 becomes 3.
    int index = std::min(lv.iItem, Count());
    if (Style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool descending = (Style() & LVS_SORTDESCENDING) != 0;
        // In a sorted list the requested place is ignored. The scan stops at the first item that
        // belongs after the new one and passes over equal ones, so equal texts keep the order of
        // insertion. Adding "b" to "a", "b", "b", "c" in ascending order gives index 3.
        index = 0;
        while (index < Count()) {
            int c = CompareNoCase(item.texts[0], ItemText(index, 0));
            if (descending ? c > 0 : c < 0) break;
            ++index;
        }
    }
    items_.insert(items_.begin() + index, std::move(item));
    // The mark follows its item. With the mark at 2, an insert at 2 moves it to 3; a mark of -1
    // stays, as index is at least 0.
    if (selectionMark_ >= index) ++selectionMark_;
    Layout();
    // The extra 1 takes in the partly visible row at the bottom. With top_ 10 and 5 full rows, an
    // insert at 15 repaints and one at 16 does not.
    if (index < top_ + PerPage() + 1) InvalidateRect(hwnd_, nullptr, TRUE);
    NotifyItem(LVN_INSERTITEM, index, 0, 0, 0, 0);
    // The owner may have removed items or the window in the notice. The index is still returned
    // since the insert itself took place.
    if (Destroyed() || !Valid(index)) return index;
    if (state) ChangeState(index, state, state);
    return index;
}

bool ListView::SetItem(const LVITEM& lv) {
    if (!Valid(lv.iItem) || lv.iSubItem < 0) return false;
    const int index = lv.iItem;
    // Sub-items carry nothing but text. Setting it sends no change notices, and other mask bits
    // are passed over with success.
    if (lv.iSubItem > 0) {
        if (!(lv.mask & LVIF_TEXT)) return true;
        StoreText(items_[static_cast<size_t>(index)], lv.iSubItem, lv.pszText);
        InvalidateItem(index);
        return true;
    }
    UINT changed = lv.mask & (LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_INDENT);
    if (changed) {
        // A non-zero answer to LVN_ITEMCHANGING refuses the change before anything is stored. The
        // item is looked up only after this call, since a reference taken earlier would not
        // survive a change to items_.
        if (NotifyItem(LVN_ITEMCHANGING, index, 0, 0, 0, changed)) return false;
        if (Destroyed() || !Valid(index)) return false;
        Item& item = items_[static_cast<size_t>(index)];
        if (lv.mask & LVIF_TEXT) StoreText(item, 0, lv.pszText);
        if (lv.mask & LVIF_PARAM) item.lParam = lv.lParam;
        if (lv.mask & LVIF_IMAGE) item.image = lv.iImage;
        if (lv.mask & LVIF_INDENT) item.indent = lv.iIndent;
        InvalidateItem(index);
        NotifyItem(LVN_ITEMCHANGED, index, 0, 0, 0, changed);
        if (Destroyed() || !Valid(index)) return true;
    }
    // State goes last and through ChangeState, which sends its own pair of notices. A call that
    // sets text and state can thus produce two pairs, and a refusal of the state leaves the new
    // text in place.
    if (lv.mask & LVIF_STATE) return ChangeState(index, lv.state, lv.stateMask);
    return true;
}

bool ListView::GetItem(LVITEM& lv) {
    if (!Valid(lv.iItem) || lv.iSubItem < 0) return false;
    const Item& item = items_[static_cast<size_t>(lv.iItem)];
    if (lv.mask & LVIF_TEXT) {
        std::wstring text = ItemText(lv.iItem, lv.iSubItem);
        if (lv.pszText && lv.pszText != LPSTR_TEXTCALLBACKW && lv.cchTextMax > 0) CopyOut(text, lv.pszText, lv.cchTextMax);
    }
    if (!Valid(lv.iItem)) return false;
    // State, lParam, image and indent belong to the row, so a sub-item has only its text to give.
    if (lv.iSubItem > 0) return true;
    if (lv.mask & LVIF_STATE) lv.state = item.state & lv.stateMask;
    if (lv.mask & LVIF_PARAM) lv.lParam = item.lParam;
    if (lv.mask & LVIF_IMAGE) lv.iImage = item.image;
    if (lv.mask & LVIF_INDENT) lv.iIndent = item.indent;
    return true;
}

bool ListView::DeleteItem(int index) {
    // Refused while Sort runs, because its order array holds indices into items_ that a removal
    // would shift.
    if (!Valid(index) || sorting_) return false;
    // Sent before the erase so that the owner can still read the item and gets its lParam, often
    // needed to free its data. The answer is not used: the owner cannot stop the deletion here.
    NotifyItem(LVN_DELETEITEM, index, 0, 0, 0, 0);
    if (Destroyed() || !Valid(index)) return false;
    items_.erase(items_.begin() + index);
    // A mark on the deleted item is cleared and a mark below it moves up one. Deleting index 2
    // turns a mark of 5 into 4.
    if (selectionMark_ == index) {
        selectionMark_ = -1;
    } else if (selectionMark_ > index) {
        --selectionMark_;
    }
    Layout();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

bool ListView::DeleteAll() {
    if (sorting_) return false;
    if (items_.empty()) return true;
    // A non-zero answer spares the notice per item.
    bool each = !NotifyItem(LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
    if (Destroyed()) return false;
    if (each) {
        // The items stay in place during these notices, so the owner can still read each by its
        // index. They are cleared together afterwards.
        for (int i = 0; i < Count(); ++i) {
            NotifyItem(LVN_DELETEITEM, i, 0, 0, 0, 0);
            if (Destroyed()) return false;
        }
    }
    items_.clear();
    selectionMark_ = -1;
    top_ = 0;
    scrollX_ = std::min(scrollX_, std::max(0, TotalWidth() - (Content().right - Content().left)));
    Layout();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

// Sets the bits named in mask to their values in state and leaves the rest. With old 3 (focused
// and selected), state 0 and mask 2 (LVIS_SELECTED), the result is 1. Returns true when nothing
// had to change, and false for a bad index or a change the owner refused. It calls itself to take
// focus or selection from other items, at most one level deep, as those calls only clear bits.
bool ListView::ChangeState(int index, UINT state, UINT mask) {
    if (!Valid(index)) return false;
    UINT old = items_[static_cast<size_t>(index)].state;
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    // Only bits that go from off to on take focus or selection away from others.
    const UINT gained = now & ~old;
    // One focused item, and one selected item in a single-selection list:
    // the others lose it first, each with its own notices.
    if (gained & LVIS_FOCUSED) {
        for (int i = 0; i < Count(); ++i) {
            if (i != index && (items_[static_cast<size_t>(i)].state & LVIS_FOCUSED)) ChangeState(i, 0, LVIS_FOCUSED);
        }
    }
    if ((gained & LVIS_SELECTED) && (Style() & LVS_SINGLESEL)) {
        for (int i = 0; i < Count(); ++i) {
            if (i != index && (items_[static_cast<size_t>(i)].state & LVIS_SELECTED)) ChangeState(i, 0, LVIS_SELECTED);
        }
    }
    // The notices for the other items ran the owner's code, which may have removed this item or
    // changed its state, so old and now are worked out afresh.
    if (Destroyed() || !Valid(index)) return false;
    old = items_[static_cast<size_t>(index)].state;
    now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    if (NotifyItem(LVN_ITEMCHANGING, index, 0, now, old, LVIF_STATE)) return false;
    if (Destroyed() || !Valid(index)) return false;
    items_[static_cast<size_t>(index)].state = now;
    // The mark moves when an item gains selection and stays where it is when one loses it.
    if (gained & LVIS_SELECTED) selectionMark_ = index;
    InvalidateItem(index);
    NotifyItem(LVN_ITEMCHANGED, index, 0, now, old, LVIF_STATE);
    return true;
}

// Goes through ChangeState item by item, so each item that changes sends its own notices. Count is
// read on each round because those notices may add or remove items.
void ListView::SetStateAll(UINT state, UINT mask) {
    for (int i = 0; i < Count(); ++i) {
        ChangeState(i, state, mask);
        if (Destroyed()) return;
    }
}

// Searches from the item beside start, which is itself left out; -1 begins at the first item. An
// item must have all the wanted bits, and with no state flag any item matches, so NextItem(-1, 0)
// gives 0 in a list that is not empty. LVNI_ABOVE and LVNI_TOLEFT search towards the start.
int ListView::NextItem(int start, UINT flags) const {
    UINT want = 0;
    if (flags & LVNI_FOCUSED) want |= LVIS_FOCUSED;
    if (flags & LVNI_SELECTED) want |= LVIS_SELECTED;
    if (flags & LVNI_CUT) want |= LVIS_CUT;
    if (flags & LVNI_DROPHILITED) want |= LVIS_DROPHILITED;
    auto matches = [&](int i) { return (items_[static_cast<size_t>(i)].state & want) == want; };
    if (flags & (LVNI_ABOVE | LVNI_TOLEFT)) {
        for (int i = std::min(start, Count()) - 1; i >= 0; --i) {
            if (matches(i)) return i;
        }
        return -1;
    }
    for (int i = std::max(start + 1, 0); i < Count(); ++i) {
        if (matches(i)) return i;
    }
    return -1;
}

int ListView::FindItem(int start, const LVFINDINFO& find) {
    int n = Count();
    if (n == 0) return -1;
    // The search begins after start and visits up to n items. With 5 items, start 3 and LVFI_WRAP
    // the order is 4, 0, 1, 2, 3, so the start item comes last. Without the flag it ends at the
    // last item.
    int from = start < 0 ? 0 : start + 1;
    bool wrap = (find.flags & LVFI_WRAP) != 0;
    std::wstring wanted = find.psz ? find.psz : L"";
    for (int k = 0; k < n; ++k) {
        int i = from + k;
        if (i >= n) {
            if (!wrap) break;
            i -= n;
        }
        // A search by lParam takes precedence over text and does not ask the owner for any.
        if (find.flags & LVFI_PARAM) {
            if (items_[static_cast<size_t>(i)].lParam == find.lParam) return i;
            continue;
        }
        if (find.flags & (LVFI_STRING | LVFI_PARTIAL)) {
            std::wstring text = ItemText(i, 0);
            if ((find.flags & LVFI_PARTIAL) ? StartsWithNoCase(text, wanted) : EqualNoCase(text, wanted)) return i;
        }
    }
    return -1;
}

// The items keep their places while the callback runs (it may read them by
// index or find them by lParam); the new order is applied at the end. A
// merge sort, because a callback need not be a consistent ordering.
bool ListView::Sort(PFNLVCOMPARE compare, LPARAM lParamSort, bool byIndex) {
    if (!compare || sorting_) return false;
    const size_t n = items_.size();
    std::vector<int> order(n), scratch(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    // While set, DeleteItem, DeleteAll and a nested Sort are refused.
    sorting_ = true;
    auto less_or_equal = [&](int a, int b) {
        // If the callback destroys the window or changes the number of items, the rest of the
        // merge runs out without calling it or reading items_, and the result is thrown away
        // below.
        if (Destroyed() || items_.size() != n) return true;
        LPARAM x = byIndex ? a : items_[static_cast<size_t>(a)].lParam;
        LPARAM y = byIndex ? b : items_[static_cast<size_t>(b)].lParam;
        // A tie takes the left one, so items that compare equal keep their order.
        return compare(x, y, lParamSort) <= 0;
    };
    // Merges runs of width from order into scratch, then swaps the two. With 5 items the passes
    // join 1+1, 1+1 and 1, then 2+2 and 1, then 4+1. The std::min calls cut short the runs at the
    // end, so a run without a partner is just copied.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) scratch[k++] = less_or_equal(order[i], order[j]) ? order[i++] : order[j++];
            while (i < mid) scratch[k++] = order[i++];
            while (j < hi) scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
    sorting_ = false;
    if (Destroyed() || items_.size() != n) return false;
    std::vector<Item> sorted;
    sorted.reserve(n);
    int mark = -1;
    for (size_t i = 0; i < n; ++i) {
        // order[i] is the old index of the item that lands at i. With order 2, 0, 1 and the mark
        // at 0, the mark becomes 1. A mark of -1 matches none.
        if (order[i] == selectionMark_) mark = static_cast<int>(i);
        sorted.push_back(std::move(items_[static_cast<size_t>(order[i])]));
    }
    items_.swap(sorted);
    selectionMark_ = mark;
    InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

// ---------------------------------------------------------------- messages

LRESULT ListView::Proc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages with an answer of their own return from their case. The rest end in the default
    // branch, where reflected messages are told apart from those for DefWindowProc.
    switch (msg) {
    case WM_CREATE: {
        auto cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Created without WS_VISIBLE and one pixel high. Layout gives it its place and shows it,
        // or leaves it hidden under LVS_NOCOLUMNHEADER.
        DWORD headerStyle = WS_CHILD | HDS_HORZ | ((Style() & LVS_NOSORTHEADER) ? 0u : static_cast<DWORD>(HDS_BUTTONS));
        header_ = CreateWindowEx(0, WC_HEADER, L"", headerStyle, 0, 0, std::max(cs->cx, 1), 1, hwnd_, nullptr,
                                 cs->hInstance, nullptr);
        // -1 makes the creation of the list window fail as well.
        if (!header_) return -1;
        Layout();
        return 0;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, so DefWindowProc does not fill it with the class brush
        // before Paint.
        return 1;
    case WM_SIZE:
    case WM_STYLECHANGED:
        Layout();
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_WINDOWPOSCHANGED:
        // An owner-drawn list asks for its row height again.
        if (OwnerDraw()) Measure();
        Layout();
        InvalidateRect(hwnd_, nullptr, TRUE);
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (header_) SendMessage(header_, WM_SETFONT, wParam, lParam);
        // Rows take their height from the font, so they are measured before Layout works out how
        // many fit. The header gets the font before that, as Layout also reads its height.
        Measure();
        Layout();
        if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW:
        // InvalidateItem, SetTop and SetScrollX hold back their repaint while this is off, and the
        // return to true repaints the whole list to catch up.
        redraw_ = wParam != 0;
        if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
        focus_ = true;
        NMHDR hdr{};
        SendNotify(hwnd_, &hdr, NM_SETFOCUS);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_KILLFOCUS: {
        focus_ = false;
        NMHDR hdr{};
        SendNotify(hwnd_, &hdr, NM_KILLFOCUS);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(PointOf(lParam), false);
        return 0;
    case WM_LBUTTONDBLCLK:
        MouseDown(PointOf(lParam), true);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press is forgotten and a later button-up sends
        // no NM_CLICK.
        if (reinterpret_cast<HWND>(lParam) != hwnd_) pressed_ = false;
        return 0;
    case WM_VSCROLL:
        OnScroll(SB_VERT, LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        OnScroll(SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        auto hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only notices from the list's own header are passed on; the rest are answered with 0.
        if (hdr && hdr->hwndFrom == header_) return OnHeaderNotify(hdr);
        return 0;
    }

    case LVM_GETBKCOLOR:
        return static_cast<LRESULT>(bk_);
    case LVM_SETBKCOLOR:
        bk_ = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(text_);
    case LVM_SETTEXTCOLOR:
        text_ = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        return static_cast<LRESULT>(textBk_);
    case LVM_SETTEXTBKCOLOR:
        textBk_ = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return TRUE;
    case LVM_GETITEMCOUNT:
        return Count();
    case LVM_SETITEMCOUNT:
        // Only reserves room to spare reallocations; the number of items stays as it was.
        items_.reserve(static_cast<size_t>(std::max<WPARAM>(wParam, 0)));
        return TRUE;
    case LVM_INSERTITEM: {
        auto lv = reinterpret_cast<const LVITEM*>(lParam);
        return lv ? InsertItem(*lv) : -1;
    }
    case LVM_SETITEM: {
        auto lv = reinterpret_cast<const LVITEM*>(lParam);
        return lv && SetItem(*lv) ? TRUE : FALSE;
    }
    case LVM_SETITEMTEXT: {
        auto lv = reinterpret_cast<const LVITEM*>(lParam);
        if (!lv) return FALSE;
        // This message names the item in wParam and need not fill in the mask, so a fresh LVITEM
        // is built from the two fields that count.
        LVITEM text{};
        text.mask = LVIF_TEXT;
        text.iItem = static_cast<int>(wParam);
        text.iSubItem = lv->iSubItem;
        text.pszText = lv->pszText;
        return SetItem(text) ? TRUE : FALSE;
    }
    case LVM_GETITEM: {
        auto lv = reinterpret_cast<LVITEM*>(lParam);
        return lv && GetItem(*lv) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXT: {
        auto lv = reinterpret_cast<LVITEM*>(lParam);
        int index = static_cast<int>(wParam);
        if (!lv || !lv->pszText || lv->cchTextMax <= 0) return 0;
        if (!Valid(index)) {
            lv->pszText[0] = 0;
            return 0;
        }
        return CopyOut(ItemText(index, lv->iSubItem), lv->pszText, lv->cchTextMax);
    }
    case LVM_DELETEITEM:
        return DeleteItem(static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
        return DeleteAll() ? TRUE : FALSE;
    case LVM_SETITEMSTATE: {
        auto lv = reinterpret_cast<const LVITEM*>(lParam);
        if (!lv) return FALSE;
        int index = static_cast<int>(wParam);
        // An index of -1 means all items. The answer is then TRUE even if the owner refused some
        // of the changes.
        if (index == -1) {
            SetStateAll(lv->state, lv->stateMask);
            return TRUE;
        }
        return ChangeState(index, lv->state, lv->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
        int index = static_cast<int>(wParam);
        return Valid(index) ? static_cast<LRESULT>(items_[static_cast<size_t>(index)].state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wParam), static_cast<UINT>(LOWORD(lParam)));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(items_.begin(), items_.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
        return selectionMark_;
    case LVM_SETSELECTIONMARK: {
        int old = selectionMark_;
        // An index outside the list clears the mark. The previous mark is returned.
        selectionMark_ = Valid(static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1;
        return old;
    }
    case LVM_FINDITEM: {
        auto find = reinterpret_cast<const LVFINDINFO*>(lParam);
        return find ? FindItem(static_cast<int>(wParam), *find) : -1;
    }
    case LVM_SORTITEMS:
        return Sort(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam), false) ? TRUE : FALSE;
    case LVM_SORTITEMSEX:
        return Sort(reinterpret_cast<PFNLVCOMPARE>(lParam), static_cast<LPARAM>(wParam), true) ? TRUE : FALSE;
    case LVM_INSERTCOLUMN: {
        auto col = reinterpret_cast<const LVCOLUMN*>(lParam);
        return col ? InsertColumn(static_cast<int>(wParam), *col) : -1;
    }
    case LVM_SETCOLUMN: {
        auto col = reinterpret_cast<const LVCOLUMN*>(lParam);
        return col && SetColumn(static_cast<int>(wParam), *col) ? TRUE : FALSE;
    }
    case LVM_GETCOLUMN: {
        auto col = reinterpret_cast<LVCOLUMN*>(lParam);
        return col && GetColumn(static_cast<int>(wParam), *col) ? TRUE : FALSE;
    }
    case LVM_DELETECOLUMN:
        return DeleteColumn(static_cast<int>(wParam)) ? TRUE : FALSE;
    case LVM_GETCOLUMNWIDTH:
        return ColumnWidth(static_cast<int>(wParam));
    case LVM_SETCOLUMNWIDTH:
        // The cast to short keeps the sign: a low word of 0xFFFF becomes -1, which is
        // LVSCW_AUTOSIZE. Read as unsigned it would be a width of 65535.
        return SetColumnWidth(static_cast<int>(wParam), static_cast<short>(LOWORD(lParam))) ? TRUE : FALSE;
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(header_);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = exStyle_;
        // A mask of 0 means that all bits are replaced. Otherwise only those in the mask change:
        // old 0x21 with mask 0x20 and value 0 gives 0x01.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        exStyle_ = (exStyle_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return static_cast<LRESULT>(exStyle_);
    case LVM_GETTOPINDEX:
        return top_;
    case LVM_GETCOUNTPERPAGE:
        return PerPage();
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(static_cast<int>(wParam), lParam != 0) ? TRUE : FALSE;
    case LVM_SCROLL: {
        int dx = static_cast<int>(wParam);
        int dy = static_cast<int>(lParam);
        int rowH = RowHeight();
        // Report mode scrolls whole rows, the nearest number to dy pixels.
        int rows = (dy + (dy >= 0 ? rowH / 2 : -(rowH / 2))) / rowH;
        if (rows) SetTop(top_ + rows);
        if (dx) SetScrollX(scrollX_ + dx);
        return TRUE;
    }
    case LVM_GETITEMRECT: {
        auto rc = reinterpret_cast<RECT*>(lParam);
        // On input rc->left holds the LVIR_ code. It is passed by value, so writing the result
        // into the same RECT does no harm.
        return rc && ItemRect(static_cast<int>(wParam), rc->left, *rc) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
        auto rc = reinterpret_cast<RECT*>(lParam);
        // Here rc->top holds the sub-item and rc->left the LVIR_ code, both read before the result
        // overwrites them.
        return rc && SubItemRect(static_cast<int>(wParam), rc->top, rc->left, *rc) ? TRUE : FALSE;
    }
    case LVM_GETITEMPOSITION: {
        auto pt = reinterpret_cast<POINT*>(lParam);
        RECT rc{};
        if (!pt || !ItemRect(static_cast<int>(wParam), LVIR_BOUNDS, rc)) return FALSE;
        *pt = POINT{rc.left, rc.top};
        return TRUE;
    }
    case LVM_HITTEST: {
        auto hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
        return hit ? HitTest(*hit, false) : -1;
    }
    case LVM_SUBITEMHITTEST: {
        auto hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
        return hit ? HitTest(*hit, true) : -1;
    }
    case LVM_GETSTRINGWIDTH: {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        return text ? TextWidth(font_, text) : 0;
    }
    case LVM_REDRAWITEMS:
        // Both ends are included and cut to the items that exist.
        for (int i = std::max(0, static_cast<int>(wParam)); i <= static_cast<int>(lParam) && i < Count(); ++i) InvalidateItem(i);
        return TRUE;
    case LVM_UPDATE:
        InvalidateItem(static_cast<int>(wParam));
        return TRUE;
    default:
        // Messages in the OCM_ range are the control's own notifications sent back by its parent,
        // so they get the default for reflected messages.
        if (msg >= OCM_BASE && msg <= OCM_BASE + 0x3FF) return window::DefReflectedProc(hwnd_, msg, wParam, lParam);
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
}

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ListControlProc<ListView>(hwnd, msg, wParam, lParam);
}

}  // namespace oslayer::controls::lists
