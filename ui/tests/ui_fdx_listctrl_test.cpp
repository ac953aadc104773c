// The list control on a view that reflects its notifications, driven by
// taps on its header and checked on the screen and in the rows.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <oslayer/winlib.h>

#include "CFdxListCtrl.h"
#include "test_window.h"
#include "ui_test_screen.h"
#include "window/input.h"

namespace input = oslayer::window::input;

namespace {

// Drives CFdxListCtrl over a native report list and checks what it does to rows, colours, columns
// and keys. The fixture creates the parent view, puts the list on it and then attaches the
// wrapper; a test adds its columns before its rows. Changes go through the wrapper or through
// simulated input, while the helpers read the results back with raw messages and screen pixels, so
// that a check does not lean on the code under test. Input needs a Pump before its effect is read,
// and the manual clock decides whether two taps count as one double tap.
constexpr int kListId = 1010;
// What a row shows when it has no colour of its own and is not selected. The selection colour wins
// over a row's own colour, which wins over this one.
constexpr COLORREF kRowBk = RGB(255, 251, 240);
constexpr COLORREF kSelectedBk = RGB(166, 202, 240);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kRed = RGB(250, 1, 1);
constexpr int kColumnWidth = 50;

// The parent of the list: it sends notifications back to the control that raised them and keeps
// the virtual key codes that arrive as WM_KEYDOWN.
class View : public CWindowImpl<View> {
public:
    DECLARE_WND_CLASS(L"UiFdxListTestView")

    BEGIN_MSG_MAP(View)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnKey(UINT, WPARAM wParam, LPARAM, BOOL&) {
        keys.push_back(static_cast<UINT>(wParam));
        return 0;
    }

    std::vector<UINT> keys;
};

using uitest::Pixel;
using uitest::Pump;

struct FdxListCtrlTest : ::testing::Test {
    void SetUp() override {
        // The list takes the upper 200 of the 320 pixel rows; the strip below stays free for a
        // second list.
        RECT rc{0, 0, 240, 320};
        ASSERT_NE(view.Create(nullptr, rc, L"", WS_POPUP | WS_VISIBLE), nullptr);
        // For a child window the menu argument carries the control id.
        native = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 240, 200, view,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr, nullptr);
        ASSERT_NE(native, nullptr);
        // The native list is already created and visible here, so the wrapper sees none of the
        // messages of its creation.
        ASSERT_TRUE(list.SubclassWindow(native));
        Pump();
    }
    void TearDown() override {
        // Destroying the view destroys the list window too, while the wrapper member still exists.
        if (view.IsWindow()) view.DestroyWindow();
    }

    HWND Header() { return reinterpret_cast<HWND>(SendMessage(native, LVM_GETHEADER, 0, 0)); }
    int Rows() { return static_cast<int>(SendMessage(native, LVM_GETITEMCOUNT, 0, 0)); }
    int Width(int column) { return static_cast<int>(SendMessage(native, LVM_GETCOLUMNWIDTH, column, 0)); }

    // Appends a row and returns the index the list gave it. texts must hold at least one string,
    // since texts[0] is read unchecked; the others fill the columns from 1 on.
    int AddRow(const std::vector<std::wstring>& texts) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = Rows();
        // LVITEM takes a non-const pointer, but inserting only reads the text.
        item.pszText = const_cast<LPWSTR>(texts[0].c_str());
        int at = static_cast<int>(SendMessage(native, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
        for (size_t c = 1; c < texts.size(); ++c) list.SetItemText(at, static_cast<int>(c), texts[c].c_str());
        return at;
    }

    // Returns at most 127 characters. The zeroed buffer makes an absent row or cell come back as
    // an empty string.
    std::wstring Text(int row, int column) {
        wchar_t buffer[128] = {};
        LVITEM item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 128;
        SendMessage(native, LVM_GETITEMTEXT, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }

    // The column from the top row down, which makes a sort order comparable in one step.
    std::vector<std::wstring> ColumnTexts(int column) {
        std::vector<std::wstring> out;
        for (int i = 0; i < Rows(); ++i) out.push_back(Text(i, column));
        return out;
    }

    POINT ScreenPoint(HWND hwnd, int x, int y) {
        POINT pt{x, y};
        ClientToScreen(hwnd, &pt);
        return pt;
    }

    // A tap on a header caption; the clock moves on so that the next tap
    // is a tap of its own, not the second half of a double tap.
    void TapHeader(int column) {
        // The rectangle is in the header's client coordinates. Its middle keeps the tap off the
        // dividers: with columns 50 wide, column 1 spans 50 to 100 and is hit at 75.
        RECT rc{};
        SendMessage(Header(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rc));
        POINT pt = ScreenPoint(Header(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        input::Tap(pt.x, pt.y);
        Pump();
        oslayer::clock::Advance(1000);
    }

    RECT RowRect(int row) {
        RECT rc{};
        // LVM_GETITEMRECT reads left as the code of the wanted part before it overwrites the
        // rectangle.
        rc.left = LVIR_BOUNDS;
        SendMessage(native, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rc));
        return rc;
    }

    // The background of a row, right in its first cell, clear of the text.
    COLORREF RowPixel(int row) {
        // Pending paint has to be done first, or the pixel would show the state before the last
        // call.
        Pump();
        const RECT rc = RowRect(row);
        return Pixel(native, rc.left + Width(0) - 5, (rc.top + rc.bottom) / 2);
    }

    // The grid line along the top of a row.
    COLORREF GridPixel(int row) { return Pixel(native, 30, RowRect(row).top); }

    // Text is smoothed: its darkest pixels come close to its colour.
    static bool Near(COLORREF a, COLORREF b) {
        // The channels are promoted to int, so a difference cannot wrap. The limit is exclusive:
        // 250 and 235 are near, 250 and 234 are not.
        return std::abs(GetRValue(a) - GetRValue(b)) < 16 && std::abs(GetGValue(a) - GetGValue(b)) < 16 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 16;
    }

    // Whether any pixel of the row's first cell has (nearly) the colour.
    bool RowShows(int row, COLORREF color) {
        Pump();
        // The row must be scrolled into view: the scan reads the screen, and for a row outside the
        // list it would read whatever is there.
        const RECT rc = RowRect(row);
        HDC screen = GetDC(nullptr);
        bool found = false;
        // found is part of both loop conditions, so the first matching pixel ends the whole scan.
        for (int y = rc.top; y < rc.bottom && !found; ++y) {
            for (int x = rc.left; x < rc.left + Width(0) && !found; ++x) {
                POINT pt = ScreenPoint(native, x, y);
                COLORREF c = GetPixel(screen, pt.x, pt.y);
                found = Near(c, color);
            }
        }
        ReleaseDC(nullptr, screen);
        return found;
    }

    testwin::ManualClock clock;
    View view;
    CFdxListCtrl list;
    HWND native = nullptr;
};

TEST_F(FdxListCtrlTest, AttachingMakesAShownOwnerDrawnListWithRowsAsHighAsTheirText) {
    // The complete style word is compared, so an extra bit fails as surely as a missing one.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(native, GWL_STYLE)), 0x40000405u | WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(native));
    EXPECT_EQ(CFdxListCtrl::MAX_ITEM_COUNT, 10);

    list.InsertColumnEx(0, L"模块", LVCFMT_LEFT, 80, CFdxListCtrl::TYPE_STRING, 1);
    AddRow({L"System"});
    HDC dc = GetDC(native);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(native, WM_GETFONT, 0, 0));
    // The text is measured in the list's own font; without the selection the DC would measure with
    // its default font. If the list has no font set, that default is used.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32(dc, L"行高", 2, &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(native, dc);
    const RECT rc = RowRect(0);
    // Two pixels short of a text's height would already fail: a text 12 pixels high needs a row of
    // exactly 16.
    EXPECT_EQ(rc.bottom - rc.top, size.cy + 4);
    EXPECT_EQ(RowPixel(0), kRowBk);
}

TEST_F(FdxListCtrlTest, ShownItGetsGridLinesAndTheButtonFace) {
    // SetUp made the window visible before the wrapper was attached. Hiding and showing it again
    // lets the wrapper see the list being shown.
    ShowWindow(native, SW_HIDE);
    ShowWindow(native, SW_SHOW);
    EXPECT_EQ(SendMessage(native, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x425);
    EXPECT_EQ(static_cast<COLORREF>(SendMessage(native, LVM_GETBKCOLOR, 0, 0)), GetSysColor(COLOR_BTNFACE));
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    // The row gives the pixel probes something to read: the fill near the right end of the cell,
    // the grid line at the row's top edge.
    AddRow({L"K0"});
    EXPECT_EQ(RowPixel(0), kRowBk);
    EXPECT_EQ(GridPixel(0), RGB(160, 160, 160));

    // An edit inside the list (a label being edited) gets the list's colours.
    HDC dc = GetDC(native);
    HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessage(native, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0));
    // The handler sets the colours on the DC it is given, so they are read back before that DC is
    // released.
    EXPECT_NE(brush, nullptr);
    EXPECT_EQ(GetTextColor(dc), RGB(128, 0, 0));
    EXPECT_EQ(GetBkColor(dc), kRowBk);
    ReleaseDC(native, dc);
}

TEST_F(FdxListCtrlTest, ACopySharesTheWindowAndLeavesTheGridPenToTheOriginal) {
    ShowWindow(native, SW_HIDE);
    ShowWindow(native, SW_SHOW);  // grid lines
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    AddRow({L"K0"});
    // The copy wraps the same window handle, and its search by key works on the same rows.
    auto copy = std::make_unique<CFdxListCtrl>(list);
    EXPECT_EQ(copy->m_hWnd, native);
    EXPECT_EQ(copy->GetRowIndexFormKey(L"K0"), 0);
    // The copy must be gone before the repaint: the grid line drawn afterwards shows that its
    // destructor left the original's pen intact.
    copy.reset();
    InvalidateRect(native, nullptr, TRUE);
    EXPECT_EQ(GridPixel(0), RGB(160, 160, 160));
}

TEST_F(FdxListCtrlTest, ACreatedListGetsTheSameStyle) {
    // Here the wrapper creates the window itself instead of attaching to one, and must end with
    // the same style word as the attached list.
    CFdxListCtrl created;
    RECT rc{0, 210, 240, 300};
    ASSERT_NE(created.Create(view, rc, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 1011), nullptr);
    EXPECT_EQ(static_cast<DWORD>(created.GetStyle()), 0x40000405u | WS_VISIBLE);
    EXPECT_NE(SendMessage(created, LVM_GETHEADER, 0, 0), 0);
    created.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    // Destroyed by hand, so that the window is gone before the local wrapper goes out of scope.
    created.DestroyWindow();
}

// Rows inserted in this order; each case sorts by one typed column.
const std::vector<std::vector<std::wstring>> kRows = {
    {L"K0", L"10", L"b", L"1.7"},
    {L"K1", L"9", L"a", L"1.2004"},
    {L"K2", L"2", L"B", L"0.5"},
    {L"K3", L"-3", L"c", L"1.2"},
};

// The expected order after the first and the second tap on one column. keysAscending is the key
// column after the first tap and shows that whole rows moved, not just the cells of the sorted
// column.
struct SortCase {
    int column;
    std::vector<std::wstring> ascending;
    std::vector<std::wstring> descending;
    std::vector<std::wstring> keysAscending;
};

TEST_F(FdxListCtrlTest, HeaderTapsSortByTheColumnTypeAscendingThenDescending) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    list.InsertColumnEx(1, L"整", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_INT, 0);
    list.InsertColumnEx(2, L"文", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 0);
    list.InsertColumnEx(3, L"数", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_DOUBLE, 0);
    // As text, 10 would come before 2 and 9; as numbers the rows K0 to K3 with 10, 9, 2, -3 become
    // K3, K2, K1, K0. Descending is no plain reversal of ascending: the equal pairs b and B, and
    // 1.2004 and 1.2, stand in the same order both times.
    const std::vector<SortCase> cases = {
        // 10 after 9, as numbers.
        {1, {L"-3", L"2", L"9", L"10"}, {L"10", L"9", L"2", L"-3"}, {L"K3", L"K2", L"K1", L"K0"}},
        // b and B are equal and keep their order.
        {2, {L"a", L"b", L"B", L"c"}, {L"c", L"b", L"B", L"a"}, {L"K1", L"K0", L"K2", L"K3"}},
        // Decimals: 1.2 and 1.2004 are equal within the tolerance, 1.2 and
        // 1.7 are not.
        {3, {L"0.5", L"1.2004", L"1.2", L"1.7"}, {L"1.7", L"1.2004", L"1.2", L"0.5"}, {L"K2", L"K1", L"K3", L"K0"}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.column);
        // Refilling from kRows gives each case the same starting order, on which the order of
        // equal rows depends.
        list.DeleteAllItems();
        for (const auto& row : kRows) AddRow(row);
        // The previous case left its own column descending: another column
        // starts ascending.
        TapHeader(c.column);
        EXPECT_EQ(ColumnTexts(c.column), c.ascending);
        EXPECT_EQ(ColumnTexts(0), c.keysAscending);
        // A second tap on the same column turns the direction round.
        TapHeader(c.column);
        EXPECT_EQ(ColumnTexts(c.column), c.descending);
    }
}

TEST_F(FdxListCtrlTest, AColourIsKeptByKeyOnlyForShownKeysAndFollowsItsRow) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    list.InsertColumnEx(1, L"整", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_INT, 0);
    for (const auto& row : kRows) AddRow(row);

    // No row shows K9 yet: nothing is kept for it.
    list.SetItemColor(L"K9", kGreen, -1);
    // K9 gets the row colour although a colour was set for its key before; the call has to come
    // after the row.
    int k9 = AddRow({L"K9", L"5"});
    EXPECT_EQ(RowPixel(k9), kRowBk);
    list.SetItemColor(L"K9", kGreen, -1);
    EXPECT_EQ(RowPixel(k9), kGreen);

    // By cell: the key column's text is the key.
    list.SetItemColor(1, 0, kRed);
    EXPECT_EQ(RowPixel(1), kRed);

    TapHeader(1);  // 5 sorts between 2 and 9
    // Sorted by the number column the rows are K3, K2, K9, K1, K0 with -3, 2, 5, 9, 10, which puts
    // K9 at 2 and K1 at 3.
    k9 = list.GetRowIndexFormKey(L"K9");
    ASSERT_EQ(k9, 2);
    int k1 = list.GetRowIndexFormKey(L"K1");
    ASSERT_EQ(k1, 3);
    for (int row = 0; row < Rows(); ++row) {
        SCOPED_TRACE(row);
        // Every row is probed, so a colour that stayed at its old index instead of following its
        // key would show up.
        EXPECT_EQ(RowPixel(row), row == k9 ? kGreen : row == k1 ? kRed : kRowBk);
    }

    // The selected row shows the selection colour over its own.
    list.SelectItem(k9);
    EXPECT_EQ(RowPixel(k9), kSelectedBk);
    list.RemoveItemColor(k1, 0);
    EXPECT_EQ(RowPixel(k1), kRowBk);

    // A deleted row's colour waits for its key to come back.
    list.DeleteItemEx(k9);
    // Deleting leaves four rows, and the new one is appended after them at index 4, not at its old
    // place 2. Its colour is therefore found by key, not by position.
    k9 = AddRow({L"K9", L"5"});
    EXPECT_EQ(RowPixel(k9), kGreen);
    list.RemoveItemColor(L"K9");
    EXPECT_EQ(RowPixel(k9), kRowBk);
}

TEST_F(FdxListCtrlTest, DeletingAllRowsForgetsTheColours) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    AddRow({L"K0"});
    AddRow({L"K1"});
    list.SetItemColor(L"K0", kGreen, -1);
    list.SetItemFontColor(L"K1", kRed, -1);
    EXPECT_EQ(RowPixel(0), kGreen);
    EXPECT_TRUE(RowShows(1, kRed));
    // Unlike DeleteItemEx on a single row, this also drops the colours kept by key.
    list.DeleteAllItems();
    EXPECT_EQ(Rows(), 0);
    // The same keys come back: colours that were still kept for them would show again here.
    AddRow({L"K0"});
    AddRow({L"K1"});
    EXPECT_EQ(RowPixel(0), kRowBk);
    EXPECT_FALSE(RowShows(1, kRed));
}

TEST_F(FdxListCtrlTest, FindingAndScrollingByKeyReachRowsBelowTheScreen) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    // The keys match the insertion order, so K35 is expected in row 35.
    for (int i = 0; i < 40; ++i) AddRow({L"K" + std::to_wstring(i)});
    const int perPage = static_cast<int>(SendMessage(native, LVM_GETCOUNTPERPAGE, 0, 0));
    // With 36 or more rows on a page, row 35 would be visible from the start and the scroll checks
    // below would prove nothing.
    ASSERT_LT(perPage, 35);

    EXPECT_EQ(list.GetRowIndexFormKey(L"K35"), 35);
    EXPECT_EQ(list.GetRowIndexFormKey(L"k35"), -1);  // exact text
    EXPECT_EQ(list.ScrollTo(L"nope"), -1);
    // An unknown key leaves the list where it was.
    EXPECT_EQ(SendMessage(native, LVM_GETTOPINDEX, 0, 0), 0);

    EXPECT_EQ(list.ScrollTo(L"K35"), 35);
    const int top = static_cast<int>(SendMessage(native, LVM_GETTOPINDEX, 0, 0));
    EXPECT_LE(top, 35);
    // Together with the check above, row 35 lies within the page: with 10 rows a page and top at
    // 26, rows 26 to 35 are shown and 26 + 10 is more than 35.
    EXPECT_GT(top + perPage, 35);
    EXPECT_EQ(SendMessage(native, LVM_GETITEMSTATE, 35, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(RowPixel(35), kSelectedBk);
}

TEST_F(FdxListCtrlTest, FindingByKeyDoesNotDependOnTheScrollRange) {
    // A list without scroll bars has no vertical range to bound a search.
    SetWindowLong(native, GWL_STYLE, GetWindowLong(native, GWL_STYLE) | LVS_NOSCROLL);
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, kColumnWidth, CFdxListCtrl::TYPE_STRING, 1);
    for (int i = 0; i < 12; ++i) AddRow({L"K" + std::to_wstring(i)});
    int minPos = -1, maxPos = -1;
    GetScrollRange(native, SB_VERT, &minPos, &maxPos);
    // The condition the test rests on: the scroll range is empty although there are twelve rows,
    // so the last key must be found by some other bound.
    ASSERT_EQ(maxPos - minPos, 0);
    EXPECT_EQ(list.GetRowIndexFormKey(L"K11"), 11);
}

TEST_F(FdxListCtrlTest, DividersKeepColumnsAtLeast20WideAndADoubleTapFitsTheTexts) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, 86, CFdxListCtrl::TYPE_STRING, 1);
    list.InsertColumnEx(1, L"", LVCFMT_LEFT, 90, CFdxListCtrl::TYPE_STRING, 0);
    AddRow({L"System", L"1"});
    AddRow({L"Pickup", L"2"});

    // The drag starts on the right edge of column 0 and goes 81 pixels left. Unchecked it would
    // leave 86 - 81 = 5 pixels, below the minimum of 20.
    POINT from = ScreenPoint(Header(), 86, 5);
    POINT to = ScreenPoint(Header(), 5, 5);
    input::MouseDown(from.x, from.y);
    input::MouseMove((from.x + to.x) / 2, from.y);
    input::MouseMove(to.x, to.y);
    input::MouseUp(to.x, to.y);
    Pump();
    EXPECT_EQ(Width(0), 20);
    // Sets the drag apart from the taps that follow, so that its press is not taken as the first
    // half of a double tap.
    oslayer::clock::Advance(1000);

    // Short texts and no caption: the 20-pixel minimum and the margin.
    POINT divider = ScreenPoint(Header(), 20 + Width(1), 5);
    // The divider is at 20 + 90 = 110. Both taps come without moving the clock, which makes them a
    // double tap.
    input::Tap(divider.x, divider.y);
    input::Tap(divider.x, divider.y);
    Pump();
    EXPECT_EQ(Width(1), 20 + 12);
    oslayer::clock::Advance(1000);

    // The widest text wins.
    divider = ScreenPoint(Header(), 20, 5);
    input::Tap(divider.x, divider.y);
    input::Tap(divider.x, divider.y);
    Pump();
    // Starts from the minimum width. The caption is measured along with the cell texts, since it
    // counts for the fit as well.
    int widest = 20;
    for (const wchar_t* text : {L"键", L"System", L"Pickup"}) {
        widest = std::max(widest, static_cast<int>(SendMessage(native, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text))));
    }
    // Makes sure that a text, not the 20-pixel minimum, decides the width checked next.
    EXPECT_GT(widest, 20);
    EXPECT_EQ(Width(0), widest + 12);
}

TEST_F(FdxListCtrlTest, KeysGoToTheViewAndTheDataColumnKeepsNumbers) {
    list.InsertColumnEx(0, L"键", LVCFMT_LEFT, 80, CFdxListCtrl::TYPE_STRING, 1);
    list.InsertDataColumn(1);
    RECT client{};
    GetClientRect(native, &client);
    // The data column takes what the first column leaves: with a client 240 wide, 240 - 80 = 160.
    EXPECT_EQ(Width(1), client.right - 80);
    AddRow({L"K0"});
    // The number is above 2147483647, so a detour through a signed 32-bit value would change it.
    // The column keeps it as decimal text.
    list.SetItemDataEx(0, 4000000000ul);
    EXPECT_EQ(Text(0, 1), L"4000000000");
    EXPECT_EQ(list.GetItemDataEx(0), 4000000000ul);

    SetFocus(native);
    input::PressKey(VK_DOWN);
    Pump();
    // The whole vector is compared: the key arrives exactly once.
    EXPECT_EQ(view.keys, (std::vector<UINT>{VK_DOWN}));
    // With -1 as the start the search covers the list from its first row; finding nothing shows
    // that the list did not act on the arrow key.
    EXPECT_EQ(SendMessage(native, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

}  // namespace
