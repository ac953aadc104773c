// Internal to the layer: the list view ("SysListView32") in report mode:
// columns kept in its header child, items with sub-item texts, lParam and
// state, sorting with a callback, selection and focus with their
// notifications, custom draw or owner draw, scrolling.
#pragma once

#include <string>
#include <vector>

#include "header.h"
#include "list_common.h"

namespace oslayer::controls::lists {

// Holds the whole state of one list window and is driven through Proc, its one public method
// besides the constructor. Rows live in items_, while column widths, texts and formats live in the
// header child; subItems_ links the two by telling which text a column shows. Positions on screen
// are not stored but worked out from top_, scrollX_, the row height and the header's columns.
// Methods that change the number of rows or the scroll position call Layout, which keeps those two
// in range.
class ListView : public ControlBase {
public:
    ListView(HWND hwnd, const CREATESTRUCT& cs);
    LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // One row. texts and callback grow together in StoreText and may be shorter than the number of
    // columns; a missing entry reads as empty text.
    struct Item {
        std::vector<std::wstring> texts;  // by sub-item
        std::vector<bool> callback;       // text asked with LVN_GETDISPINFO
        UINT state = 0;
        LPARAM lParam = 0;
        int image = 0;
        int indent = 0;
    };

    DWORD Style() const { return StyleOf(hwnd_); }
    bool OwnerDraw() const { return (Style() & LVS_OWNERDRAWFIXED) != 0; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Has to be asked again after any notice, since the owner may have changed items_ meanwhile.
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    Header* Hdr() const;
    int Columns() const;
    int ColumnWidth(int column) const;
    int ColumnLeft(int column) const;
    int TotalWidth() const;
    int SubItemOf(int column) const;

    // Notifications.
    LRESULT NotifyItem(UINT code, int index, int subItem, UINT newState, UINT oldState, UINT changed);
    LRESULT NotifyActivate(UINT code, int index, int subItem, POINT pt);
    LRESULT OnHeaderNotify(NMHDR* hdr);

    // Items.
    std::wstring ItemText(int index, int subItem);
    void StoreText(Item& item, int subItem, LPCWSTR text);
    int InsertItem(const LVITEM& lv);
    bool SetItem(const LVITEM& lv);
    bool GetItem(LVITEM& lv);
    bool DeleteItem(int index);
    bool DeleteAll();
    bool ChangeState(int index, UINT state, UINT mask);
    void SetStateAll(UINT state, UINT mask);
    int NextItem(int start, UINT flags) const;
    int FindItem(int start, const LVFINDINFO& find);
    bool Sort(PFNLVCOMPARE compare, LPARAM lParamSort, bool byIndex);

    // Columns.
    int InsertColumn(int column, const LVCOLUMN& col);
    bool SetColumn(int column, const LVCOLUMN& col);
    bool GetColumn(int column, LVCOLUMN& col);
    bool DeleteColumn(int column);
    bool SetColumnWidth(int column, int width);

    // Geometry.
    int HeaderHeight() const;
    RECT Content() const;
    // Measures on first use and is therefore not const, like the geometry methods that call it.
    int RowHeight();
    void Measure();
    int PerPage();
    void Layout();
    void SetTop(int top);
    void SetScrollX(int x);
    bool EnsureVisible(int index, bool partialOk);
    RECT RowRect(int index);
    RECT CellRect(int index, int column);
    bool ItemRect(int index, int code, RECT& rc);
    bool SubItemRect(int index, int subItem, int code, RECT& rc);
    int HitTest(LVHITTESTINFO& hit, bool subItems);
    void InvalidateItem(int index);
    void OnScroll(int bar, int code);

    // Drawing (listview_paint.cpp).
    void Paint();
    LRESULT CustomDraw(DWORD stage, HDC hdc, const RECT& rc, int index, int subItem, UINT& itemState,
                       COLORREF& text, COLORREF& textBk);
    void DrawRow(HDC hdc, int index, LRESULT paintAnswer);
    void DrawOwnerRow(HDC hdc, int index);
    void DrawGrid(HDC hdc);

    // Input.
    void SelectOnly(int index, bool focus);
    void MouseDown(POINT pt, bool doubleClick);
    void MouseUp(POINT pt);
    void KeyDown(UINT vk);
    void OnChar(wchar_t ch);

    // Child window, null until WM_CREATE has made it.
    HWND header_ = nullptr;
    std::vector<Item> items_;
    // Changed in step with the header's columns by InsertColumn and DeleteColumn.
    std::vector<int> subItems_;  // per column, the sub-item it shows
    // Index of the first row shown; Layout holds it between 0 and the last useful top row.
    int top_ = 0;
    // Pixels the columns are shifted to the left.
    int scrollX_ = 0;
    int rowHeight_ = 0;
    // False until Measure has set rowHeight_.
    bool measured_ = false;
    COLORREF bk_;
    COLORREF text_;
    COLORREF textBk_;
    DWORD exStyle_ = 0;
    // Set by WM_SETFONT and not deleted here; it stays the caller's.
    HFONT font_ = nullptr;
    bool focus_ = false;
    bool redraw_ = true;
    int selectionMark_ = -1;
    // True between a single press and its release; MouseUp sends NM_CLICK only while it is set.
    bool pressed_ = false;
    bool sorting_ = false;
    // Set while Layout runs; a nested call then only sets layoutAgain_, which asks the outer one
    // for another pass.
    bool inLayout_ = false;
    bool layoutAgain_ = false;
};

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace oslayer::controls::lists
