// Drawing of the list view: custom draw (NM_CUSTOMDRAW with item and
// sub-item colours) for ordinary lists, WM_DRAWITEM per row for
// LVS_OWNERDRAWFIXED, grid lines, the scroll bars.
#include <algorithm>

#include "listview.h"

namespace oslayer::controls::lists {

namespace {

// Draws the visible rows of a list view along one of two paths. Under owner draw, each row goes to
// the parent as one message. Otherwise notifications run from the whole control down to the row
// and then the cell, and the answer at each level decides whether the next finer one is sent and
// whether the built-in drawing happens. Colours and state flags travel down the same way, so a
// change made for a row reaches its cells. The owner may delete rows or destroy the window while
// it is being notified, so the row and cell loops test for both before going on.
constexpr int kLabelMargin = 2;
constexpr int kSubItemMargin = 6;

// Only CLR_DEFAULT is replaced. CLR_NONE passes through unchanged, so callers test for it
// separately before filling.
COLORREF Resolve(COLORREF color, COLORREF fallback) { return color == CLR_DEFAULT ? fallback : color; }

}  // namespace

// Sends one drawing stage to the owner and returns its CDRF_ answer. itemState, text and textBk go
// both ways: the owner sees the current values, and whatever it leaves in the structure replaces
// them.
LRESULT ListView::CustomDraw(DWORD stage, HDC hdc, const RECT& rc, int index, int subItem, UINT& itemState,
                             COLORREF& text, COLORREF& textBk) {
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = hdc;
    cd.nmcd.rc = rc;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index);
    cd.nmcd.uItemState = itemState;
    // The whole-control stages pass index 0 even for an empty list, so the row's lParam is read
    // only when that row exists.
    if (Valid(index)) cd.nmcd.lItemlParam = items_[static_cast<size_t>(index)].lParam;
    cd.clrText = text;
    cd.clrTextBk = textBk;
    cd.iSubItem = subItem;
    LRESULT answer = SendNotify(hwnd_, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    text = cd.clrText;
    textBk = cd.clrTextBk;
    itemState = cd.nmcd.uItemState;
    return answer;
}

// The index must be valid on entry, because the row's state is read before any check; Paint tests
// it first. paintAnswer is the owner's reply to the whole-control stage.
void ListView::DrawRow(HDC hdc, int index, LRESULT paintAnswer) {
    const UINT state = items_[static_cast<size_t>(index)].state;
    // A focused row counts as focused only while the list itself has the focus. Selection is
    // reported either way, and the cell loop decides whether to show it.
    UINT itemState = ((state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) | ((state & LVIS_FOCUSED) && focus_ ? CDIS_FOCUS : 0u);
    COLORREF text = text_;
    COLORREF textBk = textBk_;
    const RECT row = RowRect(index);
    // The owner may select another font while handling a notification. This one is kept so that
    // the next row starts with the list's font again.
    HGDIOBJ font = GetCurrentObject(hdc, OBJ_FONT);
    LRESULT itemAnswer = CDRF_DODEFAULT;
    if (paintAnswer & CDRF_NOTIFYITEMDRAW) {
        itemAnswer = CustomDraw(CDDS_ITEMPREPAINT, hdc, row, index, 0, itemState, text, textBk);
        if (Destroyed() || !Valid(index)) return;
        if (itemAnswer & CDRF_SKIPDEFAULT) {
            SelectObject(hdc, font);
            return;
        }
    }
    // Taken after the row notification, so it is the font the owner chose for this row. Each cell
    // goes back to it, which keeps a font set for one cell out of the next.
    HGDIOBJ itemFont = GetCurrentObject(hdc, OBJ_FONT);
    const bool showSelection = focus_ || (Style() & LVS_SHOWSELALWAYS);
    const bool fullRow = (exStyle_ & LVS_EX_FULLROWSELECT) != 0;
    Header* header = Hdr();
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    for (int c = 0; c < Columns(); ++c) {
        RECT cell = CellRect(index, c);
        // A column with no width is passed over before its notification, so the owner is not asked
        // about cells that cannot be seen.
        if (cell.right <= cell.left) continue;
        // Each cell works on copies of the row's values, so colours or state changed for one cell
        // do not carry over to its neighbours.
        COLORREF cellText = text;
        COLORREF cellBk = textBk;
        UINT cellState = itemState;
        LRESULT subAnswer = CDRF_DODEFAULT;
        if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) {
            subAnswer = CustomDraw(CDDS_ITEMPREPAINT | CDDS_SUBITEM, hdc, cell, index, SubItemOf(c), cellState,
                                   cellText, cellBk);
            if (Destroyed() || !Valid(index)) return;
            if (subAnswer & CDRF_SKIPDEFAULT) {
                SelectObject(hdc, itemFont);
                continue;
            }
        }
        // Selection colours win over the owner's, unless it took the
        // selected state off the item for this drawing.
        if ((cellState & CDIS_SELECTED) && showSelection && (fullRow || c == 0)) {
            cellBk = GetSysColor(focus_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            cellText = GetSysColor(focus_ ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        }
        // A cell left at CLR_DEFAULT takes the list's background. If the result is CLR_NONE, the
        // fill is skipped and whatever is already painted stays visible behind the text.
        cellBk = Resolve(cellBk, bk_);
        if (cellBk != CLR_NONE) FillSolid(hdc, cell, cellBk);
        SetTextColor(hdc, Resolve(cellText, GetSysColor(COLOR_WINDOWTEXT)));
        // The margin applies on both sides. A cell from 100 to 180 in a later column leaves 106 to
        // 174 for text, while one 12 pixels wide leaves nothing and its text is skipped.
        const int margin = c == 0 ? kLabelMargin : kSubItemMargin;
        RECT area = cell;
        area.left += margin;
        area.right -= margin;
        UINT align = DT_LEFT;
        // Column 0 is left-aligned whatever its header says, and so is every column when there is
        // no header.
        int fmt = header && c > 0 ? header->Format(c) & HDF_JUSTIFYMASK : HDF_LEFT;
        if (fmt == HDF_CENTER) align = DT_CENTER;
        if (fmt == HDF_RIGHT) align = DT_RIGHT;
        std::wstring s = ItemText(index, SubItemOf(c));
        if (Destroyed() || !Valid(index)) return;
        if (area.right > area.left) {
            DrawText(hdc, s.c_str(), static_cast<int>(s.size()), &area,
                     align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (subAnswer & CDRF_NOTIFYPOSTPAINT) {
            CustomDraw(CDDS_ITEMPOSTPAINT | CDDS_SUBITEM, hdc, cell, index, SubItemOf(c), cellState, cellText, cellBk);
            if (Destroyed() || !Valid(index)) return;
        }
        SelectObject(hdc, itemFont);
    }
    SetBkMode(hdc, oldMode);
    // Uses the state the owner handed back, so clearing CDIS_FOCUS in the row notification
    // suppresses the rectangle. It is drawn after the cells because their fills would cover it.
    if ((itemState & CDIS_FOCUS) && Columns() > 0) {
        RECT focusRect = fullRow ? row : CellRect(index, 0);
        DrawFocusRect(hdc, &focusRect);
    }
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_ITEMPOSTPAINT, hdc, row, index, 0, itemState, text, textBk);
    SelectObject(hdc, font);
}

// Hands the whole row to the parent through WM_DRAWITEM, with no default drawing here. The index
// must be valid on entry, and without a parent nothing is drawn.
void ListView::DrawOwnerRow(HDC hdc, int index) {
    const UINT state = items_[static_cast<size_t>(index)].state;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTVIEW;
    dis.CtlID = static_cast<UINT>(ControlId(hwnd_));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0u) | ((state & LVIS_FOCUSED) && focus_ ? ODS_FOCUS : 0u) |
                    (IsWindowEnabled(hwnd_) ? 0u : ODS_DISABLED);
    dis.hwndItem = hwnd_;
    dis.hDC = hdc;
    dis.rcItem = RowRect(index);
    dis.itemData = static_cast<ULONG_PTR>(items_[static_cast<size_t>(index)].lParam);
    if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void ListView::DrawGrid(HDC hdc) {
    RECT content = Content();
    COLORREF color = GetSysColor(COLOR_BTNFACE);
    for (int c = 0; c < Columns(); ++c) {
        // The line takes the last pixel of the column. A column at 0 with width 100, scrolled by
        // 30, gets its line at x = 69.
        int x = ColumnLeft(c) + ColumnWidth(c) - 1 - scrollX_;
        if (x >= content.left && x < content.right) FillSolid(hdc, RECT{x, content.top, x + 1, content.bottom}, color);
    }
    // Horizontal lines stop where the last column ends: a total width of 250 scrolled by 30 gives
    // 220, or the content edge if that is nearer.
    int right = std::min(static_cast<int>(content.right), TotalWidth() - scrollX_);
    // Runs to the bottom of the content, so the grid continues below the last row. With the top at
    // 24 and rows 20 high, the lines fall at 43, 63 and so on.
    for (int y = content.top + RowHeight() - 1; y < content.bottom; y += RowHeight()) {
        FillSolid(hdc, RECT{content.left, y, right, y + 1}, color);
    }
}

void ListView::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const RECT content = Content();
    if (bk_ != CLR_NONE) FillSolid(dc, content, Resolve(bk_, GetSysColor(COLOR_WINDOW)));
    // Keeps a partly visible last row, and anything the owner draws through this device context,
    // inside the content area.
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    // The extra row covers one cut off at the bottom edge. With 10 rows, top_ at 8 and 5 per page,
    // min(2, 6) gives 2.
    const int rows = std::min(Count() - top_, PerPage() + 1);
    if (OwnerDraw()) {
        for (int k = 0; k < rows && !Destroyed(); ++k) {
            if (Valid(top_ + k)) DrawOwnerRow(dc, top_ + k);
        }
    } else {
        UINT state = 0;
        COLORREF text = text_, textBk = textBk_;
        LRESULT answer = CustomDraw(CDDS_PREPAINT, dc, client, 0, 0, state, text, textBk);
        if (!(answer & CDRF_SKIPDEFAULT)) {
            for (int k = 0; k < rows && !Destroyed(); ++k) {
                // The row count was fixed before any notification went out, so each index is
                // tested again in case the owner has removed rows since.
                if (Valid(top_ + k)) DrawRow(dc, top_ + k, answer);
            }
            // Comes after the rows, whose cell backgrounds would otherwise paint over the lines.
            if (!Destroyed() && (exStyle_ & LVS_EX_GRIDLINES)) DrawGrid(dc);
        }
        // Tested apart from CDRF_SKIPDEFAULT, so an owner that did all the drawing itself can
        // still ask for the closing stage.
        if (!Destroyed() && (answer & CDRF_NOTIFYPOSTPAINT)) CustomDraw(CDDS_POSTPAINT, dc, client, 0, 0, state, text, textBk);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

}  // namespace oslayer::controls::lists
