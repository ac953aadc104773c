// The real launcher and updater in a device root holding a copy of the
// terminal image: the hand-over, the update from the peer (a dropped
// connection resumed by range), a damaged package, an update not yet due,
// a killed updater, and a second launcher.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "CIniWR.h"
#include "oslayer/zip.h"
#include "TerminalDriver.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HostFile;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;
using namespace e2e;

const wchar_t kIni[] = L"\\ZRPda\\McConfig.ini";
const wchar_t kFrameClass[] = L"TovrikPDA系统";

// The tests share their state through files in the device root: SoftInfo writes the SOFT_INFO
// section the launcher and updater go by, Package builds the archive the peer serves, and Key and
// Readme.dat show afterwards what was installed. A test writes the instructions before it starts a
// program, then lets AnswerBoxesUntil clear the boxes that would hold the programs up.
class UpdateRoad : public testing::Test {
protected:
    void SetUp() override {
        // The terminal image, copied so the update can replace its files.
        InstallImage();
        // Written after the image is copied, or the copy could replace it. Package carries
        // "version 2", so this text tells which set of files is in place.
        WriteHostFile(HostFile(L"\\ZRPda\\Readme.dat"), "version 1");
    }
    // Whatever of this terminal still runs is ended.
    void TearDown() override { EndProcesses(); }

    HANDLE Start(const wchar_t* program) {
        HANDLE process = StartProgram(program);
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value; on
        // failure the caller gets null. The caller closes the handle.
        EXPECT_TRUE(process);
        return process;
    }

    // Answers every box the running programs open until `done` holds;
    // gives the texts of the boxes answered.
    template <class F>
    std::vector<std::string> AnswerBoxesUntil(F done, int seconds = 90) {
        std::vector<std::string> texts;
        std::set<std::string> answered;  // "<pid of the listing process>/<serial>" would be finer; texts suffice
        Eventually(
            [&] {
                std::string boxes = Ctl("boxes");
                size_t line = 0;
                while (line < boxes.size()) {
                    size_t end = boxes.find('\n', line);
                    if (end == std::string::npos) end = boxes.size();
                    std::string l = boxes.substr(line, end - line);
                    line = end + 1;
                    if (l.find("open=1") == std::string::npos) continue;
                    size_t serialAt = l.find("serial=");
                    size_t boxAt = l.find("box=");
                    // An open box can be seen again on later polls, so serial and box together
                    // mark the ones already noted. Two boxes with the same text but other serials
                    // are both recorded. A line must hold both fields, as substr throws when find
                    // gives npos.
                    std::string key = l.substr(serialAt, l.find(' ', serialAt) - serialAt) +
                                      l.substr(boxAt, l.find(' ', boxAt) - boxAt);
                    if (answered.insert(key).second) {
                        texts.push_back(l.substr(l.find("text=") + 5));
                        Shot("box" + std::to_string(texts.size()));
                    }
                    Ctl("answer IDOK");
                }
                // Checked after this poll's boxes are answered. A timeout is not reported, so
                // tests check the outcome again afterwards.
                return done();
            },
            seconds);
        return texts;
    }

    void Shot(const std::string& what) {
        fs::create_directories(E2E_SHOTS_DIR);
        std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
        std::string path = std::string(E2E_SHOTS_DIR) + "/" + name + ".png";
        Ctl("screenshot '" + path + "'");
        std::printf("screenshot: %s\n", path.c_str());
    }

    void SoftInfo(const std::string& url, const wchar_t* activeTime, int state) {
        // The update instructions as the system module writes them.
        CIniWR ini;
        std::wstring wurl(url.begin(), url.end());
        ini.WritePrivateProfileString(L"SOFT_INFO", L"Url", wurl.c_str(), kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"ActiveTime", activeTime, kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"NewVer", L"1.0.0.2", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"SOFT_VERSION", L"1.0.0.1", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"PrgPath", L"\\ZRPda", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"ExcutePath", L"\\ZRPda\\Telvane.exe", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"DownloadPath", L"\\ZRPda\\download", kIni);
        // The tests start from 0, 1 or 3; they expect 0 after an installed update and 2 after a
        // package that cannot be unpacked.
        ini.WritePrivateProfileInt(L"SOFT_INFO", L"UpdateState", state, kIni);
    }
    std::wstring Key(const wchar_t* key) {
        wchar_t buffer[256] = {};
        CIniWR().GetPrivateProfileString(L"SOFT_INFO", key, L"", buffer, 256, kIni);
        return buffer;
    }

    // The new version: the launcher itself and a data file, plus filler so
    // the package is larger than the point where the peer drops the line.
    std::string Package(int filler = 40) {
        WriteHostFile(HostFile(L"\\Pkg\\Readme.dat"), "version 2");
        // copy_file throws when the target exists, so Package can run only once per device root.
        fs::copy_file(HostFile(L"\\ZRPda\\Telvane.exe"), HostFile(L"\\Pkg\\Telvane.exe"));
        HZIP hz = CreateZip(L"\\Pkg\\ZRPdaClient.zip", nullptr);
        ZipAdd(hz, L"Readme.dat", L"\\Pkg\\Readme.dat");
        ZipAdd(hz, L"Telvane.exe", L"\\Pkg\\Telvane.exe");
        for (int i = 0; i < filler; ++i) {
            std::string data(4096, '\0');
            // A seed for each file gives the same bytes on every run. They hardly compress, so 40
            // fillers of 4096 bytes keep about 160 KB in the archive, well past the 60000 bytes at
            // which the peer drops the line; zeros would shrink to almost nothing.
            uint32_t x = (uint32_t)i * 7919u + 1;
            for (auto& c : data) c = (char)((x = x * 1103515245u + 12345u) >> 24);
            std::wstring name = L"Filler" + std::to_wstring(i) + L".dat";
            WriteHostFile(HostFile(L"\\Pkg\\" + name), data);
            ZipAdd(hz, name.c_str(), (L"\\Pkg\\" + name).c_str());
        }
        // The archive's directory is written on closing, so the file can be served only from here
        // on. The path returned is the host's, as the peer does not use the device's path names.
        ZipClose(hz);
        return HostFile(L"\\Pkg\\ZRPdaClient.zip");
    }

    // Waits in real time (the test's own clock runs scaled).
    bool Ended(HANDLE h, int seconds = 60) {
        return Eventually([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }, seconds);
    }

    bool FrameUp() { return FindWindow(kFrameClass, nullptr) != nullptr; }
};

TEST_F(UpdateRoad, LauncherHandsOverAndTheUpdaterInstallsResumesAndRestarts) {
    std::string pkg = Package();
    // The first request is cut after 60000 bytes and the next one gets the whole file, which makes
    // the updater resume. The path goes into the JSON as it is, so it must hold no quote or
    // backslash.
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": [{"path": ")" + pkg +
                                  R"(", "dropAfter": 60000}, {"path": ")" + pkg + R"("}]}})");
    // Downloaded and due: the launcher hands over; the package is not there
    // yet, so the updater fetches it on its resume road.
    SoftInfo(peer.Url("/soft/ZRPdaClient.zip"), L"2001-01-01 00:00:00", 1);
    HANDLE first = Start(L"\\ZRPda\\Telvane.exe");
    ASSERT_TRUE(first);
    ASSERT_TRUE(Ended(first));
    DWORD code = 99;
    GetExitCodeProcess(first, &code);
    EXPECT_EQ(code, 0u) << "the launcher ends once the updater is started";
    CloseHandle(first);

    // Both are needed: the state alone may turn 0 before the launcher is back.
    auto boxes = AnswerBoxesUntil([&] { return Key(L"UpdateState") == L"0" && FrameUp(); });
    ASSERT_TRUE(FrameUp()) << "the launcher came back";
    EXPECT_EQ(boxes, (std::vector<std::string>{"程序更新成功，已升级至1.0.0.2"}));
    EXPECT_EQ(Key(L"SOFT_VERSION"), L"1.0.0.2");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\Readme.dat")), "version 2");
    // Fillers are numbered from 0, so 39 is the last of 40 and shows the end of the archive was
    // unpacked.
    EXPECT_TRUE(fs::exists(HostFile(L"\\ZRPda\\Filler39.dat")));
    EXPECT_FALSE(fs::exists(HostFile(L"\\ZRPda\\download")));
    EXPECT_FALSE(fs::exists(HostFile(L"\\ZRPda\\Backup")));
    auto records = peer.Records();
    ASSERT_GE(records.size(), 2u);
    // The last request has to ask from byte 60000 on, which tells a resumed download from one
    // begun again.
    EXPECT_NE(records.back().find("bytes=60000-"), std::string::npos) << records.back();
    Shot("restarted");
}

TEST_F(UpdateRoad, ADamagedPackageKeepsTheOldFilesAndRecordsTheFailure) {
    std::string pkg = Package(2);
    std::string bytes = ReadHostFile(pkg);
    // Changes bytes 200, 1197, 2194 and so on, in the first half only. A zip's directory is at its
    // end, so the entries can still be listed while their data is damaged.
    for (size_t i = 200; i < bytes.size() / 2; i += 997) bytes[i] ^= 0x5A;
    WriteHostFile(pkg, bytes);
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": {"path": ")" + pkg + R"("}}})");
    SoftInfo(peer.Url("/soft/ZRPdaClient.zip"), L"", 3);
    HANDLE updater = Start(L"\\ZRPda\\Updater.exe");
    auto boxes = AnswerBoxesUntil([&] { return WaitForSingleObject(updater, 0) == WAIT_OBJECT_0 && FrameUp(); });
    CloseHandle(updater);
    // The first box's question is answered with IDOK, so the same damaged file is fetched once
    // more; the second box ends it.
    EXPECT_EQ(boxes, (std::vector<std::string>{"解压程序安装包失败，是否继续重新下载？",
                                               "解压程序安装包失败，请将错误信息反馈给推广专员。"}));
    EXPECT_EQ(Key(L"UpdateState"), L"2");
    EXPECT_EQ(Key(L"SOFT_VERSION"), L"1.0.0.1");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\Readme.dat")), "version 1");
    EXPECT_TRUE(FrameUp()) << "the terminal starts again on the old files";
}

TEST_F(UpdateRoad, AFutureActiveTimeWaitsAndTheNextStartAfterItUpdates) {
    std::string pkg = Package(2);
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": {"path": ")" + pkg + R"("}}})");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t at[64];
    // The day is held to 28 at most so that next year's date exists: 2024-02-29 gives 2025-02-28.
    swprintf(at, 64, L"%04d-%02d-%02d %02d:%02d:%02d", now.wYear + 1, now.wMonth, now.wDay < 29 ? now.wDay : 28,
             now.wHour, now.wMinute, now.wSecond);
    SoftInfo(peer.Url("/soft/ZRPdaClient.zip"), at, 1);
    HANDLE launcher = Start(L"\\ZRPda\\Telvane.exe");
    ASSERT_TRUE(Eventually([&] { return FrameUp(); }));
    // With the frame up the launcher has chosen to go on, so a missing updater is not just a
    // matter of timing.
    EXPECT_TRUE(Processes(L"Updater.exe").empty()) << "not due: no hand-over";
    Shot("not-due");
    TerminateProcess(launcher, 0);  // switched off
    EXPECT_TRUE(Ended(launcher));
    CloseHandle(launcher);
    // The old window must be gone, or the FrameUp checks below could be met by it.
    ASSERT_TRUE(Eventually([&] { return !FrameUp(); }));

    // A year later (the terminal's clock, shared by its processes).
    SYSTEMTIME later = now;
    later.wYear = (WORD)(now.wYear + 2);
    ASSERT_TRUE(SetLocalTime(&later));
    launcher = Start(L"\\ZRPda\\Telvane.exe");
    // The same instructions as before, but with the clock past the active time the launcher now
    // hands over and ends.
    EXPECT_TRUE(Ended(launcher));
    CloseHandle(launcher);
    auto boxes = AnswerBoxesUntil([&] { return Key(L"UpdateState") == L"0" && FrameUp(); });
    EXPECT_EQ(boxes, (std::vector<std::string>{"程序更新成功，已升级至1.0.0.2"}));
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\Readme.dat")), "version 2");
}

TEST_F(UpdateRoad, AnUpdaterKilledWhileReplacingLeavesAWholeInstallation) {
    // 300 fillers make the replacement long enough for a poll every 20 ms to catch it under way.
    std::string pkg = Package(300);
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": {"path": ")" + pkg + R"("}}})");
    SoftInfo(peer.Url("/soft/ZRPdaClient.zip"), L"", 0);
    HANDLE updater = Start(L"\\ZRPda\\Updater.exe");
    // Killed the moment the replacement has begun (polled often, not to miss it).
    bool killed = Eventually(
        [&] {
            for (auto& e : fs::directory_iterator(HostFile(L"\\ZRPda")))
                if (e.path().extension() == ".upd~" || e.path().filename() == "Update.journal") {
                    for (DWORD pid : Processes(L"Updater.exe")) kill((pid_t)pid, SIGKILL);
                    return true;
                }
            return false;
        },
        90, 20);
    ASSERT_TRUE(killed);
    Ended(updater, 10);
    CloseHandle(updater);

    // Start again: the launcher completes or drops the cut replacement.
    HANDLE launcher = Start(L"\\ZRPda\\Telvane.exe");
    AnswerBoxesUntil([&] { return FrameUp(); });
    ASSERT_TRUE(FrameUp());
    std::string readme = ReadHostFile(HostFile(L"\\ZRPda\\Readme.dat"));
    int fillers = 0;
    // Adds 1 for each filler present; any count between 0 and 300 would mean a mix of old and new
    // files.
    for (int i = 0; i < 300; ++i) fillers += fs::exists(HostFile(L"\\ZRPda\\Filler" + std::to_wstring(i) + L".dat"));
    if (readme == "version 2") EXPECT_EQ(fillers, 300) << "all new";
    else EXPECT_EQ(fillers, 0) << "all old";
    for (auto& e : fs::directory_iterator(HostFile(L"\\ZRPda")))
        EXPECT_NE(e.path().extension(), ".upd~") << e.path();
    CloseHandle(launcher);
}

TEST_F(UpdateRoad, ASecondLauncherBringsTheFirstToTheFrontAndEndsWithOne) {
    HANDLE first = Start(L"\\ZRPda\\Telvane.exe");
    // The second copy can only give way to a frame that is already there.
    ASSERT_TRUE(Eventually([&] { return FrameUp(); }));
    HWND frame = FindWindow(kFrameClass, nullptr);
    HANDLE second = Start(L"\\ZRPda\\Telvane.exe");
    ASSERT_TRUE(Ended(second));
    // Starts at 0 so that a failed query cannot pass for the expected 1.
    DWORD code = 0;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 1u) << "the first copy was brought to the front";
    EXPECT_EQ(WaitForSingleObject(first, 0), (DWORD)WAIT_TIMEOUT) << "the first copy runs on";
    // The same handle shows the frame was kept and not made anew.
    EXPECT_EQ(FindWindow(kFrameClass, nullptr), frame);
    Shot("first-copy");
    CloseHandle(first);
    CloseHandle(second);
}

}  // namespace
