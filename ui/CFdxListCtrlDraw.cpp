// Row height, row drawing and the row colours kept by key.
#include "CFdxListCtrl.h"

#include <algorithm>

namespace {

constexpr int kTextIndent = 6;
constexpr int kMaxCellText = 512;

// Creates and deletes its brush in each call, so no GDI object is left behind however many cells
// are drawn.
void Fill(HDC dc, const RECT& rc, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(dc, &rc, brush);
    ::DeleteObject(brush);
}

// LineTo leaves out its end point, so the pixel at `bottom` is not drawn.
void VerticalLine(HDC dc, int x, int top, int bottom) {
    ::MoveToEx(dc, x, top, nullptr);
    ::LineTo(dc, x, bottom);
}

}  // namespace

// The height is that of two sample characters in the list's font plus 4 pixels, so a text height
// of 16 gives rows of 20. The width is only ever raised, to the client width stored by OnCreate or
// SubclassWindow.
void CFdxListCtrl::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (!lpMeasureItemStruct || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    // A DC from GetDC starts with the system font, so measuring without this would give the wrong
    // height for the list's own font.
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    SIZE size{};
    ::GetTextExtentPoint32(dc, L"行高", 2, &size);
    if (oldFont) ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(size.cy + 4);
    const UINT clientWidth = static_cast<UINT>(std::max<LONG>(0, m_rcClient.right - m_rcClient.left));
    if (lpMeasureItemStruct->itemWidth < clientWidth) lpMeasureItemStruct->itemWidth = clientWidth;
}

// Draws background, text and grid for a whole row. Rows that no longer exist are ignored, and the
// DC's pen, text colour and background mode are put back at the end.
void CFdxListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (!lpDrawItemStruct || !m_hWnd) return;
    const int row = static_cast<int>(lpDrawItemStruct->itemID);
    if (!ValidRow(row)) return;
    HDC dc = lpDrawItemStruct->hDC;
    const RECT rcItem = lpDrawItemStruct->rcItem;

    COLORREF bk = m_clrBk;
    COLORREF text = m_clrText;
    const UINT state = static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED));
    // Selection wins over the key colours. An unselected row starts from the default colours, and
    // each map may replace one of them, so a row can have its own background with the default text
    // colour.
    if (state & LVIS_SELECTED) {
        bk = m_clrSelBk;
        text = m_clrSelText;
    } else if (m_nKeyCol >= 0) {
        const std::wstring key = KeyOf(row);
        auto found = m_mapBkColor.find(key);
        if (found != m_mapBkColor.end()) bk = found->second;
        auto foundText = m_mapTextColor.find(key);
        if (foundText != m_mapTextColor.end()) text = foundText->second;
    }

    const DWORD exStyle = static_cast<DWORD>(::SendMessage(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    const bool grid = (exStyle & LVS_EX_GRIDLINES) != 0;
    HGDIOBJ oldPen = grid ? ::SelectObject(dc, m_penGrid.Get()) : nullptr;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = ::SetTextColor(dc, text);
    const int bottom = grid ? rcItem.bottom - 1 : rcItem.bottom;

    // Starts at the row's own left edge, not at 0, so the cells follow horizontal scrolling. Each
    // column's width moves the start of the next.
    int left = rcItem.left;
    const int columns = ColumnCount();
    for (int c = 0; c < columns; ++c) {
        const int width = static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        RECT cell{left, rcItem.top, left + width, bottom};
        left += width;
        Fill(dc, cell, bk);
        std::wstring cellText = CellText(row, c);
        if (cellText.size() > static_cast<size_t>(kMaxCellText)) cellText.resize(kMaxCellText);
        RECT area = cell;
        area.left += kTextIndent;
        // A column no wider than the 6 pixel indent has no room for text and gets its background
        // alone.
        if (area.right > area.left && !cellText.empty()) {
            ::DrawText(dc, cellText.c_str(), static_cast<int>(cellText.size()), &area,
                       DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (grid) {
            VerticalLine(dc, cell.left, cell.top, cell.bottom);
            VerticalLine(dc, cell.right - 1, cell.top, cell.bottom);
        }
    }
    // The rules run across the client width rather than the cells, so they continue to the right
    // of the last column. They are drawn last because the cell fills would cover the upper one.
    if (grid) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        ::MoveToEx(dc, client.left, rcItem.top, nullptr);
        ::LineTo(dc, client.right, rcItem.top);
        ::MoveToEx(dc, client.left, rcItem.bottom - 1, nullptr);
        ::LineTo(dc, client.right, rcItem.bottom - 1);
    }
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, oldMode);
    // The pen belongs to the control and outlives this call, so it must not stay selected in the
    // DC.
    if (oldPen) ::SelectObject(dc, oldPen);
}

// ---------------------------------------------------------------- colours by key

void CFdxListCtrl::RedrawRow(int nItem) {
    if (!ValidRow(nItem)) return;
    ::SendMessage(m_hWnd, LVM_REDRAWITEMS, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nItem));
}

// An index of -1 searches for the key; with another index only its range is checked, and the
// colour is still filed under the key. Setting a key again replaces its colour.
void CFdxListCtrl::StoreColor(ColorMap& map, const wchar_t* lpszKey, COLORREF color, int nItem) {
    if (!lpszKey) return;
    if (nItem == -1) nItem = GetRowIndexFormKey(lpszKey);
    // A key no row shows is not kept.
    if (!ValidRow(nItem)) return;
    map[lpszKey] = color;
    RedrawRow(nItem);
}

// The text of the given cell is looked up in the key column through the -1. If no row has it as
// key, nothing is stored.
void CFdxListCtrl::StoreColor(ColorMap& map, int nItem, int nSubItem, COLORREF color) {
    if (!ValidRow(nItem) || nSubItem < 0) return;
    StoreColor(map, CellText(nItem, nSubItem).c_str(), color, -1);
}

// The entry is erased even when no row shows the key; the search then gives -1, which RedrawRow
// ignores.
void CFdxListCtrl::EraseColor(ColorMap& map, const wchar_t* lpszKey) {
    if (!lpszKey) return;
    map.erase(lpszKey);
    RedrawRow(GetRowIndexFormKey(lpszKey));
}

// The column is only checked for being negative; the entry removed is that of the row's key.
void CFdxListCtrl::EraseColor(ColorMap& map, int nItem, int nSubItem) {
    if (!ValidRow(nItem) || nSubItem < 0 || m_nKeyCol < 0) return;
    EraseColor(map, KeyOf(nItem).c_str());
}

// The coloured rows are not looked up one by one, so the whole list is repainted.
void CFdxListCtrl::ClearColors(ColorMap& map) {
    map.clear();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Background and text colours live in separate maps, so setting or removing one leaves the other
// alone.
void CFdxListCtrl::SetItemColor(const wchar_t* lpszKey, COLORREF color, int nItem) {
    StoreColor(m_mapBkColor, lpszKey, color, nItem);
}
void CFdxListCtrl::SetItemColor(int nItem, int nSubItem, COLORREF color) {
    StoreColor(m_mapBkColor, nItem, nSubItem, color);
}
void CFdxListCtrl::SetItemFontColor(const wchar_t* lpszKey, COLORREF color, int nItem) {
    StoreColor(m_mapTextColor, lpszKey, color, nItem);
}
void CFdxListCtrl::SetItemFontColor(int nItem, int nSubItem, COLORREF color) {
    StoreColor(m_mapTextColor, nItem, nSubItem, color);
}
void CFdxListCtrl::RemoveItemColor(const wchar_t* lpszKey) { EraseColor(m_mapBkColor, lpszKey); }
void CFdxListCtrl::RemoveItemColor(int nItem, int nSubItem) { EraseColor(m_mapBkColor, nItem, nSubItem); }
void CFdxListCtrl::RemoveItemFontColor(const wchar_t* lpszKey) { EraseColor(m_mapTextColor, lpszKey); }
void CFdxListCtrl::RemoveItemFontColor(int nItem, int nSubItem) { EraseColor(m_mapTextColor, nItem, nSubItem); }
void CFdxListCtrl::ClearAllColor() { ClearColors(m_mapBkColor); }
void CFdxListCtrl::ClearAllFontColor() { ClearColors(m_mapTextColor); }
