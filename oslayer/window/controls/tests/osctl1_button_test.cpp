// Conformance: buttons as a CE program clicks, checks and draws them.
#include "osctl1_support.h"
#include "oslayer/dialog.h"

using namespace osctl1;

namespace {

// Drives button controls with mouse, key and button messages and checks their state, their pixels
// and what the parent window hears. Each test creates its buttons through the fixture's parent,
// which records notifications for Count, Of and Codes to query; Clear starts a new count.
// SendMessage returns after the button has handled the message, so results can be checked at once,
// while posted messages need Pump first. Some tests set parent.answer to let the parent react
// while the button is still in the middle of its own handling.
void Click(HWND button, int x = 5, int y = 5) {
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    SendMessage(button, WM_LBUTTONUP, 0, At(x, y));
}

LRESULT Check(HWND button) { return SendMessage(button, BM_GETCHECK, 0, 0); }

// GoogleTest builds a new fixture for every test, so each starts with its own parent and record,
// and control ids may repeat from test to test.
class ButtonTest : public ::testing::Test {
protected:
    ParentWindow parent;
};

TEST_F(ButtonTest, ReleaseInsideClicksReleaseOutsideDoesNot) {
    HWND button = parent.Child(WC_BUTTON, L"登   录", BS_PUSHBUTTON, IDOK);
    wchar_t cls[32] = {};
    GetClassName(button, cls, 32);
    EXPECT_STREQ(cls, L"Button");  // views compare it exactly

    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    EXPECT_EQ(GetFocus(), button);
    // Capture is what lets a real press hear of moves and of the release outside the button; it
    // has to be gone after the release, or later mouse input would still go to this button.
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessage(button, WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 1);
    Note click = parent.Of(WM_COMMAND)[0];
    EXPECT_EQ(click.id, IDOK);
    EXPECT_EQ(click.from, button);

    // Sliding off before the release cancels; sliding back on clicks.
    parent.Clear();
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    SendMessage(button, WM_MOUSEMOVE, MK_LBUTTON, At(300, 5));
    EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessage(button, WM_LBUTTONUP, 0, At(300, 5));
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 0);
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    // Out and back within one press: the state is judged at the release, so this counts as exactly
    // one click after the cancelled one above.
    SendMessage(button, WM_MOUSEMOVE, MK_LBUTTON, At(300, 5));
    SendMessage(button, WM_MOUSEMOVE, MK_LBUTTON, At(6, 6));
    SendMessage(button, WM_LBUTTONUP, 0, At(6, 6));
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 1);
}

TEST_F(ButtonTest, BmClickAndTheSpaceBarClickEnabledButtonsOnly) {
    HWND button = parent.Child(WC_BUTTON, L"OK", BS_DEFPUSHBUTTON, 1);
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 1);
    PostMessage(button, BM_CLICK, 0, 0);  // as the views do on Enter
    // The posted message waits in the queue; without Pump the count would still be 1.
    Pump();
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 2);

    SendMessage(button, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The key going down only pushes the button, so the count stays at 2; the click comes with the
    // key going up.
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 2);
    SendMessage(button, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 3);

    EnableWindow(button, FALSE);
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 3);
}

TEST_F(ButtonTest, CheckBoxesFollowTheirKind) {
    HWND autoBox = parent.Child(WC_BUTTON, L"禁用锁屏", BS_AUTOCHECKBOX, 1000);
    HWND plainBox = parent.Child(WC_BUTTON, L"plain", BS_CHECKBOX, 1001, RECT{10, 40, 130, 60});
    HWND three = parent.Child(WC_BUTTON, L"three", BS_AUTO3STATE, 1002, RECT{10, 70, 130, 90});
    EXPECT_EQ(Check(autoBox), BST_UNCHECKED);
    Click(autoBox);
    EXPECT_EQ(Check(autoBox), BST_CHECKED);
    Click(autoBox);
    EXPECT_EQ(Check(autoBox), BST_UNCHECKED);
    // Counted before the other boxes are touched, so the two clicks are those of autoBox: checking
    // and unchecking report alike.
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 2);

    // A plain check box only reports the click; the program checks it.
    Click(plainBox);
    EXPECT_EQ(Check(plainBox), BST_UNCHECKED);
    SendMessage(plainBox, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(plainBox), BST_CHECKED);
    SendMessage(plainBox, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(Check(plainBox), BST_CHECKED);  // two states only

    // The cycle is unchecked, checked, indeterminate, unchecked: two clicks reach the third state
    // and one more returns to the start.
    Click(three);
    Click(three);
    EXPECT_EQ(Check(three), BST_INDETERMINATE);
    Click(three);
    EXPECT_EQ(Check(three), BST_UNCHECKED);

    HWND push = parent.Child(WC_BUTTON, L"push", BS_PUSHBUTTON, 1003, RECT{10, 100, 130, 120});
    // A push button has no check state, so setting one has no effect.
    SendMessage(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(push), BST_UNCHECKED);
}

// WS_GROUP opens a group that runs in creation order up to the next control with the style: gprs,
// wifi and third belong together, and other starts a new group. Clicking the middle, the last and
// then the first button makes the clearing work in both directions.
TEST_F(ButtonTest, AutoRadioButtonsCheckOneOfTheirGroup) {
    HWND gprs = parent.Child(WC_BUTTON, L"GPRS", BS_AUTORADIOBUTTON | WS_GROUP, 203, RECT{10, 10, 100, 30});
    HWND wifi = parent.Child(WC_BUTTON, L"WIFI", BS_AUTORADIOBUTTON, 204, RECT{10, 40, 100, 60});
    HWND third = parent.Child(WC_BUTTON, L"third", BS_AUTORADIOBUTTON, 205, RECT{10, 70, 100, 90});
    HWND other = parent.Child(WC_BUTTON, L"other group", BS_AUTORADIOBUTTON | WS_GROUP, 206, RECT{10, 100, 100, 120});
    // Checked beforehand as a witness: it has to stay checked through all the clicks in the
    // neighbouring group.
    SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);

    Click(wifi);
    EXPECT_EQ(Check(gprs), BST_UNCHECKED);
    EXPECT_EQ(Check(wifi), BST_CHECKED);
    EXPECT_EQ(Check(third), BST_UNCHECKED);
    EXPECT_EQ(Check(other), BST_CHECKED);
    Click(third);
    EXPECT_EQ(Check(wifi), BST_UNCHECKED);
    EXPECT_EQ(Check(third), BST_CHECKED);
    Click(gprs);
    EXPECT_EQ(Check(gprs), BST_CHECKED);
    EXPECT_EQ(Check(third), BST_UNCHECKED);
    EXPECT_EQ(Check(other), BST_CHECKED);
    // Three clicks give three notifications. Neither BM_SETCHECK nor the automatic clearing of the
    // other buttons adds a BN_CLICKED.
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 3);

    // The checked radio button is the group's tab stop.
    EXPECT_TRUE(GetWindowLong(gprs, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLong(third, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(SendMessage(wifi, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_RADIOBUTTON));

    // Plain radio buttons leave the checking to the program.
    HWND plain = parent.Child(WC_BUTTON, L"plain", BS_RADIOBUTTON | WS_GROUP, 207, RECT{10, 130, 100, 150});
    Click(plain);
    EXPECT_EQ(Check(plain), BST_UNCHECKED);
}

TEST_F(ButtonTest, DialogCodesTellTheDialogManagerTheKind) {
    struct Case {
        DWORD style;
        UINT code;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {BS_AUTOCHECKBOX, DLGC_BUTTON},
        {BS_RADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {BS_GROUPBOX, DLGC_STATIC},
        {BS_OWNERDRAW, DLGC_BUTTON},
    };
    int id = 100;
    for (const Case& c : cases) {
        HWND button = parent.Child(WC_BUTTON, L"x", c.style, ++id);
        EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(c.code)) << c.style;
        // Every case puts its button in the same default place, so each is removed before the next
        // is made.
        DestroyWindow(button);
    }
    // The dialog manager moves the default by restyling.
    HWND button = parent.Child(WC_BUTTON, L"x", BS_PUSHBUTTON, 200);
    SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The answer follows the current style, not the one given at creation.
    EXPECT_EQ(SendMessage(button, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
    // A group box lets the stylus through to the controls it frames.
    HWND group = parent.Child(WC_BUTTON, L"司机", BS_GROUPBOX, 201, RECT{0, 0, 200, 200});
    // HTTRANSPARENT makes the system go on looking for a window underneath, which is how controls
    // inside the frame get the input.
    EXPECT_EQ(SendMessage(group, WM_NCHITTEST, 0, At(50, 50)), HTTRANSPARENT);
    EXPECT_TRUE(GetWindowLong(group, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

// Sends the sequence of a real double click: down, up, double click, up. Where a kind does not
// report double clicks, the second tap counts as a press and its release clicks again, giving 2
// and 0. Otherwise the second tap sends BN_DBLCLK and its release adds no click, giving 1 and 1.
TEST_F(ButtonTest, SecondTapOfADoubleClickByKind) {
    struct Case {
        DWORD style;
        int clicks;
        int doubles;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, 2, 0},
        {BS_PUSHBUTTON | BS_NOTIFY, 1, 1},
        {BS_OWNERDRAW, 1, 1},
        {BS_RADIOBUTTON, 1, 1},
        {BS_AUTOCHECKBOX, 2, 0},
    };
    int id = 10;
    for (const Case& c : cases) {
        HWND button = parent.Child(WC_BUTTON, L"x", c.style, ++id);
        // The expected numbers are per case, so the record of the previous button has to go.
        parent.Clear();
        SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        SendMessage(button, WM_LBUTTONUP, 0, At(5, 5));
        SendMessage(button, WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 5));
        SendMessage(button, WM_LBUTTONUP, 0, At(5, 5));
        EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), c.clicks) << std::hex << c.style;
        EXPECT_EQ(parent.Count(WM_COMMAND, BN_DBLCLK), c.doubles) << std::hex << c.style;
        DestroyWindow(button);
    }
}

// Focus goes to quiet, to notify and back to quiet. The one gain and one loss of notify are the
// whole expected list; quiet gains focus twice and loses it once without a word.
TEST_F(ButtonTest, FocusNotificationsNeedBsNotify) {
    HWND quiet = parent.Child(WC_BUTTON, L"quiet", BS_PUSHBUTTON, 1);
    HWND notify = parent.Child(WC_BUTTON, L"notify", BS_PUSHBUTTON | BS_NOTIFY, 2, RECT{10, 40, 130, 60});
    SetFocus(quiet);
    EXPECT_TRUE(SendMessage(quiet, BM_GETSTATE, 0, 0) & BST_FOCUS);
    SetFocus(notify);
    SetFocus(quiet);
    std::vector<UINT> expected{BN_SETFOCUS, BN_KILLFOCUS};
    EXPECT_EQ(parent.Codes(WM_COMMAND), expected);
    for (const Note& n : parent.Of(WM_COMMAND)) EXPECT_EQ(n.id, 2);
}

TEST_F(ButtonTest, OwnerDrawButtonAsksItsParentToDraw) {
    HWND button = parent.Child(WC_BUTTON, L"清除", BS_OWNERDRAW, 1007, RECT{20, 20, 100, 50});
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    parent.answer = [&](UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_DRAWITEM) return false;
        auto dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        FillRect(dis->hDC, &dis->rcItem, green);
        *result = TRUE;
        return true;
    };
    UpdateWindow(button);
    oslayer::window::PaintPending();
    auto draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    // A reference into draws, valid until draws is assigned again further down.
    const DRAWITEMSTRUCT& dis = draws.back().draw;
    EXPECT_EQ(draws.back().id, 1007);
    EXPECT_EQ(dis.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(dis.CtlID, 1007u);
    EXPECT_EQ(dis.hwndItem, button);
    EXPECT_EQ(dis.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(dis.rcItem.left, 0);
    // The item rectangle is in the button's client coordinates: 20 to 100 across becomes 0 to 80,
    // and 20 to 50 down becomes 0 to 30.
    EXPECT_EQ(dis.rcItem.right, 80);
    EXPECT_EQ(dis.rcItem.bottom, 30);
    EXPECT_EQ(dis.itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(ScreenPixel(button, 40, 15), RGB(0, 200, 0));

    // Pressing and focusing redraw the state at once.
    parent.Clear();
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    bool selected = false;
    bool focused = false;
    // For WM_DRAWITEM the recorded code is compared with the draw action. Pressing both selects
    // and focuses, and the flags gather the two draws in whichever order they come.
    for (const Note& n : parent.Of(WM_DRAWITEM)) {
        selected |= n.code == ODA_SELECT && (n.draw.itemState & ODS_SELECTED);
        focused |= n.code == ODA_FOCUS && (n.draw.itemState & ODS_FOCUS);
    }
    EXPECT_TRUE(selected);
    EXPECT_TRUE(focused);
    SendMessage(button, WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 1);

    EnableWindow(button, FALSE);
    parent.Clear();
    // The record was cleared after disabling, so this forces a fresh draw whose state can be
    // checked.
    InvalidateRect(button, nullptr, TRUE);
    UpdateWindow(button);
    draws = parent.Of(WM_DRAWITEM);
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(draws.back().draw.itemState & ODS_DISABLED);
    // The button goes before the brush, because parent.answer would still fill with green on a
    // further WM_DRAWITEM.
    DestroyWindow(button);
    DeleteObject(green);
}

TEST_F(ButtonTest, ParentMayDestroyTheButtonFromItsClick) {
    HWND button = parent.Child(WC_BUTTON, L"返回", BS_PUSHBUTTON, IDCANCEL);
    // The window is destroyed while the button is still inside its BM_CLICK handling. The button
    // has to get back out of that call and leave no mouse capture behind.
    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) DestroyWindow(reinterpret_cast<HWND>(lParam));
        return false;
    };
    SendMessage(button, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, PushedFaceDiffersFromTheRestingOne) {
    // The empty caption keeps glyphs away from the sampled pixels.
    HWND button = parent.Child(WC_BUTTON, L"", BS_PUSHBUTTON, 1, RECT{10, 10, 70, 40});
    COLORREF resting = ScreenPixel(button, 1, 5);  // just inside the frame: the 3D edge
    SendMessage(button, BM_SETSTATE, TRUE, 0);
    COLORREF pushed = ScreenPixel(button, 1, 5);
    EXPECT_NE(resting, pushed);
    SendMessage(button, BM_SETSTATE, FALSE, 0);
    // Same pixel, same colour as at the start: the pushed look must not linger once the state is
    // reset.
    EXPECT_EQ(ScreenPixel(button, 1, 5), resting);
    EXPECT_EQ(ScreenPixel(button, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
}

}  // namespace
