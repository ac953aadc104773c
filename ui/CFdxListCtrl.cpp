/*
 * Runs a report list on top of the system list view: it sets the styles, answers header and key
 * messages, stores and reads cells, finds rows by key text, scrolls and sorts. A key column set by
 * InsertColumnEx or SetColKey must be known before rows can be found by text. A column's data type
 * sits on its header item, where the sort reads it back. A header click leads through SortBy to
 * LVM_SORTITEMS, which calls CompareRows and Compare for pairs of rows, after which the selected
 * row is scrolled into view again. The client rectangle measured at creation or subclassing also
 * feeds the row measuring and the data column's width.
 */
#include "CFdxListCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>

const int CFdxListCtrl::MAX_ITEM_COUNT = 10;

namespace {

// WS_VISIBLE is missing on purpose; ApplyStyle adds the current visibility back.
// LVS_OWNERDRAWFIXED makes the list ask for one row height and send WM_DRAWITEM for its rows.
constexpr DWORD kListStyle = WS_CHILD | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED;
constexpr DWORD kShownExStyle = LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP;
constexpr int kMinColumnWidth = 20;
constexpr int kFitMargin = 12;
// Decimals this close count as equal when sorted: 1.0005 and 1.0000 tie, 1.002 sorts after 1.000.
constexpr double kTolerance = 0.001;
// Counted in characters without the terminator, so buffers are declared one larger.
constexpr int kMaxCellText = 512;

// Converts in two passes, the first for the size alone. The length -1 makes both passes include
// the terminator, so the result is cut back to the text before it is returned. A failed conversion
// gives an empty string, which the number parsers read as 0.
std::string Ansi(const std::wstring& text) {
    if (text.empty()) return {};
    int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Leading digits after blanks and a sign; saturates instead of overflowing.
long long LeadingInteger(const std::wstring& text) {
    std::string s = Ansi(text);
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Stops at the first character that cannot belong to a number, so "12.5 kg" gives 12.5 and text
// without leading digits gives 0.
double LeadingDecimal(const std::wstring& text) {
    std::string s = Ansi(text);
    return std::strtod(s.c_str(), nullptr);
}

// Takes its argument by value and changes that copy, so the caller's text stays as it was.
// Characters are mapped one by one under the current C locale.
std::wstring Lower(std::wstring text) {
    for (wchar_t& ch : text) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    return text;
}

// Compares instead of subtracting, because the difference of two large 64-bit values could
// overflow. Sign(7, 3) is 1 - 0 = 1 and Sign(3, 7) is 0 - 1 = -1.
template <class T>
int Sign(T a, T b) {
    return (a > b) - (a < b);
}

}  // namespace

// The brush has the same colour that OnCtlColorEdit sets behind the text; change both together or
// an edit field shows two backgrounds.
CFdxListCtrl::CFdxListCtrl()
    : m_penGrid(::CreatePen(PS_SOLID, 1, RGB(160, 160, 160))), m_brEdit(::CreateSolidBrush(RGB(255, 251, 240))) {}

CFdxListCtrl::~CFdxListCtrl() {}

// The style the list is given drops WS_VISIBLE; a shown list stays shown.
void CFdxListCtrl::ApplyStyle() {
    DWORD visible = GetStyle() & WS_VISIBLE;
    ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(kListStyle | visible));
    m_clrBtnFace = ::GetSysColor(COLOR_BTNFACE);
}

// An existing control gets no WM_CREATE here, so the style and client size that OnCreate would set
// are set now. The rectangle must be filled before the message below, since MeasureItem reads it
// while answering.
BOOL CFdxListCtrl::SubclassWindow(HWND hWnd) {
    if (!CWindowImpl<CFdxListCtrl, CListViewCtrl>::SubclassWindow(hWnd)) return FALSE;
    ApplyStyle();
    GetClientRect(&m_rcClient);
    // The list asks for its row height again.
    WINDOWPOS pos{};
    pos.hwnd = m_hWnd;
    pos.cx = m_rcClient.right - m_rcClient.left;
    pos.cy = m_rcClient.bottom - m_rcClient.top;
    // SWP_NOSIZE is left out deliberately: the message has to look like a size change for the list
    // to measure its rows again.
    pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    ::SendMessage(m_hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

// ---------------------------------------------------------------- messages

LRESULT CFdxListCtrl::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The list view must process its own creation first; styles and sizes mean nothing until it
    // has. A result of -1 means creation failed and is passed on untouched.
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    if (result == -1) return result;
    ApplyStyle();
    GetClientRect(&m_rcClient);
    return result;
}

// The mask of 0 replaces the whole set of extended styles, so styles set before the list is shown
// do not survive. Clearing bHandled lets the list do its own work for the message as well.
LRESULT CFdxListCtrl::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    ::SendMessage(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(kShownExStyle));
    ::SendMessage(m_hWnd, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_BTNFACE)));
    bHandled = FALSE;
    return 0;
}

// The key is handed to the parent and not to the list's default handling, so the list does not
// move its selection by itself.
LRESULT CFdxListCtrl::OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    fdx::SendKeyToParent(m_hWnd, uMsg, wParam, lParam);
    return 0;
}

// The returned brush paints the parts of the edit field that the text does not cover. It is a
// member because Windows goes on using it after this handler returns.
LRESULT CFdxListCtrl::OnCtlColorEdit(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, RGB(128, 0, 0));
    ::SetBkColor(dc, RGB(255, 251, 240));
    return reinterpret_cast<LRESULT>(m_brEdit.Get());
}

// Keeps a dragged column at 20 pixels or wider. The width in the notification is preferred, as the
// column may still have its old one; a drag that ends at 5 is corrected to 20 both there and in
// the column. The message stays unhandled so that the list finishes the drag.
LRESULT CFdxListCtrl::OnEndTrack(int, LPNMHDR pnmh, BOOL& bHandled) {
    auto header = reinterpret_cast<LPNMHEADER>(pnmh);
    bHandled = FALSE;
    if (!header || header->iItem < 0) return 0;
    int width = static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(header->iItem), 0));
    if (header->pitem && (header->pitem->mask & HDI_WIDTH)) width = header->pitem->cxy;
    if (width >= kMinColumnWidth) return 0;
    if (header->pitem && (header->pitem->mask & HDI_WIDTH)) header->pitem->cxy = kMinColumnWidth;
    ::SendMessage(m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(header->iItem), MAKELPARAM(kMinColumnWidth, 0));
    return 0;
}

// Unlike the end of a drag, this stays handled, so FitColumn's width is not replaced by the list's
// own fitting.
LRESULT CFdxListCtrl::OnDividerDblClick(int, LPNMHDR pnmh, BOOL&) {
    auto header = reinterpret_cast<LPNMHEADER>(pnmh);
    if (header) FitColumn(header->iItem);
    return 0;
}

LRESULT CFdxListCtrl::OnColumnClick(int, LPNMHDR pnmh, BOOL&) {
    auto list = reinterpret_cast<LPNMLISTVIEW>(pnmh);
    if (list) SortBy(list->iSubItem);
    return 0;
}

// ---------------------------------------------------------------- rows and columns

bool CFdxListCtrl::ValidRow(int nItem) {
    return m_hWnd && nItem >= 0 && nItem < static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CFdxListCtrl::ColumnCount() {
    HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(::SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Falls back to text comparison when there is no header or the column cannot be read.
int CFdxListCtrl::ColumnType(int nCol) {
    HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
    HDITEM item{};
    item.mask = HDI_LPARAM;
    item.lParam = TYPE_STRING;
    if (!header || !::SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&item))) {
        return TYPE_STRING;
    }
    return static_cast<int>(item.lParam);
}

// Text beyond 512 characters is cut. A negative column gives an empty string, which is what KeyOf
// returns while no key column is set. The buffer starts zeroed, so a failed read also gives empty
// text.
std::wstring CFdxListCtrl::CellText(int nItem, int nSubItem) {
    if (nSubItem < 0) return {};
    wchar_t buffer[kMaxCellText + 1] = {};
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = buffer;
    item.cchTextMax = kMaxCellText + 1;
    ::SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

std::wstring CFdxListCtrl::KeyOf(int nItem) { return CellText(nItem, m_nKeyCol); }

int CFdxListCtrl::SetItemText(int nItem, int nSubItem, const wchar_t* lpszText) {
    if (!m_hWnd) return FALSE;
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return static_cast<int>(::SendMessage(m_hWnd, LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

// The colours go first, so they are cleared even when no window is attached.
BOOL CFdxListCtrl::DeleteAllItems() {
    m_mapBkColor.clear();
    m_mapTextColor.clear();
    if (!m_hWnd) return FALSE;
    return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_DELETEALLITEMS, 0, 0));
}

int CFdxListCtrl::DeleteItemEx(int nItem) {
    if (!m_hWnd) return FALSE;
    return static_cast<int>(::SendMessage(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(nItem), 0));
}

// Returns the index the control assigned, which can differ from nCol when nCol lies past the end;
// the type and the key column therefore use the returned index. A negative result means nothing
// was inserted and the key column is unchanged.
int CFdxListCtrl::InsertColumnEx(int nCol, const wchar_t* lpszCaption, int nFormat, int nWidth, DATA_TYPE type, int bKey) {
    if (!m_hWnd) return -1;
    LVCOLUMN column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = nFormat;
    column.cx = nWidth;
    column.pszText = const_cast<LPWSTR>(lpszCaption ? lpszCaption : L"");
    column.iSubItem = nCol;
    int index = static_cast<int>(::SendMessage(m_hWnd, LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column)));
    if (index < 0) return index;
    HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
    HDITEM item{};
    item.mask = HDI_LPARAM;
    // HDI_LPARAM alone is set, so the caption, width and format from the insertion are kept.
    item.lParam = type;
    if (header) ::SendMessage(header, HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    if (bKey) m_nKeyCol = index;
    return index;
}

// The new column starts at the right edge of the one before it. With a client width of 500 and a
// previous right edge of 420 it gets 80 pixels; when the columns already fill the client area it
// gets 0.
int CFdxListCtrl::InsertDataColumn(int nCol) {
    m_nDataCol = nCol;
    int previousRight = 0;
    if (nCol > 0) {
        HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
        RECT rc{};
        if (header && ::SendMessage(header, HDM_GETITEMRECT, static_cast<WPARAM>(nCol - 1), reinterpret_cast<LPARAM>(&rc))) {
            previousRight = rc.right;
        }
    }
    int width = std::max(0, static_cast<int>(m_rcClient.right - m_rcClient.left) - previousRight);
    return InsertColumnEx(nCol, L"", LVCFMT_CENTER, width, TYPE_INT, 0);
}

// The number is stored as decimal text in the data column, through the virtual SetItemText.
// Without a data column the call does nothing.
void CFdxListCtrl::SetItemDataEx(int nItem, unsigned long value) {
    if (m_nDataCol < 0) return;
    SetItemText(nItem, m_nDataCol, std::to_wstring(value).c_str());
}

// Returns 0 for a missing data column, an invalid row or an empty cell, so a stored 0 cannot be
// told from no value.
unsigned long CFdxListCtrl::GetItemDataEx(int nItem) {
    if (m_nDataCol < 0 || !ValidRow(nItem)) return 0;
    std::wstring text = CellText(nItem, m_nDataCol);
    return std::wcstoul(text.c_str(), nullptr, 10);
}

void CFdxListCtrl::SetColKey(int nCol) { m_nKeyCol = nCol; }

// Column fitting after a double tap on a divider: the caption or the
// widest cell, at least 20 pixels, and a margin.
void CFdxListCtrl::FitColumn(int nCol) {
    if (nCol < 0 || nCol >= ColumnCount()) return;
    wchar_t caption[kMaxCellText + 1] = {};
    LVCOLUMN column{};
    column.mask = LVCF_TEXT;
    column.pszText = caption;
    column.cchTextMax = kMaxCellText + 1;
    ::SendMessage(m_hWnd, LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column));
    // The margin is added after the minimum, so the narrowest fitted column is 20 + 12 = 32
    // pixels; a widest text of 90 gives 102.
    int width = std::max(kMinColumnWidth, static_cast<int>(::SendMessage(m_hWnd, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(caption))));
    int rows = static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
        std::wstring text = CellText(i, nCol);
        width = std::max(width, static_cast<int>(::SendMessage(m_hWnd, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text.c_str()))));
    }
    ::SendMessage(m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(width + kFitMargin, 0));
}

// ---------------------------------------------------------------- search and scroll

int CFdxListCtrl::GetRowIndexFormKey(const wchar_t* lpszKey) {
    if (!m_hWnd || !lpszKey || m_nKeyCol < 0) return -1;
    int rows = static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
        if (KeyOf(i) == lpszKey) return i;
    }
    return -1;
}

int CFdxListCtrl::RowHeight() {
    RECT rc{};
    // The message reads this field as the part of the row wanted and then overwrites it with the
    // result. Row 0 stands for all rows, which share one height; an empty list gives 0.
    rc.left = LVIR_BOUNDS;
    if (!::SendMessage(m_hWnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc))) return 0;
    return rc.bottom - rc.top;
}

int CFdxListCtrl::ScrollTo(const wchar_t* lpszKey) {
    int row = GetRowIndexFormKey(lpszKey);
    if (row < 0) return -1;
    return ScrollTo(row);
}

int CFdxListCtrl::ScrollTo(int nItem) {
    if (!ValidRow(nItem)) return -1;
    int top = static_cast<int>(::SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0));
    // Measured in pixels from the top visible row: row 30 with row 10 on top and rows 18 high
    // gives 20 * 18 = 360. A row above the top gives a negative distance.
    int dy = (nItem - top) * RowHeight();
    int scrollPos = ::GetScrollPos(m_hWnd, SB_HORZ);
    int columnWidth = 0;
    if (scrollPos >= 0 && scrollPos < ColumnCount()) {
        columnWidth = static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(scrollPos), 0));
    }
    int dx = (m_nKeyCol - scrollPos) * columnWidth;
    if (dx || dy) ::SendMessage(m_hWnd, LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
    SelectItem(nItem);
    return nItem;
}

// The list is single selection, so selecting this row deselects the previous one.
void CFdxListCtrl::SelectItem(int nItem) {
    if (!ValidRow(nItem)) return;
    LVITEM item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessage(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
}

void CFdxListCtrl::Invalidate(int bErase) {
    if (!m_hWnd) return;
    m_nScrollPos = ::GetScrollPos(m_hWnd, SB_HORZ);
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CFdxListCtrl::OnEndPaint() {
    // -1 means no position is waiting, so one Invalidate is answered by at most one restore.
    if (!m_hWnd || m_nScrollPos == -1) return;
    ::SetScrollPos(m_hWnd, SB_HORZ, m_nScrollPos, TRUE);
    m_nScrollPos = -1;
}

// ---------------------------------------------------------------- sorting

void CFdxListCtrl::SortBy(int nCol) {
    if (nCol < 0 || nCol >= ColumnCount()) return;
    // A second click on the same column reverses the order; another column starts ascending.
    if (nCol == m_nSortCol) {
        m_bAscending = !m_bAscending;
    } else {
        m_nSortCol = nCol;
        m_bAscending = true;
    }
    int rows = static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    // LVM_SORTITEMS hands the comparison the rows' lParams, so each row is first tagged with its
    // current index as a unique number. This overwrites any lParam a caller stored; use
    // SetItemDataEx for such values.
    for (int i = 0; i < rows; ++i) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        item.lParam = i;
        ::SendMessage(m_hWnd, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    ::SendMessage(m_hWnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&CFdxListCtrl::CompareRows));
    int selected = static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
    if (selected >= 0) ScrollTo(selected);
    ::UpdateWindow(m_hWnd);
}

int CALLBACK CFdxListCtrl::CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
    auto self = reinterpret_cast<CFdxListCtrl*>(lParamSort);
    return self ? self->Compare(lParam1, lParam2) : 0;
}

// The two values are the tags written by SortBy. They are turned back into current row positions
// by searching, because rows may have moved since they were tagged.
int CFdxListCtrl::Compare(LPARAM lParam1, LPARAM lParam2) {
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = lParam1;
    int first = static_cast<int>(::SendMessage(m_hWnd, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    find.lParam = lParam2;
    int second = static_cast<int>(::SendMessage(m_hWnd, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    if (first < 0 || second < 0) return 0;
    std::wstring a = CellText(first, m_nSortCol);
    std::wstring b = CellText(second, m_nSortCol);
    int result;
    switch (ColumnType(m_nSortCol)) {
    case TYPE_INT:
        result = Sign(LeadingInteger(a), LeadingInteger(b));
        break;
    case TYPE_DOUBLE: {
        double x = LeadingDecimal(a);
        double y = LeadingDecimal(b);
        result = x - y > kTolerance ? 1 : (y - x > kTolerance ? -1 : 0);
        break;
    }
    default:
        result = Sign(Lower(a).compare(Lower(b)), 0);
        break;
    }
    // Negating is enough for descending order because the result is -1, 0 or 1, and ties stay
    // ties.
    return m_bAscending ? result : -result;
}
