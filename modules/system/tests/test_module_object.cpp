/*
 * Tests the module object and the views it docks in the frame. Keys go in through StartFunc and
 * view ids through ShowModuleView; Pump then lets the window messages run, and the tests look at
 * the dock list, the current window and the frame codes. The dock list only grows, so tests
 * compare its size before and after. The last tests cover start-up without base data and the
 * scaling of controls.
 */
#include <gtest/gtest.h>

#include "CModuleDA.h"
#include "CZrMcConfig.h"
#include "ModuleViews.h"
#include "SystemViews.h"
#include "ViewTestSupport.h"
#include "ZrMessageDef.h"

using viewtest::ViewTest;

namespace {

// Takes over the string and frees it, so the caller must not use it again. Null gives an empty
// text.
std::wstring TakeBstr(BSTR b) {
    std::wstring text = b ? b : L"";
    SysFreeString(b);
    return text;
}

// The argument belongs to this helper and is freed once StartFunc returns; the module may use it
// only during the call. A null text is passed on as a null string, which differs from an empty
// one.
HRESULT Start(IZrModule* module, ULONG key, const wchar_t* text) {
    BSTR b = text ? SysAllocString(text) : nullptr;
    const HRESULT hr = module->StartFunc(key, 0, b, nullptr);
    SysFreeString(b);
    return hr;
}

}  // namespace

TEST_F(ViewTest, ModuleNamesItselfAndReportsItsVersion) {
    BSTR name = nullptr, text = nullptr;
    ULONG version = 0;
    ASSERT_EQ(m_module->get_Name(&name), S_OK);
    ASSERT_EQ(m_module->get_Version(&version), S_OK);
    ASSERT_EQ(m_module->get_VersionStr(&text), S_OK);
    EXPECT_EQ(TakeBstr(name), L"系统模块");
    EXPECT_EQ(version, 16777217u);
    EXPECT_EQ(TakeBstr(text), L"1.0.0.1");
}

TEST_F(ViewTest, FunctionKeysDockTheirViews) {
    struct Case {
        ULONG key;
        const wchar_t* title;  // null: nothing docked
    } cases[] = {
        {1, nullptr /* login title */}, {2, L"注销"}, {3, L"登录"}, {7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = docks().size();
        EXPECT_EQ(Start(m_module, c.key, nullptr), S_OK);
        Pump();
        // Keys 1 and 7 both have a null title in the table, so the key itself tells the login view
        // from the key that docks nothing.
        if (c.key == 7) {
            EXPECT_EQ(docks().size(), before);
            continue;
        }
        ASSERT_EQ(docks().size(), before + 1);
        EXPECT_EQ(docks().back().title, c.title ? std::wstring(c.title) : LoginTitle());
    }
    EXPECT_EQ(LoginTitle().rfind(L"登录--", 0), 0u);
    Start(m_module, 1, nullptr);
    Screenshot("login_view");
}

TEST_F(ViewTest, UnloadWithoutANameClosesTheDatabasesButKeepsTheViews) {
    OpenDatabases();
    Start(m_module, 2, nullptr);
    HWND view = CurrentView();
    // An empty name closes the databases only. The window created above has to survive it.
    EXPECT_EQ(Start(m_module, 255, L""), S_OK);
    Pump();
    EXPECT_TRUE(IsWindow(view));
    EXPECT_EQ(CModuleDA::m_BusinessDB, nullptr);

    // With the module's name every view goes, and the last one tells the frame.
    ShowModuleView(204);
    // Further views are opened so that the frame's message can be seen to come once for all of
    // them and not once per view.
    ShowModuleView(1392);
    EXPECT_EQ(Start(m_module, 255, L"System"), S_OK);
    Pump();
    EXPECT_FALSE(IsWindow(view));
    int closed = 0;
    for (const auto& n : FrameCodes())
        if (n.wParam == FRAME_VIEWS_CLOSED && n.lParam == 0) ++closed;
    EXPECT_EQ(closed, 1);
}

// The rows depend on their order. 204 and 205 make themselves the view to return to, while the
// other settings views keep 204. The list, 202, therefore still finds 205 as current, and the
// unknown 999 becomes the current id without docking anything or changing the return id.
TEST_F(ViewTest, HubDocksEachViewUnderItsTitle) {
    struct Case {
        int id;
        const wchar_t* title;
        int currentAfter;
        int returnAfter;
    } cases[] = {
        {204, L"系统设置", 204, 204},      {1392, L"服务器设置", 1392, 204}, {209, L"管理员设置", 209, 204},
        {1393, L"蓝牙设置", 1393, 204},    {211, L"上传数据包", 211, 204},   {212, L"上传设置", 212, 204},
        {208, L"其他设置", 208, 204},      {210, L"退出系统", 210, 204},     {216, L"数据传输设置", 216, 204},
        {233, L"访问路径设置", 233, 204},  {205, L"车牌号", 205, 205},
        // The module list leaves the current view id alone.
        {202, L"模块更新", 205, 205},
        {999, nullptr, 999, 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const size_t before = docks().size();
        ShowModuleView(c.id);
        Pump();
        if (c.title) {
            ASSERT_EQ(docks().size(), before + 1);
            EXPECT_EQ(docks().back().title, c.title);
            wchar_t name[32] = {};
            GetWindowText(CurrentView(), name, 32);
            Screenshot("view_" + std::to_string(c.id));
        } else {
            EXPECT_EQ(docks().size(), before);
        }
        EXPECT_EQ(navigation::CurrentViewId(), c.currentAfter);
        EXPECT_EQ(navigation::ReturnViewId(), c.returnAfter);
    }
    // The login view docks under the device id and clears the return id when shown.
    ShowModuleView(201);
    Pump();
    EXPECT_EQ(docks().back().title, LoginTitle());
    EXPECT_EQ(navigation::ReturnViewId(), 0);
}

TEST_F(ViewTest, AViewIsMadeOnceAndGetsANewWindowAfterItsWindowWent) {
    CSettingsMenuView* first = GetView<CSettingsMenuView>();
    ASSERT_NE(first, nullptr);
    HWND window = first->m_hWnd;
    EXPECT_EQ(GetView<CSettingsMenuView>(), first);
    // Only the window goes; the view object stays and is given a new window on the next GetView.
    DestroyWindow(window);
    Pump();
    CSettingsMenuView* again = GetView<CSettingsMenuView>();
    EXPECT_EQ(again, first);
    EXPECT_TRUE(IsWindow(again->m_hWnd));
}

TEST_F(ViewTest, EnterClicksTheFocusedButtonAndRemembersTheFocus) {
    ShowModuleView(204);
    HWND menu = CurrentView();
    SetFocus(GetDlgItem(menu, IDCANCEL));
    // The key is sent to the dialog and not to the button, so the view itself has to find the
    // focused button and click it.
    SendMessage(menu, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    // "返回" leads back to the login view.
    EXPECT_EQ(docks().back().title, LoginTitle());
    EXPECT_EQ(GetView<CSettingsMenuView>()->FocusMemory(), GetDlgItem(menu, IDCANCEL));
}

TEST(SystemModuleStart, MissingBaseDataClearsTheDataVersion) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        systest::WriteFile(systest::AppPath() + L"\\McConfig.ini", "[DATA_INFO]\r\nDATA_VERSION=20130507\r\n");
        // Ending and starting the config makes it read the ini just written instead of values
        // loaded earlier.
        CZrMcConfig::EndMcConfig();
        CZrMcConfig::InitMcConfig();
        // The content is no database, so the start-up check can depend only on the file being
        // there.
        if (present) systest::WriteFile(systest::AppPath() + L"\\Modules\\ZRBaseDataDB.db3", "x");
        else DeleteFile((systest::AppPath() + L"\\Modules\\ZRBaseDataDB.db3").c_str());
        { CSystemModuleImpl impl; }
        EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(14)), present ? L"20130507" : L"");
    }
}

// Positions are scaled for both kinds: top 40 * 0.75 gives 30. A static keeps its height of 20,
// while the edit's bottom is scaled too, 60 * 0.75 = 45, which leaves a height of 15.
TEST(ViewScaling, WiderScreensMoveControlsAndStaticsKeepTheirSize) {
    const RECT rc{10, 40, 60, 60};
    // A 240 x 240 screen: factors 1 and 0.75.
    const RECT asStatic = CModuleDialog::ScaledRect(rc, true, 1.0, 0.75);
    const RECT asEdit = CModuleDialog::ScaledRect(rc, false, 1.0, 0.75);
    EXPECT_EQ(asStatic.left, 10);
    EXPECT_EQ(asStatic.top, 30);
    EXPECT_EQ(asStatic.right - asStatic.left, 50);
    EXPECT_EQ(asStatic.bottom - asStatic.top, 20);
    EXPECT_EQ(asEdit.left, 10);
    EXPECT_EQ(asEdit.top, 30);
    EXPECT_EQ(asEdit.right, 60);
    EXPECT_EQ(asEdit.bottom, 45);
}

TEST_F(ViewTest, PortraitScreenLeavesTheTemplatePositions) {
    StartFunc1();
    HWND view = CurrentView();
    RECT rc{};
    GetWindowRect(GetDlgItem(view, 204), &rc);
    // GetWindowRect answers in screen coordinates; mapping both corners makes them relative to the
    // view, as the template counts them.
    MapWindowPoints(nullptr, view, reinterpret_cast<LPPOINT>(&rc), 2);
    // Dialog units of the 9-point face are 1.5 pixels.
    EXPECT_EQ(rc.left, 75);
    EXPECT_EQ(rc.top, 48);
    // The edit's border went with the wrapping.
    EXPECT_EQ(GetWindowLong(GetDlgItem(view, 204), GWL_STYLE) & WS_BORDER, 0);
}
