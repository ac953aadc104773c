// Which controls hand their keys to the view, and that the native control
// then does not see them.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

// Sends one key-down and one key-up straight to each control, so no focus is needed, and checks
// what the view records.
TEST_F(FdxBasicTest, KeyForwardingTable) {
    struct Case {
        const char* name;
        HWND control;
        bool forwards;
    };
    const Case cases[] = {
        {"button", view.ok, true},
        {"edit", view.code, true},
        {"masked edit", view.password, true},
        {"multi-line edit", view.note, true},
        {"tab control", view.tab, true},
        {"static", view.top, false},
        {"native button", view.GetDlgItem(IDC_PLAIN), false},
    };
    // Repeat count 1 in the low word and scan code 0x48 in bits 16 to 23. The key-up value adds
    // bits 30 and 31, as Windows does for a released key. Distinct values show that lParam arrives
    // unchanged.
    const LPARAM down = 0x00480001;
    const LPARAM up = static_cast<LPARAM>(0xC0480001u);
    for (const Case& c : cases) {
        view.keys.clear();
        SendMessage(c.control, WM_KEYDOWN, VK_DOWN, down);
        SendMessage(c.control, WM_KEYUP, VK_DOWN, up);
        if (!c.forwards) {
            EXPECT_TRUE(view.keys.empty()) << c.name;
            continue;
        }
        // An assertion that stops the test, because the lines below index both entries.
        ASSERT_EQ(view.keys.size(), 2u) << c.name;
        EXPECT_EQ(view.keys[0].msg, static_cast<UINT>(WM_KEYDOWN)) << c.name;
        EXPECT_EQ(view.keys[0].wParam, static_cast<WPARAM>(VK_DOWN)) << c.name;
        EXPECT_EQ(view.keys[0].lParam, down) << c.name;
        EXPECT_EQ(view.keys[1].msg, static_cast<UINT>(WM_KEYUP)) << c.name;
        EXPECT_EQ(view.keys[1].wParam, static_cast<WPARAM>(VK_DOWN)) << c.name;
        EXPECT_EQ(view.keys[1].lParam, up) << c.name;
    }
}

TEST_F(FdxBasicTest, ArrowKeysInAnEditGoToTheViewAndLeaveTheCaret) {
    HWND code = view.code;
    Tap(code);
    ASSERT_EQ(GetFocus(), code);
    // An empty selection at 5 puts the caret behind the fifth character. If the edit handled the
    // keys itself, Left would move it to 4 and Home to 0.
    SendMessage(code, EM_SETSEL, 5, 5);
    view.keys.clear();
    Press(VK_UP);
    Press(VK_LEFT);
    Press(VK_HOME);
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(code, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 5u);

    const UINT expected[][2] = {{WM_KEYDOWN, VK_UP},   {WM_KEYUP, VK_UP},   {WM_KEYDOWN, VK_LEFT},
                                {WM_KEYUP, VK_LEFT},   {WM_KEYDOWN, VK_HOME}, {WM_KEYUP, VK_HOME}};
    ASSERT_EQ(view.keys.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(view.keys[i].msg, expected[i][0]) << i;
        EXPECT_EQ(view.keys[i].wParam, static_cast<WPARAM>(expected[i][1])) << i;
        // The focus recorded with each key shows that the edit still had it when the view was
        // told.
        EXPECT_EQ(view.keys[i].focus, code) << i;
    }
    // Typed characters still reach the edit.
    Press('6');
    wchar_t text[16] = {};
    GetWindowText(code, text, 16);
    EXPECT_STREQ(text, L"123456");
}

TEST_F(FdxBasicTest, SpaceOnAFocusedButtonDoesNotPressIt) {
    Tap(view.ok);
    ASSERT_EQ(view.clicks, 1);  // the tap itself
    view.keys.clear();
    Press(VK_SPACE);
    EXPECT_EQ(view.clicks, 1);
    // One key-down and one key-up reached the view, while the click count stayed at the tap's 1.
    ASSERT_EQ(view.keys.size(), 2u);
    EXPECT_EQ(view.keys[0].wParam, static_cast<WPARAM>(VK_SPACE));

    // A native push button clicks on the space bar, for comparison.
    HWND plain = view.GetDlgItem(IDC_PLAIN);
    Tap(plain);
    EXPECT_FALSE(SendMessage(plain, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // Only the key-down is sent: a native button stays pushed until the space bar is released, so
    // the state can be read in between.
    SendMessage(plain, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(SendMessage(plain, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The same lone key-down leaves the owner-drawn button unpushed, because it goes to the view
    // instead.
    SendMessage(view.ok, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(SendMessage(view.ok, BM_GETSTATE, 0, 0) & BST_PUSHED);
}

TEST_F(FdxBasicTest, ArrowKeysOnATabControlDoNotChangeTheTab) {
    HWND tab = view.tab;
    SetFocus(tab);
    ASSERT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    view.keys.clear();
    // A native tab control would move the selection from tab 0 to tab 1 here.
    Press(VK_RIGHT);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    ASSERT_EQ(view.keys.size(), 2u);
    EXPECT_EQ(view.keys[0].wParam, static_cast<WPARAM>(VK_RIGHT));
    EXPECT_EQ(view.keys[0].focus, tab);
}

}  // namespace
