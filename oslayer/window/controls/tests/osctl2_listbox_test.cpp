// Conformance: the list box as a CE program fills it, asks it and hears from
// it: sorted insertion with item data, owner-drawn items of their own
// heights, stylus and keys, scrolling.
#include <string>

#include "osctl2_support.h"

using namespace osctl2;

namespace {

constexpr int kListId = 1000;

std::wstring ItemText(HWND list, int index) {
    int n = static_cast<int>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
    if (n < 0) return L"<err>";
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

LRESULT Add(HWND list, const wchar_t* text) { return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

class ListBoxControlTest : public ::testing::Test {
protected:
    HWND Make(DWORD style, RECT rc = RECT{10, 10, 160, 130}) { return parent.Child(WC_LISTBOX, style, kListId, rc); }
    Parent parent;
};

TEST_F(ListBoxControlTest, SortedListPlacesEachTextAndItsDataStaysWithIt) {
    HWND list = Make(LBS_SORT | LBS_NOTIFY | WS_VSCROLL);
    ASSERT_NE(list, nullptr);
    wchar_t cls[32] = {};
    GetClassName(list, cls, 32);
    EXPECT_STREQ(cls, L"ListBox");

    // The index answered is where the text went; data set there follows it.
    struct Row {
        const wchar_t* text;
        LRESULT expectedIndex;
        ULONG_PTR data;
    };
    const Row rows[] = {
        {L"(P2)00A0C6123456", 0, 2},
        {L"(p1)00A0C6654321", 0, 1},  // case does not count
        {L"(P3)00A0C6000001", 2, 3},
        {L"(P10)00A0C6000002", 1, 10},  // by character, not by number
    };
    for (const Row& r : rows) {
        LRESULT index = Add(list, r.text);
        EXPECT_EQ(index, r.expectedIndex) << r.text;
        EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(r.data)), LB_OKAY);
    }
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
    const wchar_t* order[] = {L"(p1)00A0C6654321", L"(P10)00A0C6000002", L"(P2)00A0C6123456", L"(P3)00A0C6000001"};
    const ULONG_PTR data[] = {1, 10, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ItemText(list, i), order[i]);
        EXPECT_EQ(static_cast<ULONG_PTR>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)), data[i]);
    }

    // The selection stays on its item while others go in before it.
    SendMessage(list, LB_SETCURSEL, 2, 0);
    Add(list, L"(A)000000000000");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(ItemText(list, 3), L"(P2)00A0C6123456");
    // LB_INSERTSTRING puts the text where it is told, even in a sorted list.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(L"zzz")), 0);
    EXPECT_EQ(ItemText(list, 0), L"zzz");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 4, 0), 5);  // the count left
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    // Searches: prefix from after the start (wrapping), exact, selection.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"(p")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 3, reinterpret_cast<LPARAM>(L"(p1)")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"(p3)00a0c6000001")), 4);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"(P3)")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"(p10")), 3);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"none")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);  // a failed search keeps the selection

    // Out of range asks fail without harm; the program's own changes tell
    // the parent nothing.
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 9, 0), LB_ERR);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 0);

    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

// The owner measures each item when it goes in, with the text already in
// the list, and draws it in the rectangle of its height.
TEST_F(ListBoxControlTest, OwnerDrawVariableItemsAreAsHighAsTheirWrappedText) {
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
    HWND list = nullptr;
    std::vector<std::wstring> measuredTexts;
    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_MEASUREITEM) return false;
        auto mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (mis->CtlType != ODT_LISTBOX) return false;
        std::wstring text = ItemText(list, static_cast<int>(mis->itemID));
        measuredTexts.push_back(text);
        HDC dc = GetDC(list);
        HGDIOBJ old = SelectObject(dc, font);
        RECT rc{0, 0, static_cast<LONG>(mis->itemWidth), 0};
        DrawText(dc, text.c_str(), -1, &rc, DT_WORDBREAK | DT_CALCRECT);
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        mis->itemHeight = static_cast<UINT>(rc.bottom - rc.top);
        *result = TRUE;
        return true;
    };
    list = Make(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY, RECT{0, 0, 120, 200});
    ASSERT_NE(list, nullptr);
    SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    const wchar_t* shortText = L"服务器设置";
    const wchar_t* longText = L"这是一个很长的设置项目名称需要折行显示在列表里面";
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(shortText)), 0);
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(longText)), 1);
    ASSERT_EQ(measuredTexts.size(), 2u);
    EXPECT_EQ(measuredTexts[0], shortText);
    EXPECT_EQ(measuredTexts[1], longText);
    auto measures = parent.Of(WM_MEASUREITEM);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures[1].measure.itemID, 1u);
    EXPECT_EQ(measures[1].measure.CtlID, static_cast<UINT>(kListId));
    EXPECT_EQ(measures[1].measure.itemWidth, 120u);

    int shortHeight = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    int longHeight = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 1, 0));
    EXPECT_GT(shortHeight, 0);
    EXPECT_GE(longHeight, 3 * shortHeight);  // wrapped over several lines
    RECT first{}, second{};
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, shortHeight);
    EXPECT_EQ(second.top, shortHeight);
    EXPECT_EQ(second.bottom, shortHeight + longHeight);

    // A paint draws each item whole in its rectangle.
    Pump();
    parent.Clear();
    InvalidateRect(list, nullptr, TRUE);
    Pump();
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 2u);
    for (const Note& n : draws) {
        EXPECT_EQ(n.draw.CtlType, static_cast<UINT>(ODT_LISTBOX));
        EXPECT_EQ(n.draw.itemAction, ODA_DRAWENTIRE);
        EXPECT_EQ(n.draw.hwndItem, list);
    }
    EXPECT_TRUE(EqualRect(&draws[1].draw.rcItem, &second));

    // A selection change redraws the old and the new item, told which way.
    SendMessage(list, LB_SETCURSEL, 0, 0);
    Pump();
    parent.Clear();
    SendMessage(list, LB_SETCURSEL, 1, 0);
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].draw.itemID, 0u);
    EXPECT_EQ(draws[0].draw.itemAction, ODA_SELECT);
    EXPECT_FALSE(draws[0].draw.itemState & ODS_SELECTED);
    EXPECT_EQ(draws[1].draw.itemID, 1u);
    EXPECT_EQ(draws[1].draw.itemAction, ODA_SELECT);
    EXPECT_TRUE(draws[1].draw.itemState & ODS_SELECTED);
    DestroyWindow(list);
    DeleteObject(font);
}

// A parent that reflects the measure request to a control it subclasses
// after creating it still gets its fixed height used.
TEST_F(ListBoxControlTest, OwnerDrawFixedHeightIsAskedAgainOnceTheQueueRuns) {
    bool answering = false;
    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_MEASUREITEM || !answering) return false;
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 30;
        *result = TRUE;
        return true;
    };
    HWND list = Make(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
    int before = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    EXPECT_NE(before, 30);
    answering = true;
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 30);
    // A height the program sets stays.
    SendMessage(list, LB_SETITEMHEIGHT, 0, 18);
    SendMessage(list, WM_SETFONT, 0, TRUE);
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 18);
}

TEST_F(ListBoxControlTest, StylusAndKeysSelectAndNotifyOnlyWhenTheSelectionMoves) {
    testwin::ManualClock still;  // two taps within the double-tap time, however slow the machine
    HWND list = Make(LBS_NOTIFY | LBS_HASSTRINGS);
    for (const wchar_t* t : {L"服务器设置", L"管理员设置", L"蓝牙设置", L"数据包上传"}) Add(list, t);
    Pump();
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(h, 0);

    TapAt(list, 20, h + h / 2);  // the second item
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SETFOCUS), 1);

    // A second tap on the same place is a double tap: no change, LBN_DBLCLK.
    TapAt(list, 20, h + h / 2);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_DBLCLK), 1);

    parent.Clear();
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);  // the last stays
    SendMessage(list, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 3);
    // A typed character selects the next item it begins.
    SendMessage(list, WM_CHAR, L'蓝', 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);

    // Without LBS_NOTIFY the user's changes reach the parent silently.
    HWND quiet = parent.Child(WC_LISTBOX, LBS_HASSTRINGS, 1001, RECT{170, 10, 230, 130});
    Add(quiet, L"a");
    Add(quiet, L"b");
    parent.Clear();
    SendMessage(quiet, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h + 1));
    SendMessage(quiet, WM_LBUTTONUP, 0, MAKELPARAM(5, h + 1));
    EXPECT_EQ(SendMessage(quiet, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 0);
}

TEST_F(ListBoxControlTest, LongListsScrollAndKeepTheirScrollBarInStep) {
    HWND list = Make(LBS_NOTIFY | WS_VSCROLL, RECT{10, 10, 160, 110});
    RECT client{};
    GetClientRect(list, &client);
    const int fullWidth = client.right;
    Add(list, L"0");
    GetClientRect(list, &client);
    EXPECT_EQ(client.right, fullWidth);  // no bar while everything shows
    for (int i = 1; i < 30; ++i) Add(list, std::to_wstring(i).c_str());
    GetClientRect(list, &client);
    EXPECT_LT(client.right, fullWidth);  // the bar took its place
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    int perPage = client.bottom / h;

    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 29);
    EXPECT_EQ(static_cast<int>(si.nPage), perPage);

    EXPECT_EQ(SendMessage(list, LB_SETTOPINDEX, 29, 0), LB_OKAY);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 30 - perPage);  // the last page is full
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 30 - perPage);
    SendMessage(list, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), perPage);

    // Moving the selection by keys brings it into view.
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendMessage(list, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 29);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 30 - perPage);
    RECT last{};
    SendMessage(list, LB_GETITEMRECT, 29, reinterpret_cast<LPARAM>(&last));
    EXPECT_LE(last.bottom, client.bottom);
    LRESULT hit = SendMessage(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, last.top + 1));
    EXPECT_EQ(LOWORD(hit), 29);
    EXPECT_EQ(HIWORD(hit), 0);

    // Emptied, the bar goes again.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    GetClientRect(list, &client);
    EXPECT_EQ(client.right, fullWidth);
}

}  // namespace
