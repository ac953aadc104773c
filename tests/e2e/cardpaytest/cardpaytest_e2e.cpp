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

#include <signal.h>

#include <algorithm>
#include <vector>

#include "PayGlobals.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"
#include "TerminalDriver.h"
#include "testsupport/device_root.h"

namespace {

using e2e::Ctl;
using e2e::U8;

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

// ---- A chip card through the driver's buttons ----

std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(PrinterFolder(), ec))
        if (e.path().extension() == ".txt") pages.push_back(e.path().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

class ChipDriver : public DriverProgram {
protected:
    void TearDown() override {
        DriverProgram::TearDown();
        if (peer > 0) kill(peer, SIGTERM);
    }
    // The chip acquirer on loopback, the master key in the secure module and
    // the host's address in system.txt, read by CardPay's first run.
    void Acquirer() {
        host = testsupport::DeviceRoot() + "/acquirer";
        ASSERT_TRUE(e2e::StartAcquirer(EMV_ACQUIRER, "--aids 2 --capks 1", host, peer));
    }
    // The chip parameters and CA keys as the operator downloads them from
    // the settings menu (普通设置, 6.IC卡参数下载).
    void DownloadChipParameters() {
        Press(U8(u8"普通设置"));
        Lcd(U8(u8"6.IC卡参数下载"), 60);
        for (const char* item : {"0x62", "0x61"}) {  // 2.EMV参数下载, then 1.公钥下载
            Keys("0x66");
            Lcd(U8(u8"3.黑名单下载"));
            Keys(item);
            Lcd(U8(u8"下载结束"));
            Shot(std::string("chip-download-") + item);
            Lcd(U8(u8"6.IC卡参数下载"));
        }
        Keys("ESC");
        BackAtTheDriver();
    }
    // Real-time wait for the LCD to show `text`; fails the test otherwise.
    std::string Lcd(const std::string& text, int seconds = 30) {
        std::string lcd = WaitFor("lcd", text, seconds);
        EXPECT_NE(lcd.find(text), std::string::npos) << "waiting for " << text << "\n" << lcd;
        return lcd;
    }
    // Keys a little after the screen is complete: the terminal empties its
    // key queue when it starts waiting.
    void Keys(const std::string& keys) {
        usleep(300000);
        Ctl("keys " + keys);
    }
    void Pin() {
        Lcd(U8(u8"取消按Esc键"));
        Keys("0x61 0x62 0x63 0x64 0x65 0x66");
        Lcd("******");
        Keys("ENTER");
    }
    // The pages printed since `from`, their PNGs copied into the output.
    std::string Printed(size_t from, const std::string& name) {
        std::vector<std::string> pages = Pages();
        std::string text;
        for (size_t i = from; i < pages.size(); ++i) {
            text += testsupport::ReadHostFile(pages[i]);
            std::string png = pages[i].substr(0, pages[i].size() - 4) + ".png";
            std::error_code ec;
            std::filesystem::copy_file(png, std::string(E2E_OUTPUT) + "/" + name + "-" + std::to_string(i - from + 1) + ".png",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        return text;
    }
    std::wstring Poslog() {
        return oslayer::text::ToWide(testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt")), CP_ACP);
    }
    static std::string Utf8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }

    std::string host;
    int peer = 0;
};

TEST_F(ChipDriver, ChipSaleThenVoidReprintAndSettlementEachWithTheirSlips) {
    // A first run lays out the configuration and the record files; the
    // next one takes the host's address from system.txt.
    Press(U8(u8"普通设置"));
    WaitFor("lcd", U8(u8"6.IC卡参数下载"));
    Ctl("keys ESC");
    BackAtTheDriver();
    Acquirer();
    DownloadChipParameters();
    std::string card = std::string(CARDS) + "/debit.card";

    // 消费: amount 0.01 from the driver's command line, the chip inserted.
    Press(U8(u8"消费"));
    Lcd(U8(u8"请确认金额"), 60);
    Lcd(U8(u8"按Esc取消"));
    Shot("chip-sale-amount");
    Keys("ENTER");
    Lcd(U8(u8"请刷卡/插IC卡"));
    Shot("chip-sale-card");
    EXPECT_EQ(Ctl("card insert " + card).find("terminalctl:"), std::string::npos);
    Lcd(U8(u8"确认(Ent)?"));
    Shot("chip-sale-number");
    size_t before = Pages().size();
    Keys("ENTER");  // no PIN: the card asks for no cardholder verification
    std::string lcd = Lcd(U8(u8"按Ent键继续"), 60);
    EXPECT_NE(lcd.find(U8(u8"交易成功")), std::string::npos) << lcd;
    Shot("chip-sale-approved");
    Keys("ENTER");
    Lcd(U8(u8"请拔出IC卡"));
    Shot("chip-sale-remove");
    Ctl("card remove");
    BackAtTheDriver();
    std::wstring result = Poslog();
    EXPECT_EQ(result.find(L"交易结果:成功\r\n交易类型:消费\r\n终端号:12345678\r\n卡号:6222021234567890123\r\n"), 0u)
        << Utf8(result);
    EXPECT_NE(result.find(L"打印结果:已打\r\n"), std::wstring::npos) << Utf8(result);
    std::string slip = Printed(before, "chip-sale-receipt");
    EXPECT_NE(slip.find(U8(u8"商户存根联")), std::string::npos) << slip;
    EXPECT_NE(slip.find("622202*********0123 I"), std::string::npos) << slip;
    EXPECT_NE(slip.find("ARQC"), std::string::npos) << slip;
    EXPECT_EQ(slip.find("6222021234567890123"), std::string::npos) << slip;
    std::string records = testsupport::ReadHostFile(host + "/record.jsonl");
    EXPECT_NE(records.find(R"("icc_order": ["9F26", "9F27", "9F10")"), std::string::npos) << records;
    size_t at = result.find(L"终端流水:");
    ASSERT_NE(at, std::wstring::npos);
    std::string voucher = Utf8(result.substr(at + 5, 6));

    // 撤销 of that sale: its voucher number, the record confirmed, the chip
    // inserted again and the PIN.
    Press(U8(u8"撤销"));
    Lcd(U8(u8"输入原凭证号"), 60);
    // One key at a time: each wait of the entry empties the key queue first.
    for (char c : voucher) Keys(std::string("0x6") + c);
    Lcd(voucher);
    Keys("ENTER");
    Lcd("622202*********0");  // the sale to void, its card number masked
    Shot("chip-void-original");
    Keys("ENTER");
    Lcd(U8(u8"交易参考号:"));  // the second screen: amount and reference number
    Shot("chip-void-original-amount");
    Keys("ENTER");
    Lcd(U8(u8"请刷卡/插IC卡"));
    Ctl("card insert " + card);
    Lcd(U8(u8"确认(Ent)?"));
    Keys("ENTER");
    Pin();
    before = Pages().size();
    lcd = Lcd(U8(u8"按Ent键继续"), 60);
    EXPECT_NE(lcd.find(U8(u8"交易成功")), std::string::npos) << lcd;
    Shot("chip-void-approved");
    Keys("ENTER");
    Lcd(U8(u8"请拔出IC卡"));
    Ctl("card remove");
    BackAtTheDriver();
    result = Poslog();
    EXPECT_EQ(result.find(L"交易结果:成功\r\n交易类型:消费撤消\r\n"), 0u) << Utf8(result);
    EXPECT_NE(result.find(L"打印结果:已打\r\n"), std::wstring::npos) << Utf8(result);
    slip = Printed(before, "chip-void-receipt");
    EXPECT_NE(slip.find(U8(u8"消费撤销")), std::string::npos) << slip;
    EXPECT_NE(slip.find("622202*********0123"), std::string::npos) << slip;

    // 打印最后一笔: the void's slip again, marked as a reprint.
    before = Pages().size();
    Press(U8(u8"打印最后一笔"));
    Lcd(U8(u8"已打,是否重打印"), 60);
    Shot("chip-reprint-question");
    Keys("0x61");
    BackAtTheDriver();
    slip = Printed(before, "chip-reprint");
    EXPECT_NE(slip.find(U8(u8"重打印凭证")), std::string::npos) << slip;
    EXPECT_NE(slip.find(U8(u8"消费撤销")), std::string::npos) << slip;
    EXPECT_NE(Utf8(Poslog()).find(U8(u8"交易类型:消费撤消@")), std::string::npos) << Utf8(Poslog());

    // 结算: the totals of the batch (a sale and its void), the question,
    // the 0500 to the host.
    before = Pages().size();
    Press(U8(u8"结算"));
    Lcd(U8(u8"内卡借记笔数"), 60);
    Shot("chip-settlement-totals");
    Keys("ENTER");
    Lcd(U8(u8"内卡贷记笔数"));
    Keys("ENTER");
    Lcd(U8(u8"是否批结算"));
    Keys("ENTER");
    Lcd(U8(u8"结算成功"), 60);
    Shot("chip-settlement-done");
    BackAtTheDriver();
    slip = Printed(before, "chip-settlement-slip");
    EXPECT_NE(slip.find(U8(u8"结 算 总 计 单")), std::string::npos) << slip;
    records = testsupport::ReadHostFile(host + "/record.jsonl");
    EXPECT_NE(records.find(R"("mti": "0500")"), std::string::npos) << records;
    EXPECT_NE(access((testsupport::DeviceRoot() + "/ResidentFlash/PXAppFile/pos.log").c_str(), F_OK), 0);
}

}  // namespace
