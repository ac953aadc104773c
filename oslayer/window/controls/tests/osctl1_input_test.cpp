// Conformance: the controls driven through the terminal's keypad and stylus
// (the window manager's input road), as a user and the automation use them.
#include "osctl1_support.h"
#include "window/input.h"

using namespace osctl1;
namespace input = oslayer::window::input;

namespace {

// Drives the controls by injecting taps, strokes and key presses at screen positions instead of
// sending messages to a control's procedure. Control geometry comes back in client coordinates, so
// a point passes through ClientToScreen before it is handed to the input functions. After a batch
// of input the tests call Pump to dispatch whatever was queued, and then read the control's state
// and the notes the parent recorded.
POINT OnScreen(HWND hwnd, POINT pt) {
    ClientToScreen(hwnd, &pt);
    return pt;
}

class InputTest : public ::testing::Test {
protected:
    ParentWindow parent;
};

TEST_F(InputTest, KeypadTypingReachesTheFocusedEdit) {
    HWND user = parent.Child(WC_EDIT, L"", ES_AUTOHSCROLL, 204, RECT{10, 10, 200, 34});
    HWND password = parent.Child(WC_EDIT, L"", ES_PASSWORD | ES_NUMBER | ES_AUTOHSCROLL, 203, RECT{10, 40, 200, 64});
    ASSERT_TRUE(input::TapWindow(user));
    Pump();
    EXPECT_EQ(GetFocus(), user);
    input::TypeText(L"ab12");
    Pump();
    EXPECT_EQ(TextOf(user), L"ab12");
    // Backspace leaves "ab1" with the caret at 3, and Shift+Left then selects 2 to 3. The next
    // character therefore replaces the "1" instead of being added after it.
    input::PressKey(VK_BACK);
    input::PressKey(VK_LEFT, MOD_SHIFT);
    Pump();
    EXPECT_EQ(Selection(user), std::make_pair(2u, 3u));
    input::TypeText(L"岚");  // as the input method gives it
    Pump();
    EXPECT_EQ(TextOf(user), L"ab岚");
    // Four typed characters, one backspace and one replacement make six changes. The lower bound
    // leaves room for a replacement that reports more than once.
    EXPECT_GE(parent.Count(WM_COMMAND, EN_CHANGE), 6);

    ASSERT_TRUE(input::TapWindow(password));
    Pump();
    // ES_NUMBER drops the "x" and the "!" and keeps the digits around them, so typing goes on
    // after a refused character.
    input::TypeText(L"6x8!1");
    Pump();
    EXPECT_EQ(TextOf(password), L"681");
}

TEST_F(InputTest, StylusDragMovesTheTrackbarToWhereItIsReleased) {
    HWND tb = parent.Child(TRACKBAR_CLASS, L"", TBS_AUTOTICKS, 1362, RECT{10, 100, 210, 130});
    SendMessage(tb, TBM_SETRANGE, FALSE, MAKELONG(1, 5));
    SendMessage(tb, TBM_SETPOS, TRUE, 1);
    RECT thumb{};
    SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // The press has to land on the thumb to start a drag; beside it the bar would page instead.
    POINT from = OnScreen(tb, POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    RECT channel{};
    SendMessage(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // Three quarters along the channel is position 4 of 1..5.
    POINT to = OnScreen(tb, POINT{channel.left + (channel.right - 1 - channel.left) * 3 / 4, from.y});
    // from.y was already a screen coordinate when it went through OnScreen, so the converted y is
    // not usable. Taking from.y again keeps the stroke level.
    to.y = from.y;

    input::MouseDown(from.x, from.y);
    input::MouseMove((from.x + to.x) / 2, from.y);
    input::MouseMove(to.x, to.y);
    input::MouseUp(to.x, to.y);
    Pump();
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 4);
    auto codes = parent.Codes(WM_HSCROLL);
    // At least one tracking note must come before the final two. The check also keeps the size() -
    // 2 index below from wrapping round.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[codes.size() - 2], static_cast<UINT>(TB_THUMBPOSITION));
    EXPECT_EQ(codes.back(), static_cast<UINT>(TB_ENDTRACK));
    EXPECT_EQ(parent.Of(WM_HSCROLL)[codes.size() - 2].position, 4);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, TapsClickButtonsAndChooseTabs) {
    HWND ok = parent.Child(WC_BUTTON, L"确定", BS_PUSHBUTTON, 1, RECT{10, 10, 80, 35});
    HWND off = parent.Child(WC_BUTTON, L"断开", BS_PUSHBUTTON | WS_DISABLED, 999, RECT{90, 10, 160, 35});
    HWND tab = parent.Child(WC_TABCONTROL, L"", 0, 5, RECT{0, 50, 240, 120});
    for (LPCWSTR name : {L"一", L"二"}) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(name);
        // Index 9 is past the end both times, so each item is appended and the second name ends up
        // at index 1.
        SendMessage(tab, TCM_INSERTITEM, 9, reinterpret_cast<LPARAM>(&item));
    }
    ASSERT_TRUE(input::TapWindow(ok));
    ASSERT_TRUE(input::TapWindow(off));
    RECT second{};
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    POINT p = OnScreen(tab, POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2});
    input::Tap(p.x, p.y);
    Pump();
    auto clicks = parent.Of(WM_COMMAND);
    ASSERT_EQ(parent.Count(WM_COMMAND, BN_CLICKED), 1);
    // Looking at all WM_COMMAND notes, not only the clicks, shows that the disabled button sent
    // nothing at all.
    for (const Note& n : clicks) EXPECT_EQ(n.from, ok);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(parent.Count(WM_NOTIFY, TCN_SELCHANGE), 1);
}

}  // namespace
