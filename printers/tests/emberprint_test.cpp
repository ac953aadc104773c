// EmberPrint through its exports; its message boxes are answered by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"
#include "oslayer/dialog.h"

using namespace printertest;
namespace dialog = oslayer::dialog;

namespace {

const std::string kClose = "1A 4F 00 1A 0C 00";

// Returns the texts shown since the last call and empties the log, so each check covers its own
// step. The mask strips icon and modality bits and leaves the button set to compare.
std::vector<std::wstring> Boxes() {
    std::vector<std::wstring> texts;
    for (const auto& b : dialog::BoxLog()) {
        EXPECT_EQ(b.caption, L"提示");
        EXPECT_EQ(b.type & MB_TYPEMASK, MB_OK);
        texts.push_back(b.text);
    }
    dialog::ClearBoxLog();
    return texts;
}

struct Ember : ::testing::Test {
    Plugin lib{"EmberPrint.dll"};
    Contract prn{lib};
    PipePort port;
    void SetUp() override {
        // Queued before Init, so that a box raised by any later call finds an answer; TearDown
        // takes the remaining ones away again.
        dialog::SetAutoAnswer(std::vector<int>(64, IDOK));
        ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
    }
    void TearDown() override { dialog::SetAutoAnswer({}); }
    std::string Printed() {
        EXPECT_EQ(prn.PagePrint(0), 0);
        return port.Take();
    }
};

TEST_F(Ember, EachCallAppendsItsCommand) {
    struct Case {
        const char* what;
        std::function<void(Contract&)> call;
        std::string bytes;
    };
    const std::string page = "1A 5B 01 00 00 00 00 80 01 A0 00 01 ";
    // Heights 0 and 577 become 416, widths 0 and 1201 become 1200 (B0 04), and height 161 becomes
    // 1 while 160 stays. PageClear appends the page command again and keeps what was there;
    // PageSetup is what empties the page. Text takes two bytes per character plus a closing 00,
    // padded at the end: 'AB' is 41 42 00 00 00, while the Chinese character fills its pair with
    // D6 D0. Rotation 1 with three flags set gives 17.
    const std::vector<Case> cases = {
        {"page 0 x 0", [](Contract& p) { p.PageSetup(0, 0); }, "1A 5B 01 00 00 00 00 B0 04 A0 01 01"},
        {"page keeps 160", [](Contract& p) { p.PageSetup(384, 160); }, page},
        {"page 161 is 1", [](Contract& p) { p.PageSetup(384, 161); }, "1A 5B 01 00 00 00 00 80 01 01 00 01"},
        {"page 577 is 416", [](Contract& p) { p.PageSetup(1201, 577); }, "1A 5B 01 00 00 00 00 B0 04 A0 01 01"},
        {"clear restates the page", [](Contract& p) { p.PageSetup(384, 160); p.PageClear(); }, page + page},
        {"line", [](Contract& p) { p.PageSetup(384, 160); p.DrawLine(3, 1, 2, 300, 4); },
         page + "1A 5C 01 01 00 02 00 2C 01 04 00 03 00 01"},
        {"text AB", [](Contract& p) { p.PageSetup(384, 160); p.DrawText(5, 6, L"AB", 0, 24, 0, 0, 0, 0); },
         page + "1A 54 01 05 00 06 00 18 00 00 00 41 42 00 00 00"},
        {"chinese text", [](Contract& p) { p.PageSetup(384, 160); p.DrawText(0, 0, L"中", 0, 300, 1, 1, 1, 1); },
         page + "1A 54 01 00 00 00 00 2C 01 17 00 D6 D0 00"},
        {"rotate 4 is unrotated", [](Contract& p) { p.PageSetup(384, 160); p.DrawText(0, 0, L"A", 0, 8, 4, 0, 0, 0); },
         page + "1A 54 01 00 00 00 00 08 00 00 00 41 00 00"},
        {"empty text", [](Contract& p) { p.PageSetup(384, 160); p.DrawText(0, 0, L"", 0, 8, 0, 0, 0, 0); }, page},
        {"barcode", [](Contract& p) { p.PageSetup(384, 160); p.DrawBarcode(7, 8, L"A1", 3, 1, 2, 80); },
         page + "1A 30 00 07 00 08 00 49 50 00 02 01 41 31 00"},
        {"empty data", [](Contract& p) { p.PageSetup(384, 160); p.DrawBarcode(7, 8, L"", 3, 1, 2, 80); }, page},
        {"setup empties", [](Contract& p) { p.DrawLine(1, 1, 1, 1, 1); p.PageSetup(384, 160); }, page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(prn);
        EXPECT_EQ(Hex(Printed()), Hex(Bytes(c.bytes + " " + kClose)));
    }
    EXPECT_TRUE(Boxes().empty());
}

// If the 1A stayed before the [, the two would read as 1A 5B, the page command. The padding counts
// the characters kept, so 'A[@' is followed by four zeros.
TEST_F(Ember, CommandBytesInTextAndDataAreDropped) {
    prn.DrawText(0, 0, L"A\x1a[\x1b@\x1d\x10\x1c", 0, 8, 0, 0, 0, 0);
    prn.DrawBarcode(0, 0, L"1\x1a" L"2", 3, 0, 2, 8);
    EXPECT_EQ(Hex(Printed()), Hex(Bytes("1A 54 01 00 00 00 00 08 00 00 00 'A[@' 00 00 00 00 "
                                        "1A 30 00 00 00 00 00 49 08 00 02 00 '12' 00 " + kClose)));
}

TEST_F(Ember, TheBufferRefusesWholeCommandsAtItsLimit) {
    // Page start (12) and lines (14 each) up to just below the limit.
    prn.PageSetup(384, 160);
    const size_t limit = 1048576;
    size_t used = 12;
    // Stops at 1,048,542 bytes, which leaves 33: room for 20 characters of barcode data, while 21
    // would reach the limit itself. The margin of 30 keeps the remainder above 13, so the length
    // computed from it cannot wrap.
    while (used + 14 < limit - 30) {
        prn.DrawLine(1, 0, 0, 1, 1);
        used += 14;
    }
    // Barcode data of n bytes takes 12 + n + 1 bytes: fill to 1,048,575 exactly.
    size_t left = limit - 1 - used;  // bytes still allowed
    std::wstring fits(left - 13, L'A');
    std::wstring tooBig(fits.size() + 1, L'B');
    // The refused command goes first: had it left bytes behind, the exact fit after it would be
    // refused as well.
    prn.DrawBarcode(0, 0, tooBig.c_str(), 0, 0, 2, 8);  // would reach 1,048,576
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"指令长度太长"});
    prn.DrawBarcode(0, 0, fits.c_str(), 0, 0, 2, 8);
    EXPECT_TRUE(Boxes().empty());
    // No room for the print command: the page is not sent.
    EXPECT_EQ(prn.PagePrint(0), -1);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"指令长度太长"});
    EXPECT_EQ(port.Take(), "");
}

TEST_F(Ember, StatusAnswers) {
    struct Case {
        std::string answer;
        int result;
        std::vector<std::wstring> boxes;
    };
    // The fourth byte of a good answer is 01 and the status follows in four bytes, low byte first:
    // 04 03 02 01 gives 0x01020304. A different fourth byte and a short answer both give -1, but
    // each has its own box.
    const std::vector<Case> cases = {
        {"1A 73 03 01 00 00 00 00", 0, {}},
        {"1A 73 03 01 02 00 00 00", 2, {}},
        {"1A 73 03 01 04 03 02 01", 0x01020304, {}},
        {"1A 73 03 02 00 00 00 00", -1, {L"获取状态错误"}},
        {"1A 73 03", -1, {L"获取状态失败"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        port.Answer(Bytes(c.answer));
        EXPECT_EQ(prn.PrinterStatus(), c.result);
        EXPECT_EQ(Hex(port.Take()), "1A 73 03 01");
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// PagePrint shows one box and PrinterStatus three. Boxes() empties the log in between, so the
// second list belongs to the status call alone.
TEST_F(Ember, AfterDeInitTheUserIsToldAndThePortStaysOpen) {
    prn.PageSetup(384, 160);
    prn.DeInit();
    EXPECT_EQ(prn.PagePrint(0), -1);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"未初始化"});
    EXPECT_EQ(prn.PrinterStatus(), -1);
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{L"未初始化", L"未初始化", L"获取状态失败"}));
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_TRUE(port.StillUsable());
}

TEST_F(Ember, AFailedPageWriteIsShownAndReported) {
    prn.PageSetup(384, 160);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    EXPECT_EQ(prn.PagePrint(0), -1);
    // The expected text is about setting the send timeout: that is the step at which the failing
    // driver is noticed.
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"设置发送超时失败"});
}

TEST(EmberLabel, EmulatorRendersTheLabelAndTheBarcodeReadsBack) {
    oslayer::clock::SetScale(0.2);
    dialog::SetAutoAnswer(std::vector<int>(8, IDOK));
    Plugin lib{"EmberPrint.dll"};
    Contract prn{lib};
    Emulator printer("subpage", "emberprint_label", {"--state", "paper"});
    ASSERT_EQ(prn.Init(nullptr, printer.port()), 1);
    prn.PageSetup(576, 560);
    // The 1A before the [ must be dropped here too, or a page command would begin inside the text.
    prn.DrawText(20, 10, L"派件 \x1a[Tovrik", 0, 24, 0, 1, 0, 0);
    prn.DrawText(20, 50, L"中转", 0, 32, 0, 0, 1, 1);
    prn.DrawLine(2, 10, 100, 560, 100);
    prn.DrawBarcode(40, 130, L"TVK-0099-2468", 3, 0, 2, 90);
    prn.DrawBarcode(500, 120, L"88", 3, 1, 2, 50);
    EXPECT_EQ(prn.PagePrint(0), 0);
    // Asked before Finish(), which closes the port the query needs. The image is read after it,
    // once the emulator has rendered.
    EXPECT_EQ(prn.PrinterStatus(), 1);
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    for (const char* want : {"CODE-128:TVK-0099-2468", "CODE-128:88"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), want), codes.end()) << want;
    EXPECT_TRUE(dialog::BoxLog().empty());
}

}  // namespace
