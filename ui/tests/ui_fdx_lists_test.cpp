// CFdxComBox and CFdxListBox on a view that reflects its controls'
// notifications, driven through the keypad and checked through the
// controls' state and the pixels on the screen.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include <oslayer/winlib.h>

#include "CFdxComBox.h"
#include "CFdxListBox.h"
#include "ui_test_screen.h"
#include "window/input.h"

namespace {

namespace input = oslayer::window::input;

// Checks an owner-drawn combo box and list box: completion, key routing, item heights and colours.
// FdxLists creates the reflecting view; the two fixtures derived from it run its SetUp first, then
// create a native control with Child and attach the wrapper. Keys are typed at the focused window
// and take effect in Pump, after which a test looks at the control's state, at the keys the view
// recorded or at screen pixels. The records in the view pile up until a test clears them.
constexpr int kComboId = 300;
constexpr int kListId = 301;

// A view as the system's views are: it reflects control messages back to
// the controls and records the keys the controls hand on to it.
class TestView : public CWindowImpl<TestView> {
public:
    DECLARE_WND_CLASS(L"UiFdxListsView")

    BEGIN_MSG_MAP(TestView)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM, BOOL&) {
        keys.emplace_back(uMsg, static_cast<UINT>(wParam));
        return 0;
    }
    // True if the message was recorded at least once, at any position. It says nothing about when,
    // so a test that repeats a key has to clear keys first.
    bool Got(UINT msg, UINT vk) const {
        for (const auto& k : keys) {
            if (k.first == msg && k.second == vk) return true;
        }
        return false;
    }

    std::vector<std::pair<UINT, UINT>> keys;
};

using uitest::Pixel;
using uitest::Pump;

// Reads at most 255 characters; the zeroed buffer gives an empty string if there is no text.
std::wstring TextOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetWindowText(hwnd, buffer, 256);
    return buffer;
}

// Start and end of the selection as character positions; equal values mean a bare caret.
std::pair<DWORD, DWORD> EditSelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// What the screen shows at a point (screen coordinates), everything painted.
COLORREF ScreenAt(int x, int y) {
    Pump();
    return oswmtest::ScreenPixel(x, y);
}

// Pixels of a screen rectangle that `test` accepts.
template <class Test>
int CountPixels(RECT rc, Test test) {
    // Painting is finished before the scan starts. The right and bottom edges of the rectangle are
    // not counted, as usual for a RECT.
    Pump();
    HDC screen = GetDC(nullptr);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) n += test(GetPixel(screen, x, y)) ? 1 : 0;
    }
    ReleaseDC(nullptr, screen);
    return n;
}

class FdxLists : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(view.Create(nullptr, RECT{0, 0, 240, 320}, L"view", WS_POPUP | WS_VISIBLE), nullptr);
        Pump();
    }
    void TearDown() override {
        // Takes the child controls with it, before the wrapper members of the derived fixtures are
        // destroyed.
        if (view.IsWindow()) view.DestroyWindow();
    }
    // rc is given by its edges and turned into a size here: 10, 10, 160, 210 makes a control 150
    // wide and 200 high.
    HWND Child(LPCWSTR cls, DWORD style, int id, RECT rc) {
        return CreateWindowEx(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rc.left, rc.top,
                              rc.right - rc.left, rc.bottom - rc.top, view.m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    TestView view;
};

// ---------------------------------------------------------------- combo box

class FdxComBoxTest : public FdxLists {
protected:
    void SetUp() override {
        FdxLists::SetUp();
        // For a combo box with a drop-down list the height covers the opened list as well.
        combo = Child(WC_COMBOBOX, CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_AUTOHSCROLL | WS_VSCROLL,
                      kComboId, RECT{10, 10, 160, 210});
        ASSERT_NE(combo, nullptr);
        // Added before the wrapper is attached, so it has to cope with a combo that already holds
        // items. Their order decides which one a prefix completes to.
        for (const wchar_t* t : {L"apple", L"apricot", L"banana"})
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        ASSERT_TRUE(fdx.SubclassWindow(combo));
        // Valid after SubclassWindow, which is where the wrapper takes the edit child.
        edit = fdx.GetEditWindow();
        Pump();
    }
    int CurSel() const { return static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0)); }

    CFdxComBox fdx;
    HWND combo = nullptr;
    HWND edit = nullptr;
};

TEST_F(FdxComBoxTest, TheEditChildAtThreeThreeIsTakenAndTheItemsHaveTheirSizes) {
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, ChildWindowFromPoint(combo, POINT{3, 3}));
    // ChildWindowFromPoint returns the parent itself when no child lies at the point, so the match
    // above is not enough alone.
    EXPECT_NE(edit, combo);
    EXPECT_EQ(GetParent(edit), combo);
    EXPECT_EQ(fdx.m_hWnd, combo);
    // The selection field 25, the list items 40.
    EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 25);
    EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0), 40);

    // Given back whole: the edit no longer runs the combo's keys.
    EXPECT_EQ(fdx.UnsubclassWindow(), combo);
    EXPECT_EQ(fdx.GetEditWindow(), nullptr);
    SetFocus(combo);
    // While attached, the wrapper would pass such a key on to the view; now none may arrive there.
    input::PressKey(VK_LEFT);
    Pump();
    EXPECT_TRUE(view.keys.empty());
}

TEST_F(FdxComBoxTest, ADropDownListWithoutAnEditWorksWithoutCompletionKeys) {
    // This style has no edit child, so there is nothing for the wrapper to take besides the combo.
    HWND list = Child(WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, kComboId + 1,
                      RECT{10, 100, 160, 260});
    ASSERT_NE(list, nullptr);
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
    CFdxComBox other;
    ASSERT_TRUE(other.SubclassWindow(list));
    EXPECT_EQ(other.GetEditWindow(), nullptr);
    Pump();
    EXPECT_EQ(SendMessage(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 25);
    EXPECT_EQ(SendMessage(list, CB_GETITEMHEIGHT, 0, 0), 40);
    EXPECT_FALSE(other.SubclassWindow(list));  // already its own
}

TEST_F(FdxComBoxTest, TypingCompletesAndBackspaceDoesNotCompleteAgain) {
    SetFocus(combo);
    // The combo passes the focus to its edit, which is where the typed keys go.
    ASSERT_EQ(GetFocus(), edit);
    input::TypeText(L"ap");
    Pump();
    EXPECT_EQ(TextOf(combo), L"apple");
    // The selection covers the completed "ple", positions 2 to 5, so the next letter typed
    // replaces it. Both apple and apricot begin with "ap"; the first in the list is taken.
    EXPECT_EQ(EditSelection(edit), std::make_pair(2u, 5u));
    EXPECT_EQ(CurSel(), 0);

    // Backspace removes the completed rest; "ap" still begins "apple" but
    // is not completed to it again.
    input::PressKey(VK_BACK);
    Pump();
    EXPECT_EQ(fdx.GetAutoComplete(), 0);
    EXPECT_EQ(TextOf(combo), L"ap");
    EXPECT_EQ(EditSelection(edit), std::make_pair(2u, 2u));

    // The next letter completes again, to the first item it begins.
    input::TypeText(L"r");
    Pump();
    EXPECT_EQ(fdx.GetAutoComplete(), 1);
    EXPECT_EQ(TextOf(combo), L"apricot");
    // The typed r replaced nothing and made "apr", which apple no longer matches. Of the 7 letters
    // of apricot the last 4 are selected.
    EXPECT_EQ(EditSelection(edit), std::make_pair(3u, 7u));
    EXPECT_EQ(CurSel(), 1);

    // Delete clears the flag as Backspace does.
    input::PressKey(VK_DELETE);
    Pump();
    EXPECT_EQ(fdx.GetAutoComplete(), 0);
    // Delete takes the selected "icot" and leaves the three typed letters.
    EXPECT_EQ(TextOf(combo), L"apr");

    // Text that begins no item stays as typed, the caret after it.
    SetWindowText(combo, L"");
    // Typed into an emptied edit, so the x is the whole prefix that is looked up.
    input::TypeText(L"x");
    Pump();
    EXPECT_EQ(TextOf(combo), L"x");
    EXPECT_EQ(EditSelection(edit), std::make_pair(1u, 1u));
}

TEST_F(FdxComBoxTest, ArrowsMoveInTheListAndLeaveItAtItsEnds) {
    struct Case {
        int from;
        UINT vk;
        int to;
        // Whether the key press itself must reach the view.
        bool toView;
    };
    // The items have the indexes 0 to 2. Down on 2 and Up on 0 leave the selection unchanged and
    // hand the press to the view; in between, the combo keeps it.
    const Case cases[] = {
        {0, VK_DOWN, 1, false}, {1, VK_DOWN, 2, false}, {2, VK_DOWN, 2, true},
        {2, VK_UP, 1, false},   {1, VK_UP, 0, false},   {0, VK_UP, 0, true},
    };
    SetFocus(combo);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << (c.vk == VK_DOWN ? " down" : " up"));
        // Each case sets its own start, so a failed one does not spoil the next.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(c.from), 0);
        // Without this, the key recorded in an earlier case would answer for this one.
        view.keys.clear();
        input::PressKey(c.vk);
        Pump();
        EXPECT_EQ(CurSel(), c.to);
        EXPECT_EQ(view.Got(WM_KEYDOWN, c.vk), c.toView);
        // The key's release always goes to the view.
        EXPECT_TRUE(view.Got(WM_KEYUP, c.vk));
    }

    // Any other key goes to the view after the edit had it.
    view.keys.clear();
    input::PressKey(VK_RETURN);
    Pump();
    EXPECT_TRUE(view.Got(WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(view.Got(WM_KEYUP, VK_RETURN));
}

TEST_F(FdxComBoxTest, TheEditIsRedOnGrey) {
    // A memory DC is enough: the handler sets its colours on it and the test reads them back.
    HDC dc = CreateCompatibleDC(nullptr);
    // An edit asks its parent for its colours, so the message goes to the combo, with the edit in
    // lParam.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessage(combo, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(216, 216, 216));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // One brush for the control's life.
    EXPECT_EQ(SendMessage(combo, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)),
              reinterpret_cast<LRESULT>(brush));
    DeleteDC(dc);

    // On the screen: grey behind the text, the text in red, nothing black.
    SetWindowText(combo, L"banana");
    SetFocus(view.m_hWnd);  // no selection highlight
    RECT client{};
    GetClientRect(edit, &client);
    // Near the right edge, where the short text does not reach.
    EXPECT_EQ(Pixel(edit, client.right - 2, client.bottom / 2), RGB(216, 216, 216));
    RECT onScreen{};
    // CountPixels works in screen coordinates, so the window rectangle is taken, not the client
    // one.
    GetWindowRect(edit, &onScreen);
    EXPECT_GT(CountPixels(onScreen, [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 100; }), 0);
    // Smoothed red on grey never gets this dark; a match would mean text drawn in the default
    // black.
    EXPECT_EQ(CountPixels(onScreen, [](COLORREF c) { return GetRValue(c) < 60 && GetGValue(c) < 60; }), 0);
}

TEST_F(FdxComBoxTest, ListItemsAreGreyTheSelectedOneLighterWithBlackText) {
    // Item 1 is selected before the list opens, so it has an unselected neighbour on either side.
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT drop{};
    // The rectangle comes in screen coordinates, as ScreenAt and CountPixels expect.
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
    // Inside the list's 1-pixel border, 40 pixels an item.
    auto row = [&](int i) { return RECT{drop.left + 1, drop.top + 1 + 40 * i, drop.right - 1, drop.top + 1 + 40 * (i + 1)}; };
    const COLORREF fills[] = {RGB(218, 218, 218), RGB(238, 238, 238), RGB(218, 218, 218)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RECT r = row(i);
        // The upper right corner of the item shows its fill, clear of the text.
        EXPECT_EQ(ScreenAt(r.right - 3, r.top + 3), fills[i]);
    }
    // An exact match: neither fill is pure white, so what counts here is the text of an unselected
    // item.
    auto white = [](COLORREF c) { return c == RGB(255, 255, 255); };
    auto dark = [](COLORREF c) { return GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60; };
    EXPECT_GT(CountPixels(row(0), white), 0);
    EXPECT_EQ(CountPixels(row(0), dark), 0);
    EXPECT_GT(CountPixels(row(1), dark), 0);
    EXPECT_EQ(CountPixels(row(1), white), 0);
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// ---------------------------------------------------------------- list box

class FdxListBoxTest : public FdxLists {
protected:
    void SetUp() override {
        FdxLists::SetUp();
        // With variable item heights the list asks for the height of each item as it is added.
        list = Child(WC_LISTBOX, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY, kListId, RECT{10, 10, 130, 300});
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(fdx.SubclassWindow(list));
        font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
        // Set before the first item, because the heights are measured with the font in force at
        // that time.
        fdx.SetFont(font);
    }
    void TearDown() override {
        // The window goes first: the list uses the font up to its end, so the font is deleted
        // after it.
        FdxLists::TearDown();
        DeleteObject(font);
    }
    // The height `text` takes drawn with word breaks across the list's width.
    int WrappedHeight(const wchar_t* text, UINT extra = DT_WORDBREAK) {
        // The rectangle has the list's client width and no height. DT_CALCRECT draws nothing and
        // extends the bottom to fit the text. extra replaces the word break, so DT_SINGLELINE
        // measures a single line.
        RECT client{};
        GetClientRect(list, &client);
        RECT rc{0, 0, client.right, 0};
        HDC dc = GetDC(list);
        // The same font as the list's, or the measured height would not be comparable with its
        // items.
        HGDIOBJ old = SelectObject(dc, font);
        DrawText(dc, text, -1, &rc, extra | DT_CALCRECT | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        return rc.bottom - rc.top;
    }

    CFdxListBox fdx;
    HWND list = nullptr;
    HFONT font = nullptr;
};

// 27 full-width characters of 16 pixels need 432 pixels, while the list is 120 wide, so the text
// wraps to three lines or more.
constexpr const wchar_t* kLongText = L"上传数据包之前请先检查网络连接是否正常并确认服务器地址";

TEST_F(FdxListBoxTest, ALongTextWrapsAndItsItemIsAsHighAsTheWrappedText) {
    EXPECT_EQ(fdx.AddString(L"系统设置"), 0);
    EXPECT_EQ(fdx.AddString(kLongText), 1);
    const int line = WrappedHeight(L"系统设置", DT_SINGLELINE);
    const int wrapped = WrappedHeight(kLongText);
    ASSERT_GT(line, 0);
    // Makes sure that the text really wraps; otherwise both items would be equally high and the
    // heights below would prove little.
    EXPECT_GE(wrapped, 3 * line);
    EXPECT_EQ(fdx.GetItemHeight(0), line);
    EXPECT_EQ(fdx.GetItemHeight(1), wrapped);
    RECT rc{};
    ASSERT_NE(fdx.GetItemRect(1, &rc), LB_ERR);
    // Item 1 starts right where the single line of item 0 ends.
    EXPECT_EQ(rc.top, line);
    EXPECT_EQ(rc.bottom - rc.top, wrapped);
    // An empty item keeps one line.
    EXPECT_EQ(fdx.AddString(L""), 2);
    // The expected height is measured with a blank, since an empty text has no line to measure.
    EXPECT_EQ(fdx.GetItemHeight(2), WrappedHeight(L" "));
}

TEST_F(FdxListBoxTest, AddStringAppendsWithItsColourAndAddEntryInsertsWithTheGivenData) {
    EXPECT_EQ(fdx.AddString(L"a"), 0);
    EXPECT_EQ(fdx.AddString(L"b"), 1);
    // A COLORREF holds red in its lowest byte: 240 is 0xF0 and 122 is 0x7A, so 0x7A7AF0 is the
    // same value as the RGB(240, 122, 122) expected of the next item.
    EXPECT_EQ(fdx.GetItemData(0), 0x7A7AF0u);
    EXPECT_EQ(fdx.GetItemData(1), static_cast<DWORD_PTR>(RGB(240, 122, 122)));
    // Inserted at index 0 with its own data; "a" moves to index 1, where its text is read below.
    EXPECT_EQ(fdx.AddEntry(L"first", 0x123456, 0), 0);
    EXPECT_EQ(fdx.GetCount(), 3);
    EXPECT_EQ(fdx.GetItemData(0), 0x123456u);
    CString text;
    fdx.GetText(1, text);
    EXPECT_EQ(text.str(), L"a");
    // Index 7 lies beyond the three items: the call reports an error and adds nothing.
    EXPECT_EQ(fdx.AddEntry(L"bad", 1, 7), LB_ERR);
    EXPECT_EQ(fdx.GetCount(), 3);
}

TEST_F(FdxListBoxTest, KeysGoToTheViewAndNotToTheList) {
    fdx.AddString(L"a");
    fdx.AddString(L"b");
    // Starts on the first of two items, so a list that acted on the Down key would move to 1.
    fdx.SetCurSel(0);
    fdx.SetFocus();
    input::PressKey(VK_DOWN);
    Pump();
    EXPECT_EQ(fdx.GetCurSel(), 0);
    EXPECT_TRUE(view.Got(WM_KEYDOWN, VK_DOWN));
    EXPECT_TRUE(view.Got(WM_KEYUP, VK_DOWN));
}

TEST_F(FdxListBoxTest, SelectedInHighlightColoursEveryOtherItemOnTheDeselectionColour) {
    fdx.AddString(L"一");
    fdx.AddString(L"二");
    fdx.AddString(L"三");
    fdx.SetCurSel(0);
    // Has the whole list redrawn, unselected items included, not just the one whose selection
    // changed.
    fdx.Invalidate();
    RECT r0{}, r1{};
    fdx.GetItemRect(0, &r0);
    fdx.GetItemRect(1, &r1);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // The same colour that AddString gives its items as their data.
    const COLORREF deselected = RGB(240, 122, 122);
    // The whole list drawn: unselected items look as deselected ones do.
    EXPECT_EQ(Pixel(list, r0.right - 3, r0.top + 2), highlight);
    EXPECT_EQ(Pixel(list, r1.right - 3, r1.top + 2), deselected);

    // The selection moves: the old item is deselected, the new one lit.
    fdx.SetCurSel(1);
    // No Invalidate this time: the change of selection alone has to repaint both items.
    EXPECT_EQ(Pixel(list, r0.right - 3, r0.top + 2), deselected);
    EXPECT_EQ(Pixel(list, r1.right - 3, r1.top + 2), highlight);
}

}  // namespace
