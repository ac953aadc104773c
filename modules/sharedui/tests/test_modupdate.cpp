// The module-update box: its log line, and closing on its update's result.
#include "SharedUITest.h"

using namespace sharedui;
using namespace sharedui_test;

TEST_F(SharedUITest, TheUpdateBoxLogsWithTheTime) {
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 27;
    st.wHour = 9;
    st.wMinute = 5;
    st.wSecond = 7;
    // A manual clock keeps the seconds from moving on.
    oslayer::clock::SetManual(true);
    SetLocalTime(&st);
    Start();
    ASSERT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    oslayer::clock::SetManual(false);
    HWND view = module->ModUpdateView().m_hWnd;
    ASSERT_TRUE(IsWindow(view));
    ASSERT_EQ(platform->docks.back().kind, "modupdate");
    EXPECT_EQ(platform->docks.back().view, view);
    EXPECT_EQ(WindowText(GetDlgItem(view, IDC_UPDATE_LOG)), L"(09:05:07)正在获取更新信息\r\n");
    EXPECT_EQ(WindowText(GetDlgItem(view, IDC_UPDATE_LAST)), L"正在获取更新信息");
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, GalleryFile("sharedui_module_update.png")));
}

TEST_F(SharedUITest, TheUpdateBoxClosesOnItsResultOnly) {
    Start();
    ASSERT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    HWND view = module->ModUpdateView().m_hWnd;
    // A tip, a battery notice, a scan and another module's result pass it by.
    const WPARAM others[] = {MAKEWPARAM(104, TIP_TAG), FRAME_LOW_BATTERY, SCAN_RESULT, TASK_LOGIN_OK, TASK_UPLOAD_RESULT};
    for (WPARAM code : others) SendMessage(view, WM_MODULE_NOTIFY, code, 0);
    Pump();
    EXPECT_TRUE(IsWindow(view));
    EXPECT_TRUE(FrameMessages(WM_UPDATE_DONE).empty());

    SendMessage(view, WM_MODULE_NOTIFY, TASK_MODULES_DOWNLOADED, 1);
    Pump();
    EXPECT_FALSE(IsWindow(view));
    const std::vector<MSG> done = FrameMessages(WM_UPDATE_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wParam, WPARAM(TASK_MODULES_DOWNLOADED));
    EXPECT_EQ(done[0].lParam, 1);

    // Each key 4 makes a new box; the installation result closes it too.
    ASSERT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    view = module->ModUpdateView().m_hWnd;
    ASSERT_TRUE(IsWindow(view));
    SendMessage(view, WM_MODULE_NOTIFY, TASK_MODULES_INSTALLED, 3);
    Pump();
    EXPECT_FALSE(IsWindow(view));
    ASSERT_EQ(FrameMessages(WM_UPDATE_DONE).size(), 2u);
    EXPECT_EQ(FrameMessages(WM_UPDATE_DONE)[1].lParam, 3);
}
