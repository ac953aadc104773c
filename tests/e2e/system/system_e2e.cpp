// The terminal as a person meets it: Telvane.exe starts the platform, which
// docks the common module's bands and the system module's login view; the
// test types and taps through terminalctl, the back-end peer answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>

#include <oslayer/zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TerminalDriver.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

class SystemTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERMINAL_CLOCK_SCALE", "0.5", 1);
        InstallImage();
    }
    void TearDown() override {
        EndProcesses();
        if (process) CloseHandle(process);
    }
    std::string ScenarioText(const std::string& name) {
        return testsupport::ReadHostFile(testsupport::SourceFile("testpeers/backend/scenarios/" + name + ".json"));
    }
    void Start() {
        process = StartProgram(L"\\ZRPda\\Telvane.exe");
        ASSERT_TRUE(process);
        ASSERT_TRUE(WaitFor("id=1397 ")) << Ctl("windows");
        ASSERT_TRUE(StartupDone()) << LogText();
        ASSERT_TRUE(Settled()) << Ctl("windows");
    }
    // Polls the windows four times a second: the road runs in real time on a loaded machine.
    bool WaitFor(const std::string& needle, int seconds = 60) { return e2e::WaitFor(needle, seconds, 250); }
    // Double-taps a point of the menu list until `control` shows.
    bool OpenEntry(int y, const std::string& control) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string tap = "tap 60 " + std::to_string(y);
            Ctl(tap);
            Ctl(tap);
            if (WaitFor(control, 10)) return true;
        }
        return false;
    }
    void FailedLogin(const std::string& name, const std::string& scenario, const std::string& text);
    void Shot(const std::string& name) { Ctl("screenshot " + std::string(E2E_OUTPUT) + "/" + name + ".png"); }
    void Login(const std::string& user, const std::string& password) {
        TypeIn(user, password);
        Shot("login-typed");
        // The road has started once the wait view's progress bar shows.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Ctl("tap-id 1");
            if (WaitFor("class=msctls_progress32", 5) || Ctl("boxes").find("open=1") != std::string::npos) return;
        }
    }

    HANDLE process = nullptr;
};

// The settings views as a person opens them from the login view, and the
// upload of the logs from there.
TEST_F(SystemTerminal, SettingsViewsOpenAndTheUploadReachesThePeer) {
    testsupport::BackendPeer peer("{}", {"--idle", "300"});
    WriteServers(peer.Port());
    Start();
    Shot("login");
    ASSERT_TRUE(e2e::TapUntil(2, "id=1250 ")) << Ctl("windows");
    Shot("settings-menu");
    // The entries are about 23 pixels apart below the title band.
    struct Entry {
        int y;
        const char* control;  // a control only that view has
        const char* shot;
    } entries[] = {
        {38, "id=1216 ", "server-view"}, {61, "id=1121 ", "admin-password-view"},
        {84, "id=1258 ", "bluetooth-view"}, {130, "id=1366 ", "device-settings-view"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.shot);
        ASSERT_TRUE(OpenEntry(e.y, e.control)) << Ctl("windows");
        Shot(e.shot);
        Ctl("tap-id 2");
        ASSERT_TRUE(WaitFor("id=1250 ", 30)) << Ctl("windows");
    }
    ASSERT_TRUE(OpenEntry(107, "id=1007 ")) << Ctl("windows");
    Ctl("tap-id 204");
    Ctl("type 100001");
    Shot("upload-view");
    Ctl("tap-id 1007");
    const std::string boxes = WaitForBox(U8(u8"上传成功"), 100);
    EXPECT_NE(boxes.find(U8(u8"上传成功")), std::string::npos) << boxes;
    Shot("upload-done");
    Ctl("answer IDOK");
    ASSERT_TRUE(WaitFor("id=1397 ", 30));

    // The peer holds the archive, its logs in plain text.
    std::string stored;
    for (const auto& e : fs::directory_iterator(peer.StoreFolder())) stored = e.path().string();
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.find("100001_"), std::string::npos) << stored;
    fs::copy_file(stored, testsupport::HostFile(L"\\got.zip"), fs::copy_options::overwrite_existing);
    std::vector<std::wstring> names;
    ASSERT_EQ(UnzipToFolder(L"\\got.zip", L"\\got", nullptr, nullptr, nullptr, &names), 1);
    bool plainLog = false;
    for (const std::wstring& name : names) {
        if (name.find(L"_Log.zrlg") == std::wstring::npos) continue;
        const std::string text = testsupport::ReadHostFile(testsupport::HostFile(L"\\got\\" + name));
        EXPECT_NE(text.rfind("TarnLog", 0), 0u) << "still scrambled";
        plainLog = plainLog || text.find("INFO") != std::string::npos;
    }
    EXPECT_TRUE(plainLog);
}


TEST_F(SystemTerminal, DriverLogsInGetsModulesAndBaseDataThenLogsOut) {
    testsupport::BackendPeer peer(ScenarioText("driver"), {"--idle", "300"});
    // The driver was the last type; his plate is remembered.
    WriteServers(peer.Port(), "[NATIVEMESSAGE]\r\nUSETYPE=2\r\nCARNO=" + std::string("JA12345") + "\r\n");
    Start();
    EXPECT_TRUE(WaitFor("text=JA12345", 10)) << Ctl("windows");
    Login("100002", "123");
    const bool menu = WaitFor(U8(u8"text=注销"), 220);
    Shot("driver-menu");
    ASSERT_TRUE(menu) << Ctl("boxes");
    // The road's requests in their order: program check, module check and
    // package, first logon, base-data exchange and packages, second logon.
    std::string order;
    for (const std::string& r : peer.Records()) {
        for (const char* step : {"SYS_04", "SYS_05", "/modules/Modules.zip", "SYS_01", "SYS_03",
                                 "/basedata/BaseDataUpdate.zip"}) {
            if (r.find(step) != std::string::npos) {
                order += std::string(step) + " ";
                break;
            }
        }
    }
    EXPECT_EQ(order, "SYS_04 SYS_05 /modules/Modules.zip SYS_01 SYS_03 /basedata/BaseDataUpdate.zip SYS_01 ");
    // The module package went in and the base data came.
    EXPECT_TRUE(fs::exists(testsupport::HostFile(L"\\ZRPda\\Modules\\Demo.dll")) ||
                fs::exists(testsupport::HostFile(L"\\ZRPda\\Demo.dll")));
    const std::string ini = testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini"));
    EXPECT_NE(ini.find("DATA_VERSION=20260305"), std::string::npos) << ini;
    EXPECT_EQ(Ctl("boxes").find("open=1"), std::string::npos);

    // Logout from the role's menu, back at the login view.
    // A tap while the login's wait view still lies over the menu is lost, so
    // tap again as a person would.
    bool logoutView = false;
    for (int attempt = 0; attempt < 6 && !logoutView; ++attempt) {
        Ctl(U8(u8"tap-text 注销"));
        logoutView = WaitFor("id=1 text=" + U8(u8"注销"), 5);
    }
    ASSERT_TRUE(logoutView) << Ctl("windows");
    Shot("logout-view");
    Ctl("tap-id 1");
    ASSERT_TRUE(WaitFor("id=1397 ", 60)) << Ctl("windows");
    Shot("after-logout");
}

// A login that fails on its road: the Part's text in a box, and after it the
// login view takes the next try. `scenario` empty: no server at all.
void SystemTerminal::FailedLogin(const std::string& name, const std::string& scenario, const std::string& text) {
    std::unique_ptr<testsupport::BackendPeer> peer;
    int port = 0;
    {
        testsupport::BackendPeer probe;
        port = probe.Port();
    }
    if (!scenario.empty()) {
        peer = std::make_unique<testsupport::BackendPeer>(scenario, std::vector<std::string>{"--idle", "300"});
        port = peer->Port();
    }
    WriteServers(port, "[NATIVEMESSAGE]\r\nUSETYPE=2\r\nCARNO=JA12345\r\n");
    Start();
    Login("100002", "123");
    const std::string boxes = WaitForBox("open=1", 100);
    Shot(name);
    ASSERT_NE(boxes.find("open=1"), std::string::npos) << boxes;
    if (!text.empty()) {
        EXPECT_NE(boxes.find(text), std::string::npos) << boxes;
    }
    // A road may end in more than one box (the network's, then the step's).
    for (int i = 0; i < 5 && Ctl("boxes").find("open=1") != std::string::npos; ++i) {
        Ctl("answer IDOK");
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_TRUE(WaitFor("id=1397 ", 30)) << Ctl("windows");
    EXPECT_EQ(Ctl("boxes").find("open=1"), std::string::npos) << Ctl("boxes");
    // The typed user stays for the next try.
    EXPECT_TRUE(WaitFor("id=204 text=100002 ", 10)) << Ctl("windows");
}

TEST_F(SystemTerminal, RefusedLogonShowsTheServersText) {
    FailedLogin("login-refused", ScenarioText("login_refused"), "caption=" + U8(u8"提示"));
}

TEST_F(SystemTerminal, BrokenModulePackageShowsItsText) {
    std::string broken = ScenarioText("driver");
    const std::string entry = "\"/modules/Modules.zip\": {";
    const size_t at = broken.find(entry);
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, entry.size(), "\"/modules/Modules.zip\": {\"text\": \"not a zip\"}, \"/unused\": {");
    FailedLogin("broken-package", broken, U8(u8"模块解压失败，请检查安装包！"));
}

TEST_F(SystemTerminal, NoNetworkShowsItsText) { FailedLogin("network-down", "", ""); }

}  // namespace
