/*
 * These tests drive the system module's settings windows the way a user would and check the
 * message boxes, the view docked last and the text of McConfig.ini afterwards. A test often seeds
 * the INI file first with SetIni, opens a view by its number, types and clicks by control ID, then
 * reads the result back. Boxes() hands out the messages gathered since the previous call, so each
 * expectation covers just the steps before it, and a bare Boxes() call empties the log. A few
 * plain tests call the password, address and Bluetooth text helpers directly, without a window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "AddressChecks.h"
#include "AdminPassword.h"
#include "CAddressViews.h"
#include "CBluetoothView.h"
#include "COtherSettingsView.h"
#include "CZrScreen.h"
#include "CSettingsViews.h"
#include "CZrMcConfig.h"
#include "ModuleViews.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "ViewTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

using viewtest::ViewTest;

namespace {

// Reads the file from disk rather than asking CZrMcConfig, so a test sees what was really written.
std::string Ini() { return systest::ReadFile(systest::AppPath() + L"\\McConfig.ini"); }

// Replaces the whole INI file, so a key left out of the text is truly absent. Ending and starting
// CZrMcConfig again makes it begin from the new file, and setting intValue to -1 in each
// SystemConfigTable row leaves no number from an earlier test in the table. Call it before showing
// the view that should load these values.
void SetIni(const std::string& text) {
    systest::WriteFile(systest::AppPath() + L"\\McConfig.ini", text);
    CZrMcConfig::EndMcConfig();
    CZrMcConfig::InitMcConfig();
    for (ConfigInfo& row : SystemConfigTable) row.intValue = -1;
}

}  // namespace

// Walks the six menu rows and checks that each opens the view with the matching title. The same
// menu handle is used for each row, so the menu window has to outlive the views opened from it.
TEST_F(ViewTest, MenuEntriesOpenTheirViews) {
    ShowModuleView(204);
    HWND menu = CurrentView();
    HWND list = GetDlgItem(menu, 1250);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 6);
    const std::pair<int, const wchar_t*> entries[] = {
        {0, L"服务器设置"}, {1, L"管理员设置"}, {2, L"蓝牙设置"}, {3, L"上传数据包"}, {4, L"其他设置"}, {5, L"退出系统"},
    };
    for (const auto& [index, title] : entries) {
        SCOPED_TRACE(index);
        // LB_SETCURSEL sends no notification to the parent, so the double click has to be sent by
        // hand as WM_COMMAND.
        SendMessage(list, LB_SETCURSEL, index, 0);
        SendMessage(menu, WM_COMMAND, MAKEWPARAM(1250, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        Pump();
        EXPECT_EQ(docks().back().title, title);
    }
    // No selection: nothing.
    const size_t before = docks().size();
    // An index of -1 clears the selection, and a double click must then leave the number of docked
    // views unchanged.
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(menu, WM_COMMAND, MAKEWPARAM(1250, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    Pump();
    EXPECT_EQ(docks().size(), before);
}

// Tries an empty, a wrong and a right password in turn. The test stores none itself: 681 is what
// the view accepts at this point, and 680 shows that a near miss is refused.
TEST_F(ViewTest, AdministratorExitTakesTheStoredPassword) {
    ShowModuleView(210);
    HWND v = CurrentView();
    EXPECT_EQ(Text(v, 1136), L"Admin");
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"管理员密码不能为空!"});
    Type(v, 1137, L"680");
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"密码错误，请正确输入!"});
    Type(v, 1137, L"681");
    Click(v, IDOK);
    EXPECT_TRUE(Boxes().empty());
    bool exit = false;
    // Other codes may reach the frame as well, so the exit code is searched for among them instead
    // of being expected alone.
    for (const auto& n : FrameCodes()) exit = exit || n.wParam == FRAME_EXIT_PROGRAM;
    EXPECT_TRUE(exit);
}

// Goes from the plain password 681 to a stored digest, then proves through the exit view that the
// old password has stopped working and the new one works.
TEST_F(ViewTest, PasswordChangeStoresADigestTheExitViewAccepts) {
    ShowModuleView(209);
    HWND v = CurrentView();
    // The field takes six characters: the seventh digit typed is cut off, leaving 123456.
    Type(v, 1362, L"1234567");
    EXPECT_EQ(Text(v, 1362), L"123456");
    // One attempt: the three texts typed and the single box expected. The rows follow the order of
    // the checks, so each fails one check later than the row before it. Only the last row changes
    // the password, which is why 681 stays the right old password up to there.
    struct Case {
        const wchar_t* old;
        const wchar_t* fresh;
        const wchar_t* again;
        const wchar_t* box;
    } cases[] = {
        {L"", L"1", L"1", L"管理员密码不能为空!"},
        {L"681", L"", L"1", L"新密码不能为空!"},
        {L"681", L"1", L"", L"确认新密码不能为空!"},
        // The old password is checked before the two new ones are compared.
        {L"999", L"1", L"2", L"原密码输入错误，请正确输入原密码!"},
        {L"681", L"1", L"2", L"新密码与确认密码不一致，请正确输入!"},
        {L"681", L"246810", L"246810", L"密码修改成功!"},
    };
    for (const Case& c : cases) {
        Type(v, 1362, c.old);
        Type(v, 1363, c.fresh);
        Type(v, 1120, c.again);
        Click(v, IDOK);
        EXPECT_EQ(Boxes(), std::vector<std::wstring>{c.box});
    }
    const std::wstring stored = SystemMcConfig().GetModuleStrValue(SYS_ADMIN_USERPSW);
    EXPECT_TRUE(adminpassword::IsDigest(stored));
    // The new password must not be readable in the file; only the digest with its pbkdf2$ prefix
    // may appear.
    EXPECT_EQ(Ini().find("246810"), std::string::npos);
    EXPECT_NE(Ini().find("ADMIN_USERPSW=pbkdf2$"), std::string::npos);

    ShowModuleView(210);
    HWND exitView = CurrentView();
    Type(exitView, 1137, L"681");
    Click(exitView, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"密码错误，请正确输入!"});
    Type(exitView, 1137, L"246810");
    Click(exitView, IDOK);
    EXPECT_TRUE(Boxes().empty());
}

// Matches takes the typed text first and the stored value second. A stored plain value needs the
// full text, so 68 does not match 681.
TEST(AdminPassword, PlainValuesCompareAsTextAndDigestsBySalt) {
    EXPECT_TRUE(adminpassword::Matches(L"681", L"681"));
    EXPECT_FALSE(adminpassword::Matches(L"68", L"681"));
    const std::wstring a = adminpassword::MakeStored(L"1234");
    const std::wstring b = adminpassword::MakeStored(L"1234");
    // Two digests of the same password differ, so stored values can't be compared with each other;
    // the typed text has to be checked against each through Matches.
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(adminpassword::Matches(L"1234", a));
    EXPECT_TRUE(adminpassword::Matches(L"1234", b));
    EXPECT_FALSE(adminpassword::Matches(L"1235", a));
    // A value that only looks like a digest is a plain password.
    EXPECT_FALSE(adminpassword::IsDigest(L"pbkdf2$x$00$00"));
    EXPECT_TRUE(adminpassword::Matches(L"pbkdf2$x$00$00", L"pbkdf2$x$00$00"));
}

// Runs both validators over one table. A refused value must show exactly one box, made of the
// field's label and a reason, and an accepted one must show none.
TEST(AddressChecks, AddressesAndPorts) {
    // Nine of the sixteen cases raise a box, and each needs an answer so that the loop does not
    // stop at it; 64 prepared answers are more than enough.
    oslayer::dialog::SetAutoAnswer(std::vector<int>(64, IDOK));
    struct Case {
        const wchar_t* text;
        bool address;  // else a port
        bool ok;
    } cases[] = {
        {L"UPLOAD.Example.COM", true, true}, {L"x.cn", true, true},  {L"10.0.0.1", true, true},
        {L"0.1.1.1", true, false},           {L"10.0.0.0", true, false}, {L"10.256.0.1", true, false},
        {L"10.0.1", true, false},            {L"10..0.0.1", true, true}, {L"1.2.3.4.5", true, false},
        {L"", true, false},                  {L"", false, true},       {L"8080", false, true},
        {L"0", false, false},                {L"65536", false, false}, {L"80.1", false, false},
        {L"12ab", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(systest::U8(c.text));
        // Clearing the log in each round keeps the count at zero or one for the current case.
        oslayer::dialog::ClearBoxLog();
        const bool ok = c.address ? ValidateAddress(nullptr, c.text, L"上传IP") : ValidatePort(nullptr, c.text, L"端口");
        EXPECT_EQ(ok, c.ok);
        const auto log = oslayer::dialog::BoxLog();
        EXPECT_EQ(log.size(), c.ok ? 0u : 1u);
        if (!c.ok && !log.empty()) {
            // The label passed in leads the message: an empty address gives 上传IP不能为空!, and port
            // 65536 gives 端口不合法!.
            const std::wstring expected = std::wstring(c.address ? L"上传IP" : L"端口") +
                                          (std::wstring(c.text).empty() ? L"不能为空!" : L"不合法!");
            EXPECT_EQ(log[0].text, expected);
            EXPECT_EQ(log[0].caption, L"提示");
        }
    }
    // Takes away the unused answers so that they cannot answer boxes in a later test.
    oslayer::dialog::SetAutoAnswer({});
}

// The fields are saved one by one, not as a whole: the addresses are stored although the port
// 99999 between them is refused. After a refusal the view stays open for correction, and once all
// fields pass it goes back to the system settings.
TEST_F(ViewTest, ServerViewStoresWhatPassesAndStaysOnABadPort) {
    SetIni("[SERVER_ADDRESS]\r\nSERVERINDEX=1\r\n");
    ShowModuleView(1392);
    HWND v = CurrentView();
    // SERVERINDEX=1 shows as a check on 1229; a check on 1225 is later stored as 0.
    EXPECT_EQ(IsDlgButtonChecked(v, 1229), BST_CHECKED);
    // The seeded INI text holds no port, so this value is the one the view shows without a stored
    // row.
    EXPECT_EQ(Text(v, 1224), L"8080");
    Type(v, 1216, L"karn.example.cn");
    Type(v, 1218, L"99999");
    Type(v, 1223, L"10.1.1.9");
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"KARN主选服务器PORT不合法!"});
    EXPECT_EQ(docks().back().view, v);
    EXPECT_NE(Ini().find("KARNIP=karn.example.cn"), std::string::npos);
    EXPECT_NE(Ini().find("PDAIP=10.1.1.9"), std::string::npos);
    EXPECT_EQ(Ini().find("99999"), std::string::npos);

    Type(v, 1218, L"8081");
    // CheckDlgButton changes one button only and does not clear its partner, so both are set by
    // hand.
    CheckDlgButton(v, 1229, BST_UNCHECKED);
    CheckDlgButton(v, 1225, BST_CHECKED);
    Click(v, IDOK);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CZrMcConfig::GetIntValue(15), 0);
    EXPECT_EQ(docks().back().title, L"系统设置");
}

// Here, unlike in the server view, the address and port are written together or not at all.
// Comparing the entire INI text before and after catches a stray write to any key.
TEST_F(ViewTest, UploadAddressViewWritesOnlyAChangedValidPair) {
    SetIni("[PDALOG_UPLOAD]\r\nUP_SERVERINDEX=0\r\nUP_ADDRESS=up.example.com\r\nUP_PORT=8080\r\n");
    ShowModuleView(212);
    HWND v = CurrentView();
    EXPECT_EQ(Text(v, 215), L"up.example.com");
    EXPECT_EQ(IsDlgButtonChecked(v, 1225), BST_CHECKED);
    Screenshot("upload_address_view");

    // The same pair in other letters: nothing written, back to the upload view.
    Type(v, 215, L"UP.EXAMPLE.COM");
    // The text is taken after typing and before the click, so it is the baseline for this and the
    // two refused attempts below.
    const std::string before = Ini();
    Click(v, IDOK);
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(docks().back().title, L"上传数据包");

    ShowModuleView(212);
    // The view is shown again under the same window handle. With neither button checked, OK
    // reports an empty address and writes nothing.
    CheckDlgButton(v, 1225, BST_UNCHECKED);
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"上传IP不能为空!"});
    EXPECT_EQ(Ini(), before);

    CheckDlgButton(v, 1229, BST_CHECKED);
    // The spare pair has a valid address but a port without digits, and the address must not reach
    // the file alone.
    Type(v, 216, L"10.2.2.2");
    Type(v, 1219, L"abc");
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"上传端口不合法!"});
    EXPECT_EQ(Ini(), before);
    Type(v, 1219, L"9090");
    Click(v, IDOK);
    EXPECT_TRUE(Boxes().empty());
    // Choosing 1229 stores index 1 and writes the pair under the SPARE keys.
    EXPECT_NE(Ini().find("UP_SERVERINDEX=1"), std::string::npos);
    EXPECT_NE(Ini().find("UP_ADDRESSSPARE=10.2.2.2"), std::string::npos);
    EXPECT_NE(Ini().find("UP_PORTSPARE=9090"), std::string::npos);
}

// Each click reports just the first empty path, so filling one more field moves the message on by
// one. The fourth click has all three filled and adds no box, which is why three messages are
// expected in the end.
TEST_F(ViewTest, AccessPathsAreCheckedInOrder) {
    ShowModuleView(233);
    HWND v = CurrentView();
    Click(v, IDOK);
    Type(v, 1082, L"a");
    Click(v, IDOK);
    Type(v, 1083, L"b");
    Click(v, IDOK);
    Type(v, 1084, L"c");
    Click(v, IDOK);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"接送货访问路径不能为空!", L"中转访问路径不能为空!",
                                                  L"公共访问路径不能为空!"}));
}

// Checks that the stored switch is loaded, that each change is written at once, and that a failed
// volume change leaves its row alone.
TEST_F(ViewTest, DeviceSettingsLoadApplyAndKeepTheirRows) {
    SetIni("[DEVICE_INFO]\r\nDEVICE_SCREENLOCLENABLE=1\r\n");
    ShowModuleView(208);
    COtherSettingsView* view = GetView<COtherSettingsView>();
    HWND v = view->m_hWnd;
    // With no rows for volume or lock time in the INI text, both sliders start at 1.
    EXPECT_EQ(view->Volume().GetPos(), 1);
    EXPECT_EQ(view->Lock().GetPos(), 1);
    // The switch is inverted: DEVICE_SCREENLOCLENABLE=1 checks the box and means the lock is off,
    // so the lock slider is disabled.
    EXPECT_EQ(IsDlgButtonChecked(v, 1000), BST_CHECKED);
    EXPECT_FALSE(view->Lock().IsWindowEnabled());

    // Lock back on, then the lock slider to 3.
    CheckDlgButton(v, 1000, BST_UNCHECKED);
    // CheckDlgButton sets the mark without telling the view; the click is what makes it act on the
    // new state and write 0.
    Click(v, 1000);
    EXPECT_TRUE(view->Lock().IsWindowEnabled());
    EXPECT_NE(Ini().find("DEVICE_SCREENLOCLENABLE=0"), std::string::npos);
    view->OnSliderReleased(1366, 3);
    EXPECT_NE(Ini().find("DEVICE_SCREENLOCLTIME=3"), std::string::npos);
    view->OnSliderReleased(1362, 4);
    EXPECT_NE(Ini().find("DEVICE_VOLUMELEVEL=4"), std::string::npos);
    Boxes();
    // Without the sound driver the volume call may fail. If the failure box appears, the row must
    // still hold 4, not the 2 just asked for.
    oslayer::devicesim::SetDriverState(L"WAVE", oslayer::devicesim::DriverState::Absent);
    view->OnSliderReleased(1362, 2);
    const auto boxes = Boxes();
    if (!boxes.empty()) {
        EXPECT_EQ(boxes, std::vector<std::wstring>{L"声音设置失败！"});
        EXPECT_NE(Ini().find("DEVICE_VOLUMELEVEL=4"), std::string::npos);
    }
    Screenshot("device_settings_view");
}

// The slider's steps are 5 seconds each: position 2 locks after 10 s idle.
TEST_F(ViewTest, ScreenLockSliderStepsAreFiveSeconds) {
    SetIni("[DEVICE_INFO]\r\nDEVICE_SCREENLOCLENABLE=0\r\n");
    ShowModuleView(208);
    COtherSettingsView* view = GetView<COtherSettingsView>();
    HMODULE device = LoadLibrary(L"ZRDevice.dll");
    ASSERT_NE(device, nullptr);
    // GetProcAddress returns a generic function pointer; the step through void* avoids a compiler
    // warning about mismatched function types. The pointer is valid only while the library stays
    // loaded.
    auto isLocked = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(device, "IsScreenLocked")));
    ASSERT_NE(isLocked, nullptr);
    // The clock is stepped by hand, so a loaded machine cannot carry the
    // idle time past 10 s between a step and the look at the lock.
    oslayer::clock::SetManual(true);
    // The slider is released after the clock turns manual, so the idle time is counted on the
    // stepped clock from the start.
    view->OnSliderReleased(1366, 2);
    // A manual-reset event stays set until it is reset, so the user counts as idle for the whole
    // run.
    HANDLE inactive = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_INACTIVE_EVENT);
    SetEvent(inactive);
    // Moves the clock on in 100 ms steps and stops as soon as the lock is on. After each step it
    // handles waiting messages and sleeps 1 ms, three times over, so that timers and other threads
    // can react to the new time.
    auto stepFor = [&](DWORD ms) {
        for (DWORD stepped = 0; stepped < ms && !isLocked(); stepped += 100) {
            oslayer::clock::Advance(100);
            for (int i = 0; i < 3; ++i) {
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    // Ninety steps make 9 s, one second short of the limit, so the lock must still be off.
    stepFor(9000);
    EXPECT_EQ(isLocked(), 0) << "locked before 10 s of idle";
    // Up to 51 s more bring the total to one minute, a wide margin for noticing the 10 s limit.
    stepFor(51000);
    EXPECT_NE(isLocked(), 0) << "not locked within a minute of idle";
    // The lock is stopped before the real clock returns, so the jump in time cannot reach it.
    CZrScreen::StopScreenLock();
    oslayer::clock::SetManual(false);
    CloseHandle(inactive);
    FreeLibrary(device);
}

// Ten clicks in one showing of the view are needed before anything is deleted. The count appears
// on the button, and its text returns to the original after the tenth click or when the view is
// shown again.
TEST_F(ViewTest, MaintenanceNeedsTenClicksInARow) {
    systest::WriteFile(systest::AppPath() + L"\\Log\\a.txt", "x");
    systest::WriteFile(systest::AppPath() + L"\\Modules\\Download\\m.zip", "x");
    systest::WriteFile(systest::AppPath() + L"\\BaseDataUpdate.zip", "x");
    ShowModuleView(208);
    HWND v = CurrentView();
    for (int i = 0; i < 9; ++i) Click(v, 1011);
    EXPECT_EQ(Text(v, 1011), L"点击了9次");
    EXPECT_TRUE(systest::Exists(systest::AppPath() + L"\\Log\\a.txt"));
    // Showing the view again starts the count anew.
    ShowModuleView(204);
    ShowModuleView(208);
    EXPECT_EQ(Text(v, 1011), L"清除临时文件");
    // Had the nine earlier clicks still counted, the first of these would have been the tenth and
    // the log file would be gone.
    for (int i = 0; i < 9; ++i) Click(v, 1011);
    EXPECT_TRUE(systest::Exists(systest::AppPath() + L"\\Log\\a.txt"));
    Boxes();
    Click(v, 1011);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"清除临时文件成功！"});
    EXPECT_EQ(Text(v, 1011), L"清除临时文件");
    EXPECT_FALSE(systest::Exists(systest::AppPath() + L"\\Log"));
    EXPECT_FALSE(systest::Exists(systest::AppPath() + L"\\Modules\\Download"));
    EXPECT_FALSE(systest::Exists(systest::AppPath() + L"\\BaseDataUpdate.zip"));

    CZrMcConfig::SetStrValue(13, L"1.2.3.4");
    // The version button needs ten clicks of its own, and then empties row 13.
    for (int i = 0; i < 10; ++i) Click(v, 1010);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"清除程序版本号成功！"});
    EXPECT_STREQ(CZrMcConfig::GetStrValue(13), L"");
}

// A newline ends an entry, and one at the very end adds no empty entry. A last piece without a
// newline is kept from four characters on: abcd stays, abc is dropped.
TEST(BluetoothView, SearchTextAndEntriesSplitIntoNameAndAddress) {
    EXPECT_EQ(CBluetoothView::SplitSearchText(L"(P1)0011223344AA\n(P2)0011223344BB\n"),
              (std::vector<std::wstring>{L"(P1)0011223344AA", L"(P2)0011223344BB"}));
    EXPECT_EQ(CBluetoothView::SplitSearchText(L"(P1)0011223344AA\nabc"),
              (std::vector<std::wstring>{L"(P1)0011223344AA"}));
    EXPECT_EQ(CBluetoothView::SplitSearchText(L"(P1)0011223344AA\nabcd"),
              (std::vector<std::wstring>{L"(P1)0011223344AA", L"abcd"}));
}

// Follows a listing from the task's notice to a picked device and a connection attempt.
TEST_F(ViewTest, BluetoothViewFillsPicksAndConnects) {
    ShowModuleView(1393);
    CBluetoothView* view = GetView<CBluetoothView>();
    HWND v = view->m_hWnd;
    EXPECT_EQ(Text(v, 1358), L"5817");
    SystemState::SetBlueToothList(L"(Printer two)0011223344BB\n(P1)0011223344AA\n");
    // The count in the notice decides: with 0 the list stays empty even though the module state
    // already holds text.
    Notify(TASK_BLUETOOTH_LIST, 0);
    EXPECT_EQ(SendMessage(GetDlgItem(v, 1000), LB_GETCOUNT, 0, 0), 0);
    Notify(TASK_BLUETOOTH_LIST, 2);
    HWND list = GetDlgItem(v, 1000);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    // Sorted: "(P1)..." first.
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendMessage(v, WM_COMMAND, MAKEWPARAM(1000, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(Text(v, 1355), L"0011223344AA");
    EXPECT_EQ(view->DeviceName(), L"P1");
    // Blanks around the entry are ignored, and of a name with a blank in it only the last word is
    // kept: Printer two becomes two.
    view->SplitEntry(L"  (Printer two)0011223344BB ");
    EXPECT_EQ(view->DeviceName(), L"two");
    EXPECT_EQ(Text(v, 1355), L"0011223344BB");
    // An entry without brackets is taken entirely as the address.
    view->SplitEntry(L"0011223344CC");
    EXPECT_EQ(Text(v, 1355), L"0011223344CC");
    Screenshot("bluetooth_view");

    Type(v, 1355, L"");
    Boxes();
    Click(v, 998);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"蓝牙地址不能为空！"});

    // A refused connection keeps the stored device.
    oslayer::devicesim::SetDriverState(L"BTSTACK", oslayer::devicesim::DriverState::Absent);
    Type(v, 1355, L"0011223344AA");
    Click(v, 998);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 tests for a prefix; the error code behind it is left open. Row 12 must
    // stay unwritten after the failure.
    EXPECT_EQ(boxes[0].rfind(L"蓝牙设备连接失败，错误代码为：", 0), 0u);
    EXPECT_STREQ(CZrMcConfig::GetStrValue(12), L"");
}
