// Whole updater runs against the back-end peer: a new package (with a
// dropped connection), a damaged package, a package not yet due.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CIniWR.h"
#include "UpdaterDlg.h"
#include "oslayer/dialog.h"
#include "oslayer/zip.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace {

using testsupport::HostFile;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

const wchar_t kIni[] = L"\\ZRPda\\McConfig.ini";

// Bytes that do not compress, so the package is larger than the drop point.
std::string Noise() {
    // The seed is fixed, so each call returns the same 20000 bytes and a test can compare the
    // installed B.dll with a fresh call.
    std::string s(20000, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 24);
    }
    return s;
}

// Each test starts from an installed old version, a package in \Pkg and queued answers for the
// message boxes; it then writes its instructions, runs UpdaterMain and checks files, settings,
// boxes and launcher.
class UpdaterRoad : public testing::Test {
protected:
    void SetUp() override {
        WriteHostFile(HostFile(L"\\ZRPda\\A.dll"), "old a");
        WriteHostFile(HostFile(L"\\ZRPda\\Poslog.txt"), "keep");
        // The launcher the updater starts at the end: a stand-in leaving a mark.
        std::string launcher = HostFile(L"\\ZRPda\\Telvane.exe");
        WriteHostFile(launcher, "#!/bin/sh\ntouch \"$TERMINAL_ROOT/launcher-started\"\n");
        // Without the execute bit the script could not be started as a program.
        chmod(launcher.c_str(), 0755);
        WriteHostFile(HostFile(L"\\Pkg\\A.dll"), "new a");
        WriteHostFile(HostFile(L"\\Pkg\\B.dll"), Noise());
        WriteHostFile(HostFile(L"\\Pkg\\Sub\\c.dll"), "c");
        HZIP hz = CreateZip(L"\\Pkg\\ZRPdaClient.zip", nullptr);
        ZipAdd(hz, L"A.dll", L"\\Pkg\\A.dll");
        ZipAdd(hz, L"B.dll", L"\\Pkg\\B.dll");
        ZipAdd(hz, L"Sub/c.dll", L"\\Pkg\\Sub\\c.dll");
        // Closing writes the central directory at the end of the archive, so the package may be
        // read back only after this.
        ZipClose(hz);
        package = ReadHostFile(HostFile(L"\\Pkg\\ZRPdaClient.zip"));
        // The answers take the place of an operator. No run here expects more than two boxes, so
        // six leave room.
        oslayer::dialog::SetAutoAnswer({IDOK, IDOK, IDOK, IDOK, IDOK, IDOK});
    }
    // The settings form the updater's whole input. Afterwards UpdateState reads 0 when installed,
    // 1 when downloaded but not yet due and 2 after a failure.
    void Instructions(const std::string& url, const wchar_t* activeTime, int state) {
        CIniWR ini;
        std::wstring wurl(url.begin(), url.end());
        ini.WritePrivateProfileString(L"SOFT_INFO", L"Url", wurl.c_str(), kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"ActiveTime", activeTime, kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"NewVer", L"2.0.0.1", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"SOFT_VERSION", L"1.0.0.1", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"PrgPath", L"\\ZRPda", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"ExcutePath", L"\\ZRPda\\Telvane.exe", kIni);
        ini.WritePrivateProfileString(L"SOFT_INFO", L"DownloadPath", L"\\ZRPda\\DownLoad", kIni);
        ini.WritePrivateProfileInt(L"SOFT_INFO", L"UpdateState", state, kIni);
    }
    // A key that is not there reads as an empty text, and values are limited to 255 characters by
    // the buffer.
    std::wstring Key(const wchar_t* key) {
        wchar_t buffer[256] = {};
        CIniWR().GetPrivateProfileString(L"SOFT_INFO", key, L"", buffer, 256, kIni);
        return buffer;
    }
    std::vector<std::wstring> Boxes() {
        std::vector<std::wstring> texts;
        for (const auto& b : oslayer::dialog::BoxLog()) texts.push_back(b.text);
        return texts;
    }
    bool LauncherStarted() {
        // The launcher runs as a process of its own and may leave its mark after UpdaterMain has
        // returned, so this polls for about 3 seconds (300 times 10 ms).
        for (int i = 0; i < 300; ++i) {
            if (std::filesystem::exists(testsupport::DeviceRoot() + "/launcher-started")) return true;
            Sleep(10);
        }
        return false;
    }
    std::string package;
};

TEST_F(UpdaterRoad, InstallsANewPackageAfterADroppedConnection) {
    // The two entries answer two successive requests: the first breaks off after 1500 bytes, the
    // second serves the rest. The host path goes into the JSON unescaped, so it must contain no
    // quotes or backslashes.
    std::string plans = R"([{"path": ")" + HostFile(L"\\Pkg\\ZRPdaClient.zip") + R"(", "dropAfter": 1500}, {"path": ")" +
                        HostFile(L"\\Pkg\\ZRPdaClient.zip") + R"("}])";
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": )" + plans + "}}");
    Instructions(peer.Url("/soft/ZRPdaClient.zip"), L"", 0);
    EXPECT_EQ(updater::UpdaterMain(), 0);

    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\A.dll")), "new a");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\B.dll")), Noise());
    EXPECT_FALSE(std::filesystem::exists(HostFile(L"\\ZRPda\\Sub"))) << "subfolders are not installed";
    // Files that the package does not contain must survive the update.
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\Poslog.txt")), "keep");
    EXPECT_FALSE(std::filesystem::exists(HostFile(L"\\ZRPda\\DownLoad")));
    EXPECT_FALSE(std::filesystem::exists(HostFile(L"\\ZRPda\\Backup")));
    EXPECT_EQ(Key(L"SOFT_VERSION"), L"2.0.0.1");
    EXPECT_EQ(Key(L"UpdateState"), L"0");
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"程序更新成功，已升级至2.0.0.1"}));
    EXPECT_TRUE(LauncherStarted());
    auto records = peer.Records();
    // This has to stop the test on a mismatch, because records[1] is read next.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[1].find("bytes=1500-"), std::string::npos) << records[1];
    // The network work is traced in the communication log.
    std::string comm = ReadHostFile(HostFile(L"\\ZRPda\\Log\\COMMUMIC.txt"));
    EXPECT_NE(comm.find("DownLoadWork"), std::string::npos);
    EXPECT_NE(comm.find("**End**"), std::string::npos);
}

TEST_F(UpdaterRoad, ADamagedPackageInstallsNothingAndRecordsTheFailure) {
    std::string broken = package;
    // XOR with a non-zero value is certain to change the byte while the length stays the same. The
    // download therefore completes normally and the damage can only come to light on unpacking.
    broken[60] ^= 0x55;  // inside the first item's data
    broken[200] ^= 0x55;
    WriteHostFile(HostFile(L"\\Pkg\\broken.zip"), broken);
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": {"path": ")" + HostFile(L"\\Pkg\\broken.zip") +
                                  R"("}}})");
    Instructions(peer.Url("/soft/ZRPdaClient.zip"), L"", 3);
    EXPECT_EQ(updater::UpdaterMain(), 0);

    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\A.dll")), "old a");
    // B.dll exists only in the package, so its absence shows that no part of the package reached
    // the program folder.
    EXPECT_FALSE(std::filesystem::exists(HostFile(L"\\ZRPda\\B.dll")));
    EXPECT_EQ(Key(L"UpdateState"), L"2");
    EXPECT_EQ(Key(L"SOFT_VERSION"), L"1.0.0.1");
    // The first box asks whether to download again and the queued OK agrees; the second reports
    // the failure for good, so the retry does not loop.
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"解压程序安装包失败，是否继续重新下载？",
                                                  L"解压程序安装包失败，请将错误信息反馈给推广专员。"}));
    // The program must come back even after a failed update, so that the terminal stays usable.
    EXPECT_TRUE(LauncherStarted());
}

TEST_F(UpdaterRoad, APackageNotYetDueWaitsDownloaded) {
    testsupport::BackendPeer peer(R"({"files": {"/soft/ZRPdaClient.zip": {"path": ")" +
                                  HostFile(L"\\Pkg\\ZRPdaClient.zip") + R"("}}})");
    Instructions(peer.Url("/soft/ZRPdaClient.zip"), L"2099-01-01 08:00:00", 0);
    EXPECT_EQ(updater::UpdaterMain(), 0);
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\A.dll")), "old a");
    // The package has to stay on the device unchanged, and the state 1 checked next records that
    // it is waiting.
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\DownLoad\\ZRPdaClient.zip")), package);
    EXPECT_EQ(Key(L"UpdateState"), L"1");
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"程序下载成功，生效时间为:2099-01-01 08:00:00"}));
    EXPECT_TRUE(LauncherStarted());
}

TEST_F(UpdaterRoad, UnsafeInstructionsDeleteNothing) {
    testsupport::BackendPeer peer(R"({"files": {}})");
    Instructions(peer.Url("/soft/ZRPdaClient.zip"), L"", 3);
    // Written after Instructions so that it replaces the valid value. The download folder is now
    // the program folder itself, and clearing it would delete the installed program.
    CIniWR().WritePrivateProfileString(L"SOFT_INFO", L"DownloadPath", L"\\ZRPda", kIni);
    EXPECT_EQ(updater::UpdaterMain(), 0);
    EXPECT_EQ(ReadHostFile(HostFile(L"\\ZRPda\\A.dll")), "old a");
    EXPECT_EQ(Key(L"UpdateState"), L"2");
    // An empty request list proves that the instructions are refused before the network is used.
    EXPECT_TRUE(peer.Records().empty());
}

}  // namespace
