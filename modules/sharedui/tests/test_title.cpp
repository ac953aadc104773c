// The title band: title text, named counters and the tips window.
#include "SharedUITest.h"

#include "GlobalBiz.h"
#include "oslayer/devicesim.h"

using namespace sharedui_test;

namespace {

// Lends theBiz a user for one scope. The pointer leads into the guard itself, so the destructor
// must take it back before the object goes away; it does no harm if the test has already set it to
// null.
struct UserGuard {
    explicit UserGuard(const wchar_t* code) {
        user.userCode = code;
        theBiz.pUserInfo = &user;
    }
    ~UserGuard() { theBiz.pUserInfo = nullptr; }
    BaseUserInfo user;
};

}  // namespace

// The helpers pass raw pointers in wParam and lParam. That works because SendMessage returns only
// after the view has handled the message, so the strings are still alive while it reads them.
class TitleTest : public SharedUITest {
protected:
    void SetUp() override {
        SharedUITest::SetUp();
        Start();
    }
    void Counter(const std::wstring& name, LPARAM value) {
        SendMessage(Title().m_hWnd, WM_TITLE_COUNTER, reinterpret_cast<WPARAM>(name.c_str()), value);
    }
    // The default of 77 would show up at once if the view used lParam as a step or a start value:
    // 5 must become 6, not 82.
    void Increment(const std::wstring& name, LPARAM junk = 77) {
        SendMessage(Title().m_hWnd, WM_TITLE_COUNTER_INC, reinterpret_cast<WPARAM>(name.c_str()), junk);
    }
    // The sound goes in the low word and TIP_TAG in the high word; sound 0 means none, and a null
    // text is sent as 0. Pump() runs after the text is freed, so painting can rely only on the
    // window's own copy.
    void Tip(WORD sound, const wchar_t* text) {
        // As the frame passes it on: the frame frees the text afterwards.
        BSTR tip = text ? SysAllocString(text) : nullptr;
        SendMessage(Title().m_hWnd, WM_MODULE_NOTIFY, MAKEWPARAM(sound, TIP_TAG), reinterpret_cast<LPARAM>(tip));
        SysFreeString(tip);
        Pump();
    }
};

// Each name keeps its own count, and the band shows the one touched last. A trailing space is
// enough to make another name.
TEST_F(TitleTest, CountersSetIncrementAndSwitch) {
    Counter(L"未上传", 5);
    EXPECT_EQ(Title().CounterText(), L"未上传:5");
    Increment(L"未上传");
    EXPECT_EQ(Title().CounterText(), L"未上传:6");
    // A new name is shown with 1 whatever lParam holds.
    Increment(L"装车");
    EXPECT_EQ(Title().CounterText(), L"装车:1");
    Counter(L"未上传", 2);
    EXPECT_EQ(Title().CounterText(), L"未上传:2");
    // Names are compared exactly.
    Counter(L"未上传 ", 9);
    EXPECT_EQ(Title().CounterText(), L"未上传 :9");
}

// Fills all kCounterRows rows with c0, c1 and so on, each holding its own index. With no row left,
// a new name must neither be stored nor replace the counter on show, whether it is set or
// incremented. c49 started at 49, so one increment gives 50.
TEST_F(TitleTest, TheFiftyFirstNameChangesNothing) {
    for (int i = 0; i < CTitleView::kCounterRows; ++i) Counter(L"c" + std::to_wstring(i), i);
    Counter(L"c7", 70);
    ASSERT_EQ(Title().CounterText(), L"c7:70");
    Counter(L"new", 1);
    Increment(L"other");
    EXPECT_EQ(Title().CounterText(), L"c7:70");
    // The rows that exist still count.
    Increment(L"c49");
    EXPECT_EQ(Title().CounterText(), L"c49:50");
}

// The text comes from lParam if that is not null, otherwise from wParam, as the second and third
// rows show. Three spaces and the user code follow, even after an empty text.
TEST_F(TitleTest, TitleTextEndsWithTheUserCodeAndHidesTheCounter) {
    UserGuard user(L"865089");
    // Gives the view a current counter, so that the null Current() after the first title really
    // shows it was dropped.
    Counter(L"未上传", 3);
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        const wchar_t* title;
    };
    const wchar_t* menu = L"主菜单";
    const wchar_t* other = L"其他";
    const Case cases[] = {
        {reinterpret_cast<WPARAM>(menu), reinterpret_cast<LPARAM>(menu), L"主菜单   865089"},
        {reinterpret_cast<WPARAM>(other), reinterpret_cast<LPARAM>(menu), L"主菜单   865089"},
        {reinterpret_cast<WPARAM>(other), 0, L"其他   865089"},
        {0, reinterpret_cast<LPARAM>(L""), L"   865089"},
        {0, 0, L"   865089"},
    };
    for (const Case& c : cases) {
        SendMessage(Title().m_hWnd, WM_TITLE_TEXT, c.wParam, c.lParam);
        EXPECT_EQ(Title().Title(), c.title);
        EXPECT_EQ(Title().Current(), nullptr);
    }
    // Without a user only the code is missing; the three spaces remain.
    theBiz.pUserInfo = nullptr;
    SendMessage(Title().m_hWnd, WM_TITLE_TEXT, 0, reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(Title().Title(), L"主菜单   ");
}

TEST_F(TitleTest, TipsShowTheTextAndPlayTheSound) {
    // Earlier sounds would upset the exact counts below.
    oslayer::devicesim::ClearRecordedSounds();
    CTipsWnd& tips = Title().Tips();
    ASSERT_TRUE(tips.IsWindow());
    EXPECT_FALSE(tips.IsWindowVisible());

    // A sound without a text only plays it.
    Tip(104, nullptr);
    EXPECT_FALSE(tips.IsWindowVisible());
    ASSERT_EQ(oslayer::devicesim::RecordedSounds().size(), 1u);
    EXPECT_EQ(oslayer::devicesim::RecordedSounds()[0].resourceId, 104u);

    // A text without a sound shows the window over the whole screen.
    Tip(0, L"电量低，请充电！");
    EXPECT_TRUE(tips.IsWindowVisible());
    EXPECT_EQ(tips.Text(), L"电量低，请充电！");
    // Still one sound: the tip with sound 0 added none.
    EXPECT_EQ(oslayer::devicesim::RecordedSounds().size(), 1u);
    RECT rc{};
    GetWindowRect(tips.m_hWnd, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 240);
    EXPECT_EQ(rc.bottom, 320);
    EXPECT_EQ(Pixel(tips.m_hWnd, 15, 175), RGB(248, 248, 248));
    EXPECT_EQ(Pixel(tips.m_hWnd, 15, 105), RGB(191, 191, 191));
    EXPECT_TRUE(oslayer::window::SaveScreenPng(GalleryFile("sharedui_tip.png")));

    // Other notices pass the title view by.
    SendMessage(Title().m_hWnd, WM_MODULE_NOTIFY, FRAME_LOW_BATTERY, 0);
    EXPECT_EQ(tips.Text(), L"电量低，请充电！");
}

// Follows one tips window through its states: open after a tip, still open after clicks outside
// the close box or a repeated text, hidden and Closed() after a click in the box, shown again by
// the next tip.
TEST_F(TitleTest, TheTipsWindowClosesOnlyOnItsCloseBox) {
    CTipsWnd& tips = Title().Tips();
    Tip(106, L"网络打开成功！");
    const RECT close = tips.CloseBox();
    // An empty rectangle would make the later click at left + 2, top + 2 miss, so the test stops
    // here instead.
    ASSERT_LT(close.left, close.right);
    // A click elsewhere is taken but leaves it open.
    SendMessage(tips.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 150));
    EXPECT_TRUE(tips.IsWindowVisible());
    SendMessage(tips.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(tips.IsWindowVisible());
    // The same text again keeps it open and repaints.
    Tip(0, L"网络打开成功！");
    EXPECT_TRUE(tips.IsWindowVisible());
    SendMessage(tips.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(close.left + 2, close.top + 2));
    EXPECT_FALSE(tips.IsWindowVisible());
    EXPECT_TRUE(tips.Closed());
    // A new tip shows it again.
    Tip(0, L"再次");
    EXPECT_TRUE(tips.IsWindowVisible());
    EXPECT_EQ(tips.Text(), L"再次");
}

// The title has to be sent before the counter, because a title message hides the current counter.
TEST_F(TitleTest, TheBandShowsTitleAndCounter) {
    UserGuard user(L"865089");
    SendMessage(Title().m_hWnd, WM_TITLE_TEXT, 0, reinterpret_cast<LPARAM>(L"主菜单"));
    Counter(L"未上传", 12);
    Pump();
    EXPECT_EQ(Pixel(Title().m_hWnd, 2, 2), RGB(56, 60, 100));
    // The strip under the band.
    EXPECT_EQ(Pixel(Title().m_hWnd, 2, 20), RGB(237, 175, 62));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(Title().m_hWnd, GalleryFile("sharedui_title.png")));
}
