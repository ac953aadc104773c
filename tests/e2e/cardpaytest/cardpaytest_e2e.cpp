// CardPayTest as a tester uses it: its buttons tapped through terminalctl
// start CardPay, whose LCD and printed receipts are read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "PayGlobals.h"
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

std::string PrinterFolder() { return testsupport::DeviceRoot() + "/.oslayer/printer"; }

class DriverProgram : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERMINAL_CLOCK_SCALE", "0.2", 1);
        CreateDirectory(L"\\ZRPda", nullptr);
        testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\CardPayDefaults.txt"),
                                   testsupport::ReadHostFile(testsupport::ImageProgramDir() + "/CardPayDefaults.txt"));
        std::wstring line;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcess(L"\\ZRPda\\CardPayTest.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, nullptr, &pi));
        if (pi.hThread) CloseHandle(pi.hThread);
        driver = pi.hProcess;
        ASSERT_NE(WaitFor("windows", U8(u8"text=打印最后一笔")).find(U8(u8"打印最后一笔")), std::string::npos);
    }
    void TearDown() override {
        if (driver) {
            if (WaitForSingleObject(driver, 0) == WAIT_TIMEOUT) TerminateProcess(driver, 1);
            CloseHandle(driver);
        }
    }
    std::string WaitFor(const std::string& args, const std::string& text, int seconds = 30) {
        std::string out;
        for (int i = 0; i < seconds * 20; ++i) {
            out = Ctl(args);
            if (out.find(text) != std::string::npos) return out;
            usleep(50000);
        }
        return out;
    }
    // Taps the middle of the driver's button with that caption.
    void Press(const std::string& caption) {
        std::string windows = Ctl("windows");
        size_t at = windows.find("text=" + caption + " ");
        ASSERT_NE(at, std::string::npos) << windows;
        int l = 0, t = 0, r = 0, b = 0;
        ASSERT_EQ(sscanf(windows.c_str() + windows.find("rect=", at), "rect=%d,%d,%d,%d", &l, &t, &r, &b), 4);
        Ctl("tap " + std::to_string((l + r) / 2) + " " + std::to_string((t + b) / 2));
    }
    // CardPay has ended and the driver serves the socket again.
    void BackAtTheDriver() {
        EXPECT_NE(WaitFor("windows", "text=CardPayTest").find("text=CardPayTest"), std::string::npos);
    }
    void Shot(const std::string& name) { Ctl("screenshot " + std::string(E2E_OUTPUT) + "/" + name + ".png"); }

    HANDLE driver = nullptr;
};

TEST_F(DriverProgram, GeneralSettingsOpenTheirMenusAndEnd) {
    Press(U8(u8"普通设置"));
    std::string lcd = WaitFor("lcd", U8(u8"6.IC卡参数下载"));
    EXPECT_NE(lcd.find(U8(u8"1.签到    2.签退")), std::string::npos) << lcd;
    Shot("general-settings");
    Ctl("keys 0x63");  // 3: the print menu
    lcd = WaitFor("lcd", U8(u8"5.重打上批结算"));
    EXPECT_NE(lcd.find(U8(u8"打印选项")), std::string::npos) << lcd;
    Shot("print-menu");
    Ctl("keys ESC");
    WaitFor("lcd", U8(u8"6.IC卡参数下载"));
    Ctl("keys ESC");
    BackAtTheDriver();
    Shot("driver");
    EXPECT_NE(testsupport::ReadHostFile(testsupport::HostFile(L"\\System\\Pos\\system_TV_PX.txt")).find("[#*"),
              std::string::npos);
}

TEST_F(DriverProgram, AdvancedSettingsEditTheMerchantNameByPinyin) {
    Press(U8(u8"高级设置"));
    WaitFor("lcd", U8(u8"请输入安全密码"));
    Ctl("keys 0x67 0x63 0x69 0x60 0x62 0x64");  // 739024
    Ctl("keys ENTER");
    WaitFor("lcd", U8(u8"9.IC卡参数下载"));
    Ctl("keys 0x61");  // 1: merchant identity
    WaitFor("lcd", U8(u8"中文名称"));
    Ctl("keys ENTER");
    WaitFor("lcd", U8(u8"[拼音汉字输入]"));
    Ctl("keys BACK BACK 0x69 0x64 0x66 0x66");  // drop 商户, type 9-4-6-6
    std::string lcd = WaitFor("lcd", U8(u8"熊兄雄"));
    EXPECT_NE(lcd.find("xiong zhong"), std::string::npos) << lcd;
    Shot("pinyin-editor");
    Ctl("keys DOWN ENTER ENTER");  // zhong, its first character
    lcd = WaitFor("lcd", U8(u8"测试中"));
    Shot("pinyin-editor-text");
    Ctl("keys ENTER");
    WaitFor("lcd", U8(u8"请输入商户号"));
    Ctl("keys ESC");
    WaitFor("lcd", U8(u8"请输入终端号"));
    Ctl("keys ESC");
    WaitFor("lcd", U8(u8"9.IC卡参数下载"));
    Ctl("keys ESC");
    BackAtTheDriver();
    // The configuration file holds the name in the ANSI code page: 测试中.
    std::string config = testsupport::ReadHostFile(testsupport::HostFile(L"\\System\\Pos\\system_TV_PX.txt"));
    EXPECT_NE(config.find("=\xB2\xE2\xCA\xD4\xD6\xD0"), std::string::npos);
}

TEST_F(DriverProgram, ReprintOfTheStoredSaleThroughPaperOut) {
    // A first run lays out the configuration and the record files.
    Press(U8(u8"普通设置"));
    WaitFor("lcd", U8(u8"6.IC卡参数下载"));
    Ctl("keys ESC");
    BackAtTheDriver();

    // One approved sale in pos.log, counted in ctrl.log.
    ST_TRANS_RECORD r{};
    r.iTransNo = 1;
    r.lTraceNo = 123;
    r.lBatchNo = 1;
    strcpy(r.szTermId, "12345678");
    strcpy(r.szCardNo, "6222021234567890");
    strcpy(r.szDate, "20261227");
    strcpy(r.szTime, "101112");
    strcpy(r.szRefNo, "123456789012");
    strcpy(r.szAuthNo, "AB1234");
    strcpy(r.szExpDate, "2812");
    strcpy(r.szEntryMode, "021");
    strcpy(r.szOperNo, "001");
    strcpy(r.szIssuerId, "01020000");
    strcpy(r.szCardOrg, "CUP");
    r.sAmount[5] = 0x01;
    strcpy(r.szWaybillNo, "SF1234567890");
    std::string folder = testsupport::DeviceRoot() + "/ResidentFlash/PXAppFile";
    testsupport::WriteHostFile(folder + "/pos.log", std::string(reinterpret_cast<const char*>(&r), sizeof r));
    std::string ctrl = testsupport::ReadHostFile(folder + "/ctrl.log");
    ASSERT_EQ(ctrl.size(), sizeof(ST_TRANS_CTRL));
    int32_t one = 1;
    memcpy(ctrl.data() + offsetof(ST_TRANS_CTRL, iTransNum), &one, sizeof one);
    testsupport::WriteHostFile(folder + "/ctrl.log", ctrl);

    Ctl("printer paper out");
    Press(U8(u8"打印最后一笔"));
    WaitFor("lcd", U8(u8"未打,是否打印"));
    Shot("reprint-question");
    Ctl("keys 0x61");
    WaitFor("lcd", U8(u8"缺纸是否重打印"));
    Shot("paper-out");
    EXPECT_NE(Ctl("printer status").find("paper=out"), std::string::npos);
    Ctl("printer paper in");
    Ctl("keys 0x61");
    BackAtTheDriver();

    std::vector<std::string> pages;
    for (const auto& e : std::filesystem::directory_iterator(PrinterFolder()))
        if (e.path().extension() == ".txt") pages.push_back(e.path().string());
    std::sort(pages.begin(), pages.end());
    ASSERT_EQ(pages.size(), 4u);  // logo and merchant copy, logo and cardholder copy
    std::string merchant = testsupport::ReadHostFile(pages[1]);
    EXPECT_NE(merchant.find("     622202******7890 S\n"), std::string::npos) << merchant;
    EXPECT_NE(merchant.find(U8(u8"重打印凭证\n")), std::string::npos) << merchant;
    EXPECT_EQ(merchant.find("6222021234567890"), std::string::npos);
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string png = pages[i].substr(0, pages[i].size() - 4) + ".png";
        std::filesystem::copy_file(png, std::string(E2E_OUTPUT) + "/reprint-page-" + std::to_string(i + 1) + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The reprint counts as the sale's result, with its printed flag set.
    std::string poslog = testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt"));
    EXPECT_NE(poslog.find(":6222021234567890@"), std::string::npos) << poslog;
    EXPECT_NE(poslog.find("SF1234567890"), std::string::npos);
    EXPECT_EQ(testsupport::ReadHostFile(folder + "/pos.log")[offsetof(ST_TRANS_RECORD, bPrinted)], 1);
}

}  // namespace
