// The edit that loses the focus is left in theBiz for Business; the tab
// control never is.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

TEST_F(FdxBasicTest, EditLosingTheFocusIsLeftInTheBiz) {
    Tap(view.code);
    EXPECT_EQ(theBiz.hLastEdit, nullptr);  // not yet: it only gained it
    Tap(view.amount);
    EXPECT_EQ(theBiz.hLastEdit, view.code.m_hWnd);
    Tap(view.ok);
    EXPECT_EQ(theBiz.hLastEdit, view.amount.m_hWnd);
    // Buttons losing the focus leave it alone.
    Tap(view.empty);
    EXPECT_EQ(theBiz.hLastEdit, view.amount.m_hWnd);
    // A multi-line edit counts as an edit too.
    Tap(view.note);
    Tap(view.ok);
    EXPECT_EQ(theBiz.hLastEdit, view.note.m_hWnd);
}

TEST_F(FdxBasicTest, TabControlLosingTheFocusIsNotLeftInTheBiz) {
    Tap(view.tab);
    ASSERT_EQ(GetFocus(), view.tab.m_hWnd);
    Tap(view.ok);
    EXPECT_EQ(theBiz.hLastEdit, nullptr);

    Tap(view.code);
    Tap(view.tab);
    EXPECT_EQ(theBiz.hLastEdit, view.code.m_hWnd);
    Tap(view.ok);
    EXPECT_EQ(theBiz.hLastEdit, view.code.m_hWnd);
}

TEST_F(FdxBasicTest, TabControlStillWorksNatively) {
    HWND tab = view.tab;
    RECT second{};
    ASSERT_TRUE(SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    POINT pt{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    ClientToScreen(tab, &pt);
    oslayer::clock::Advance(1000);
    oslayer::automation::Tap(pt.x, pt.y);
    Pump();
    EXPECT_EQ(GetFocus(), tab);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
}

}  // namespace
