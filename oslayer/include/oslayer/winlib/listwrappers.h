// Thin wrappers of the list box, combo box, header and list view.
#pragma once

#include "oslayer/winlib/window.h"

// Typed methods over four Windows controls: each call packs its arguments into one control
// message, sends it through the base class's SendMessage, and casts the reply back to a plain
// type. The classes add no data members, so items, text and selection live in the control and
// m_hWnd must name a live window of the matching class before a call means anything. Result codes
// from the control mostly pass straight through, so the caller tests for them. Text getters build
// on the raw-buffer getters, the list view's convenience overloads fill a zeroed structure and
// hand it on, and GetHeader leads from a list view to its header.
template <class TBase>
class CListBoxT : public TBase {
public:
    // Not explicit, so a bare HWND converts to the wrapper wherever one is expected.
    CListBoxT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    // Replaces the stored handle and nothing more: no message is sent, and a window held before is
    // neither closed nor destroyed.
    CListBoxT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_LISTBOX; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetCount() const { return static_cast<int>(this->SendMessage(LB_GETCOUNT)); }
    // LB_ERR (-1) when a single-selection list has nothing selected.
    int GetCurSel() const { return static_cast<int>(this->SendMessage(LB_GETCURSEL)); }
    // An index of -1 clears the selection, and the control then returns LB_ERR although nothing
    // failed. The parent gets no LBN_SELCHANGE for a change made this way.
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    // Three outcomes: positive when selected, 0 when not, LB_ERR (-1) for a bad index. Used as a
    // plain condition, the error would count as selected.
    int GetSel(int index) const { return static_cast<int>(this->SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    int GetCaretIndex() const { return static_cast<int>(this->SendMessage(LB_GETCARETINDEX)); }
    // The flag does not switch scrolling on or off. With TRUE a partly visible item is good
    // enough; with FALSE the list scrolls until the item is fully visible.
    int SetCaretIndex(int index, BOOL scroll = TRUE) {
        return static_cast<int>(this->SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), MAKELPARAM(scroll, 0)));
    }
    // Returns the index the item landed at, which in a sorted list need not be the last one, so
    // use it for a following SetItemData. Negative values are LB_ERR or LB_ERRSPACE.
    int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Index -1 appends. Unlike AddString, this does not sort even when the list has the sort
    // style.
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(this->SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Returns the number of items left, or LB_ERR. Items after the deleted one move down by one,
    // so delete several from the highest index to the lowest.
    int DeleteString(UINT index) { return static_cast<int>(this->SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { this->SendMessage(LB_RESETCONTENT); }
    // The message carries no buffer size, so the caller must supply GetTextLen(index) + 1
    // characters, the extra one for the terminator.
    int GetText(int index, LPWSTR buffer) const {
        return static_cast<int>(this->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    int GetText(int index, CString& text) const {
        // The length is asked for first because it sizes the buffer. A bad index gives LB_ERR
        // here, and the early return keeps that negative value away from GetBuffer.
        const int length = GetTextLen(index);
        if (length < 0) {
            text.Empty();
            return length;
        }
        // GetBuffer counts characters without the terminator and reserves room for it, so a
        // 5-character item asks for 5 and has 6 slots to write into.
        LPWSTR buffer = text.GetBuffer(length);
        const int got = GetText(index, buffer);
        // The length is set explicitly; a failed read gives 0, so the string ends up empty instead
        // of holding stale buffer contents. The caller still receives the negative code.
        text.ReleaseBuffer(got >= 0 ? got : 0);
        return got;
    }
    int GetTextLen(int index) const { return static_cast<int>(this->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    // Failure comes back as LB_ERR, all bits set, which cannot be told apart from a stored value
    // of -1.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(this->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(this->SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // A failed lookup turns into a pointer with all bits set, not null, so a null test does not
    // detect a bad index.
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    int GetItemHeight(int index) const {
        return static_cast<int>(this->SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
    }
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(this->SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
    }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(this->SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    // Matches a prefix without regard to case, starting after the given item and wrapping round to
    // the top. Pass -1 to search the whole list; LB_ERR means no match.
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            this->SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // Searches like FindString and also selects the match. When nothing matches, the current
    // selection stays as it was.
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            this->SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int GetItemRect(int index, LPRECT rc) const {
        return static_cast<int>(this->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
    }
    // Index in the low word; the high word is 1 outside the items.
    DWORD ItemFromPoint(POINT pt) const {
        // The point is in client coordinates and each coordinate is cut to 16 bits by the packing.
        return static_cast<DWORD>(this->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    }
};
typedef CListBoxT<CWindow> CListBox;

// The combo box counterpart of the list box wrapper, using CB_ messages. Failures are CB_ERR (-1)
// or CB_ERRSPACE, and indexes refer to the drop-down list, not to text typed into the edit field.
template <class TBase>
class CComboBoxT : public TBase {
public:
    CComboBoxT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CComboBoxT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_COMBOBOX; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetCount() const { return static_cast<int>(this->SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(CB_GETCURSEL)); }
    // Index -1 clears both the selection and the edit field, and returns CB_ERR in doing so. The
    // parent is not sent CBN_SELCHANGE.
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(this->SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(this->SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { this->SendMessage(CB_RESETCONTENT); }
    // The buffer must hold GetLBTextLen(index) + 1 characters, as the control is not told its
    // size.
    int GetLBText(int index, LPWSTR buffer) const {
        return static_cast<int>(this->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    // Works like the list box's CString getter: measure, reserve, read, then fix the length. On
    // failure the text is empty and the negative code is returned, while an empty item gives empty
    // text and 0.
    int GetLBText(int index, CString& text) const {
        const int length = GetLBTextLen(index);
        if (length < 0) {
            text.Empty();
            return length;
        }
        LPWSTR buffer = text.GetBuffer(length);
        const int got = GetLBText(index, buffer);
        text.ReleaseBuffer(got >= 0 ? got : 0);
        return got;
    }
    int GetLBTextLen(int index) const {
        return static_cast<int>(this->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    }
    // CB_ERR on failure looks the same as stored data of -1.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(this->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(this->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(CB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            this->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            this->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // Start in the low, end in the high word.
    DWORD GetEditSel() const { return static_cast<DWORD>(this->SendMessage(CB_GETEDITSEL)); }
    // Both positions travel as 16-bit words. SetEditSel(0, -1) packs to 0xFFFF0000, which selects
    // all the text; a start of -1 removes the selection.
    BOOL SetEditSel(int start, int end) {
        // Compared with CB_ERR, not with 0, because CB_ERR is nonzero and would read as success. A
        // drop-down list style combo has no edit field and reports it.
        return this->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end)) != CB_ERR;
    }
    void ShowDropDown(BOOL show = TRUE) { this->SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
    BOOL GetDroppedState() const { return this->SendMessage(CB_GETDROPPEDSTATE) != 0; }
    // The rectangle is in screen coordinates, so convert it before mixing it with client
    // positions.
    void GetDroppedControlRect(LPRECT rc) const {
        this->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rc));
    }
    int GetItemHeight(int index) const {
        return static_cast<int>(this->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
    }
    // Index -1 addresses the selection field instead of a list item. Unless the combo is
    // owner-drawn with variable heights, index 0 sets the height for all list items.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(this->SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
    }
    // Limits what the user can type into the edit field; it does not shorten text already there or
    // text set by the program.
    BOOL LimitText(int maxChars) { return this->SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(maxChars)) != 0; }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(CB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(this->SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }
};
typedef CComboBoxT<CWindow> CComboBox;

// Wraps a header control. It has no Create of its own, and the list view's GetHeader returns this
// type for the header inside a report view.
template <class TBase>
class CHeaderCtrlT : public TBase {
public:
    CHeaderCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CHeaderCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_HEADER; }
    int GetItemCount() const { return static_cast<int>(this->SendMessage(HDM_GETITEMCOUNT)); }
    // The caller sets the mask in the structure first; it decides which fields the control fills.
    // For text, the buffer pointer and its size must be set too.
    BOOL GetItem(int index, LPHDITEM item) const {
        return this->SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, const HDITEM* item) {
        return this->SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    // An index at or past the item count appends. Returns the new item's index, or -1 on failure.
    int InsertItem(int index, const HDITEM* item) {
        return static_cast<int>(this->SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) { return this->SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL GetItemRect(int index, LPRECT rc) const {
        return this->SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    // The caller puts a client-coordinate point into the structure; the control fills in the flags
    // and item index. Returns -1 when no item is hit.
    int HitTest(LPHDHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
};
typedef CHeaderCtrlT<CWindow> CHeaderCtrl;

// Wraps a list view. Items and sub-items count from 0, sub-item 0 being the item's own label, and
// many setters reach the control through a zeroed LVITEM whose mask says which fields count.
template <class TBase>
class CListViewCtrlT : public TBase {
public:
    CListViewCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CListViewCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_LISTVIEW; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }

    int GetItemCount() const { return static_cast<int>(this->SendMessage(LVM_GETITEMCOUNT)); }
    // For a virtual (owner-data) list this sets how many items exist. For an ordinary list it only
    // reserves memory and adds no items.
    void SetItemCount(int count) { this->SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count)); }
    // Returns the index actually used, or -1. In a sorting list this can differ from iItem, so use
    // the returned value for later SetItemText calls. The structure's iSubItem must be 0: further
    // columns are filled afterwards.
    int InsertItem(const LVITEM* item) {
        return static_cast<int>(this->SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, LPCWSTR text) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        // The cast only satisfies the structure's non-const field; inserting reads the text and
        // does not write to it.
        item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(&item);
    }
    // All values are copied into the structure, but the control reads just those named in mask. An
    // image passed without LVIF_IMAGE, for instance, has no effect.
    int InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM lParam) {
        LVITEM item{};
        item.mask = mask;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.state = state;
        item.stateMask = stateMask;
        item.iImage = image;
        item.lParam = lParam;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int index) { return this->SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL DeleteAllItems() { return this->SendMessage(LVM_DELETEALLITEMS) != 0; }

    BOOL GetItem(LPLVITEM item) const {
        return this->SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(const LVITEM* item) {
        return this->SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, int subItem, UINT mask, LPCWSTR text, int image, UINT state, UINT stateMask,
                 LPARAM lParam) {
        LVITEM item{};
        item.mask = mask;
        item.iItem = index;
        item.iSubItem = subItem;
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        item.state = state;
        item.stateMask = stateMask;
        item.lParam = lParam;
        return SetItem(&item);
    }
    // Length of the text copied.
    int GetItemText(int index, int subItem, LPWSTR buffer, int maxCount) const {
        if (!buffer || maxCount <= 0) return 0;
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = buffer;
        item.cchTextMax = maxCount;
        return static_cast<int>(this->SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    // Each path returns TRUE, so a missing item looks the same as one with empty text.
    BOOL GetItemText(int index, int subItem, CString& text) const {
        text.Empty();
        // Grow until the text fits with room to spare.
        for (int size = 128; size <= (1 << 20); size *= 4) {
            LPWSTR buffer = text.GetBuffer(size);
            // A full buffer may mean truncation, so only a result below size ends the loop. A
            // 600-character text yields 128, then 512, then 600 in the 2048 pass and stops. The
            // last size tried is 524288; longer text is cut there.
            const int got = GetItemText(index, subItem, buffer, size + 1);
            text.ReleaseBuffer(got > 0 && got <= size ? got : 0);
            if (got < size) return TRUE;
        }
        return TRUE;
    }
    BOOL SetItemText(int index, int subItem, LPCWSTR text) {
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = const_cast<LPWSTR>(text);
        return this->SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    // Reads the item's lParam. A failed read gives 0, unlike the list box version, which gives -1;
    // stored zero and failure look alike.
    DWORD_PTR GetItemData(int index) const {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
    }
    BOOL SetItemData(int index, DWORD_PTR data) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(this->SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
    }
    // Only bits set in mask change. State 0 with a mask clears those bits, and index -1 applies
    // the change to all items.
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEM item{};
        item.state = state;
        item.stateMask = mask;
        return this->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    // The control uses the structure's state and stateMask here; the item comes from index, not
    // from iItem.
    BOOL SetItemState(int index, LPLVITEM item) {
        return this->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    // The search starts after the given item and leaves that item out; -1 starts at the top.
    // Returns -1 when nothing matches.
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(this->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
    }
    // Gives the first selected item, or -1. To walk a multiple selection, pass each result back
    // into GetNextItem with LVNI_SELECTED.
    int GetSelectedIndex() const { return GetNextItem(-1, LVNI_ALL | LVNI_SELECTED); }
    UINT GetSelectedCount() const { return static_cast<UINT>(this->SendMessage(LVM_GETSELECTEDCOUNT)); }
    // The mark is the anchor for range selection with Shift. It is kept apart from the selected
    // state, so it may name an item that is not selected.
    int GetSelectionMark() const { return static_cast<int>(this->SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int index) {
        return static_cast<int>(this->SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(index)));
    }
    // Selects and focuses the item and scrolls it into view.
    BOOL SelectItem(int index) {
        // Other items keep their selected state in a multiple-selection list; clear them first
        // with SetItemState(-1, 0, LVIS_SELECTED) if just one should remain.
        if (!SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED)) return FALSE;
        return EnsureVisible(index, FALSE);
    }
    BOOL EnsureVisible(int index, BOOL partialOK) {
        return this->SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), MAKELPARAM(partialOK, 0)) != 0;
    }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(this->SendMessage(LVM_GETCOUNTPERPAGE)); }
    int FindItem(LVFINDINFO* info, int start) const {
        return static_cast<int>(this->SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info)));
    }

    int InsertColumn(int column, const LVCOLUMN* info) {
        return static_cast<int>(this->SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
    }
    // Here -1 means not given: the mask bit stays off and the control ignores the field. A subItem
    // of 0 differs from -1, so it is sent explicitly.
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
        LVCOLUMN info{};
        info.mask = LVCF_TEXT | LVCF_FMT;
        info.pszText = const_cast<LPWSTR>(heading);
        info.fmt = format;
        if (width != -1) {
            info.mask |= LVCF_WIDTH;
            info.cx = width;
        }
        if (subItem != -1) {
            info.mask |= LVCF_SUBITEM;
            info.iSubItem = subItem;
        }
        return InsertColumn(column, &info);
    }
    BOOL DeleteColumn(int column) { return this->SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)) != 0; }
    BOOL GetColumn(int column, LVCOLUMN* info) const {
        return this->SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)) != 0;
    }
    BOOL SetColumn(int column, const LVCOLUMN* info) {
        return this->SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)) != 0;
    }
    int GetColumnWidth(int column) const {
        return static_cast<int>(this->SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) is sent as 0xFFFF.
    BOOL SetColumnWidth(int column, int width) {
        return this->SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)) != 0;
    }
    // The returned wrapper holds the handle of a child window that belongs to the list view, so it
    // goes stale once the list view is destroyed.
    CHeaderCtrlT<CWindow> GetHeader() const {
        return CHeaderCtrlT<CWindow>(reinterpret_cast<HWND>(this->SendMessage(LVM_GETHEADER)));
    }
    DWORD GetExtendedListViewStyle() const {
        return static_cast<DWORD>(this->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }
    // A zero mask changes every extended style bit.
    DWORD SetExtendedListViewStyle(DWORD exStyle, DWORD mask = 0) {
        return static_cast<DWORD>(this->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, static_cast<LPARAM>(exStyle)));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF color) { return this->SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)) != 0; }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF color) {
        return this->SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)) != 0;
    }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETTEXTBKCOLOR)); }
    BOOL SetTextBkColor(COLORREF color) {
        return this->SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color)) != 0;
    }
    // The callback receives the lParam values of two items, so these must have been set to
    // something it can compare. lParamSort arrives as its third argument.
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM lParamSort) {
        return this->SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(lParamSort), reinterpret_cast<LPARAM>(compare)) != 0;
    }
    // The callback receives the current indexes of the two items instead of their lParam values,
    // which suits comparing by displayed text.
    BOOL SortItemsEx(PFNLVCOMPARE compare, LPARAM lParamSort) {
        return this->SendMessage(LVM_SORTITEMSEX, static_cast<WPARAM>(lParamSort), reinterpret_cast<LPARAM>(compare)) !=
               0;
    }
    BOOL Scroll(int dx, int dy) { return this->SendMessage(LVM_SCROLL, static_cast<WPARAM>(dx), dy) != 0; }
    BOOL Scroll(SIZE size) { return Scroll(size.cx, size.cy); }
    BOOL GetItemRect(int index, LPRECT rc, UINT code) const {
        if (!rc) return FALSE;
        // The structure works in both directions: left carries the LVIR_ code in, and the control
        // then overwrites all four sides with the result. The null check comes first because of
        // this write.
        rc->left = static_cast<LONG>(code);
        return this->SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    BOOL GetSubItemRect(int index, int subItem, int code, LPRECT rc) const {
        if (!rc) return FALSE;
        // Two inputs share the output rectangle: top holds the sub-item and left the LVIR_ code.
        // Both must be set again before each call, since the reply overwrites them.
        rc->top = subItem;
        rc->left = code;
        return this->SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    int HitTest(LPLVHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // Builds the structure for the pointer overload and copies out the flags if wanted; flags may
    // be null. Returns -1 when the client-coordinate point hits no item.
    int HitTest(POINT pt, UINT* flags) const {
        LVHITTESTINFO info{};
        info.pt = pt;
        const int index = HitTest(&info);
        if (flags) *flags = info.flags;
        return index;
    }
    // Also fills iSubItem, which the plain HitTest does not, so use this to find the column
    // clicked in report view.
    int SubItemHitTest(LPLVHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    // Marks the inclusive range for repainting; the drawing happens at the next paint, or at once
    // if UpdateWindow follows.
    BOOL RedrawItems(int first, int last) {
        return this->SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last) != 0;
    }
    BOOL Update(int index) { return this->SendMessage(LVM_UPDATE, static_cast<WPARAM>(index)) != 0; }
    // Measures the text alone in the control's font. A column set to exactly this width cuts the
    // text off, because cells need padding as well.
    int GetStringWidth(LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)));
    }
};
typedef CListViewCtrlT<CWindow> CListViewCtrl;
