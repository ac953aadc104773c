// The role's menu: shown on login done, rows that open sub-menus, go back or
// start their module, modules that are not installed, logout, and a picture
// of the frame with a menu.
#include "PlatformTest.h"

namespace platform_test {
namespace {

using PlatformMenuTest = PlatformTest;

// Rows in the order the menu must list them: role 2's main menu, and below it the sub-menu that 接货
// opens. The last row of each leads out: 注销 logs out, 返回 goes back one menu.
const std::vector<std::wstring> kDriverRows = {L"接货", L"送货", L"地址采集", L"收派件统计", L"综合查询", L"二程接驳", L"注销"};
const std::vector<std::wstring> kPickupRows = {L"待处理订单", L"无订单接货", L"完成接货", L"已接货订单",
                                               L"已退回订单", L"重打标签",   L"未开单录入", L"返回"};

TEST_F(PlatformMenuTest, LoginDoneShowsTheRolesMenuInPlaceOfTheLoginView) {
    StartPlatform();
    EXPECT_TRUE(MenuRows().empty());
    LoginDone(4);
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"分拣", L"注销"}));
    EXPECT_EQ(LastTitle(), L"分拣主菜单");
    EXPECT_FALSE(Visible(Module().View(L"login")));
    HWND row = Row(L"分拣");
    ASSERT_NE(row, nullptr);
    RECT rc = RectIn(frame, row);
    EXPECT_GE(rc.top, 22);
    EXPECT_LE(rc.bottom, 298);
    // The role's manifest was written on the way.
    EXPECT_TRUE(std::filesystem::exists(testsupport::HostFile(L"\\ZRPda\\Role04")));
}

TEST_F(PlatformMenuTest, ChoosingARowCreatesItsModuleOnceAndStartsItWithTheRowsKey) {
    StartPlatform();
    LoginDone(4);
    ASSERT_TRUE(Choose(L"分拣"));
    EXPECT_EQ(Module().created, (std::vector<std::wstring>{L"common", L"system", L"sorting"}));
    std::vector<TestModuleCall> calls = CallsOf(L"sorting");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].key, 1u);
    EXPECT_EQ(calls[0].param, 0u);
    EXPECT_EQ(calls[0].text, L"");
    EXPECT_EQ(Module().heldApplications, 3);
    // Its view is docked over the menu; ending it brings the menu back.
    EXPECT_TRUE(Visible(Module().View(L"sorting")));
    // MenuRows counts visible buttons only, so an empty list here means that the menu is covered
    // by the module's view. EndView(0) ends the view on top and uncovers the same rows.
    EXPECT_TRUE(MenuRows().empty());
    EXPECT_EQ(LastTitle(), L"分拣扫描");
    ASSERT_EQ(platform->EndView(0), S_OK);
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"分拣", L"注销"}));
    EXPECT_EQ(LastTitle(), L"分拣主菜单");

    ASSERT_TRUE(Choose(L"分拣"));
    // The second choice calls the same object again: two calls are recorded but one creation.
    EXPECT_EQ(CallsOf(L"sorting").size(), 2u);
    EXPECT_EQ(std::count(Module().created.begin(), Module().created.end(), L"sorting"), 1);

    // 注销 is the system module's key 2: its logout view.
    ASSERT_EQ(platform->EndView(0), S_OK);
    ASSERT_TRUE(Choose(L"注销"));
    EXPECT_EQ(CallsOf(L"system").back().key, 2u);
    EXPECT_TRUE(Visible(Module().View(L"logout")));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlatformMenuTest, ATapOnTheScreenChoosesTheRowUnderIt) {
    StartPlatform();
    LoginDone(4);
    // Choose sends the mouse messages straight to the row's window and would work even if another
    // window lay over it. Here the tap goes through the automation layer instead.
    ASSERT_TRUE(oslayer::automation::TapWindow(Row(L"分拣")));
    Pump();
    ASSERT_EQ(CallsOf(L"sorting").size(), 1u);
    EXPECT_EQ(CallsOf(L"sorting")[0].key, 1u);
}

TEST_F(PlatformMenuTest, SubMenusOpenAndBackReturns) {
    StartPlatform();
    LoginDone(2);
    EXPECT_EQ(MenuRows(), kDriverRows);
    EXPECT_EQ(LastTitle(), L"驾驶员主菜单");
    ASSERT_TRUE(Choose(L"接货"));
    EXPECT_EQ(MenuRows(), kPickupRows);
    EXPECT_EQ(LastTitle(), L"接货菜单");
    ASSERT_TRUE(Choose(L"返回"));
    EXPECT_EQ(MenuRows(), kDriverRows);
    EXPECT_EQ(LastTitle(), L"驾驶员主菜单");
    // Opening a sub-menu starts nothing.
    EXPECT_EQ(Module().created, (std::vector<std::wstring>{L"common", L"system"}));
}

TEST_F(PlatformMenuTest, TheKeypadMovesChoosesAndGoesBack) {
    StartPlatform();
    LoginDone(2);
    HWND first = Row(L"接货");
    ASSERT_NE(first, nullptr);
    SetFocus(first);
    SendMessage(first, WM_KEYDOWN, VK_DOWN, 0);
    // SendMessage returns only after the row has handled the key, so the focus can be checked
    // without a Pump.
    EXPECT_EQ(GetFocus(), Row(L"送货"));
    SendMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"查看未派送任务", L"正常签收", L"异常签收", L"查看已派送任务", L"返回"}));
    EXPECT_EQ(LastTitle(), L"送货菜单");
    // The test sets no focus in the sub-menu: the key goes to whatever window has it, so this
    // works only if opening the menu moved the focus into it.
    SendMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(MenuRows(), kDriverRows);
    // Up from the first row wraps round to the last.
    SetFocus(Row(L"接货"));
    SendMessage(GetFocus(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(GetFocus(), Row(L"注销"));
}

struct Missing {
    const char* what;
    bool registered;  // the class points at Modules\Lumbry.dll
    bool fileThere;   // Modules\Lumbry.dll is installed
};

// Order matters, as both rows share one device and one platform: the unregistered case has to run
// first, because the registry entry written for the second remains.
const Missing kMissing[] = {
    {"neither registered nor installed", false, false},
    {"registered but the file is gone", true, false},
};

TEST_F(PlatformMenuTest, AModuleThatIsNotInstalledIsToldNotStarted) {
    for (const Missing& m : kMissing) {
        SCOPED_TRACE(m.what);
        if (m.registered) {
            HKEY key = nullptr;
            const std::wstring path = L"CLSID\\" + GuidText(CLSID_AssetModule) + L"\\InprocServer32";
            ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     nullptr),
                      ERROR_SUCCESS);
            // The size is in bytes and takes in the terminating null, as REG_SZ data requires.
            RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kLumbryPath),
                          static_cast<DWORD>((wcslen(kLumbryPath) + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        oslayer::dialog::ClearBoxLog();
        // StartPlatform runs in the first pass only; a second call would overwrite platformFrame
        // and lose its reference. In the second pass the class is therefore registered while the
        // platform is already running.
        if (!frame) StartPlatform();
        LoginDone(5);
        EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"资产盘点", L"服务器设置", L"注销"}));
        ASSERT_TRUE(Choose(L"资产盘点"));
        EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"模块未安装：资产盘点模块"}));
        EXPECT_EQ(oslayer::dialog::BoxLog().back().caption, L"提示");
        EXPECT_EQ(oslayer::dialog::BoxLog().back().owner, frame);
        // The menu is still there and still works.
        EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"资产盘点", L"服务器设置", L"注销"}));
        ASSERT_TRUE(Choose(L"注销"));
        EXPECT_EQ(CallsOf(L"system").back().key, 2u);
        // Logging out puts the frame back to its login view, so the next pass begins where the
        // first did.
        SendMessage(frame, WM_MODULE_NOTIFY, FRAME_LOGOUT_DONE, 5);
        Pump();
    }
}

TEST_F(PlatformMenuTest, AModuleFileThatIsThereButNotRegisteredRegistersItself) {
    // The file is put in place but RegisterLibrary is not called for it, so the registry entry
    // checked below has to come from the platform's own attempt to start the module.
    InstallTestModule(kLumbryPath);
    StartPlatform();
    LoginDone(5);
    ASSERT_TRUE(Choose(L"资产盘点"));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(RegistryText(L"CLSID\\" + GuidText(CLSID_AssetModule) + L"\\InprocServer32"), kLumbryPath);
    // Lumbry.dll is a second copy of the test module with its own state, so its calls are looked
    // up here and not through Module(), which reads Kestul.dll.
    TestModuleState& lumbry = ModuleState(kLumbryPath);
    ASSERT_EQ(lumbry.calls.size(), 1u);
    EXPECT_EQ(lumbry.calls[0].role, L"asset");
    EXPECT_EQ(lumbry.calls[0].key, 2u);
    EXPECT_EQ(std::exchange(platformFrame, nullptr)->Release(), 0u);
    EXPECT_EQ(lumbry.liveObjects, 0);
    EXPECT_EQ(lumbry.calls.back().key, 255u);
    EXPECT_EQ(lumbry.calls.back().text, L"Lumbry");
}

TEST_F(PlatformMenuTest, LogoutDropsTheMenuAndShowsTheFirstViewAgain) {
    StartPlatform();
    LoginDone(4);
    ASSERT_TRUE(Choose(L"分拣"));
    PostMessage(frame, WM_MODULE_NOTIFY, FRAME_LOGOUT_DONE, 4);
    Pump();
    EXPECT_TRUE(MenuRows().empty());
    EXPECT_TRUE(Visible(Module().View(L"login")));
    EXPECT_FALSE(Visible(Module().View(L"sorting")));
    EXPECT_EQ(LastTitle(), L"登录--test");
    // The modules stay loaded for the next login.
    EXPECT_EQ(Module().liveObjects, 3);

    LoginDone(2);
    EXPECT_EQ(MenuRows(), kDriverRows);
    // A second login done replaces the menu rather than stacking another.
    LoginDone(4);
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"分拣", L"注销"}));
    // One EndView leads straight to login; had the role 4 menu been stacked on the role 2 menu,
    // that one would show instead.
    ASSERT_EQ(platform->EndView(0), S_OK);
    EXPECT_TRUE(Visible(Module().View(L"login")));
}

TEST_F(PlatformMenuTest, LogoutReturnsToTheLoginViewAfterItWasDockedAgain) {
    // Login view -> plate view -> login view again, as a driver picks a plate.
    StartPlatform();
    HWND login = Module().View(L"login");
    HWND plate = testwin::Make(nullptr, frame, 0, L"plate");
    BSTR title = SysAllocString(L"车牌号");
    BSTR loginTitle = SysAllocString(L"登录");
    ASSERT_EQ(platform->DockView(Handle(plate), title), S_OK);
    // This moves login above plate: the stack goes from login, plate to plate, login, and the menu
    // lands on top. Logout can't simply return to the bottom view, which is plate; it has to find
    // login and drop plate.
    ASSERT_EQ(platform->DockView(Handle(login), loginTitle), S_OK);
    LoginDone(2);
    PostMessage(frame, WM_MODULE_NOTIFY, FRAME_LOGOUT_DONE, 2);
    Pump();
    EXPECT_TRUE(Visible(login));
    EXPECT_FALSE(Visible(plate));
    // The title is the one given with the latest DockView, not the one login had at start-up.
    EXPECT_EQ(LastTitle(), L"登录");
    // Nothing else is left below it.
    EXPECT_EQ(platform->EndView(0), S_FALSE);
    SysFreeString(title);
    SysFreeString(loginTitle);
    DestroyWindow(plate);
}

TEST_F(PlatformMenuTest, ARoleWithoutMenuIsTold) {
    StartPlatform();
    // 0x200 is 512 and its low byte is 0, so a role cut to eight bits would be reported as 0. The
    // box has to say 512.
    for (ULONG role : {0ul, 7ul, 0x200ul}) {
        oslayer::dialog::ClearBoxLog();
        LoginDone(role);
        EXPECT_TRUE(MenuRows().empty());
        EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{oslayer::text::Format(L"用户角色无效：%lu", role)}));
    }
    EXPECT_TRUE(Visible(Module().View(L"login")));
}

TEST_F(PlatformMenuTest, CallModuleCreatesAndStartsTheModule) {
    StartPlatform();
    BSTR text = SysAllocString(L"x");
    VARIANT exchange;
    VariantInit(&exchange);
    // Nothing has created sorting yet, so CallModule has to make the object before it passes on
    // key 3, parameter 7 and the text. No login or menu is needed.
    EXPECT_EQ(platform->CallModule(CLSID_SortingModule, 3, 7, text, &exchange), S_OK);
    SysFreeString(text);
    std::vector<TestModuleCall> calls = CallsOf(L"sorting");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].key, 3u);
    EXPECT_EQ(calls[0].param, 7u);
    EXPECT_EQ(calls[0].text, L"x");
    // The failure is told twice: as the return code for the caller and as a box for the user.
    EXPECT_EQ(platform->CallModule(CLSID_AssetModule, 1, 0, nullptr, nullptr), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"模块未安装：资产盘点模块"}));
}

TEST_F(PlatformMenuTest, PictureOfTheDriversMenu) {
    StartPlatform();
    LoginDone(2);
    std::filesystem::create_directories(PLATFORM_GALLERY_DIR);
    const std::string path = std::string(PLATFORM_GALLERY_DIR) + "/platform_menu_role2.png";
    // A picture left by an earlier run could satisfy the size check below, so it is removed first.
    std::filesystem::remove(path);
    ASSERT_TRUE(oslayer::window::SaveWindowPng(frame, path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    ASSERT_TRUE(Choose(L"接货"));
    const std::string sub = std::string(PLATFORM_GALLERY_DIR) + "/platform_menu_role2_pickup.png";
    ASSERT_TRUE(oslayer::window::SaveWindowPng(frame, sub));
}

// A terminal where neither the common nor the system module is installed.
class PlatformBareTest : public PlatformTest {
protected:
    // SetUp then makes the Modules folder but puts nothing in it. The menu dispatcher is still
    // registered, so a role's menu can be shown without the common and system modules.
    bool InstallModules() const override { return false; }
};

TEST_F(PlatformBareTest, MissingSystemModulesAreToldAndTheFrameStillWorks) {
    StartPlatform();
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"模块未安装：公共模块", L"模块未安装：系统模块"}));
    EXPECT_TRUE(IsWindow(frame));
    oslayer::dialog::ClearBoxLog();
    // Without a title view the frame shows the titles itself.
    LoginDone(4);
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"分拣", L"注销"}));
    std::filesystem::create_directories(PLATFORM_GALLERY_DIR);
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, std::string(PLATFORM_GALLERY_DIR) + "/platform_menu_bare_role4.png"));
    ASSERT_TRUE(Choose(L"注销"));
    // The failed attempt at start-up is not remembered as final: choosing the row tries the system
    // module again and tells the user again, once.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"模块未安装：系统模块"}));
    // With no title, status or wait view docked, these three messages find no taker and still have
    // to be dealt with; the two BSTRs are the frame's to free.
    PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(0, TIP_TAG), reinterpret_cast<LPARAM>(SysAllocString(L"t")));
    PostMessage(frame, WM_MODULE_NOTIFY, STATUS_REPAIR_DB, 1);
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_LINE_INFO, reinterpret_cast<LPARAM>(SysAllocString(L"w")));
    Pump();
    EXPECT_EQ(std::exchange(platformFrame, nullptr)->Release(), 0u);
    EXPECT_EQ(Export(kPlatformPath, "DllCanUnloadNow")(), S_OK);
}

TEST_F(PlatformBareTest, WithoutTheDispatcherThereIsNoMenuButNoCrash) {
    // SetUp has registered the dispatcher, so it has to be unregistered before the platform starts
    // and looks for it.
    ASSERT_EQ(Export(kMenuRoutePath, "DllUnregisterServer")(), S_OK);
    StartPlatform();
    // Only the first box is checked, as the common and system modules are absent here too and are
    // told as well.
    EXPECT_EQ(BoxTexts().front(), L"模块未安装：菜单");
    oslayer::dialog::ClearBoxLog();
    LoginDone(4);
    EXPECT_TRUE(MenuRows().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"模块未安装：菜单"}));
}

TEST_F(PlatformBareTest, AnInstalledButUnregisteredDispatcherRegistersItself) {
    ASSERT_EQ(Export(kMenuRoutePath, "DllUnregisterServer")(), S_OK);
    // The dispatcher otherwise runs from the image; for this case its file has to lie in the
    // device root. copy_file without options throws if the target exists, so nothing may have put
    // it there before.
    std::filesystem::copy_file(testsupport::ImageProgramDir() + "/MenuRoute.dll",
                               testsupport::HostFile(kMenuRoutePath));
    StartPlatform();
    // The registered path is the one in the device root, so it was the installed copy that
    // registered itself; the menu below shows that the object can be used at once.
    EXPECT_EQ(RegistryText(L"CLSID\\" + GuidText(CLSID_ZrMenuDisp) + L"\\InprocServer32"), kMenuRoutePath);
    LoginDone(4);
    EXPECT_EQ(MenuRows(), (std::vector<std::wstring>{L"分拣", L"注销"}));
}

}  // namespace
}  // namespace platform_test
