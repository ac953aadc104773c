// The list box: single selection, sorted or in insertion order, owner-drawn
// with fixed or variable item heights, item data, keyboard and stylus
// selection, scrolling. The drop-down list of a combo box is the same list
// telling its combo instead of its parent.
#include "listbox.h"

#include <algorithm>
#include <cstring>

namespace oslayer::controls::lists {

namespace {

// Keeps the items, selection, caret and scroll position of a list and answers its window messages.
// Proc is the entry: it hands item messages to Insert, Delete and Find, and input to handlers that
// end in Select or SetTop. Those two change sel_ and top_ and then ask for a redraw. Geometry is
// derived on demand from top_ and the item heights, so heights must be measured before anything is
// placed. Messages to the owner run foreign code, which may call back into the list, so state is
// set before they are sent or checked again after.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// WS_VSCROLL is remembered from the creation style, because showing or hiding the bar later can
// change the live window style.
ListBox::ListBox(HWND hwnd, const CREATESTRUCT& cs)
    : ControlBase(hwnd),
      redraw_((static_cast<DWORD>(cs.style) & LBS_NOREDRAW) == 0),
      wantsVScroll_((static_cast<DWORD>(cs.style) & WS_VSCROLL) != 0) {}

// The creation parameter arrives as a void pointer, so the creator must pass a pointer already
// converted to ComboListHost; with another base class in front the address would differ. With
// null, host_ stays null and the list acts as a plain one.
ComboListBox::ComboListBox(HWND hwnd, const CREATESTRUCT& cs) : ListBox(hwnd, cs) {
    host_ = static_cast<ComboListHost*>(cs.lpCreateParams);
}

bool ListBox::OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }

bool ListBox::Variable() const { return (Style() & LBS_OWNERDRAWVARIABLE) != 0; }

// Decides what the lParam of an added or searched item means: text, or, for an owner-drawn list
// without LBS_HASSTRINGS, the item data itself.
bool ListBox::HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }

// The owner of a dropped list is the parent of the combo, and it sees the combo's id, type and
// window, so it need not know that a separate list window exists.
ListBox::Target ListBox::OwnerDrawTarget() const {
    if (host_) {
        HWND combo = host_->ComboHwnd();
        return Target{GetParent(combo), ODT_COMBOBOX, static_cast<UINT>(ControlId(combo)), combo};
    }
    return Target{GetParent(hwnd_), ODT_LISTBOX, static_cast<UINT>(ControlId(hwnd_)), hwnd_};
}

// A dropped list sends no notifications of its own; its combo hears through host_. For a plain
// list LBS_NOTIFY gates the codes, apart from the focus and out-of-space ones.
void ListBox::Notify(UINT code) {
    if (host_) return;
    bool always = code == static_cast<UINT>(LBN_SETFOCUS) || code == static_cast<UINT>(LBN_KILLFOCUS) ||
                  code == static_cast<UINT>(LBN_ERRSPACE);
    if (always || (Style() & LBS_NOTIFY)) SendCommand(GetParent(hwnd_), hwnd_, code);
}

// ---------------------------------------------------------------- geometry

RECT ListBox::Content() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    return rc;
}

int ListBox::DefaultHeight() const { return FontHeight(font_) + 2; }

int ListBox::FixedItemHeight() {
    EnsureMeasured();
    return fixedHeight_;
}

void ListBox::EnsureMeasured() {
    if (measured_) return;
    // Set before the owner is asked: WM_MEASUREITEM may lead the owner to query the list, and that
    // would otherwise measure again without end.
    measured_ = true;
    // A height given by LB_SETITEMHEIGHT wins over the font and the owner.
    if (heightSet_) return;
    fixedHeight_ = DefaultHeight();
    if (OwnerDraw() && !Variable()) fixedHeight_ = MeasureItem(0);
}

// Asked again once after creation: the owner may only now answer (a parent
// that reflects the request to a control it subclassed after creating it).
void ListBox::Remeasure() {
    // Variable lists are left out because their items are measured one by one on insertion.
    if (heightSet_ || !OwnerDraw() || Variable()) return;
    measured_ = true;
    int h = MeasureItem(0);
    if (h != fixedHeight_) {
        fixedHeight_ = h;
        UpdateScroll();
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
}

// Asks the owner for a height, with the default filled in beforehand, so an owner that does not
// answer leaves a usable value. The result is at least 1: an answer of 0 becomes 1, which keeps
// the loops that add up heights moving. An index with no item, such as 0 in an empty list, is sent
// with zero item data.
int ListBox::MeasureItem(int index) {
    Target t = OwnerDrawTarget();
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = t.type;
    mis.CtlID = t.id;
    mis.itemID = static_cast<UINT>(index);
    RECT rc = Content();
    mis.itemWidth = static_cast<UINT>(std::max<LONG>(0, (rc.right - rc.left)));
    mis.itemHeight = static_cast<UINT>(DefaultHeight());
    if (index >= 0 && index < Count()) mis.itemData = items_[static_cast<size_t>(index)].data;
    if (t.owner) SendMessage(t.owner, WM_MEASUREITEM, t.id, reinterpret_cast<LPARAM>(&mis));
    return std::clamp(static_cast<int>(mis.itemHeight), 1, 32767);
}

int ListBox::HeightOf(int index) {
    // An index without an item falls through to the common height, so callers may ask about a row
    // that does not exist.
    if (Variable() && index >= 0 && index < Count()) return items_[static_cast<size_t>(index)].height;
    return FixedItemHeight();
}

// Adds up heights from the top item, in client coordinates. With top_ 3 and rows of 20, item 5
// starts at 40 and item 1 at -40, so the result may lie outside the client area.
RECT ListBox::ItemRect(int index) {
    RECT content = Content();
    int y = content.top;
    if (index >= top_) {
        for (int i = top_; i < index; ++i) y += HeightOf(i);
    } else {
        for (int i = index; i < top_; ++i) y -= HeightOf(i);
    }
    return RECT{content.left, y, content.right, y + HeightOf(index)};
}

// Returns -1 beside the client area, above it, or below the last item. A row cut off by the bottom
// edge still counts as hit.
int ListBox::ItemAt(POINT pt) {
    RECT content = Content();
    if (pt.x < content.left || pt.x >= content.right || pt.y < content.top) return -1;
    int y = content.top;
    for (int i = top_; i < Count() && y < content.bottom; ++i) {
        int h = HeightOf(i);
        if (pt.y < y + h) return i;
        y += h;
    }
    return -1;
}

// Counts the whole rows that fit from top_ on. A fixed-height list also counts the empty room
// below the last item: 2 rows of 30 in a client of 100 leave 40, which adds one more and gives 3.
int ListBox::PerPage() {
    RECT content = Content();
    int room = content.bottom - content.top;
    int n = 0;
    for (int i = top_; i < Count(); ++i) {
        room -= HeightOf(i);
        if (room < 0) break;
        ++n;
    }
    // The inner max matters when the rows fill the client exactly: at 90 pixels and rows of 30 the
    // loop ends with room at -30 and n at 3, the sum gives 2, and the 3 is kept.
    if (!Variable()) n = std::max(n, room / std::max(1, FixedItemHeight()) + n);
    return std::max(n, 1);
}

// Walks up from the end while whole rows still fit, giving the largest top that leaves no needless
// gap. Ten rows of 30 in a client of 100 give 7. If even the last row is too tall, the cap makes
// that row the top; an empty list gives 0.
int ListBox::MaxTop() {
    RECT content = Content();
    int room = content.bottom - content.top;
    int top = Count();
    while (top > 0 && room - HeightOf(top - 1) >= 0) {
        room -= HeightOf(top - 1);
        --top;
    }
    return std::min(top, std::max(0, Count() - 1));
}

void ListBox::UpdateScroll() {
    if (!wantsVScroll_ || inScroll_) return;
    // Showing or hiding the bar resizes the client area (WM_SIZE comes back
    // here, and is ignored while this runs).
    inScroll_ = true;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((Style() & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u);
    si.nMin = 0;
    // The range counts items, not pixels. Ten items and a page of 3 let the bar travel from 0 to
    // 7, the same limit as MaxTop for fixed heights.
    si.nMax = std::max(0, Count() - 1);
    // An empty list reports a page of 1 over the range 0 to 0, so there is nothing to scroll.
    si.nPage = static_cast<UINT>(Count() == 0 ? 1 : PerPage());
    si.nPos = top_;
    SetScrollInfo(hwnd_, SB_VERT, &si, redraw_);
    inScroll_ = false;
}

void ListBox::SetTop(int top) {
    // Callers rely on this clamp and pass values such as top_ - 1 or Count() unchecked.
    top = std::clamp(top, 0, MaxTop());
    if (top == top_) return;
    top_ = top;
    UpdateScroll();
    if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// Scrolls no further than needed. An item above the view becomes the top one; for an item below,
// the top moves down until the item's lower edge fits. With a client of 100, rows of 30 and top 0,
// item 5 ends at 180, and top 3 brings it to 90.
void ListBox::EnsureVisible(int index) {
    if (index < 0 || index >= Count()) return;
    if (index < top_) {
        SetTop(index);
        return;
    }
    RECT content = Content();
    int top = top_;
    for (;;) {
        int bottom = content.top;
        for (int i = top; i <= index; ++i) bottom += HeightOf(i);
        // Stopping at the item itself ends the search for a row taller than the client, which is
        // then shown from its upper edge.
        if (bottom <= content.bottom || top >= index) break;
        ++top;
    }
    SetTop(top);
}

// ---------------------------------------------------------------- items

bool ListBox::Matches(int index, LPARAM lParam, bool exact) const {
    const Item& item = items_[static_cast<size_t>(index)];
    // Without strings the search compares the item data by value and lParam is not read as a
    // pointer, so the exact flag has no effect.
    if (!HasStrings()) return item.data == static_cast<ULONG_PTR>(lParam);
    auto text = reinterpret_cast<LPCWSTR>(lParam);
    std::wstring wanted = text ? text : L"";
    return exact ? EqualNoCase(item.text, wanted) : StartsWithNoCase(item.text, wanted);
}

// From the item after `start` round to `start` itself; -1 starts at 0.
int ListBox::Find(int start, LPARAM lParam, bool exact) const {
    int n = Count();
    if (n == 0) return LB_ERR;
    // An out-of-range start is treated as -1 rather than refused. With 5 items and start 3 the
    // order is 4, 0, 1, 2, 3.
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (Matches(i, lParam, exact)) return i;
    }
    return LB_ERR;
}

int ListBox::Insert(int index, LPARAM lParam, bool sorted) {
    int n = Count();
    // Both -1 and the count mean append.
    if (index < -1 || index > n) return LB_ERR;
    Item item;
    if (HasStrings()) {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        item.text = text ? text : L"";
    } else {
        item.data = static_cast<ULONG_PTR>(lParam);
    }
    if (index == -1) index = n;
    // Sorting overrides the index passed in. The binary search relies on the items already being
    // in CompareNoCase order.
    if (sorted && HasStrings()) {
        // After the equal ones, so items that compare equal keep their order.
        index = static_cast<int>(std::upper_bound(items_.begin(), items_.end(), item.text,
                                                  [](const std::wstring& t, const Item& it) {
                                                      return CompareNoCase(t, it.text) < 0;
                                                  }) -
                                 items_.begin());
    }
    items_.insert(items_.begin() + index, std::move(item));
    // Keeps the same item selected: with sel_ 2, an insertion at 1 makes it 3. No selection, -1,
    // is below any index and stays.
    if (sel_ >= index) ++sel_;
    // In a list that was empty the caret stays at 0, on the new item.
    if (caret_ >= index && n > 0) ++caret_;
    // Measured after the insertion, because MeasureItem reads the data from items_. For an item
    // with text that data is still 0 here, as LB_SETITEMDATA can come only later.
    if (Variable()) items_[static_cast<size_t>(index)].height = MeasureItem(index);
    UpdateScroll();
    if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
    return index;
}

void ListBox::SendDeleteItem(int index) {
    const Item& item = items_[static_cast<size_t>(index)];
    // A plain list reports just the items that carry data; an owner-drawn list reports them
    // regardless.
    if (!item.data && !OwnerDraw()) return;
    Target t = OwnerDrawTarget();
    if (!t.owner) return;
    DELETEITEMSTRUCT dis{};
    dis.CtlType = t.type;
    dis.CtlID = t.id;
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = t.item;
    dis.itemData = item.data;
    SendMessage(t.owner, WM_DELETEITEM, t.id, reinterpret_cast<LPARAM>(&dis));
}

int ListBox::Delete(int index) {
    if (index < 0 || index >= Count()) return LB_ERR;
    // Sent while the item is still in the list, so the owner can query it during the message.
    SendDeleteItem(index);
    if (index >= Count()) return LB_ERR;  // the owner changed the list meanwhile
    items_.erase(items_.begin() + index);
    if (sel_ == index) {
        sel_ = -1;
    } else if (sel_ > index) {
        --sel_;
    }
    // The caret moves with its item, or back onto the last one: deleting item 4 of 5 with the
    // caret on it leaves 4 items and the caret at 3. For the last remaining item it ends at 0.
    if (caret_ > index || caret_ >= Count()) caret_ = std::max(0, caret_ - 1);
    // Fewer items can lower MaxTop, so the top is brought back into range before the bar is
    // updated.
    top_ = std::clamp(top_, 0, MaxTop());
    UpdateScroll();
    if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
    return Count();
}

void ListBox::Reset() {
    // The owner hears about the items before the list is cleared, and the count is read again on
    // each round.
    for (int i = 0; i < Count(); ++i) SendDeleteItem(i);
    items_.clear();
    sel_ = -1;
    caret_ = 0;
    top_ = 0;
    UpdateScroll();
    if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
}

// ---------------------------------------------------------------- selection

void ListBox::Select(int index) {
    // Anything out of range clears the selection.
    if (index < -1 || index >= Count()) index = -1;
    if (index == sel_) return;
    int old = sel_;
    // Stored before the redraws, because DrawItem compares the index with sel_ to choose the look
    // of both the old and the new item. The caret follows a selection but stays put when it is
    // cleared.
    sel_ = index;
    if (index >= 0) caret_ = index;
    if (old >= 0) RedrawItem(old, ODA_SELECT);
    if (index >= 0) RedrawItem(index, ODA_SELECT);
}

void ListBox::SetSelection(int index) {
    Select(index);
    EnsureVisible(sel_);
}

// Tells either the combo or the parent, and only when the selection really changed, so choosing
// the same item again is silent.
void ListBox::SelectByUser(int index) {
    int old = sel_;
    SetSelection(index);
    if (sel_ != old) {
        if (host_) {
            host_->ListSelectionTracked();
        } else {
            Notify(LBN_SELCHANGE);
        }
    }
}

// Leaves notifying to the caller, since the combo box uses it as well. A move that ends where it
// began, such as down on the last item, returns false.
bool ListBox::KeyMove(UINT vk) {
    int n = Count();
    if (n == 0) return false;
    int from = sel_ >= 0 ? sel_ : -1;
    // One row less than a page, so that a row of the old view stays as context: with 3 rows to a
    // page, page down from 4 goes to 6.
    int page = std::max(1, PerPage() - 1);
    int to = from;
    switch (vk) {
    case VK_UP:
        to = from < 0 ? 0 : from - 1;
        break;
    case VK_DOWN:
        to = from + 1;
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = n - 1;
        break;
    case VK_PRIOR:
        to = from < 0 ? 0 : from - page;
        break;
    case VK_NEXT:
        to = from < 0 ? 0 : from + page;
        break;
    default:
        return false;
    }
    to = std::clamp(to, 0, n - 1);
    if (to == sel_) return false;
    SetSelection(to);
    return true;
}

// ---------------------------------------------------------------- messages

LRESULT ListBox::Proc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == RemeasureMessage()) {
        Remeasure();
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        UpdateScroll();
        // Posted rather than sent, so it is handled after the creation has returned to its caller.
        PostMessage(hwnd_, RemeasureMessage(), 0, 0);
        return 0;
    case WM_NCDESTROY:
        // The owner gets its WM_DELETEITEM on destruction too, which is its chance to free what
        // the item data refers to.
        for (int i = 0; i < Count(); ++i) SendDeleteItem(i);
        items_.clear();
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_SIZE:
        // A taller client lowers MaxTop: with ten rows of 30, growing from 100 to 200 pixels takes
        // it from 7 to 4.
        top_ = std::clamp(top_, 0, MaxTop());
        UpdateScroll();
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;

    case WM_SETFONT:
        // The handle is only stored; the list does not delete the font.
        font_ = reinterpret_cast<HFONT>(wParam);
        // Heights that came from the owner or from LB_SETITEMHEIGHT survive a change of font.
        if (!OwnerDraw() && !heightSet_) {
            fixedHeight_ = DefaultHeight();
            measured_ = true;
        }
        UpdateScroll();
        if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETREDRAW:
        redraw_ = wParam != 0;
        // Changes made while redrawing was off were not invalidated, so everything is repainted
        // once.
        if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        SetFocusState(true);
        Notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        SetFocusState(false);
        Notify(LBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        // KeyMove needs row heights for paging and for scrolling to the new item.
        EnsureMeasured();
        if (KeyMove(static_cast<UINT>(wParam))) Notify(LBN_SELCHANGE);
        return 0;
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(PointOf(lParam), false);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so
        // it must do the work of a press as well.
        MouseDown(PointOf(lParam), true);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        MouseUp(PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // The list's own ReleaseCapture sends this message before it returns, and
        // releasingCapture_ marks that case. Taking the capture while already holding it names
        // this same window and is ignored too.
        if (!releasingCapture_ && reinterpret_cast<HWND>(lParam) != hwnd_) {
            tracking_ = false;
            if (host_) host_->ListCaptureLost();
        }
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;

    case LB_ADDSTRING:
        return Insert(-1, lParam, (Style() & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        return Insert(static_cast<int>(wParam), lParam, false);
    case LB_DELETESTRING:
        return Delete(static_cast<int>(wParam));
    case LB_RESETCONTENT:
        Reset();
        return 0;
    case LB_GETCOUNT:
        return Count();
    case LB_GETCURSEL:
        return sel_;
    case LB_SETCURSEL: {
        int index = static_cast<int>(wParam);
        if (index >= Count()) return LB_ERR;
        SetSelection(index);
        // Clearing with -1 answers LB_ERR although it worked, as the message is defined to do. No
        // notification is sent in either case.
        return index < 0 ? LB_ERR : index;
    }
    case LB_GETSEL: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        return index == sel_ ? 1 : 0;
    }
    case LB_GETCARETINDEX:
        return Count() ? caret_ : 0;
    case LB_SETCARETINDEX: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        caret_ = index;
        EnsureVisible(index);
        return LB_OKAY;
    }
    case LB_GETTEXT: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        const Item& item = items_[static_cast<size_t>(index)];
        if (!HasStrings()) {
            // Without strings the caller's buffer must have room for one ULONG_PTR, and it gets
            // the item data.
            if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof(item.data));
            return sizeof(item.data);
        }
        if (!lParam) return LB_ERR;
        // The caller's buffer holds the text: LB_GETTEXTLEN + 1 characters.
        auto out = reinterpret_cast<LPWSTR>(lParam);
        std::copy(item.text.begin(), item.text.end(), out);
        out[item.text.size()] = 0;
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        const Item& item = items_[static_cast<size_t>(index)];
        return HasStrings() ? static_cast<LRESULT>(item.text.size()) : static_cast<LRESULT>(sizeof(item.data));
    }
    case LB_GETITEMDATA: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        return static_cast<LRESULT>(items_[static_cast<size_t>(index)].data);
    }
    case LB_SETITEMDATA: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= Count()) return LB_ERR;
        items_[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    }
    case LB_FINDSTRING:
        return Find(static_cast<int>(wParam), lParam, false);
    case LB_FINDSTRINGEXACT:
        return Find(static_cast<int>(wParam), lParam, true);
    case LB_SELECTSTRING: {
        int found = Find(static_cast<int>(wParam), lParam, false);
        // A failed search leaves the selection as it was.
        if (found >= 0) SetSelection(found);
        return found;
    }
    case LB_GETTOPINDEX:
        return top_;
    case LB_SETTOPINDEX: {
        int index = static_cast<int>(wParam);
        if (index < 0 || (index >= Count() && Count() > 0)) return LB_ERR;
        EnsureMeasured();
        SetTop(index);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: {
        int index = static_cast<int>(wParam);
        // An empty variable list answers with the default height, while a wrong index in a filled
        // one is an error.
        if (Variable() && (index < 0 || index >= Count())) return Count() ? LB_ERR : FixedItemHeight();
        return HeightOf(index);
    }
    case LB_SETITEMHEIGHT: {
        int index = static_cast<int>(wParam);
        int height = LOWORD(lParam);
        if (height <= 0 || height > 255) return LB_ERR;
        if (Variable()) {
            if (index < 0 || index >= Count()) return LB_ERR;
            items_[static_cast<size_t>(index)].height = height;
        } else {
            fixedHeight_ = height;
            // From now on neither the font nor the owner changes the common height.
            heightSet_ = true;
            measured_ = true;
        }
        top_ = std::clamp(top_, 0, MaxTop());
        UpdateScroll();
        if (redraw_) InvalidateRect(hwnd_, nullptr, TRUE);
        return LB_OKAY;
    }
    case LB_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        auto rc = reinterpret_cast<RECT*>(lParam);
        // Index 0 is accepted in an empty list and gives the place the first item would take.
        if (!rc || index < 0 || (index >= Count() && !(index == 0 && Count() == 0))) return LB_ERR;
        *rc = ItemRect(index);
        return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
        POINT pt = PointOf(lParam);
        RECT client{};
        GetClientRect(hwnd_, &client);
        int outside = PtInRect(&client, pt) ? 0 : 1;
        int index = ItemAt(pt);
        if (index < 0) {
            outside = 1;
            // A point above the client gives the top item and one below gives the last row that
            // fits: with top_ 2 and 3 rows to a page that is 4, capped at the last item.
            index = Count() ? std::clamp(pt.y < 0 ? top_ : top_ + PerPage() - 1, 0, Count() - 1) : 0;
        }
        return MAKELRESULT(index, outside);
    }
    default:
        if (msg >= OCM_BASE && msg <= OCM_BASE + 0x3FF) return window::DefReflectedProc(hwnd_, msg, wParam, lParam);
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ListControlProc<ListBox>(hwnd, msg, wParam, lParam);
}

LRESULT ComboListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ListControlProc<ComboListBox>(hwnd, msg, wParam, lParam);
}

}  // namespace oslayer::controls::lists
