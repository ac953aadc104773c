// The owner-drawn report list of the views: single selection, typed
// columns sorted by a tap on their header, a key column that names a row
// by its text, and row colours kept by that key, so that a colour stays
// with its row when the rows are sorted or filled again.
//
// The parent view reflects WM_NOTIFY, WM_DRAWITEM and WM_MEASUREITEM back
// to the list (REFLECT_NOTIFICATIONS); key presses go to the view.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include <oslayer/winlib.h>

#include "FdxCommon.h"

class CFdxListCtrl : public CWindowImpl<CFdxListCtrl, CListViewCtrl>, public COwnerDraw<CFdxListCtrl> {
public:
    // Kept in the lParam of the column's header item.
    enum DATA_TYPE {
        TYPE_INT = 0,     // leading digits, compared as integers
        TYPE_STRING = 1,  // any value but 0 and 2: text without regard to case
        TYPE_DOUBLE = 2,  // decimals, equal within 0.001
    };
    // Read by nothing in the terminal.
    static const int MAX_ITEM_COUNT;

    DECLARE_WND_SUPERCLASS(nullptr, CListViewCtrl::GetWndClassName())

    CFdxListCtrl();
    ~CFdxListCtrl() override;
    // A copy shares the window handle, the GDI objects and the colours.
    CFdxListCtrl(const CFdxListCtrl&) = default;
    CFdxListCtrl& operator=(const CFdxListCtrl&) = default;

    BOOL SubclassWindow(HWND hWnd);

    virtual int SetItemText(int nItem, int nSubItem, const wchar_t* lpszText);
    // Empties both colour maps too.
    virtual BOOL DeleteAllItems();

    int InsertColumnEx(int nCol, const wchar_t* lpszCaption, int nFormat, int nWidth, DATA_TYPE type, int bKey);
    // A centred column without caption that fills the rest of the client
    // width; SetItemDataEx and GetItemDataEx keep their numbers in it.
    int InsertDataColumn(int nCol);
    void SetItemDataEx(int nItem, unsigned long value);
    unsigned long GetItemDataEx(int nItem);
    // Colours stay with their keys.
    int DeleteItemEx(int nItem);
    void SetColKey(int nCol);
    int GetColKey() const { return m_nKeyCol; }

    // Every row is looked at; -1 when none shows the key.
    int GetRowIndexFormKey(const wchar_t* lpszKey);
    int ScrollTo(const wchar_t* lpszKey);
    int ScrollTo(int nItem);
    void SelectItem(int nItem);

    // By key: stored only while a row shows that key (nItem -1: found by
    // key). By cell: the cell's text is the key.
    void SetItemColor(const wchar_t* lpszKey, COLORREF color, int nItem);
    void SetItemColor(int nItem, int nSubItem, COLORREF color);
    void SetItemFontColor(const wchar_t* lpszKey, COLORREF color, int nItem);
    void SetItemFontColor(int nItem, int nSubItem, COLORREF color);
    void RemoveItemColor(const wchar_t* lpszKey);
    void RemoveItemColor(int nItem, int nSubItem);
    void RemoveItemFontColor(const wchar_t* lpszKey);
    void RemoveItemFontColor(int nItem, int nSubItem);
    void ClearAllColor();
    void ClearAllFontColor();

    // Invalidate keeps the horizontal scroll position, OnEndPaint puts it
    // back.
    void Invalidate(int bErase = TRUE);
    void OnEndPaint();

    BEGIN_MSG_MAP(CFdxListCtrl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColorEdit)
        NOTIFY_CODE_HANDLER(HDN_ENDTRACK, OnEndTrack)
        NOTIFY_CODE_HANDLER(HDN_DIVIDERDBLCLICK, OnDividerDblClick)
        REFLECTED_NOTIFY_CODE_HANDLER(LVN_COLUMNCLICK, OnColumnClick)
        CHAIN_MSG_MAP_ALT(COwnerDraw<CFdxListCtrl>, 1)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // The list's own DeleteItem (by row) stays; list views send no
    // WM_DELETEITEM.
    using CListViewCtrl::DeleteItem;
    void DeleteItem(LPDELETEITEMSTRUCT) {}

private:
    using ColorMap = std::map<std::wstring, COLORREF>;

    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnShowWindow(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnCtlColorEdit(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnEndTrack(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);
    LRESULT OnDividerDblClick(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);
    LRESULT OnColumnClick(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);

    void ApplyStyle();
    bool ValidRow(int nItem);
    int ColumnCount();
    int ColumnType(int nCol);
    int RowHeight();
    std::wstring CellText(int nItem, int nSubItem);
    std::wstring KeyOf(int nItem);
    void FitColumn(int nCol);
    void SortBy(int nCol);
    static int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    int Compare(LPARAM lParam1, LPARAM lParam2);

    void StoreColor(ColorMap& map, const wchar_t* lpszKey, COLORREF color, int nItem);
    void StoreColor(ColorMap& map, int nItem, int nSubItem, COLORREF color);
    void EraseColor(ColorMap& map, const wchar_t* lpszKey);
    void EraseColor(ColorMap& map, int nItem, int nSubItem);
    void ClearColors(ColorMap& map);
    void RedrawRow(int nItem);

    ColorMap m_mapBkColor;
    ColorMap m_mapTextColor;
    COLORREF m_clrSelBk = RGB(166, 202, 240);
    COLORREF m_clrSelText = RGB(0, 0, 0);
    COLORREF m_clrBk = RGB(255, 251, 240);
    COLORREF m_clrText = RGB(0, 0, 0);
    fdx::GdiRef<HPEN> m_penGrid;
    fdx::GdiRef<HBRUSH> m_brEdit;  // answer to WM_CTLCOLOREDIT
    COLORREF m_clrBtnFace = 0;
    RECT m_rcClient{};
    int m_nKeyCol = -1;
    int m_nDataCol = -1;
    int m_nSortCol = -1;
    bool m_bAscending = true;
    int m_nScrollPos = -1;
};
