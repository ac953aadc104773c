// AmberPrint through its exports, as a business module drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

using namespace printertest;

namespace {

// Each test gets a fresh plug-in and port. The member order matters: prn is built from lib, and
// destruction runs backwards, so the library goes last.
struct Amber : ::testing::Test {
    Plugin lib{"AmberPrint.dll"};
    Contract prn{lib};
    PipePort port;
    void SetUp() override { ASSERT_EQ(prn.Init(nullptr, port.handle()), 1); }
    // Prints the page and gives what reached the port.
    std::string Printed(int mode = 0) {
        EXPECT_EQ(prn.PagePrint(mode), 0);
        return port.Take();
    }
};

const std::string kPrint0 = "1C 4C 6F 00 01 00 00";

TEST_F(Amber, EachCallAppendsItsCommand) {
    struct Case {
        const char* what;
        std::function<void(Contract&)> call;
        std::string bytes;
    };
    // Two-byte numbers go low byte first: 576 is 0x0240, so 40 02. In a text command the top two
    // bits of the second style byte hold the rotation: 0xCA is rotate 3 (0xC0) over the 0x0A that
    // the magnified sizes set. A barcode packs rotation and module width into one byte the same
    // way. Rotate 1 with width 2 is 0x42, which leaves six bits for the width and turns 66 into 2.
    const std::vector<Case> cases = {
        {"page", [](Contract& p) { p.PageSetup(576, 400); }, "1C 4C 70 40 02 90 01 00"},
        {"line", [](Contract& p) { p.DrawLine(3, 10, 20, 300, 20); }, "1C 4C 6C 03 01 0A 00 14 00 2C 01 14 00"},
        {"line width low byte", [](Contract& p) { p.DrawLine(0x102, 0, 0, 1, 1); },
         "1C 4C 6C 02 01 00 00 00 00 01 00 01 00"},
        {"small text", [](Contract& p) { p.DrawText(5, 6, L"AB", 0, 16, 0, 0, 0, 0); },
         "1C 4C 74 05 00 06 00 10 00 'AB' 00"},
        {"24 bold 1 is not bold", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 24, 0, 1, 0, 0); },
         "1C 4C 74 00 00 00 00 00 00 'A' 00"},
        {"bold 700 underline reverse", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 24, 0, 700, 1, 1); },
         "1C 4C 74 00 00 00 00 07 00 'A' 00"},
        {"32-dot", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 30, 2, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 20 80 'A' 00"},
        {"magnified", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 48, 1, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 00 4A 'A' 00"},
        {"large magnified turned", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 62, 3, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 20 CA 'A' 00"},
        {"rotate 4 sets nothing", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 24, 4, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 00 00 'A' 00"},
        {"chinese text in GBK", [](Contract& p) { p.DrawText(0, 0, L"中", 0, 24, 0, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 00 00 D6 D0 00"},
        {"code 128", [](Contract& p) { p.DrawBarcode(8, 9, L"AB24", 12, 1, 2, 80); },
         "1C 4C 62 08 00 09 00 01 42 50 06 7B 41 'AB24'"},
        {"other types send the header only", [](Contract& p) { p.DrawBarcode(8, 9, L"123", 16, 0, 3, 80); },
         "1C 4C 62 08 00 09 00 00 03 50"},
        {"module width modulo 64", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 12, 0, 66, 1); },
         "1C 4C 62 00 00 00 00 01 02 01 03 7B 41 31"},
        {"deinit", [](Contract& p) { p.DeInit(); }, "1B 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(prn);
        EXPECT_EQ(Hex(Printed()), Hex(Bytes(c.bytes + " " + kPrint0)));
    }
    // Only the low byte of the mode is sent, FF here. The 01 after it is there for mode 0 too, so
    // it is not the mode's high byte.
    EXPECT_EQ(prn.PagePrint(0x1FF), 0);
    EXPECT_EQ(Hex(port.Take()), "1C 4C 6F FF 01 00 00");
}

TEST_F(Amber, Code128SwitchesBetweenSetsAAndC) {
    // The first byte counts the rest. 7B 41 enters set A and 7B 43 set C, where two digits share a
    // byte: 24 is 0x18. Four digits in a row are enough for set C, as in A1234, while 123 and the
    // 24 of AB24 stay in A. An odd run returns to A for its last digit: 24680 gives 24, 68, then
    // 7B 41 and 30.
    const std::vector<std::pair<const wchar_t*, std::string>> cases = {
        {L"2468024680", "07 7B 43 18 44 02 2E 50"},
        {L"24680", "07 7B 43 18 44 7B 41 30"},
        {L"AB24", "06 7B 41 41 42 32 34"},
        {L"A2468024", "0B 7B 41 41 7B 43 18 44 02 7B 41 34"},
        {L"ABCDEF", "08 7B 41 'ABCDEF'"},
        {L"123", "05 7B 41 '123'"},
        {L"1234A5", "08 7B 43 0C 22 7B 41 'A5'"},
        {L"12345A", "08 7B 43 0C 22 7B 41 '5A'"},
        {L"A1234", "07 7B 41 41 7B 43 0C 22"},
    };
    for (const auto& [data, encoded] : cases) {
        SCOPED_TRACE(Hex(encoded));
        prn.DrawBarcode(0, 0, data, 12, 0, 2, 60);
        std::string got = Printed();
        // Ten bytes stand before the encoded data (three of command, four of position, then type,
        // width and height) and the seven of the print command after it. The check is fatal
        // because the unsigned subtraction below would wrap on a shorter page.
        ASSERT_GT(got.size(), 10u + 7u);
        EXPECT_EQ(Hex(got.substr(10, got.size() - 17)), Hex(Bytes(encoded)));
    }
}

TEST_F(Amber, CommandBytesInLabelTextAreDropped) {
    // The literal is split after \x1c because B is a hex digit and would otherwise be read as part
    // of the escape. The 2 in the barcode data needs the same split.
    prn.DrawText(0, 0, L"A\x1b@\x1dV\x10\x1c" L"B\x1a", 0, 24, 0, 0, 0, 0);
    prn.DrawBarcode(0, 0, L"1\x1c" L"2\x1b", 12, 0, 2, 60);
    EXPECT_EQ(Hex(Printed()), Hex(Bytes("1C 4C 74 00 00 00 00 00 00 'A@VB' 00 "
                                        "1C 4C 62 00 00 00 00 01 02 3C 04 7B 41 '12' " + kPrint0)));
}

TEST_F(Amber, TooLongDataIsRefusedWhole) {
    std::wstring text(600, L'x');
    prn.DrawText(1, 1, text.c_str(), 0, 24, 0, 0, 0, 0);  // converts to nothing
    std::wstring longCode(300, L'A');
    prn.DrawBarcode(0, 0, longCode.c_str(), 12, 0, 2, 60);  // encoded data over 255 bytes
    // The two refusals differ. The text command still goes out at (1, 1) with an empty string,
    // while the barcode leaves no bytes: 300 letters and the set prefix make 302, more than one
    // length byte can count.
    EXPECT_EQ(Hex(Printed()), Hex(Bytes("1C 4C 74 01 00 01 00 00 00 00 " + kPrint0)));
}

TEST_F(Amber, AnOverflowingPageKeepsWholeCommandsAndStillCloses) {
    prn.PageSetup(576, 400);
    std::wstring text(100, L'Z');
    int drawn = 0;
    for (int i = 0; i < 60; ++i, ++drawn) prn.DrawText(0, i, text.c_str(), 0, 24, 0, 0, 0, 0);
    std::string page = Printed();
    ASSERT_LE(page.size(), 5120u);
    // page command, whole text commands of 110 bytes, the print command.
    EXPECT_EQ((page.size() - 8 - 7) % 110, 0u);
    // The 60 calls would need 6600 bytes. (5120 - 8 - 7) / 110 is 46, so the page is 8 + 5060 + 7
    // = 5075 bytes.
    EXPECT_EQ(page.size(), 8u + 110u * ((5120 - 8 - 7) / 110) + 7u);
    EXPECT_EQ(Hex(page.substr(page.size() - 7)), kPrint0);
    EXPECT_EQ(drawn, 60);
    EXPECT_EQ(Decode("fsl", "amberprint_full_page", page, {"--dialect", "amber"}), 0);
}

TEST_F(Amber, BufferTravelsUntilAPageIsPrintedAndIsEmptyAfter) {
    auto printString = lib.Fn<int (*)(const wchar_t*)>("prn_PrintString");
    prn.DeInit();
    EXPECT_EQ(printString(L"Hi\x1b"), 0);
    prn.PageSetup(100, 50);
    // PageClear reports success but neither empties the buffer nor adds to it; the 00 before the
    // print command belongs to the page command.
    EXPECT_EQ(prn.PageClear(), 0);
    EXPECT_EQ(Hex(Printed()), Hex(Bytes("1B 40 'Hi' 1C 4C 70 64 00 32 00 00 " + kPrint0)));
    EXPECT_EQ(Hex(Printed()), kPrint0);
}

TEST_F(Amber, FeedGoesOutAtOnce) {
    auto feed = lib.Fn<int (*)(int)>("prn_Feed");
    auto add = lib.Fn<int (*)(int, int)>("add");
    // The sign picks the command, 4A or 4B, and the amount goes out as a magnitude, 0x14 both
    // times. Zero writes nothing and returns 0.
    EXPECT_EQ(feed(20), 1);
    EXPECT_EQ(Hex(port.Take()), "1B 4A 14");
    EXPECT_EQ(feed(-20), 1);
    EXPECT_EQ(Hex(port.Take()), "1B 4B 14");
    EXPECT_EQ(feed(0), 0);
    EXPECT_EQ(port.Take(), "");
    EXPECT_EQ(add(2, 3), 5);
}

TEST_F(Amber, StatusIsTheAnsweredByte) {
    // FF has to come back as 255 and not sign-extended, because -1 is the result when no answer
    // arrives.
    const std::vector<std::pair<std::string, int>> cases = {
        {"00", 0}, {"01", 1}, {"02", 2}, {"FF", 255}, {"", -1}};
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer);
        port.Answer(Bytes(answer));
        EXPECT_EQ(prn.PrinterStatus(), expected);
        EXPECT_EQ(Hex(port.Take()), "1D 4A 02");
    }
}

TEST(AmberUnready, NoPortMeansNoPrinter) {
    Plugin lib{"AmberPrint.dll"};
    Contract prn{lib};
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);
    EXPECT_EQ(prn.Init(nullptr, nullptr), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);
    prn.PageSetup(10, 10);
    EXPECT_EQ(prn.PagePrint(0), -1);
}

TEST(AmberUnready, AFailedPageWriteIsReported) {
    Plugin lib{"AmberPrint.dll"};
    Contract prn{lib};
    PipePort port;
    ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
    // The state is set by port name, outside the plug-in. EXPECT rather than ASSERT is used until
    // it is set back, so a mismatch cannot skip the restore.
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    prn.PageSetup(10, 10);
    EXPECT_EQ(prn.PagePrint(0), -1);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Present);
    EXPECT_EQ(prn.PagePrint(0), 0);  // the failed page was dropped
    EXPECT_EQ(Hex(port.Take()), kPrint0);
    prn.DeInit();
    EXPECT_TRUE(port.StillUsable());
}

TEST(AmberLabel, EmulatorRendersTheLabelAndTheBarcodeReadsBack) {
    oslayer::clock::SetScale(0.2);  // the emulator answers in real time
    Plugin lib{"AmberPrint.dll"};
    Contract prn{lib};
    Emulator printer("fsl", "amberprint_label", {"--dialect", "amber", "--state", "cover"});
    ASSERT_EQ(prn.Init(nullptr, printer.port()), 1);
    prn.PageSetup(576, 400);
    prn.DrawText(20, 10, L"运单 Tovrik 2468", 0, 24, 0, 700, 0, 0);
    prn.DrawText(20, 50, L"A\x1b@B", 0, 16, 0, 0, 1, 1);
    prn.DrawLine(2, 10, 90, 560, 90);
    prn.DrawLine(2, 10, 90, 10, 380);
    prn.DrawBarcode(40, 120, L"A2468024", 12, 0, 2, 100);
    prn.DrawBarcode(40, 260, L"2468024680", 12, 0, 2, 80);
    EXPECT_EQ(prn.PagePrint(0), 0);
    EXPECT_EQ(prn.PrinterStatus(), 2);
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "CODE-128:A2468024"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "CODE-128:2468024680"), codes.end());
    std::ifstream listing(printer.ListingPath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("text='A@B'"), std::string::npos) << all;
}

}  // namespace
