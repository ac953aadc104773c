// Conformance: the combo box as a CE program uses it: an edit child at
// (3, 3) whose typing reaches the parent as CBN_EDITUPDATE / CBN_EDITCHANGE
// so the program can complete the text from the list; arrow keys; the
// drop-down list under the stylus; owner-drawn items of the owner's size.
#include <cwctype>
#include <string>

#include "osctl2_support.h"

using namespace osctl2;

namespace {

constexpr int kComboId = 207;

LRESULT AddItem(HWND combo, const wchar_t* text) {
    return SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

std::wstring ItemText(HWND combo, int index) {
    int n = static_cast<int>(SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (n < 0) return L"<err>";
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// What a program does to complete typed text: it finds the edit child at
// (3, 3) and subclasses it to see the keys (Delete and Backspace must not
// complete again), and on CBN_EDITUPDATE selects the first item that begins
// with the text, leaving the completed part selected.
class Completion {
public:
    explicit Completion(HWND combo) : combo_(combo) {
        self_ = this;
        edit_ = ChildWindowFromPoint(combo, POINT{3, 3});
        editProc_ = reinterpret_cast<WNDPROC>(SetWindowLong(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EditKeys)));
    }
    ~Completion() {
        if (IsWindow(edit_)) SetWindowLong(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
        self_ = nullptr;
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    HWND Edit() const { return edit_; }

    void OnEditUpdate() {
        if (!complete_) return;
        std::wstring typed = WindowText(combo_);
        DWORD start = 0, end = 0;
        SendMessage(combo_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (SendMessage(combo_, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(typed.c_str())) == CB_ERR) {
            SetWindowText(combo_, typed.c_str());
            SendMessage(combo_, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
            return;
        }
        const int n = static_cast<int>(typed.size());
        if (end >= static_cast<DWORD>(n)) {
            SendMessage(combo_, CB_SETEDITSEL, 0, MAKELPARAM(n, -1));
        } else {
            SendMessage(combo_, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
        }
    }

private:
    static LRESULT EditKeys(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        Completion* self = self_;
        if (self && msg == WM_KEYDOWN) self->complete_ = wParam != VK_DELETE && wParam != VK_BACK;
        return CallWindowProc(self ? self->editProc_ : nullptr, hwnd, msg, wParam, lParam);
    }

    static inline Completion* self_ = nullptr;
    HWND combo_;
    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    bool complete_ = true;
};

class ComboBoxControlTest : public ::testing::Test {
protected:
    HWND Make(DWORD style, RECT rc = RECT{10, 10, 150, 110}) { return parent.Child(WC_COMBOBOX, style, kComboId, rc); }
    Parent parent;
};

TEST_F(ComboBoxControlTest, TypingInTheEditChildLetsTheParentCompleteFromTheList) {
    HWND combo = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL);
    ASSERT_NE(combo, nullptr);
    for (const wchar_t* t : {L"apple", L"apricot", L"banana", L"司机"}) AddItem(combo, t);
    Completion completion(combo);
    HWND edit = completion.Edit();
    ASSERT_NE(edit, combo);
    ASSERT_EQ(GetParent(edit), combo);
    wchar_t cls[16] = {};
    GetClassName(edit, cls, 16);
    std::wstring name = cls;
    for (auto& c : name) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    EXPECT_EQ(name, L"edit");

    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_COMMAND && LOWORD(wParam) == kComboId && HIWORD(wParam) == CBN_EDITUPDATE) completion.OnEditUpdate();
        return false;
    };
    SetFocus(combo);  // the focus goes on to the edit
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SETFOCUS), 1);
    parent.Clear();

    oslayer::window::input::TypeText(L"ap");
    Pump();
    EXPECT_EQ(WindowText(combo), L"apple");
    EXPECT_EQ(WindowText(edit), L"apple");
    EXPECT_EQ(EditSelection(edit), std::make_pair(2u, 5u));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    // One update and one change per typed character, in that order; the
    // combo's own setting of the text is not reported as typing.
    std::vector<UINT> expected{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE};
    EXPECT_EQ(parent.Codes(WM_COMMAND), expected);
    for (const Note& n : parent.Of(WM_COMMAND)) EXPECT_EQ(n.from, combo);

    // Typing over the selected rest narrows to the next item.
    oslayer::window::input::TypeText(L"r");
    Pump();
    EXPECT_EQ(WindowText(combo), L"apricot");
    EXPECT_EQ(EditSelection(edit), std::make_pair(3u, 7u));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);

    // Backspace removes the completed part without completing again; the
    // text is no longer an item, so nothing is selected.
    parent.Clear();
    oslayer::window::input::PressKey(VK_BACK);
    Pump();
    EXPECT_EQ(WindowText(combo), L"apr");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_EDITCHANGE), 1);

    // Text that begins no item is put back as typed.
    SetWindowText(combo, L"");
    oslayer::window::input::TypeText(L"x");
    Pump();
    EXPECT_EQ(WindowText(combo), L"x");
    EXPECT_EQ(EditSelection(edit), std::make_pair(1u, 1u));

    // Chinese text arrives as characters and completes the same way.
    SetWindowText(combo, L"");
    oslayer::window::input::TypeText(L"司");
    Pump();
    EXPECT_EQ(WindowText(combo), L"司机");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(ComboBoxControlTest, ArrowKeysInTheEditMoveTheSelectionUntilTheEnds) {
    HWND combo = Make(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    for (const wchar_t* t : {L"收派员", L"司机", L"仓管"}) AddItem(combo, t);
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    HWND edit = ChildWindowFromPoint(combo, POINT{3, 3});
    EXPECT_EQ(WindowText(edit), L"司机");
    SetFocus(combo);
    parent.Clear();

    oslayer::window::input::PressKey(VK_DOWN);
    Pump();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(WindowText(edit), L"仓管");
    EXPECT_EQ(EditSelection(edit), std::make_pair(0u, 2u));
    ASSERT_EQ(parent.Count(WM_COMMAND, CBN_SELCHANGE), 1);
    EXPECT_EQ(parent.Notices(CBN_SELCHANGE)[0].comboSel, 2);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_EDITCHANGE), 0);

    oslayer::window::input::PressKey(VK_DOWN);  // already the last
    Pump();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SELCHANGE), 1);

    SendMessage(combo, CB_SETCURSEL, 0, 0);
    oslayer::window::input::PressKey(VK_UP);  // already the first
    Pump();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SELCHANGE), 1);

    // The program's own calls.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(WindowText(edit), L"");
    EXPECT_EQ(SendMessage(combo, CB_SETITEMDATA, 2, 3), CB_OKAY);
    EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 2, 0), 3);
    EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"司机")), 1);
    EXPECT_EQ(SendMessage(combo, CB_LIMITTEXT, 4, 0), TRUE);
    SetWindowText(combo, L"abcdefg");
    EXPECT_EQ(WindowText(combo), L"abcdefg");  // the limit is for typing
    EXPECT_EQ(SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3)), TRUE);
    EXPECT_EQ(EditSelection(edit), std::make_pair(1u, 3u));
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(WindowText(combo), L"");
}

TEST_F(ComboBoxControlTest, TheDroppedListTakesATapAndClosesWithItsNotifications) {
    HWND combo = Make(CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, RECT{10, 10, 150, 150});
    for (const wchar_t* t : {L"c", L"a", L"b"}) AddItem(combo, t);
    EXPECT_EQ(ItemText(combo, 0), L"a");
    RECT window{};
    GetWindowRect(combo, &window);
    EXPECT_LT(window.bottom - window.top, 140);  // as high as the closed combo

    SendMessage(combo, CB_SETCURSEL, 0, 0);
    parent.Clear();
    // A tap on the field of a drop-down list opens it.
    TapAt(combo, 10, 5);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
    RECT drop{};
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
    EXPECT_EQ(drop.top, window.bottom);
    EXPECT_EQ(drop.left, window.left);

    // The list holds the items; a tap on the third chooses it.
    HWND list = WindowFromPoint(POINT{drop.left + 10, drop.top + 4});
    ASSERT_NE(list, nullptr);
    wchar_t cls[16] = {};
    GetClassName(list, cls, 16);
    EXPECT_STREQ(cls, L"ComboLBox");
    int h = static_cast<int>(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    parent.Clear();
    oslayer::window::input::Tap(drop.left + 10, drop.top + 1 + 2 * h + h / 2);
    Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(WindowText(combo), L"c");
    std::vector<UINT> expected{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
    EXPECT_EQ(parent.Codes(WM_COMMAND), expected);

    // A tap anywhere else closes it and keeps the selection.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    parent.Clear();
    oslayer::window::input::Tap(200, 300);
    Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);

    // Keys: F4 opens, arrows move, Enter takes.
    SetFocus(combo);
    oslayer::window::input::PressKey(VK_F4);
    Pump();
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    oslayer::window::input::PressKey(VK_UP);
    oslayer::window::input::PressKey(VK_RETURN);
    Pump();
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
}

// An owner that only starts answering once the queue runs (it subclasses
// the combo after creating it) has its sizes used: the field 25 pixels,
// the items 40.
TEST_F(ComboBoxControlTest, OwnerDrawnComboUsesTheOwnersSizesAndIsToldWhatToDraw) {
    bool answering = false;
    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_MEASUREITEM || !answering) return false;
        auto mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 25 : 40;
        *result = TRUE;
        return true;
    };
    HWND combo = Make(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, RECT{10, 10, 150, 200});
    ASSERT_NE(combo, nullptr);
    AddItem(combo, L"收派员");
    AddItem(combo, L"司机");
    answering = true;
    Pump();
    EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 25);
    EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0), 40);
    RECT window{};
    GetWindowRect(combo, &window);
    EXPECT_EQ(window.bottom - window.top, 27);  // the field and its frame

    // The field is drawn by the owner with the current item, -1 for none.
    parent.Clear();
    InvalidateRect(combo, nullptr, TRUE);
    Pump();
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].draw.itemID, static_cast<UINT>(-1));
    EXPECT_EQ(draws[0].draw.CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_TRUE(draws[0].draw.itemState & ODS_COMBOBOXEDIT);
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    parent.Clear();
    Pump();
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().draw.itemID, 1u);

    // Dropped, the items are drawn for the combo, 40 pixels each.
    parent.Clear();
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    std::vector<Note> items;
    for (const Note& n : parent.Of(WM_DRAWITEM)) {
        if (!(n.draw.itemState & ODS_COMBOBOXEDIT)) items.push_back(n);
    }
    ASSERT_EQ(items.size(), 2u);
    for (const Note& n : items) {
        EXPECT_EQ(n.draw.hwndItem, combo);
        EXPECT_EQ(n.draw.CtlID, static_cast<UINT>(kComboId));
        EXPECT_EQ(n.draw.rcItem.bottom - n.draw.rcItem.top, 40);
    }
    EXPECT_TRUE(items[1].draw.itemState & ODS_SELECTED);
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
