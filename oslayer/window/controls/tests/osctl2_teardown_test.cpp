// Conformance: a parent may destroy a list control while the control is
// telling it something (a view that closes on a selection); the control
// finishes what it was doing without touching what is gone.
#include "osctl2_support.h"

using namespace osctl2;

namespace {

// A test arms DestroyOn with a notification code, then drives a control by tap or key, so the
// window dies inside the very notification it is still sending. `destroyed` counts over the whole
// test, not per control.
class TeardownTest : public ::testing::Test {
protected:
    // The parent destroys the control that sends `code` (WM_COMMAND or
    // WM_NOTIFY), once.
    void DestroyOn(UINT code) {
        // Assigning replaces the handler set by an earlier call, so only the latest code is acted
        // on.
        parent.answer = [this, code](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
            HWND from = nullptr;
            // WM_COMMAND has the code in the high word of wParam and the control in lParam, while
            // WM_NOTIFY carries both in the NMHDR.
            if (msg == WM_COMMAND && HIWORD(wParam) == code) from = reinterpret_cast<HWND>(lParam);
            if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == code) {
                from = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
            }
            if (from && IsWindow(from)) {
                DestroyWindow(from);
                ++destroyed;
            }
            return false;
        };
    }
    Parent parent;
    int destroyed = 0;
};

TEST_F(TeardownTest, ListBoxDestroyedOnItsSelectionChange) {
    HWND list = parent.Child(WC_LISTBOX, LBS_NOTIFY | WS_VSCROLL, 1, RECT{0, 0, 100, 100});
    for (int i = 0; i < 20; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"row"));
    DestroyOn(LBN_SELCHANGE);
    TapAt(list, 10, 3);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(list));

    // The tap went through the mouse path; this list takes the keyboard path to the same
    // notification.
    HWND keyed = parent.Child(WC_LISTBOX, LBS_NOTIFY, 2, RECT{0, 0, 100, 100});
    SendMessage(keyed, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
    SendMessage(keyed, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"b"));
    SetFocus(keyed);
    oslayer::window::input::PressKey(VK_DOWN);
    Pump();
    // The handler armed for the first list is still in place, so the count goes on from 1 to 2.
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(IsWindow(keyed));
}

TEST_F(TeardownTest, ComboBoxDestroyedWhileItsListOrEditTalks) {
    for (UINT code : {static_cast<UINT>(CBN_SELCHANGE), static_cast<UINT>(CBN_SELENDOK), static_cast<UINT>(CBN_CLOSEUP)}) {
        HWND combo = parent.Child(WC_COMBOBOX, CBS_DROPDOWNLIST, 3, RECT{10, 10, 150, 150});
        for (const wchar_t* t : {L"a", L"b", L"c"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        DestroyOn(code);
        SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RECT drop{};
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
        int h = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
        // One and a half item heights below the top of the dropped rectangle, plus one pixel: a
        // height of 16 gives top + 25.
        oslayer::window::input::Tap(drop.left + 5, drop.top + 1 + h + h / 2);
        Pump();
        // The code is printed on failure, since three rounds share this line.
        EXPECT_FALSE(IsWindow(combo)) << code;
    }
    // The edit child's keys.
    HWND combo = parent.Child(WC_COMBOBOX, CBS_DROPDOWN, 4, RECT{10, 10, 150, 150});
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"b"));
    SetFocus(combo);
    DestroyOn(CBN_SELCHANGE);
    oslayer::window::input::PressKey(VK_DOWN);
    Pump();
    EXPECT_FALSE(IsWindow(combo));
    // Losing the focus to a window that destroys it.
    combo = parent.Child(WC_COMBOBOX, CBS_DROPDOWN, 5, RECT{10, 10, 150, 150});
    SetFocus(combo);
    DestroyOn(CBN_KILLFOCUS);
    // Here the notification goes out in the middle of a focus change, not from input.
    SetFocus(parent.hwnd);
    Pump();
    EXPECT_FALSE(IsWindow(combo));
}

TEST_F(TeardownTest, ListViewDestroyedOnItsItemChange) {
    HWND list = parent.Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL, 6, RECT{0, 0, 200, 200});
    LVCOLUMN col{};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 3; ++i) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(L"row");
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEM state{};
    state.state = state.stateMask = LVIS_SELECTED;
    // Item 0 is selected before DestroyOn is armed, so this change does not destroy the list. The
    // tap on row 2 then has an old selection to clear as well as a new one to set.
    SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    DestroyOn(LVN_ITEMCHANGED);
    RECT row{};
    // LVM_GETITEMRECT reads from `left` which part of the item is wanted, then overwrites the
    // rectangle.
    row.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
    TapAt(list, 10, row.top + 2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(list));
}

}  // namespace
