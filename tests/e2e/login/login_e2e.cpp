// A login as a person does it: Telvane.exe in a fresh device root docks the
// login view, the test types user, password and type through terminalctl,
// presses 登录 and follows the road against the back-end peer to the role's
// menu, logs out and uploads the logs; and one failure of each kind.
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <windows.h>

#include <oslayer/zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TerminalDriver.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

Json::Value Scenario(const std::string& name) {
    Json::Value root;
    std::istringstream in(
        testsupport::ReadHostFile(testsupport::SourceFile("testpeers/backend/scenarios/" + name + ".json")));
    in >> root;
    return root;
}

std::string Text(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

// A loopback port nobody listens on.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Each needle found after the one before it; the first missing one is returned.
std::string FirstOutOfOrder(const std::string& text, const std::vector<std::string>& needles) {
    size_t at = 0;
    for (const std::string& n : needles) {
        const size_t found = text.find(n, at);
        if (found == std::string::npos) return n;
        at = found + n.size();
    }
    return {};
}

class LoginRoad : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERMINAL_CLOCK_SCALE", "0.2", 1);
        InstallImage();
    }
    void TearDown() override {
        if (HasFailure()) std::printf("device root: %s\n", testsupport::DeviceRoot().c_str());
        EndProcesses();
        if (process) CloseHandle(process);
    }

    void Start() {
        process = StartProgram(L"\\ZRPda\\Telvane.exe");
        ASSERT_TRUE(process);
        ASSERT_TRUE(WaitFor("id=1397 ")) << Ctl("windows");
        ASSERT_TRUE(StartupDone()) << LogText();
        ASSERT_TRUE(Settled()) << Ctl("windows");
    }

    void Shot(const std::string& name) {
        const std::string prefix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string file = prefix + "-" + name;
        std::replace(file.begin(), file.end(), '/', '-');
        Ctl("screenshot " + std::string(E2E_OUTPUT) + "/" + file + ".png");
    }

    // The combo lists the types in the order 理货员, 快递员, 快递理货员, 司机, ...
    void SelectType(int typeRow) {
        if (typeRow <= 0) return;
        Ctl("tap-id 207");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Ctl("keys ESC");
        Ctl("keys HOME");
        for (int i = 0; i < typeRow; ++i) Ctl("keys DOWN");
    }

    // The combo shows no text to the automation: the selection is seen in
    // what it changes (the plate button, the courier's plate).
    void EnsureType(int typeRow, const std::string& shows) {
        for (int attempt = 0; attempt < 3 && !WaitFor(shows, 3); ++attempt) SelectType(typeRow);
        ASSERT_TRUE(Shows(Visible(), shows)) << Ctl("windows");
    }

    // The plate from the keypad: 京, A, then digits.
    void PlateFromKeypad(const std::string& digits) {
        // A tap that lands while the start-up's wait screen is still up is lost.
        ASSERT_TRUE(e2e::TapUntil(206, "id=1249 ", 3, 10)) << Ctl("windows");
        Ctl("tap-id 1051");
        Ctl("tap-id 1122");
        for (char d : digits) Ctl("tap-id " + std::to_string(1148 + (d - '0')));
        Shot("plate-view");
        Ctl("tap-id 1");
        ASSERT_TRUE(WaitFor("id=1397 ", 30)) << Ctl("windows");
    }

    // Says Yes to a question holding `text` when one comes up.
    void AnswerIfAsked(const std::string& text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::string& l : Lines(Ctl("boxes")))
            if (l.find("open=1") != std::string::npos && l.find(text) != std::string::npos) Ctl("answer IDYES");
    }

    std::string IniText() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini")); }

    // Rows of a base-data table, read with Python's own SQLite.
    std::string BaseDataRows(const std::string& table) {
        std::string db;
        for (const auto& e : fs::recursive_directory_iterator(testsupport::HostFile(L"\\ZRPda")))
            if (e.path().filename() == "ZRBaseDataDB.db3") db = e.path().string();
        if (db.empty()) return "no database";
        return Shell("python3 -c \"import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM " +
                   table + "').fetchone()[0])\" '" + db + "' 2>&1");
    }

    HANDLE process = nullptr;
};

// The road of each user family from the login view to its menu and back.
struct Family {
    const char* name;
    const char* scenario;
    const char* user;
    int typeRow;
    bool plate;
    const char8_t* menu;
    bool moduleInstalled;
    bool baseDataImported;
    std::string typeShows;  // what the selected type shows on the login view
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

class FamilyRoad : public LoginRoad, public ::testing::WithParamInterface<Family> {};

TEST_P(FamilyRoad, LogsInShowsTheMenuLogsOutAndUploads) {
    const Family& f = GetParam();
    testsupport::BackendPeer peer(Text(Scenario(f.scenario)), {"--idle", "300"});
    WriteServers(peer.Port());
    Start();
    Shot("login");
    SelectType(f.typeRow);
    if (f.plate) {
        // The plate button is live only once the type took.
        EnsureType(f.typeRow, f.typeShows);
        PlateFromKeypad("12345");
    }
    TypeIn(f.user, "secret");
    if (!f.typeShows.empty()) EnsureType(f.typeRow, f.typeShows);
    ASSERT_TRUE(Settled()) << Ctl("windows");
    Shot("typed");
    if (f.plate) {
        EXPECT_TRUE(Shows(Visible(), U8(u8"京A12345"))) << Ctl("windows");
    }
    Ctl("tap-id 1");
    ASSERT_TRUE(WaitFor("text=" + U8(f.menu) + " ", 100)) << Ctl("windows") << Ctl("boxes");
    Shot("menu");

    // What the wait view showed, in the order the road showed it.
    std::vector<std::string> road = {U8(u8"正在打开网络,请耐心等待1~2分钟..."), U8(u8"正在登录系统")};
    if (f.baseDataImported) road.push_back(U8(u8"正在登录系统"));
    road.push_back(U8(u8"正在加载模块，需要一点时间..."));
    const std::string log = LogText();
    EXPECT_EQ(FirstOutOfOrder(log, road), "") << log;

    if (f.moduleInstalled) {
        EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\Modules\\Demo.dll")), "new demo module");
    }
    if (f.baseDataImported) {
        EXPECT_NE(IniText().find("DATA_VERSION=20260305"), std::string::npos) << IniText();
        EXPECT_EQ(BaseDataRows("T_PDA_CITY"), "2\n");
    }

    // Logout from the menu's last entry.
    Ctl(std::string("tap-text ") + U8(u8"注销"));
    ASSERT_TRUE(WaitFor(U8(u8"text=返回 "), 30)) << Ctl("windows");
    Shot("logout-view");
    Ctl("tap-id 1");
    ASSERT_TRUE(WaitFor("id=1397 ", 60)) << Ctl("windows") << Ctl("boxes");
    EXPECT_FALSE(Shows(Visible(), "text=" + U8(f.menu) + " ")) << Ctl("windows");
    Shot("logged-out");
    EXPECT_EQ(FirstOutOfOrder(LogText(), {U8(u8"正在注销，请稍后"), U8(u8"注销登录------")}), "");

    // Settings -> 数据包上传: the archive on the peer holds plain logs and the databases.
    ASSERT_TRUE(e2e::TapUntil(2, "id=1250 ")) << Ctl("windows");
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Ctl("tap 60 107");
        Ctl("tap 60 107");
        opened = WaitFor("id=1007 ", 10);
    }
    ASSERT_TRUE(opened) << Ctl("windows");
    // The job number, the logs (ticked already) and both databases; large
    // databases ask first.
    Ctl("tap-id 204");
    Ctl("keys END");
    for (int i = 0; i < 12; ++i) Ctl("keys BACK");
    Ctl("type 7788");
    for (const char* box : {"1066", "1016"}) {
        Ctl(std::string("tap-id ") + box);
        AnswerIfAsked(U8(u8"上传数据库"));
    }
    Shot("upload-view");
    Ctl("tap-id 1007");
    AnswerIfAsked(U8(u8"上传的数据包括数据库"));
    const std::string boxes = WaitForBox(U8(u8"上传成功"), 100);
    ASSERT_NE(boxes.find(U8(u8"上传成功")), std::string::npos) << boxes;
    Shot("upload-done");
    Ctl("answer IDOK");

    std::string stored;
    for (const auto& e : fs::directory_iterator(peer.StoreFolder())) stored = e.path().string();
    ASSERT_FALSE(stored.empty());
    // "<peer's number>_<job number>_<device id>_..."
    const std::string archive = fs::path(stored).filename().string();
    EXPECT_EQ(archive.substr(archive.find('_') + 1, 5), "7788_") << stored;
    fs::copy_file(stored, testsupport::HostFile(L"\\got.zip"), fs::copy_options::overwrite_existing);
    std::vector<std::wstring> names;
    ASSERT_EQ(UnzipToFolder(L"\\got.zip", L"\\got", nullptr, nullptr, nullptr, &names), 1);
    bool plainLog = false, business = false, baseData = false;
    for (const std::wstring& name : names) {
        const std::string host = testsupport::HostFile(L"\\got\\" + name);
        if (name.ends_with(L"_Log.zrlg")) {
            const std::string text = testsupport::ReadHostFile(host);
            EXPECT_NE(text.rfind("TarnLog", 0), 0u) << "still scrambled";
            plainLog = plainLog || text.find("[INFO ]") != std::string::npos;
        }
        business = business || name.ends_with(L"ZRBusinessDB.sdf");
        baseData = baseData || (name.ends_with(L"ZRBaseDataDB.db3") && fs::file_size(host) > 0);
    }
    EXPECT_TRUE(plainLog);
    EXPECT_TRUE(business);
    EXPECT_TRUE(baseData);
}

INSTANTIATE_TEST_SUITE_P(
    Families, FamilyRoad,
    ::testing::Values(Family{"tally", "tally", "100001", 0, false, u8"理货员主菜单", false, false, ""},
                      Family{"driver", "driver", "100002", 3, true, u8"驾驶员主菜单", true, true,
                             U8(u8"id=206 text=加载 rect=174,130,219,151 visible=1 enabled=1")},
                      Family{"courier", "courier", "200001", 1, false, u8"快递主菜单", false, true,
                             U8(u8"id=205 text=岚200001 ")}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// What a driver typed stays while the plate is picked on the keypad.
TEST_F(LoginRoad, PasswordTypedBeforeThePlateIsKept) {
    testsupport::BackendPeer peer(Text(Scenario("driver")), {"--idle", "300"});
    WriteServers(peer.Port());
    Start();
    SelectType(3);
    TypeIn("100002", "secret");
    EnsureType(3, U8(u8"id=206 text=加载 rect=174,130,219,151 visible=1 enabled=1"));
    PlateFromKeypad("12345");
    const std::vector<std::string> now = Visible();
    EXPECT_TRUE(Shows(now, U8(u8"id=205 text=京A12345 "))) << Ctl("windows");
    EXPECT_TRUE(Shows(now, "id=203 text=****** ")) << Ctl("windows");
}

// One failure of each kind: the user reads the reason, and the terminal goes
// on (the next press of 登录 logs in, or the settings still open).
struct Failure {
    const char* name;
    const char8_t* boxText;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class FailureRoad : public LoginRoad, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureRoad, ShowsTheReasonAndLeavesTheTerminalUsable) {
    const Failure& f = GetParam();
    const std::string name = f.name;
    Json::Value scenario = Scenario(name == "broken_package" ? "driver" : "tally");
    if (name == "wrong_password") {
        // The first logon refused, the next one accepted.
        Json::Value plans(Json::arrayValue);
        plans.append(Scenario("login_refused")["actions"]["SYS_01"]);
        plans.append(scenario["actions"]["SYS_01"]);
        scenario["actions"]["SYS_01"] = plans;
    }
    if (name == "broken_package") {
        // One flipped byte in the module package.
        scenario["files"]["/modules/Modules.zip"]["zip"]["corruptEntry"] = 0;
    }
    std::unique_ptr<testsupport::BackendPeer> peer;
    if (name == "network_down") {
        WriteServers(ClosedPort());
    } else {
        peer = std::make_unique<testsupport::BackendPeer>(Text(scenario), std::vector<std::string>{"--idle", "300"});
        WriteServers(peer->Port());
    }
    Start();
    const bool driver = name == "broken_package";
    SelectType(driver ? 3 : 0);
    if (driver) {
        EnsureType(3, U8(u8"id=206 text=加载 rect=174,130,219,151 visible=1 enabled=1"));
        PlateFromKeypad("12345");
    }
    TypeIn(driver ? "100002" : "100001", "secret");
    if (driver) EnsureType(3, U8(u8"id=206 text=加载 rect=174,130,219,151 visible=1 enabled=1"));
    ASSERT_TRUE(Settled()) << Ctl("windows");
    Ctl("tap-id 1");
    const std::string boxes = WaitForBox(U8(f.boxText), 100);
    ASSERT_NE(boxes.find(U8(f.boxText)), std::string::npos) << boxes << Ctl("windows");
    Shot("reason");
    Ctl("answer IDOK");
    ASSERT_TRUE(WaitFor("id=1397 ", 30)) << Ctl("windows");
    if (driver) {
        // Nothing of the broken package was put in place.
        EXPECT_FALSE(fs::exists(testsupport::HostFile(L"\\ZRPda\\Modules\\Demo.dll")));
    }
    if (name == "wrong_password") {
        // The password typed again, the next press logs in.
        ASSERT_TRUE(Settled()) << Ctl("windows");
        TypeIn("100001", "right");
        Ctl("tap-id 1");
        ASSERT_TRUE(WaitFor(U8(u8"text=理货员主菜单 "), 100)) << Ctl("windows") << Ctl("boxes");
        Shot("second-try");
    } else {
        ASSERT_TRUE(e2e::TapUntil(2, "id=1250 ")) << Ctl("windows");
        Shot("settings-after");
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureRoad,
                         ::testing::Values(Failure{"wrong_password", u8"密码错误"},
                                           Failure{"network_down", u8"12029:Cannot Connect"},
                                           Failure{"broken_package", u8"模块解压失败，请检查安装包！"}),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
