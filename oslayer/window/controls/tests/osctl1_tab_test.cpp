// Conformance: the tab control's items, selection and notifications.
#include "osctl1_support.h"

using namespace osctl1;

namespace {

// Checks a tab control's items, its selection and the order in which it tells its parent about
// changes. The tests start from the same three tabs made by Make, whose lParam values are 100 plus
// the index, and CentreOf asks the control where a tab lies so that no text width is assumed.
// Mouse and key messages are sent, not posted, so the notes can be read as soon as the call
// returns.
constexpr int kTabId = 1050;

class TabTest : public ::testing::Test {
protected:
    HWND Make(DWORD style = 0) {
        HWND tab = parent.Child(WC_TABCONTROL, L"", style, kTabId, RECT{0, 0, 240, 120});
        const wchar_t* names[] = {L"司机", L"理货员", L"营业员"};
        for (int i = 0; i < 3; ++i) {
            TCITEM item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.pszText = const_cast<LPWSTR>(names[i]);
            item.lParam = 100 + i;
            // The reply is the index the item received, so this also confirms that the tabs stand
            // in the order of the names.
            EXPECT_EQ(SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)), i);
        }
        return tab;
    }
    // The point is in the tab control's client coordinates, ready to be packed into a mouse
    // message.
    POINT CentreOf(HWND tab, int index) {
        RECT rc{};
        EXPECT_TRUE(SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc)));
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    ParentWindow parent;
};

TEST_F(TabTest, ItemsAreInsertedReadAndTheFirstIsCurrent) {
    HWND tab = Make();
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    wchar_t text[16] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    // When reading, pszText is the caller's buffer and this is its size, so both must be set
    // before the call.
    item.cchTextMax = 16;
    ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, L"理货员");
    EXPECT_EQ(item.lParam, 101);
    // Index 3 is one past the last of the three items.
    EXPECT_FALSE(SendMessage(tab, TCM_GETITEM, 3, reinterpret_cast<LPARAM>(&item)));

    // Items to the right of each other, inside the strip.
    POINT a = CentreOf(tab, 0);
    POINT b = CentreOf(tab, 1);
    EXPECT_LT(a.x, b.x);
    TCHITTESTINFO hit{b, 0};
    EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, TCHT_ONITEM);
    RECT display{0, 0, 240, 120};
    // FALSE turns the control's rectangle into the area left for the page, which starts below the
    // strip. TRUE goes the other way, so applying both must restore the original top and right
    // edges.
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    EXPECT_GT(display.top, b.y);
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
    EXPECT_EQ(display.top, 0);
    EXPECT_EQ(display.right, 240);
}

TEST_F(TabTest, TappingATabNotifiesChangingThenChange) {
    HWND tab = Make();
    POINT p = CentreOf(tab, 2);
    SendMessage(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    SendMessage(tab, WM_LBUTTONUP, 0, At(p.x, p.y));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    auto notes = parent.Of(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 3u);
    // The old tab is still current during the first notification, because the parent may yet
    // refuse. By the second, the control already reports index 2.
    EXPECT_EQ(notes[0].code, TCN_SELCHANGING);
    EXPECT_EQ(notes[0].currentTab, 0);  // still the old one
    EXPECT_EQ(notes[1].code, TCN_SELCHANGE);
    EXPECT_EQ(notes[1].currentTab, 2);
    EXPECT_EQ(notes[2].code, NM_CLICK);
    for (const Note& n : notes) {
        EXPECT_EQ(n.id, kTabId);
        EXPECT_EQ(n.from, tab);
    }

    // Tapping the current tab changes nothing.
    parent.Clear();
    // Cleared notes and a tab that is already current: the parent is not even asked.
    SendMessage(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    EXPECT_EQ(parent.Count(WM_NOTIFY, TCN_SELCHANGING), 0);
}

TEST_F(TabTest, ParentCanRefuseTheChange) {
    HWND tab = Make();
    parent.answer = [](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        // The message is checked first, because lParam points to an NMHDR only for WM_NOTIFY.
        // Everything else is declined and gets default handling.
        if (msg != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != TCN_SELCHANGING) return false;
        *result = TRUE;
        return true;
    };
    POINT p = CentreOf(tab, 1);
    SendMessage(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    // A TRUE answer to TCN_SELCHANGING keeps index 0 current, and no TCN_SELCHANGE follows.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(parent.Count(WM_NOTIFY, TCN_SELCHANGE), 0);
}

TEST_F(TabTest, ProgramSelectionAndDeletionDoNotNotify) {
    HWND tab = Make();
    // The reply is the index that was current before, here 0. An index out of range gives -1 and
    // leaves the selection as it was.
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);

    // Deleting before the current item keeps the same item current.
    EXPECT_TRUE(SendMessage(tab, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    // The current item stood at 2 and moves to 1 when the one before it goes. The insertion at 0
    // below pushes it back to 2.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    // Inserting before it too.
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(L"new");
    SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(SendMessage(tab, TCM_DELETEALLITEMS, 0, 0));
    // With no items left there is no selection, which reads as -1.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_TRUE(parent.Of(WM_NOTIFY).empty());
}

TEST_F(TabTest, KeysMoveTheSelectionAfterTcnKeyDown) {
    HWND tab = Make();
    Key(tab, VK_RIGHT);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    // TCN_KEYDOWN comes first, then the same pair a tap causes. The key's release adds nothing.
    std::vector<UINT> expected{TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE};
    EXPECT_EQ(parent.Codes(WM_NOTIFY), expected);
    Key(tab, VK_LEFT);
    // The first press goes from 1 to 0 and the second stays there, so the selection does not wrap
    // round to the last tab.
    Key(tab, VK_LEFT);  // already at the first
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
}

TEST_F(TabTest, OwnerDrawnTabsAreDrawnByTheParent) {
    HWND tab = Make(TCS_OWNERDRAWFIXED);
    // Paints at once, which makes the control ask for one drawing per tab, in index order.
    UpdateWindow(tab);
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        const DRAWITEMSTRUCT& dis = draws[i].draw;
        EXPECT_EQ(dis.CtlType, static_cast<UINT>(ODT_TAB));
        EXPECT_EQ(dis.CtlID, static_cast<UINT>(kTabId));
        EXPECT_EQ(dis.itemID, i);
        // The value stored as lParam at insertion comes back as itemData, so the parent can tell
        // which item it is drawing.
        EXPECT_EQ(dis.itemData, 100u + i);
        EXPECT_EQ((dis.itemState & ODS_SELECTED) != 0, i == 0);
    }
}

}  // namespace
