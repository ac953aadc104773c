// CardPay.exe as its callers start it: command line in, Poslog.txt out, the
// LCD read as text through the automation socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "oslayer/payment.h"
#include "oslayer/printer.h"
#include "oslayer/text.h"
#include "TerminalDriver.h"
#include "testsupport/device_root.h"
#include <signal.h>

namespace {

using e2e::Ctl;
using e2e::U8;

// Takes the local date at the moment of the call, zero-padded (5 March 2026 gives
// CardPay_20260305_Log.txt), so it has to be called on the day the program wrote its log.
std::string DailyLogName() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char name[64];
    snprintf(name, sizeof name, "CardPay_%04u%02u%02u_Log.txt", now.wYear, now.wMonth, now.wDay);
    return name;
}

// Each test prepares its files, calls Start once and then alternates between waiting for a screen
// and sending keys. `process` and `peer` record what was launched, so that TearDown can end it
// even when an ASSERT cut the test short.
class CardPayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Screen timeouts of tens of seconds stay long enough to read them.
        setenv("TERMINAL_CLOCK_SCALE", "0.2", 1);
        // The folder has to exist before the defaults are written into it. A failure because it
        // already exists does no harm, so the result is ignored.
        CreateDirectory(L"\\ZRPda", nullptr);
        testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\CardPayDefaults.txt"),
                                   testsupport::ReadHostFile(testsupport::ImageProgramDir() + "/CardPayDefaults.txt"));
    }
    void TearDown() override {
        if (process) {
            // The zero timeout only asks whether the program still runs. A test that failed
            // halfway leaves it waiting on a screen, and it is ended here; the handle is closed
            // either way.
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            CloseHandle(process);
        }
        // Zero means no host was started. The test matters because kill with pid 0 would signal
        // the test's own process group.
        if (peer > 0) kill(peer, SIGTERM);
    }
    void Start(const std::wstring& commandLine) {
        // CreateProcess wants a writable command line, so it gets a copy rather than the caller's
        // const string.
        std::wstring line = commandLine;
        PROCESS_INFORMATION pi{};
        // A failed ASSERT leaves only Start, not the test that called it; `process` then stays
        // null and TearDown skips it.
        ASSERT_TRUE(CreateProcess(L"\\ZRPda\\CardPay.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  nullptr, &pi));
        if (pi.hThread) CloseHandle(pi.hThread);
        process = pi.hProcess;
    }
    // Real-time wait until terminalctl's answer holds `text`.
    std::string WaitFor(const std::string& args, const std::string& text, int seconds = 20) {
        std::string out;
        // Twenty polls a second: the default 20 seconds make 400 polls 50 ms apart, plus the time
        // the Ctl calls take.
        for (int i = 0; i < seconds * 20; ++i) {
            out = Ctl(args);
            if (out.find(text) != std::string::npos) return out;
            usleep(50000);
        }
        // A timeout is not reported as such: the last answer comes back, so callers must search it
        // for the text themselves.
        return out;
    }
    bool Ended(int seconds = 30) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
            usleep(50000);
        }
        return false;
    }
    // The acquirer host on loopback, the master key in the secure module and
    // the host's address in system.txt; the folder of the host's record.
    std::string Acquirer() {
        // An empty string means the host did not start, so tests assert on the result before
        // calling Start.
        std::string folder = testsupport::DeviceRoot() + "/acquirer";
        if (!e2e::StartAcquirer(ACQUIRER, "", folder, peer)) return "";
        // The 19 digits before the equals sign are the card number that the sale's result and
        // receipt are checked against; the part after it must not turn up in the log.
        testsupport::WriteHostFile(testsupport::DeviceRoot() + "/card.txt",
                                   "track2=6222021234567890123=25121010000012345\n");
        return folder;
    }
    int peer = 0;
    // Keys a little after the screen is complete: the terminal empties its
    // key queue when it starts waiting, as a real one does.
    void Press(const std::string& keys) {
        usleep(300000);
        Ctl("keys " + keys);
    }
    void Shot(const std::string& name) { Ctl("screenshot " + std::string(E2E_OUTPUT) + "/" + name + ".png"); }
    // The bytes are returned undecoded. Chinese text in them is in the ANSI code page and needs
    // ToWide with CP_ACP before it is compared.
    std::string Poslog() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt")); }

    HANDLE process = nullptr;
};

TEST_F(CardPayProgram, SettingsMenuShowsAndCancelEndsTheRun) {
    // Seeded so that the empty result checked below shows the run cleared it.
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
    // Numeric pad key codes are 0x60 plus the digit: 0x67 is 7 and 0x60 is 0.
    Ctl("keys 0x67 0x63 0x69 0x60 0x62 0x64");  // 739024 on the numeric pad
    // One asterisk stands for each digit, so six of them show that the whole password was taken
    // before ENTER is sent.
    EXPECT_NE(WaitFor("lcd", "******").find("******"), std::string::npos);
    Ctl("keys ENTER");
    std::string lcd = WaitFor("lcd", U8(u8"9.IC卡参数下载"));
    EXPECT_NE(lcd.find(U8(u8"7.交易查询8.密钥")), std::string::npos) << lcd;
    Shot("advanced-menu");
    Ctl("keys ESC");
    EXPECT_TRUE(Ended());
}

// A magnetic-stripe sale against the acquirer host: provisioning from
// system.txt, automatic sign-on, amount, swipe, PIN, approval, result file.
TEST_F(CardPayProgram, SwipedSaleIsApprovedAndReachesTheResultFile) {
    std::string folder = Acquirer();
    ASSERT_FALSE(folder.empty());
    std::string card = testsupport::DeviceRoot() + "/card.txt";

    // The fields are separated by @: 1 for a sale, the amount in hundredths (12345 is shown as
    // 123.45) and the waybill number, which returns in the result file.
    Start(L"1@12345@WB0001@");
    { std::string shown = WaitFor("lcd", U8(u8"请确认金额"), 30); ASSERT_NE(shown.find(U8(u8"请确认金额")), std::string::npos) << shown; }
    WaitFor("lcd", U8(u8"按Esc取消"));
    EXPECT_NE(Ctl("lcd").find("123.45"), std::string::npos);
    Shot("sale-amount");
    Press("ENTER");
    { std::string shown = WaitFor("lcd", U8(u8"请刷卡")); ASSERT_NE(shown.find(U8(u8"请刷卡")), std::string::npos) << shown; }
    Shot("sale-swipe");
    // An answer containing "terminalctl:" counts as a failed command.
    EXPECT_EQ(Ctl("swipe " + card).find("terminalctl:"), std::string::npos);
    { std::string shown = WaitFor("lcd", U8(u8"确认(Ent)?")); ASSERT_NE(shown.find("CARD INFO"), std::string::npos) << shown; }
    Press("ENTER");
    { std::string shown = WaitFor("lcd", U8(u8"取消按Esc键")); ASSERT_NE(shown.find(U8(u8"请输入密码")), std::string::npos) << shown; }
    Press("0x61 0x62 0x63 0x64 0x65 0x66");
    { std::string shown = WaitFor("lcd", "******"); ASSERT_NE(shown.find("******"), std::string::npos) << shown; }
    Shot("sale-pin");
    Press("ENTER");
    std::string lcd = WaitFor("lcd", U8(u8"按Ent键继续"), 30);
    EXPECT_NE(lcd.find(U8(u8"交易成功")), std::string::npos) << lcd;
    Shot("sale-approved");
    Press("ENTER");
    EXPECT_TRUE(Ended());

    std::wstring result = oslayer::text::ToWide(Poslog(), CP_ACP);
    // Comparing with position 0 demands that the file begin with these four lines in this order,
    // CRLF included. The full card number belongs here, unlike on the receipt and in the log.
    EXPECT_EQ(result.find(L"交易结果:成功\r\n交易类型:消费\r\n终端号:12345678\r\n卡号:6222021234567890123\r\n"), 0u)
        << oslayer::text::FromWide(result, CP_UTF8);
    EXPECT_NE(result.find(L"运单号:WB0001\r\n打印结果:已打\r\n"), std::wstring::npos);
    // The receipt came out before the result screen, with the card number masked.
    std::string receipt;
    // All pages are joined, so the checks do not depend on which page holds the text. The two
    // positive checks also keep the last one from passing on an empty receipt.
    for (const auto& page : oslayer::payment::PrintedPages()) receipt += testsupport::ReadHostFile(page);
    EXPECT_NE(receipt.find(U8(u8"商户存根联")), std::string::npos) << receipt;
    // Six leading digits, nine asterisks and four trailing digits add up to the card number's 19.
    EXPECT_NE(receipt.find("622202*********0123"), std::string::npos) << receipt;
    EXPECT_EQ(receipt.find("6222021234567890123"), std::string::npos) << receipt;
    std::string records = testsupport::ReadHostFile(folder + "/record.jsonl");
    // 0800 is the sign-on message. No key in this test asked for it, so the program sent it on its
    // own.
    EXPECT_NE(records.find(R"("mti": "0800")"), std::string::npos);
    // Both flags are matched as one string, so they have to stand side by side in the host's
    // record.
    EXPECT_NE(records.find(R"("mac_ok": true, "pin_ok": true)"), std::string::npos) << records;
    std::string log = testsupport::ReadHostFile(testsupport::DeviceRoot() + "/ZRPda/" + DailyLogName());
    EXPECT_EQ(log.find("6222021234567890123"), std::string::npos);  // the log masks the card number
    EXPECT_EQ(log.find("25121010000012345"), std::string::npos);
}

TEST_F(CardPayProgram, ApprovedBalanceInquiryLeavesAnEmptyResult) {
    std::string folder = Acquirer();
    ASSERT_FALSE(folder.empty());
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt"), "stale");
    // With no amount in the command line, the first screen awaited is the swipe prompt.
    Start(L"4@@@");
    { std::string shown = WaitFor("lcd", U8(u8"请刷卡"), 30); ASSERT_NE(shown.find(U8(u8"请刷卡")), std::string::npos) << shown; }
    EXPECT_EQ(Ctl("swipe " + testsupport::DeviceRoot() + "/card.txt").find("terminalctl:"), std::string::npos);
    { std::string shown = WaitFor("lcd", U8(u8"确认(Ent)?")); ASSERT_NE(shown.find("CARD INFO"), std::string::npos) << shown; }
    Press("ENTER");
    { std::string shown = WaitFor("lcd", U8(u8"取消按Esc键")); ASSERT_NE(shown.find(U8(u8"请输入密码")), std::string::npos) << shown; }
    Press("0x61 0x62 0x63 0x64 0x65 0x66 ENTER");
    // The command line held no amount, so this 123.45 is the balance that came from the host.
    std::string lcd = WaitFor("lcd", "123.45", 30);
    EXPECT_NE(lcd.find(U8(u8"可用余额")), std::string::npos) << lcd;
    Shot("balance");
    // No key is sent after the balance appears; the program has to end by itself.
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Poslog(), "");
    std::string records = testsupport::ReadHostFile(folder + "/record.jsonl");
    // Field 3 is the ISO 8583 processing code, and 310000 marks a balance inquiry.
    EXPECT_NE(records.find(R"("3": "310000")"), std::string::npos) << records;
    EXPECT_NE(records.find(R"("mac_ok": true, "pin_ok": true)"), std::string::npos) << records;
}

TEST_F(CardPayProgram, BadCommandLineShowsItsMessage) {
    // Nothing stands between the first two @ signs, so the amount is empty. The complaint comes as
    // a message box, hence "boxes" instead of "lcd", and must be answered before the run can end.
    Start(L"1@@WB@");
    std::string boxes = WaitFor("boxes", U8(u8"金额长度出错"));
    EXPECT_NE(boxes.find(U8(u8"金额长度出错")), std::string::npos) << boxes;
    Shot("bad-amount");
    Ctl("answer IDOK");
    EXPECT_TRUE(Ended());
}

TEST_F(CardPayProgram, SecondInstanceEndsAtOnceAndLeavesTheResult) {
    // The test plays the first instance by holding the named mutex. It need not own it, as the
    // name's existence is enough, but the handle must stay open until the program has ended.
    HANDLE mutex = CreateMutex(nullptr, FALSE, L"OnlyOne");
    ASSERT_NE(mutex, nullptr);
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Poslog.txt"), "earlier result");
    Start(L"1@100@W1@");
    EXPECT_TRUE(Ended(10));
    // A normal run clears this file at its start, so the untouched text shows that the second
    // instance gave up before that step.
    EXPECT_EQ(Poslog(), "earlier result");
    CloseHandle(mutex);
}

}  // namespace
