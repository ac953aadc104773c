/*
 * Shows list entries as wrapped text, each as tall as its text needs. MeasureItem works out the
 * height and DrawItem paints into it, so both must use the same font and the same kWrap flags, or
 * text would be cut off. Keys go to the parent instead of moving the selection.
 */
#include "CFdxListBox.h"

#include "FdxCommon.h"

namespace {

constexpr unsigned long kAddedItemData = 0x7A7AF0;
constexpr COLORREF kDeselectedFill = RGB(240, 122, 122);
constexpr UINT kWrap = DT_WORDBREAK | DT_LEFT | DT_NOPREFIX;

}  // namespace

CFdxListBox::CFdxListBox() {}
CFdxListBox::~CFdxListBox() {}

// Inserting at the current count appends the entry.
int CFdxListBox::AddString(const wchar_t* text) { return AddEntry(text, kAddedItemData, GetCount()); }

// Returns the index of the new entry, or the negative error code, in which case no data is set.
// The data is attached after the insertion, so it is not yet there if the insertion triggers
// MeasureItem.
int CFdxListBox::AddEntry(const wchar_t* text, unsigned long data, int index) {
    int at = InsertString(index, text);
    if (at < 0) return at;
    SetItemData(at, data);
    return at;
}

LRESULT CFdxListBox::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    fdx::SendKeyToParent(m_hWnd, uMsg, wParam, lParam);
    return 0;
}

void CFdxListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (!lpMeasureItemStruct) return;
    const int index = static_cast<int>(lpMeasureItemStruct->itemID);
    CString text;
    if (index >= 0 && GetTextLen(index) > 0) GetText(index, text);
    // An empty item keeps one line, or it could not be seen or tapped.
    if (text.IsEmpty()) text = L" ";
    // DT_CALCRECT keeps this width, wraps at it and extends the bottom: three lines of 16 pixels
    // give 48.
    RECT rc{0, 0, static_cast<LONG>(lpMeasureItemStruct->itemWidth), 0};
    // Without an item width the client width decides where the text wraps.
    if (rc.right <= 0) {
        RECT client{};
        GetClientRect(&client);
        rc.right = client.right;
    }
    HDC dc = GetDC();
    if (!dc) return;
    HFONT font = GetFont();
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    ::DrawText(dc, text, text.GetLength(), &rc, kWrap | DT_CALCRECT);
    if (oldFont) ::SelectObject(dc, oldFont);
    ReleaseDC(dc);
    // A failed measurement leaves the height that came in.
    if (rc.bottom > rc.top) lpMeasureItemStruct->itemHeight = static_cast<UINT>(rc.bottom - rc.top);
}

void CFdxListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // An id of -1 means that there is no entry to draw.
    if (!lpDrawItemStruct || lpDrawItemStruct->itemID == static_cast<UINT>(-1)) return;
    const UINT action = lpDrawItemStruct->itemAction;
    const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    // A focus change alone repaints nothing: the colours already show it.
    if (!(action & (ODA_DRAWENTIRE | ODA_SELECT))) return;

    HDC dc = lpDrawItemStruct->hDC;
    RECT rc = lpDrawItemStruct->rcItem;
    HFONT font = GetFont();
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    if (selected) {
        ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    } else {
        HBRUSH fill = ::CreateSolidBrush(kDeselectedFill);
        ::FillRect(dc, &rc, fill);
        ::DeleteObject(fill);
    }
    CString text;
    const int index = static_cast<int>(lpDrawItemStruct->itemID);
    if (GetTextLen(index) > 0) GetText(index, text);
    // The old colour and mode are put back below, as the device context belongs to the caller.
    COLORREF oldText = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawText(dc, text, text.GetLength(), &rc, kWrap);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    if (oldFont) ::SelectObject(dc, oldFont);
}
