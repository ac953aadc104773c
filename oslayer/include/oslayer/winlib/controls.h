// Thin wrappers of the standard controls and their window implementations.
#pragma once

#include "oslayer/winlib/impl.h"
#include "oslayer/winlib/listwrappers.h"

// ---------------------------------------------------------------- control wrappers

template <class TBase>
class CStaticT : public TBase {
public:
    // Not explicit, so a bare HWND converts to the wrapper wherever one is expected. No window is
    // created here; Create does that.
    CStaticT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    // Only the handle is replaced. The window held before is neither destroyed nor detached, here
    // or in the other wrappers' assignments. The this-> is needed because m_hWnd comes from a base
    // that depends on TBase, where plain name lookup would not find it.
    CStaticT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_STATIC; }
    // Hides the base's Create so that callers need not name the class. A style of 0 is passed on
    // as it is: WS_CHILD and WS_VISIBLE are not added here, unlike in the CControlWinTraits
    // defaults of the window implementations below.
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(this->SendMessage(STM_GETICON)); }
    // STM_SETICON takes the handle in wParam and needs no image type, unlike SetBitmap below. The
    // result is the icon shown before, NULL if there was none.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(this->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(this->SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    // The image type goes in wParam and the handle in lParam. The caller gets the previous bitmap
    // back and so can release it if it made it.
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(
            this->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
};
typedef CStaticT<CWindow> CStatic;

template <class TBase>
class CButtonT : public TBase {
public:
    CButtonT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CButtonT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_BUTTON; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    // A set of BST_ bits: the check state together with the pushed and focus bits. Use GetCheck to
    // compare with BST_CHECKED, since a checked button that has the focus gives a different number
    // here.
    UINT GetState() const { return static_cast<UINT>(this->SendMessage(BM_GETSTATE)); }
    // Changes only the pressed look; the check state is left to SetCheck.
    void SetState(BOOL highlight) { this->SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
    int GetCheck() const { return static_cast<int>(this->SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { this->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // The BS_ values live in the low word and the WS_ styles in the high word, so the mask drops
    // the latter: 0x50010003 gives 0x0003, BS_AUTOCHECKBOX.
    UINT GetButtonStyle() const { return static_cast<UINT>(this->GetStyle()) & 0xFFFFu; }
    // BM_SETSTYLE reads the redraw flag from the low word of lParam, hence the MAKELPARAM with 0
    // above it.
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
        this->SendMessage(BM_SETSTYLE, style, MAKELPARAM(redraw, 0));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(this->SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(this->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    // Acts like a user's click, so the parent gets BN_CLICKED; SetCheck changes the mark without
    // that notification.
    void Click() { this->SendMessage(BM_CLICK); }
};
typedef CButtonT<CWindow> CButton;

template <class TBase>
class CEditT : public TBase {
public:
    CEditT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CEditT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_EDIT; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    // Start in the low, end in the high word.
    DWORD GetSel() const { return static_cast<DWORD>(this->SendMessage(EM_GETSEL)); }
    // Has the control write both ends through pointers as full DWORDs, so positions above 65535
    // survive, which the packed overload cannot hold. Both start at 0, the result if the window
    // does not answer the message.
    void GetSel(int& start, int& end) const {
        DWORD s = 0;
        DWORD e = 0;
        this->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s);
        end = static_cast<int>(e);
    }
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        this->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        // EM_SETSEL moves the selection but does not scroll, so the caret is brought into view
        // separately unless the caller declines.
        if (!noScroll) this->SendMessage(EM_SCROLLCARET);
    }
    // Takes the packed form returned by GetSel(): 0x00050002 selects from 2 to 5. Each word yields
    // 0 to 65535, so the special -1 needs the overload above. Keep a packed value in a DWORD: an
    // int followed by a second argument picks the start/end overload instead.
    void SetSel(DWORD selection, BOOL noScroll = FALSE) {
        SetSel(static_cast<int>(LOWORD(selection)), static_cast<int>(HIWORD(selection)), noScroll);
    }
    // For EM_SETSEL, start 0 with end -1 means the whole text.
    void SetSelAll(BOOL noScroll = FALSE) { SetSel(0, -1, noScroll); }
    // A start of -1 removes the selection, whatever the end is.
    void SetSelNone(BOOL noScroll = FALSE) { SetSel(-1, 0, noScroll); }
    // With nothing selected the text is inserted at the caret. By default the change cannot be
    // undone; pass TRUE for edits the user should be able to take back.
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
        this->SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    // A limit of 0 asks for the control's largest limit, not for an empty text. It restrains
    // typing and pasting, not text set by the program.
    void LimitText(int maxChars = 0) { this->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxChars)); }
    void SetLimitText(UINT maxChars) { this->SendMessage(EM_SETLIMITTEXT, maxChars); }
    UINT GetLimitText() const { return static_cast<UINT>(this->SendMessage(EM_GETLIMITTEXT)); }
    // A character of 0 turns masking off and shows the text as typed.
    void SetPasswordChar(wchar_t ch) { this->SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch)); }
    wchar_t GetPasswordChar() const { return static_cast<wchar_t>(this->SendMessage(EM_GETPASSWORDCHAR)); }
    BOOL GetModify() const { return this->SendMessage(EM_GETMODIFY) != 0; }
    void SetModify(BOOL modified = TRUE) { this->SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
    int GetLineCount() const { return static_cast<int>(this->SendMessage(EM_GETLINECOUNT)); }
    // Gives the index of the line's first character, or -1 when there is no such line. A line of
    // -1 means the caret's line; the cast to WPARAM extends the sign, so the control still sees
    // -1.
    int LineIndex(int line = -1) const { return static_cast<int>(this->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    int LineLength(int charIndex = -1) const {
        return static_cast<int>(this->SendMessage(EM_LINELENGTH, static_cast<WPARAM>(charIndex)));
    }
    int LineFromChar(int charIndex = -1) const {
        return static_cast<int>(this->SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(charIndex)));
    }
    // The result reports whether the change succeeded, not the previous setting.
    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return this->SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)) != 0;
    }
    BOOL CanUndo() const { return this->SendMessage(EM_CANUNDO) != 0; }
    BOOL Undo() { return this->SendMessage(EM_UNDO) != 0; }
    void EmptyUndoBuffer() { this->SendMessage(EM_EMPTYUNDOBUFFER); }
    // A line number in a multiline control, but the index of the first visible character in a
    // single-line one.
    int GetFirstVisibleLine() const { return static_cast<int>(this->SendMessage(EM_GETFIRSTVISIBLELINE)); }
    // The flags choose which margins are applied, and the other value is ignored: SetMargins(4, 0,
    // EC_LEFTMARGIN) leaves the right margin alone. Each width has 16 bits.
    void SetMargins(UINT left, UINT right, WORD flags = EC_LEFTMARGIN | EC_RIGHTMARGIN) {
        this->SendMessage(EM_SETMARGINS, flags, MAKELPARAM(left, right));
    }
    // Deletes the selected text only, without putting it on the clipboard.
    void Clear() { this->SendMessage(WM_CLEAR); }
    void Copy() { this->SendMessage(WM_COPY); }
    void Cut() { this->SendMessage(WM_CUT); }
    void Paste() { this->SendMessage(WM_PASTE); }
};
typedef CEditT<CWindow> CEdit;

template <class TBase>
class CTrackBarCtrlT : public TBase {
public:
    CTrackBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CTrackBarCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return TRACKBAR_CLASS; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetPos() const { return static_cast<int>(this->SendMessage(TBM_GETPOS)); }
    void SetPos(int pos, BOOL redraw = TRUE) { this->SendMessage(TBM_SETPOS, static_cast<WPARAM>(redraw), pos); }
    int GetRangeMin() const { return static_cast<int>(this->SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(this->SendMessage(TBM_GETRANGEMAX)); }
    // Asks for each end with its own message, since the trackbar has no single message that
    // returns both.
    void GetRange(int& minimum, int& maximum) const {
        minimum = GetRangeMin();
        maximum = GetRangeMax();
    }
    // Both limits share one LPARAM, 16 bits each: a maximum of 100000 would arrive as 34464. Use
    // SetRangeMin and SetRangeMax for larger values, as they pass the whole int.
    void SetRange(int minimum, int maximum, BOOL redraw = TRUE) {
        this->SendMessage(TBM_SETRANGE, static_cast<WPARAM>(redraw), MAKELPARAM(minimum, maximum));
    }
    // Redraw is off by default here and in SetRangeMax, so both can be set and only the last call
    // asked to repaint.
    void SetRangeMin(int minimum, BOOL redraw = FALSE) {
        this->SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum);
    }
    void SetRangeMax(int maximum, BOOL redraw = FALSE) {
        this->SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
    }
    // The previous page size.
    int SetPageSize(int size) { return static_cast<int>(this->SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int GetPageSize() const { return static_cast<int>(this->SendMessage(TBM_GETPAGESIZE)); }
    int SetLineSize(int size) { return static_cast<int>(this->SendMessage(TBM_SETLINESIZE, 0, size)); }
    int GetLineSize() const { return static_cast<int>(this->SendMessage(TBM_GETLINESIZE)); }
    // Takes effect only on a trackbar with TBS_AUTOTICKS; a frequency of 5 puts a tick at every
    // fifth position.
    void SetTicFreq(int frequency) { this->SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
    void ClearTics(BOOL redraw = FALSE) { this->SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(redraw)); }
    void GetThumbRect(LPRECT rc) const { this->SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rc)); }
    void GetChannelRect(LPRECT rc) const { this->SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rc)); }
    // Marks a range in the channel and does not move the thumb. The control needs
    // TBS_ENABLESELRANGE, and both ends are packed into 16 bits as in SetRange.
    void SetSelection(int start, int end, BOOL redraw = TRUE) {
        this->SendMessage(TBM_SETSEL, static_cast<WPARAM>(redraw), MAKELPARAM(start, end));
    }
    void ClearSel(BOOL redraw = FALSE) { this->SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(redraw)); }
};
typedef CTrackBarCtrlT<CWindow> CTrackBarCtrl;

template <class TBase>
class CTabCtrlT : public TBase {
public:
    CTabCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CTabCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_TABCONTROL; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetItemCount() const { return static_cast<int>(this->SendMessage(TCM_GETITEMCOUNT)); }
    // The caller sets item->mask first to say which fields it wants; for TCIF_TEXT it also
    // supplies pszText and cchTextMax.
    BOOL GetItem(int index, LPTCITEM item) const {
        return this->SendMessage(TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, const TCITEM* item) {
        return this->SendMessage(TCM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    int InsertItem(int index, const TCITEM* item) {
        return static_cast<int>(this->SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    // Only the text is marked valid, so the tab gets no image or item data. The const_cast is
    // needed because TCITEM also serves for reading text back; an insertion only reads the string.
    // Returns the new index, or -1 on failure.
    int InsertItem(int index, LPCWSTR text) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(index, &item);
    }
    BOOL DeleteItem(int index) { return this->SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL DeleteAllItems() { return this->SendMessage(TCM_DELETEALLITEMS) != 0; }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(TCM_GETCURSEL)); }
    // Returns the tab selected before, or -1. The parent gets no TCN_SELCHANGE for this, so the
    // caller must switch the page shown itself.
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetCurFocus() const { return static_cast<int>(this->SendMessage(TCM_GETCURFOCUS)); }
    void SetCurFocus(int index) { this->SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(index)); }
    BOOL GetItemRect(int index, LPRECT rc) const {
        return this->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    // Converts in place: TRUE turns a display area into the window rectangle that would enclose
    // it, FALSE turns a window rectangle into the area left for the page.
    void AdjustRect(BOOL larger, LPRECT rc) {
        this->SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rc));
    }
    // The caller fills info->pt in client coordinates; the control writes info->flags and returns
    // the tab's index, or -1 when the point is on none.
    int HitTest(LPTCHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int GetRowCount() const { return static_cast<int>(this->SendMessage(TCM_GETROWCOUNT)); }
    // Old width in the low, old height in the high word.
    DWORD SetItemSize(int width, int height) {
        return static_cast<DWORD>(this->SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(width, height)));
    }
    void SetPadding(int cx, int cy) { this->SendMessage(TCM_SETPADDING, 0, MAKELPARAM(cx, cy)); }
};
typedef CTabCtrlT<CWindow> CTabCtrl;

template <class TBase>
class CProgressBarCtrlT : public TBase {
public:
    CProgressBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CProgressBarCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return PROGRESS_CLASS; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    // Previous range: low in the low, high in the high word.
    DWORD SetRange(int lower, int upper) {
        return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)));
    }
    // Passes both limits as whole ints, for ranges beyond the 16 bits per limit of SetRange.
    DWORD SetRange32(int lower, int upper) {
        return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper));
    }
    // Both limits are written through the pointer, so the TRUE in wParam matters only for the
    // unused return value.
    void GetRange(PPBRANGE range) const { this->SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(range)); }
    // With no structure given, the return value carries a single limit: the low one for TRUE, the
    // high one for FALSE.
    int GetRangeLimit(BOOL lowLimit) const {
        return static_cast<int>(this->SendMessage(PBM_GETRANGE, static_cast<WPARAM>(lowLimit)));
    }
    // Returns the position before the change, as OffsetPos and StepIt do.
    int SetPos(int pos) { return static_cast<int>(this->SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(this->SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(this->SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(this->SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Advances by the amount given to SetStep, and starts again from the minimum once the maximum
    // is passed, unlike OffsetPos, which stops at the limit.
    int StepIt() { return static_cast<int>(this->SendMessage(PBM_STEPIT)); }
    COLORREF SetBarColor(COLORREF color) {
        return static_cast<COLORREF>(this->SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color)));
    }
    COLORREF SetBkColor(COLORREF color) {
        return static_cast<COLORREF>(this->SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
    }
};
typedef CProgressBarCtrlT<CWindow> CProgressBarCtrl;

// A window implementation over a list box: the class is a superclass of
// "ListBox" (its procedure handles whatever the map leaves).
template <class T, class TBase = CListBox, class TWinTraits = CControlWinTraits>
class CListBoxImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    // Hides the plain window class that CWindowImpl declares; its Create asks T::GetWndClassInfo()
    // and so registers this one. The null name gets a made-up one, and the record is a static of
    // this instantiation, so two different T do not share a class.
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

// The same for the other standard controls.
template <class T, class TBase = CComboBox, class TWinTraits = CControlWinTraits>
class CComboBoxImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

// The traits' style applies only when Create is given 0. Any other value replaces it entirely, so
// passing ES_AUTOHSCROLL alone loses WS_CHILD and WS_VISIBLE; combine them explicitly.
template <class T, class TBase = CEdit, class TWinTraits = CControlWinTraits>
class CEditImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

// A message T's map marks as handled does not reach the button's own procedure. A handler that
// only adds to the standard behaviour calls DefWindowProc, which passes the message on.
template <class T, class TBase = CButton, class TWinTraits = CControlWinTraits>
class CButtonImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

// A list view sends its WM_NOTIFY messages to its parent, so T's map sees them only when the
// parent reflects them back.
template <class T, class TBase = CListViewCtrl, class TWinTraits = CControlWinTraits>
class CListViewCtrlImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    // Used only when Create makes the window. SubclassWindow binds an existing control without
    // registering or consulting this class.
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};
