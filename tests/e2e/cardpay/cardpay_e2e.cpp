// CardPay.exe as its callers start it: command line in, Poslog.txt out, the
// LCD read as text through the automation socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/device_root.h"

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string Ctl(const std::string& args) {
    std::string command = "TERMINAL_ROOT='" + testsupport::DeviceRoot() + "' " + TERMINALCTL + " " + args + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class CardPayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Screen timeouts of tens of seconds stay long enough to read them.
        setenv("TERMINAL_CLOCK_SCALE", "0.2", 1);
        CreateDirectory(L"\\ZRPda", nullptr);
        testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\CardPayDefaults.txt"),
                                   testsupport::ReadHostFile(testsupport::ImageProgramDir() + "/CardPayDefaults.txt"));
    }
    void TearDown() override {
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    void Start(const std::wstring& commandLine) {
        std::wstring line = commandLine;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcess(L"\\ZRPda\\CardPay.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  nullptr, &pi));
        if (pi.hThread) CloseHandle(pi.hThread);
        process = pi.hProcess;
    }
    // Real-time wait until terminalctl's answer holds `text`.
    std::string WaitFor(const std::string& args, const std::string& text, int seconds = 20) {
        std::string out;
        for (int i = 0; i < seconds * 20; ++i) {
            out = Ctl(args);
            if (out.find(text) != std::string::npos) return out;
            usleep(50000);
        }
        return out;
    }
    bool Ended(int seconds = 30) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
            usleep(50000);
        }
        return false;
    }
    void Shot(const std::string& name) { Ctl("screenshot " + std::string(E2E_OUTPUT) + "/" + name + ".png"); }
    std::string Poslog() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt")); }

    HANDLE process = nullptr;
};

TEST_F(CardPayProgram, SettingsMenuShowsAndCancelEndsTheRun) {
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt"), "stale");
    Start(L"5@@@");
    std::string lcd = WaitFor("lcd", U8(u8"6.IC卡参数下载"));
    EXPECT_NE(lcd.find(U8(u8"text=\"     设  置     \" inverted=0-14")), std::string::npos) << lcd;
    EXPECT_NE(lcd.find(U8(u8"1.签到    2.签退")), std::string::npos) << lcd;
    Shot("settings-menu");
    EXPECT_EQ(Poslog(), "");  // the stale result is gone as soon as the run starts
    Ctl("keys ESC");
    EXPECT_TRUE(Ended());
    EXPECT_NE(testsupport::ReadHostFile(testsupport::HostFile(L"\\System\\Pos\\system_TV_PX.txt")).find("[#*"),
              std::string::npos);
}

TEST_F(CardPayProgram, AdvancedSettingsAskForTheSecurityPassword) {
    Start(L"2@@@");
    WaitFor("lcd", U8(u8"请输入安全密码"));
    Shot("advanced-password");
    Ctl("keys 0x67 0x63 0x69 0x60 0x62 0x64");  // 739024 on the numeric pad
    EXPECT_NE(WaitFor("lcd", "******").find("******"), std::string::npos);
    Ctl("keys ENTER");
    std::string lcd = WaitFor("lcd", U8(u8"9.IC卡参数下载"));
    EXPECT_NE(lcd.find(U8(u8"7.交易查询8.密钥")), std::string::npos) << lcd;
    Shot("advanced-menu");
    Ctl("keys ESC");
    EXPECT_TRUE(Ended());
}

TEST_F(CardPayProgram, SaleRunsItsStartAndEnds) {
    Start(L"1@12345@WB0001@");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Poslog(), "");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char name[64];
    snprintf(name, sizeof name, "/ZRPda/CardPay_%04u%02u%02u_Log.txt", now.wYear, now.wMonth, now.wDay);
    std::string log = testsupport::ReadHostFile(testsupport::DeviceRoot() + name);
    EXPECT_NE(log.find(U8(u8"传进来的参数：1@12345@WB0001@")), std::string::npos) << log;
    EXPECT_NE(log.find("APPVER20151105"), std::string::npos);
    EXPECT_NE(log.find(U8(u8"消费结束")), std::string::npos);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::DeviceRoot() + "/ResidentFlash/PXAppFile/ctrl.log").size(), 64u);
}

TEST_F(CardPayProgram, BadCommandLineShowsItsMessage) {
    Start(L"1@@WB@");
    std::string boxes = WaitFor("boxes", U8(u8"金额长度出错"));
    EXPECT_NE(boxes.find(U8(u8"金额长度出错")), std::string::npos) << boxes;
    Shot("bad-amount");
    Ctl("answer IDOK");
    EXPECT_TRUE(Ended());
}

TEST_F(CardPayProgram, SecondInstanceEndsAtOnceAndLeavesTheResult) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, L"OnlyOne");
    ASSERT_NE(mutex, nullptr);
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt"), "earlier result");
    Start(L"1@100@W1@");
    EXPECT_TRUE(Ended(10));
    EXPECT_EQ(Poslog(), "earlier result");
    CloseHandle(mutex);
}

}  // namespace
