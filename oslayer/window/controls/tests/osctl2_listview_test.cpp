// Conformance: the report list view and its header as a CE program uses
// them: columns and items with their lParam, sorting with a callback that
// reads the list while it sorts, finding, selection state with its
// notifications, custom-draw and owner-draw colours on the screen, header
// taps and divider drags, scrolling.
#include <cstdlib>
#include <string>

#include "osctl2_support.h"

using namespace osctl2;

namespace {

// Drives a live list view with window messages and simulated stylus and key input, then checks
// what it returns, what it tells its parent and which pixels it leaves on the screen. The fixture
// owns a recording parent window; a test creates a list under it, fills it through the static
// helpers and acts on it. Notifications pile up in the parent, so a test clears them just before a
// step whose notices it counts. Setting parent.answer lets a test play the program's window
// procedure for one phase, and setting it to nullptr restores default handling.
constexpr int kListId = 1010;

class ListViewControlTest : public ::testing::Test {
protected:
    // The default is single selection, so selecting one row takes the selection from another. The
    // list is a child of the fixture's parent window and is destroyed along with it.
    HWND Make(DWORD style = LVS_REPORT | LVS_SINGLESEL, RECT rc = RECT{0, 0, 240, 200}) {
        return parent.Child(WC_LISTVIEW, style, kListId, rc);
    }
    // Returns void because a fatal gtest assertion needs that. A failed insert leaves this helper,
    // but the calling test runs on.
    static void Column(HWND list, int index, const wchar_t* caption, int width, int fmt = LVCFMT_LEFT) {
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = const_cast<LPWSTR>(caption);
        col.cx = width;
        col.fmt = fmt;
        ASSERT_EQ(SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)), index);
    }
    // Inserts the row with its first text and lParam, then fills the further cells one message at
    // a time. Returns the index the list reports, which is also the one used for the cells.
    static int Row(HWND list, int index, const wchar_t* text, LPARAM lParam,
                   std::initializer_list<const wchar_t*> subItems = {}) {
        LVITEM item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = lParam;
        int at = static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
        // Sub-item 0 is the row's own text, so the extra texts start at 1: {L"", L""} fills
        // columns 1 and 2.
        int sub = 1;
        for (const wchar_t* s : subItems) {
            LVITEM cell{};
            cell.iSubItem = sub++;
            cell.pszText = const_cast<LPWSTR>(s);
            SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&cell));
        }
        return at;
    }
    // The row travels in wParam and the column in the structure. The buffer starts zeroed, so a
    // read that writes nothing yields an empty string.
    static std::wstring Text(HWND list, int index, int subItem = 0) {
        wchar_t buffer[128] = {};
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = buffer;
        item.cchTextMax = 128;
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    // The mask requests the lParam alone; the result is 0 if the list fills nothing in.
    static LPARAM Param(HWND list, int index) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }
    // Changes just the bits named in mask: state 0 with mask LVIS_SELECTED deselects and leaves
    // the focus as it is. Index -1 addresses all rows.
    static void SetState(HWND list, int index, UINT state, UINT mask) {
        LVITEM item{};
        item.state = state;
        item.stateMask = mask;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    // Starting at -1 puts row 0 within the search. The result is the first row with the wanted
    // state, or -1 when there is none.
    static int Next(HWND list, UINT flags) {
        return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(flags, 0)));
    }
    // gtest builds a new fixture for each test, so recorded notes and the answer hook do not carry
    // over from one test to the next.
    Parent parent;
};

// A comparison in the way of the list control library: it finds both rows
// by their lParam and reads the sort column's text while the list sorts.
struct SortSpec {
    // The callback receives two lParams and this structure, so the list to query has to travel in
    // here.
    HWND list;
    int column;
    // Compares the texts as decimal numbers: 9 sorts before 10, whereas as text "10" would come
    // before "9".
    bool numeric;
    bool ascending;
};

// sortParam is the pointer given as wParam of LVM_SORTITEMS, so the SortSpec must live until that
// call returns. The callback sends messages back into the list in the middle of its sort, so the
// list has to answer finds and text reads at that moment. Rows are identified by lParam and a find
// stops at the first match, so the lParams must be distinct.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM sortParam) {
    auto spec = reinterpret_cast<const SortSpec*>(sortParam);
    auto text = [&](LPARAM lp) -> std::wstring {
        LVFINDINFO find{};
        find.flags = LVFI_PARAM;
        find.lParam = lp;
        int row = static_cast<int>(SendMessage(spec->list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
        // A row that cannot be found takes part as "?", which the numeric comparison reads as 0.
        if (row < 0) return L"?";
        wchar_t buffer[64] = {};
        LVITEM item{};
        item.iSubItem = spec->column;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessage(spec->list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return buffer;
    };
    std::wstring x = text(a), y = text(b);
    int result;
    if (spec->numeric) {
        // The difference is reduced to its sign: 9 against 100 gives -91 and so -1.
        long d = std::wcstol(x.c_str(), nullptr, 10) - std::wcstol(y.c_str(), nullptr, 10);
        result = d > 0 ? 1 : (d < 0 ? -1 : 0);
    } else {
        result = x.compare(y);
        result = result > 0 ? 1 : (result < 0 ? -1 : 0);
    }
    // Descending order flips the sign; equal rows stay 0 either way.
    return spec->ascending ? result : -result;
}

// Sorts the same four rows by number, by text, by index and with a random callback, checking that
// texts, lParam and state travel together as a row moves.
TEST_F(ListViewControlTest, SortingWithACallbackKeepsEachRowsDataAndState) {
    HWND list = Make();
    ASSERT_NE(list, nullptr);
    Column(list, 0, L"模块", 86);
    Column(list, 1, L"数量", 90);
    const wchar_t* names[] = {L"System", L"Pickup", L"Dispatch", L"Telvane"};
    const wchar_t* counts[] = {L"10", L"9", L"100", L"2"};
    // The lParams 100 to 103 are temporary; the loop further down replaces them with 0 to 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Row(list, i, names[i], 100 + i, {counts[i]}), i);
    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);  // Pickup

    // Rows numbered by index first, as the sort of the list library does.
    for (int i = 0; i < 4; ++i) {
        LVITEM item{};
        // Setting the lParam alone leaves the texts and the selection untouched. Afterwards a
        // row's lParam equals its index before the sort, which is what the expected values below
        // rely on.
        item.mask = LVIF_PARAM;
        item.iItem = i;
        item.lParam = i;
        SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    SortSpec byCount{list, 1, true, true};
    // wParam carries the value handed to the callback, lParam the callback itself.
    ASSERT_TRUE(SendMessage(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&byCount), reinterpret_cast<LPARAM>(&CompareRows)));
    const wchar_t* ascending[] = {L"Telvane", L"Pickup", L"System", L"Dispatch"};  // 2, 9, 10, 100
    const wchar_t* ascendingCounts[] = {L"2", L"9", L"10", L"100"};
    // The original indexes in their new order: Telvane was row 3, Pickup 1, System 0 and Dispatch
    // 2.
    const LPARAM ascendingParams[] = {3, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Text(list, i), ascending[i]);
        EXPECT_EQ(Text(list, i, 1), ascendingCounts[i]);
        EXPECT_EQ(Param(list, i), ascendingParams[i]);
    }
    // Pickup is second both before and after this sort, so the state is expected at 1 again. The
    // next sort moves it to 2 and shows that the state follows the row rather than the position.
    EXPECT_EQ(Next(list, LVNI_SELECTED), 1);
    EXPECT_EQ(Next(list, LVNI_FOCUSED), 1);

    SortSpec byNameDown{list, 0, false, false};
    SendMessage(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&byNameDown), reinterpret_cast<LPARAM>(&CompareRows));
    const wchar_t* descending[] = {L"Telvane", L"System", L"Pickup", L"Dispatch"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(list, i), descending[i]);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 2);  // Pickup moved and stayed selected
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 4);

    // LVM_SORTITEMSEX hands the callback the rows' indexes.
    struct Ex {
        HWND list;
    } ex{list};
    // The lambda captures nothing, so the unary plus below can turn it into a plain function
    // pointer. The list therefore has to arrive through p.
    auto byIndexText = [](LPARAM a, LPARAM b, LPARAM p) -> int {
        HWND l = reinterpret_cast<Ex*>(p)->list;
        // The indexes are looked up in the list during the sort, so rows must keep their old
        // positions until the comparisons are done.
        return Text(l, static_cast<int>(a)).compare(Text(l, static_cast<int>(b)));
    };
    SendMessage(list, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&ex), reinterpret_cast<LPARAM>(+byIndexText));
    EXPECT_EQ(Text(list, 0), L"Dispatch");
    EXPECT_EQ(Text(list, 3), L"Telvane");

    // A callback that is no ordering at all still leaves every row once.
    auto contrary = [](LPARAM, LPARAM, LPARAM) -> int { return std::rand() % 3 - 1; };
    // The callback returns -1, 0 or 1 at random, so the sort must finish without relying on
    // consistent answers. The resulting order is not checked.
    SendMessage(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+contrary));
    ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 4);
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        LPARAM p = Param(list, i);
        ASSERT_GE(p, 0);
        ASSERT_LT(p, 4);
        // One bit per lParam: 0, 1, 2 and 3 give 1 + 2 + 4 + 8 = 0xF. A lost or doubled row would
        // leave a bit unset, and the two range checks above keep the shift within bounds.
        seen |= 1 << p;
    }
    EXPECT_EQ(seen, 0xF);
}

TEST_F(ListViewControlTest, FindItemByParamOrTextFromAStartRow) {
    HWND list = Make();
    Column(list, 0, L"单号", 120);
    // Rows 0 and 2 share a text and differ in lParam, while row 1 differs in letter case. This
    // lets the start row, wrapping and case handling be told apart.
    Row(list, 0, L"SF1001", 7001);
    Row(list, 1, L"sf1002", 7002);
    Row(list, 2, L"SF1001", 7003);
    auto find = [&](int start, UINT flags, const wchar_t* text, LPARAM lp) {
        LVFINDINFO info{};
        info.flags = flags;
        info.psz = text;
        info.lParam = lp;
        // The start row itself is left out of the search, so -1 means from the first row on.
        return static_cast<int>(SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(&info)));
    };
    EXPECT_EQ(find(-1, LVFI_PARAM, nullptr, 7003), 2);
    // No row carries 7999, and a failed search answers -1 rather than 0, which is a valid row.
    EXPECT_EQ(find(-1, LVFI_PARAM, nullptr, 7999), -1);
    EXPECT_EQ(find(-1, LVFI_STRING, L"SF1002", 0), 1);  // case does not count
    EXPECT_EQ(find(0, LVFI_STRING, L"SF1001", 0), 2);   // the search starts after the row
    // Row 2 is the last one, so nothing follows it; with LVFI_WRAP the next search goes round to
    // row 0.
    EXPECT_EQ(find(2, LVFI_STRING, L"SF1001", 0), -1);
    EXPECT_EQ(find(2, LVFI_STRING | LVFI_WRAP, L"SF1001", 0), 0);
    // LVFI_PARTIAL accepts a text that begins with the pattern. Without it the whole text must
    // match, so "SF100" finds nothing in the next check.
    EXPECT_EQ(find(-1, LVFI_PARTIAL | LVFI_STRING, L"sf100", 0), 0);
    EXPECT_EQ(find(-1, LVFI_STRING, L"SF100", 0), -1);
}

TEST_F(ListViewControlTest, SelectionStateChangesAreAnnouncedAndCanBeRefused) {
    HWND list = Make();
    Column(list, 0, L"模块", 100);
    for (int i = 0; i < 3; ++i) Row(list, i, L"row", 500 + i);
    // Drops whatever was recorded while filling the list, so the counts below belong to a single
    // state change.
    parent.Clear();

    SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    auto changed = parent.Notices(LVN_ITEMCHANGED);
    // Selection and focus set in one message give one notification carrying both bits, not one for
    // each bit.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].lv.iItem, 1);
    EXPECT_EQ(changed[0].lv.uChanged, static_cast<UINT>(LVIF_STATE));
    EXPECT_EQ(changed[0].lv.uOldState, 0u);
    EXPECT_EQ(changed[0].lv.uNewState, static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(changed[0].lv.lParam, 501);
    EXPECT_EQ(parent.Notices(LVN_ITEMCHANGING).size(), 1u);

    // In a single-selection list the old row gives up its state first.
    parent.Clear();
    SetState(list, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    changed = parent.Notices(LVN_ITEMCHANGED);
    // Row 1 loses the focus, then row 1 loses the selection, then row 2 gains both. The order
    // matters to a parent that tracks the current row from these notices.
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].lv.iItem, 1);
    EXPECT_EQ(changed[0].lv.uNewState, static_cast<UINT>(LVIS_SELECTED));  // focus went first
    EXPECT_EQ(changed[1].lv.iItem, 1);
    EXPECT_EQ(changed[1].lv.uNewState, 0u);
    EXPECT_EQ(changed[2].lv.iItem, 2);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 2);
    EXPECT_EQ(Next(list, LVNI_FOCUSED), 2);
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED), LVIS_SELECTED);

    // A parent that answers TRUE to LVN_ITEMCHANGING keeps the old state.
    parent.answer = [](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        // The message is tested before lParam is read, because lParam points to an NMHDR just for
        // WM_NOTIFY. Returning false passes the message on to default handling.
        if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != LVN_ITEMCHANGING) return false;
        *result = TRUE;
        return true;
    };
    SetState(list, 2, 0, LVIS_SELECTED);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 2);
    // With the hook gone the notification gets the default answer, and state changes go through
    // again.
    parent.answer = nullptr;
    SetState(list, -1, 0, LVIS_SELECTED);  // every row
    EXPECT_EQ(Next(list, LVNI_SELECTED), -1);

    // A tap selects and focuses the row under the stylus and reports the
    // click; keys go to the parent first, then move the selection.
    RECT row{};
    // LVM_GETITEMRECT reads the wanted part from left on entry and overwrites the rectangle with
    // the result, so left must be set anew before each call.
    row.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    parent.Clear();
    // The y comes from the row's rectangle because the header takes up the top of the client area.
    TapAt(list, 20, row.top + 2);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 0);
    auto clicks = parent.Notices(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].lv.iItem, 0);
    parent.Clear();
    // The key goes to the focused window, which is the list since the tap. From row 0, VK_DOWN
    // should move both selection and focus to row 1.
    oslayer::window::input::PressKey(VK_DOWN);
    Pump();
    auto keys = parent.Notices(LVN_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, VK_DOWN);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 1);
    EXPECT_EQ(Next(list, LVNI_FOCUSED), 1);

    // Deleting tells the parent each row's lParam.
    parent.Clear();
    // Row 0 goes while row 1 is selected, so the selected row is afterwards found at index 0.
    SendMessage(list, LVM_DELETEITEM, 0, 0);
    ASSERT_EQ(parent.Notices(LVN_DELETEITEM).size(), 1u);
    EXPECT_EQ(parent.Notices(LVN_DELETEITEM)[0].lv.lParam, 500);
    EXPECT_EQ(Next(list, LVNI_SELECTED), 0);  // the selected row moved up
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(parent.Notices(LVN_DELETEALLITEMS).size(), 1u);
    // The notes were not cleared in between: one LVN_DELETEITEM from the single deletion plus one
    // for each of the two remaining rows makes 3.
    EXPECT_EQ(parent.Notices(LVN_DELETEITEM).size(), 3u);
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewControlTest, CustomDrawColoursReachTheScreen) {
    // LVS_SHOWSELALWAYS keeps the selection visible without focus; this test never gives the list
    // the focus before it samples the selected row.
    HWND list = Make(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    Column(list, 0, L"模块", 80);
    Column(list, 1, L"最新版本", 80);
    Column(list, 2, L"已安装", 60);
    // Empty texts leave no glyphs in the cells, so a sampled pixel shows the background colour
    // alone.
    for (int i = 0; i < 3; ++i) Row(list, i, L"", i, {L"", L""});
    const COLORREF back = RGB(255, 251, 240);
    const COLORREF green = RGB(0, 255, 0);
    const COLORREF red = RGB(200, 0, 0);
    // The control's background and the text background differ on purpose, so a sample tells a cell
    // from the empty area beside or below it.
    SendMessage(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(10, 20, 30)));
    SendMessage(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    // Rows coloured by their lParam, one cell by its sub-item.
    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != NM_CUSTOMDRAW) return false;
        auto cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        switch (cd->nmcd.dwDrawStage) {
        // Drawing notices are asked for level by level: this answer requests the item stage, and
        // the item stage in turn requests the sub-item stage. With a plain default answer the
        // deeper stages would not be sent.
        case CDDS_PREPAINT:
            *result = CDRF_NOTIFYITEMDRAW;
            return true;
        case CDDS_ITEMPREPAINT:
            // A colour set at the item stage is the starting value for that row's cells.
            if (cd->nmcd.lItemlParam == 1) cd->clrTextBk = green;
            *result = CDRF_NOTIFYSUBITEMDRAW;
            return true;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
            EXPECT_EQ(cd->clrTextBk, cd->nmcd.lItemlParam == 1 ? green : back);  // the item's colours come down
            // Overrides one cell. Row 1 should thus show green in columns 0 and 1 and red in
            // column 2.
            if (cd->nmcd.lItemlParam == 1 && cd->iSubItem == 2) cd->clrTextBk = red;
            *result = CDRF_DODEFAULT;
            return true;
        default:
            return false;
        }
    };
    RECT r0{}, r1{};
    r0.left = r1.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    RECT cell{};
    // LVM_GETSUBITEMRECT takes the sub-item in top and the part code in left, both replaced by the
    // result.
    cell.top = 2;
    cell.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessage(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
    // Columns 0 and 1 take 80 + 80 = 160 pixels, and column 2 adds 60 for a right edge of 220.
    EXPECT_EQ(cell.left, 160);
    EXPECT_EQ(cell.right, 220);

    InvalidateRect(list, nullptr, TRUE);
    const int mid0 = (r0.top + r0.bottom) / 2, mid1 = (r1.top + r1.bottom) / 2;
    // The x values 40, 120 and 190 fall inside columns 0, 1 and 2; 230 lies past the last edge at
    // 220.
    EXPECT_EQ(ScreenPixel(list, 40, mid0), back);
    EXPECT_EQ(ScreenPixel(list, 40, mid1), green);
    EXPECT_EQ(ScreenPixel(list, 120, mid1), green);
    EXPECT_EQ(ScreenPixel(list, 190, mid1), red);
    EXPECT_EQ(ScreenPixel(list, 230, mid1), RGB(10, 20, 30));  // right of the columns
    EXPECT_EQ(ScreenPixel(list, 40, 190), RGB(10, 20, 30));    // below the rows

    // A selected row shows the selection colours over the owner's.
    SetState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    COLORREF selected = ScreenPixel(list, 40, mid1);
    // The colour depends on whether the list has the focus: highlight with it, button face
    // without. Either is accepted, as long as the owner's green is gone.
    EXPECT_TRUE(selected == GetSysColor(COLOR_HIGHLIGHT) || selected == GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(selected, green);
}

// The list control library sets LVS_OWNERDRAWFIXED after creation and sends
// WM_WINDOWPOSCHANGED so the list asks for the row height again; each row is
// then drawn by the owner with its lParam.
TEST_F(ListViewControlTest, OwnerDrawnRowsAreMeasuredAgainAndDrawnByTheOwner) {
    // Created without the owner-draw style, so the rows start with the list's own height, which is
    // kept in before for comparison.
    HWND list = Make(LVS_REPORT | LVS_SINGLESEL);
    Column(list, 0, L"模块", 86);
    Column(list, 1, L"最新版本", 90);
    Row(list, 0, L"System", 40);
    Row(list, 1, L"Pickup", 41);
    RECT before{};
    before.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&before));

    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg == WM_MEASUREITEM) {
            // The height is written into the sender's structure. It applies to all rows, since the
            // style is owner-draw with fixed height.
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 31;
            *result = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            auto dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            COLORREF c = (dis->itemState & ODS_SELECTED) ? RGB(166, 202, 240) : RGB(0, 0, 255);
            HBRUSH brush = CreateSolidBrush(c);
            FillRect(dis->hDC, &dis->rcItem, brush);
            DeleteObject(brush);
            *result = TRUE;
            return true;
        }
        return false;
    };
    // SetWindowLong replaces the whole style word, so the window bits and the list bits are
    // repeated next to the new one. Leaving out WS_VISIBLE would drop the visible bit.
    SetWindowLong(list, GWL_STYLE, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED);
    RECT client{};
    GetClientRect(list, &client);
    WINDOWPOS pos{};
    pos.hwnd = list;
    pos.cx = client.right;
    pos.cy = client.bottom;
    // SWP_NOSIZE is left out, so the message reads as a change of size even though cx and cy hold
    // the current client size.
    pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    parent.Clear();
    SendMessage(list, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    auto measures = parent.Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].measure.CtlType, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(measures[0].measure.CtlID, static_cast<UINT>(kListId));
    RECT after{};
    after.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&after));
    EXPECT_EQ(after.bottom - after.top, 31);
    // The old top minus one old height is the top of row 0, which must not move; one new height is
    // added. With an old top of 37 and height of 17, row 1 would now start at 37 - 17 + 31 = 51.
    EXPECT_EQ(after.top, before.top - (before.bottom - before.top) + 31);

    SetState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    // The first sample below paints both rows and the second finds nothing left to paint, which is
    // why exactly two draw requests are expected.
    parent.Clear();
    EXPECT_EQ(ScreenPixel(list, 100, (after.top + after.bottom) / 2), RGB(166, 202, 240));
    // Rows are 31 high, so 15 pixels above row 1 is still inside row 0, which is not selected.
    EXPECT_EQ(ScreenPixel(list, 100, after.top - 15), RGB(0, 0, 255));
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_LISTVIEW));
    EXPECT_EQ(draws[0].draw.itemData, 40u);
    EXPECT_EQ(draws[1].draw.itemData, 41u);
    EXPECT_TRUE(draws[1].draw.itemState & ODS_SELECTED);
    EXPECT_EQ(draws[1].draw.rcItem.left, 0);
    // 86 + 90 = 176: the owner gets the width of the columns, not the 240 pixels of the window.
    EXPECT_EQ(draws[1].draw.rcItem.right, 176);  // the columns' width
}

TEST_F(ListViewControlTest, HeaderTapsAndDividerDragsReachTheParent) {
    testwin::ManualClock still;  // two taps within the double-tap time, however slow the machine
    HWND list = Make();
    Column(list, 0, L"模块", 86);
    Column(list, 1, L"最新版本", 90);
    Row(list, 0, L"System", 0, {L"1.0.0.3"});
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetParent(header), list);
    EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 2);
    // The header item keeps an lParam of the program's (a column's type).
    HDITEM hd{};
    // Setting just the lParam must leave the width alone, which the 90 read back below confirms.
    hd.mask = HDI_LPARAM;
    hd.lParam = 2;
    SendMessage(header, HDM_SETITEM, 1, reinterpret_cast<LPARAM>(&hd));
    HDITEM got{};
    got.mask = HDI_LPARAM | HDI_WIDTH;
    SendMessage(header, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.lParam, 2);
    EXPECT_EQ(got.cxy, 90);

    RECT item{};
    SendMessage(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    parent.Clear();
    TapAt(header, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
    auto clicks = parent.Notices(HDN_ITEMCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].headerItem, 1);
    // The header is a child of the list, yet its notice reaches the list's parent with the header
    // as sender. The list then adds its own LVN_COLUMNCLICK for the same tap.
    EXPECT_EQ(clicks[0].from, header);
    auto columnClicks = parent.Notices(LVN_COLUMNCLICK);
    ASSERT_EQ(columnClicks.size(), 1u);
    EXPECT_EQ(columnClicks[0].lv.iSubItem, 1);
    EXPECT_EQ(columnClicks[0].lv.iItem, -1);
    EXPECT_EQ(columnClicks[0].from, list);

    // A divider dragged narrower than 20 ends 20 wide when the parent says
    // so in HDN_ENDTRACK.
    parent.answer = [](UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
        if (msg != WM_NOTIFY) return false;
        auto nm = reinterpret_cast<NMHEADER*>(lParam);
        // Changes the width in place and still returns false, so default handling lets the drag
        // finish with the corrected value. The message test above must come first, because lParam
        // is an NMHEADER for no message but WM_NOTIFY, and the code is checked before pitem is
        // used.
        if (nm->hdr.code == HDN_ENDTRACK && nm->pitem && nm->pitem->cxy < 20) nm->pitem->cxy = 20;
        return false;
    };
    parent.Clear();
    // x 86 is the right edge of column 0, where its divider sits. Dragging it to x 5 asks for a
    // width of 5.
    POINT from{86, 5}, to{5, 5};
    ClientToScreen(header, &from);
    ClientToScreen(header, &to);
    oslayer::window::input::MouseDown(from.x, from.y);
    // The stop halfway gives the header a move to report with HDN_TRACK before the button goes up.
    oslayer::window::input::MouseMove((from.x + to.x) / 2, from.y);
    oslayer::window::input::MouseMove(to.x, to.y);
    oslayer::window::input::MouseUp(to.x, to.y);
    Pump();
    std::vector<UINT> tracking;
    for (const Note& n : parent.Of(WM_NOTIFY)) {
        if (n.code == HDN_BEGINTRACK || n.code == HDN_ENDTRACK) tracking.push_back(n.code);
    }
    EXPECT_EQ(tracking, (std::vector<UINT>{HDN_BEGINTRACK, HDN_ENDTRACK}));
    EXPECT_FALSE(parent.Notices(HDN_TRACK).empty());
    // The parent records a notice before its answer runs, so the note holds the dragged width 5
    // while the column ends at 20.
    EXPECT_EQ(parent.Notices(HDN_ENDTRACK)[0].headerWidth, 5);
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 20);
    // Releasing the button after a drag must not count as a tap on the caption.
    EXPECT_TRUE(parent.Notices(LVN_COLUMNCLICK).empty());
    RECT cell{};
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
    EXPECT_EQ(cell.left, 20);  // the rows follow the header

    // A double tap on a divider reports it; unanswered, the list fits the
    // column to its texts.
    parent.answer = nullptr;
    parent.Clear();
    // Makes column 1 far too narrow for its texts, so a later width above 30 can come from nothing
    // but the fitting.
    SendMessage(list, LVM_SETCOLUMNWIDTH, 1, 3);
    // Column 0 is now 20 wide and column 1 is 3, so the divider of column 1 sits at x 23.
    POINT divider{20 + 3, 5};
    ClientToScreen(header, &divider);
    // Both taps are queued before Pump runs, and the clock stands still, so they form a double
    // tap.
    oslayer::window::input::Tap(divider.x, divider.y);
    oslayer::window::input::Tap(divider.x, divider.y);
    Pump();
    auto fits = parent.Notices(HDN_DIVIDERDBLCLICK);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].headerItem, 1);
    EXPECT_GT(SendMessage(list, LVM_GETCOLUMNWIDTH, 1, 0), 30);

    // Without sorting headers a tap on a caption is no column click.
    HWND plain = parent.Child(WC_LISTVIEW, LVS_REPORT | LVS_NOSORTHEADER, 1011, RECT{0, 200, 240, 300});
    Column(plain, 0, L"A", 100);
    HWND plainHeader = reinterpret_cast<HWND>(SendMessage(plain, LVM_GETHEADER, 0, 0));
    parent.Clear();
    TapAt(plainHeader, 50, 5);
    EXPECT_TRUE(parent.Notices(LVN_COLUMNCLICK).empty());
}

TEST_F(ListViewControlTest, ScrollingByRowsAndTheRangeCallersRead) {
    // At 200 by 120 the list is narrower than its two columns of 150 and too low for 40 rows, so
    // it can scroll both ways.
    HWND list = Make(LVS_REPORT | LVS_SINGLESEL, RECT{0, 0, 200, 120});
    Column(list, 0, L"模块", 150);
    Column(list, 1, L"最新版本", 150);
    for (int i = 0; i < 3; ++i) Row(list, i, std::to_wstring(i).c_str(), i);
    // Everything shows, yet the range spans the rows (the list library
    // searches rows up to it).
    int minPos = -1, maxPos = -1;
    GetScrollRange(list, SB_VERT, &minPos, &maxPos);
    EXPECT_EQ(minPos, 0);
    // The upper end is the last row's index, 3 - 1 = 2, even though there is nothing to scroll
    // yet.
    EXPECT_EQ(maxPos, 2);

    for (int i = 3; i < 40; ++i) Row(list, i, std::to_wstring(i).c_str(), i);
    const int perPage = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 0);
    ASSERT_LT(perPage, 40);
    GetScrollRange(list, SB_VERT, &minPos, &maxPos);
    EXPECT_EQ(maxPos, 39);
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    const int h = row.bottom - row.top;

    EXPECT_TRUE(SendMessage(list, LVM_ENSUREVISIBLE, 30, FALSE));
    // A row below the view is brought in as the last full row: with 5 rows to a page, row 30 puts
    // row 26 on top.
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 30 - perPage + 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 30 - perPage + 1);
    // A row above the view becomes the top row instead, which gives the next steps a known start
    // of 2.
    SendMessage(list, LVM_ENSUREVISIBLE, 2, FALSE);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 2);
    // Report mode scrolls whole rows: the nearest number to the pixels.
    SendMessage(list, LVM_SCROLL, 0, 3 * h);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 5);
    // Less than half a row rounds to no movement: with h = 17 this is 7 pixels. The next call goes
    // back 9 pixels, which rounds to one whole row, from 5 to 4.
    SendMessage(list, LVM_SCROLL, 0, h / 2 - 1);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 5);
    SendMessage(list, LVM_SCROLL, 0, -(h / 2 + 1));
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 4);
    SendMessage(list, WM_VSCROLL, SB_BOTTOM, 0);
    // At the bottom the last page is full, so its first row is 40 less the rows on a page.
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 40 - perPage);

    // Sideways in pixels; the header moves with the rows.
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    SendMessage(list, LVM_SCROLL, 40, 0);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 40);
    RECT cell{};
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETSUBITEMRECT, 10, reinterpret_cast<LPARAM>(&cell));
    // Column 1 starts at 150, and the 40 pixels scrolled sideways shift it to 110. The row number
    // does not affect this edge.
    EXPECT_EQ(cell.left, 150 - 40);
    RECT headerRect{};
    GetWindowRect(header, &headerRect);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // The header window itself is moved left, so its captions stay above the cells they belong to.
    EXPECT_EQ(headerRect.left - origin.x, -40);

    // Hit testing finds the row and the cell under a point.
    LVHITTESTINFO hit{};
    RECT top{};
    top.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 40 - perPage, reinterpret_cast<LPARAM>(&top));
    // Point x 120 plus the 40 scrolled pixels is 160 in the row, beyond column 0's 150, so the hit
    // falls in sub-item 1.
    hit.pt = POINT{120, top.top + 1};
    EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 40 - perPage);
    EXPECT_EQ(hit.iSubItem, 1);
}

}  // namespace
