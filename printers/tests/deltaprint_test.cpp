// DeltaPrint through its exports: the contract and the second drawing interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

using namespace printertest;

namespace {

const std::string kStatusQuery = "1C 4C 73 00 00 00 00 00 00 00";
// The byte after 6F is PagePrint's argument, 00 here. The closing 1C 4C 63 is the same command
// PageClear appends.
const std::string kPrintAndClear = "1C 4C 6F 00 01 C8 00 1C 4C 63";

struct Delta : ::testing::Test {
    Plugin lib{"DeltaPrint.dll"};
    Contract prn{lib};
    PipePort port;
    void SetUp() override { ASSERT_EQ(prn.Init(nullptr, port.handle()), 1); }
    // Prints the page and returns the commands that came before the print command. The 00 is
    // queued first because PagePrint sends a status query after the page. The twenty closing bytes
    // are checked and cut off; shorter output is returned whole, since the subtraction would wrap
    // and substr would throw.
    std::string Printed() {
        port.Answer(Bytes("00"));
        EXPECT_EQ(prn.PagePrint(0), 0);
        std::string all = port.Take();
        std::string tail = Bytes(kPrintAndClear + " " + kStatusQuery);
        EXPECT_GE(all.size(), tail.size());
        if (all.size() < tail.size()) return all;
        EXPECT_EQ(Hex(all.substr(all.size() - tail.size())), Hex(tail));
        return all.substr(0, all.size() - tail.size());
    }
};

// The rows share one plug-in, so each also shows that the print before it left no commands behind.
TEST_F(Delta, EachCallAppendsItsCommand) {
    struct Case {
        const char* what;
        std::function<void(Contract&)> call;
        std::string bytes;
    };
    // Numbers go out low byte first: 576 is 0x0240, sent as 40 02. Of the two bytes before the
    // text, the first picks the font (10 is 16-dot, 00 is 24-dot, 20 is 32-dot) plus style bits.
    // The second holds the rotation in its top two bits and the size below, 05 single or 0A
    // double, so height 37 at rotation 2 gives 8A. Text rotation is clamped, so 9 acts as 3;
    // barcode rotation wraps, so 6 acts as 2.
    const std::vector<Case> cases = {
        {"page", [](Contract& p) { p.PageSetup(576, 400); }, "1C 4C 70 40 02 90 01 00"},
        {"clear", [](Contract& p) { p.PageClear(); }, "1C 4C 63"},
        {"deinit clears", [](Contract& p) { p.DeInit(); }, "1C 4C 63"},
        {"one line", [](Contract& p) { p.DrawLine(2, 10, 20, 100, 20); }, "1C 4C 6C 02 01 0A 00 14 00 64 00 14 00"},
        {"up to 20: 16-dot", [](Contract& p) { p.DrawText(1, 2, L"AB", 0, 20, 0, 0, 0, 0); },
         "1C 4C 74 01 00 02 00 10 05 'AB' 00"},
        {"28: 24-dot", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 28, 0, 5, 0, 0); }, "1C 4C 74 00 00 00 00 02 05 'A' 00"},
        {"36: 32-dot", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 36, 1, 0, 1, 0); }, "1C 4C 74 00 00 00 00 21 45 'A' 00"},
        {"37: 24-dot twice", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 37, 2, 0, 0, 1); },
         "1C 4C 74 00 00 00 00 04 8A 'A' 00"},
        {"57: 32-dot twice", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 57, 3, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 20 CA 'A' 00"},
        {"rotation clamped", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 24, 9, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 00 C5 'A' 00"},
        {"negative rotation", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 24, -1, 0, 0, 0); },
         "1C 4C 74 00 00 00 00 00 05 'A' 00"},
        {"corner field reversed", [](Contract& p) { p.DrawText(460, 340, L"A", 0, 24, 0, 1, 0, 1); },
         "1C 4C 74 CC 01 5C 01 14 0E 'A' 00"},
        {"corner field plain", [](Contract& p) { p.DrawText(460, 340, L"A", 0, 50, 1, 1, 0, 0); },
         "1C 4C 74 CC 01 5C 01 00 49 'A' 00"},
        {"code 39", [](Contract& p) { p.DrawBarcode(5, 6, L"AB1", 2, 0, 2, 60); }, "1C 4C 62 05 00 06 00 00 02 3C 'AB1' 00"},
        {"code 128 type 12", [](Contract& p) { p.DrawBarcode(0, 0, L"X1", 12, 1, 3, 60); },
         "1C 4C 62 00 00 00 00 01 43 3C 'X1' 00"},
        {"code 93", [](Contract& p) { p.DrawBarcode(0, 0, L"X", 5, 0, 2, 60); }, "1C 4C 62 00 00 00 00 02 02 3C 'X' 00"},
        {"codabar", [](Contract& p) { p.DrawBarcode(0, 0, L"X", 6, 0, 2, 60); }, "1C 4C 62 00 00 00 00 03 02 3C 'X' 00"},
        {"EAN-8", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 15, 0, 2, 60); }, "1C 4C 62 00 00 00 00 04 02 3C '1' 00"},
        {"EAN-13", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 16, 0, 2, 60); }, "1C 4C 62 00 00 00 00 05 02 3C '1' 00"},
        {"UPC-A, rotate modulo 4", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 14, 6, 2, 60); },
         "1C 4C 62 00 00 00 00 06 82 3C '1' 00"},
        {"type without symbology", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 17, 0, 2, 60); }, ""},
    };
    // The two rows at (460, 340) expect sizes of their own, 0E and 09, and no bold bit 02 although
    // bold is set. Type 17 must add no bytes, so its page is empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(prn);
        EXPECT_EQ(Hex(Printed()), Hex(Bytes(c.bytes)));
    }
}

// No answer is queued, yet PagePrint must return 0: a silent printer does not turn a sent page
// into a failed print.
TEST_F(Delta, PrintingSendsThePageThenWaitsForTheStatusAnswer) {
    prn.PageSetup(100, 60);
    EXPECT_EQ(prn.PagePrint(2), 0);
    EXPECT_EQ(Hex(port.Take()), Hex(Bytes("1C 4C 70 64 00 3C 00 00 1C 4C 6F 02 01 C8 00 1C 4C 63 " + kStatusQuery)));
}

TEST_F(Delta, StatusIsTheAnsweredByte) {
    const std::vector<std::pair<std::string, int>> cases = {{"00", 0}, {"01", 1}, {"02", 2}, {"", -1}};
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer);
        port.Answer(Bytes(answer));
        EXPECT_EQ(prn.PrinterStatus(), expected);
        EXPECT_EQ(Hex(port.Take()), kStatusQuery);
    }
}

// The literal with 12 and 3 is split because 3 is a hex digit and would join the escape as \x1c3.
// A text of 511 characters is refused whole, while 510 still fit.
TEST_F(Delta, CommandBytesInTextAndDataAreDroppedAndLongTextRefused) {
    prn.DrawText(0, 0, L"\x1c" L"L\x1bZ\x1d\x10\x1a", 0, 24, 0, 0, 0, 0);
    prn.DrawBarcode(0, 0, L"12\x1c" L"3", 12, 0, 2, 60);
    std::wstring tooLong(511, L'A');
    prn.DrawText(0, 0, tooLong.c_str(), 0, 24, 0, 0, 0, 0);
    std::wstring justFits(510, L'B');
    prn.DrawBarcode(0, 0, justFits.c_str(), 12, 0, 2, 60);
    std::string page = Printed();
    // The short commands take 12 and 14 bytes, so byte 26 starts the next one. Finding a barcode
    // command there proves that the refused text left nothing behind.
    EXPECT_EQ(Hex(page.substr(0, 30)),
              Hex(Bytes("1C 4C 74 00 00 00 00 00 05 'LZ' 00 1C 4C 62 00 00 00 00 01 02 3C '123' 00 1C 4C 62 00")));
    EXPECT_EQ(page.size(), 12u + 14 + 11 + 510);
}

// Each command is 9 header bytes, 100 characters and a closing 00, so fifty ask for 5500 bytes.
// With 4078 usable, 37 fit (4070 bytes), and the rest must vanish without leaving a cut-off
// command.
TEST_F(Delta, AnOverflowingPageKeepsWholeCommands) {
    std::wstring text(100, L'Z');
    for (int i = 0; i < 50; ++i) prn.DrawText(0, i, text.c_str(), 0, 24, 0, 0, 0, 0);
    std::string page = Printed();
    EXPECT_EQ(page.size() % 110, 0u);
    EXPECT_EQ(page.size(), 110u * ((4096 - 18) / 110));
    // The fixture sets no page size, so a 576 x 400 page command is put in front for the emulator.
    EXPECT_EQ(Decode("fsl", "deltaprint_full_page", Bytes("1C 4C 70 40 02 90 01 00") + page + Bytes(kPrintAndClear),
                     {"--dialect", "delta"}),
              0);
}

TEST_F(Delta, SecondInterfaceKeepsItsSettings) {
    auto init1 = lib.Fn<int (*)(void*, int*, int*)>("Init1");
    auto setFont = lib.Fn<int (*)(const wchar_t*, int, int, int, int, int, int, int)>("SetFont");
    auto setFontColor = lib.Fn<int (*)(unsigned)>("SetFontColor");
    auto drawText = lib.Fn<int (*)(POINT, const wchar_t*)>("DrawTextFunc");
    auto setBarcode = lib.Fn<int (*)(int, int, int)>("SetBarcode1D");
    auto setRotate = lib.Fn<int (*)(int)>("SetBarcode1DRotate");
    auto barcode = lib.Fn<int (*)(int, int, int, const wchar_t*)>("Barcode1D");
    auto echo = lib.Fn<int (*)(int, ...)>("SetPrintTimeOut");
    auto stub = lib.Fn<int (*)(...)>("WakeUpPrinter");

    int w = 0, h = 0;
    EXPECT_EQ(init1(nullptr, &w, &h), 1);
    EXPECT_EQ(init1(nullptr, &w, &h), 1);  // the page command only once
    EXPECT_EQ(w, 570);
    EXPECT_EQ(h, 700);
    // Height 40 is still the single 32-dot font here and 41 the doubled 24-dot one, whereas
    // prn_DrawText already doubles at 37. Weight 700, the two flags and the white colour together
    // add the style bits 07.
    EXPECT_EQ(setFont(L"宋体", 40, 0, 90, 700, 0, 1, 1), 1);  // 90 degrees: rotation 3
    EXPECT_EQ(setFontColor(0xFFFFFF), 1);
    EXPECT_EQ(drawText(POINT{10, 20}, L"A"), 1);
    EXPECT_EQ(setFont(L"宋体", 41, 0, 0, 400, 0, 0, 0), 1);
    EXPECT_EQ(setFontColor(0), 1);
    EXPECT_EQ(drawText(POINT{1, 2}, L"B"), 1);
    // The same 90 turns differently by setter: SetBarcode1D gives rotation 1 (byte 42),
    // SetBarcode1DRotate gives rotation 3 (byte C2). Width 2 and height 48 carry over to the
    // second barcode.
    EXPECT_EQ(setBarcode(2, 48, 90), 2);
    EXPECT_EQ(barcode(12, 3, 4, L"77"), 1);
    EXPECT_EQ(setRotate(90), 90);
    EXPECT_EQ(barcode(16, 3, 4, L"8"), 1);
    EXPECT_EQ(echo(1234), 1234);
    EXPECT_EQ(stub(), 1);
    EXPECT_EQ(Hex(Printed()), Hex(Bytes("1C 4C 70 3A 02 BC 02 00 "
                                        "1C 4C 74 0A 00 14 00 27 C5 'A' 00 "
                                        "1C 4C 74 01 00 02 00 00 0A 'B' 00 "
                                        "1C 4C 62 03 00 04 00 01 42 30 '77' 00 "
                                        "1C 4C 62 03 00 04 00 05 C2 30 '8' 00")));
}

// The rectangle is 0 in both calls, so the colour decides: white draws the form, while 0x123456
// returns 1 and adds nothing.
TEST_F(Delta, FillRectDrawsTheFixedForm) {
    auto fill = lib.Fn<int (*)(int, int, int, int, unsigned)>("DrawFillRect");
    EXPECT_EQ(fill(0, 0, 0, 0, 0x123456), 1);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(fill(0, 0, 0, 0, 0xFFFFFF), 1);
    std::string page = Printed();
    // The clear takes 3 bytes and the line header 5; its 0B announces eleven lines of 8 bytes,
    // which makes 88. The text command fills the last 20 from byte 96.
    ASSERT_EQ(page.size(), 3u + 5 + 88 + 10 + 10);
    EXPECT_EQ(Hex(page.substr(0, 13)), "1C 4C 63 1C 4C 6C 02 0B E0 01 05 00 E0");
    EXPECT_EQ(Hex(page.substr(96)), Hex(Bytes("1C 4C 74 3E 02 02 00 21 45 'Tovrik' CE EF C1 F7 00")));
    EXPECT_EQ(Decode("fsl", "deltaprint_form", Bytes("1C 4C 70 3A 02 BC 02 00") + page + Bytes(kPrintAndClear),
                     {"--dialect", "delta"}),
              0);
}

// This interface sends its own query, 1F 45, and translates the answer: 07 is reported as 0x15.
TEST_F(Delta, PrinterStatusOfTheSecondInterfaceStopsAfterPrintEx) {
    auto status = lib.Fn<int (*)(int*)>("GetPrinterStatus");
    auto printEx = lib.Fn<int (*)()>("PrintEx");
    int s = -1;
    port.Answer(Bytes("07"));
    EXPECT_EQ(status(&s), 1);
    EXPECT_EQ(s, 0x15);
    EXPECT_EQ(Hex(port.Take()), "1F 45 00 00");
    EXPECT_EQ(status(&s), 0);  // no answer
    EXPECT_EQ(s, 0);
    port.Take();
    EXPECT_EQ(printEx(), 1);
    EXPECT_EQ(Hex(port.Take()), Hex(Bytes("1C 4C 70 00 00 00 00 00 " + kPrintAndClear + " " + kStatusQuery)));
    // Set to -1 so that the 0 must come from the call, which after PrintEx succeeds without
    // sending a query.
    s = -1;
    EXPECT_EQ(status(&s), 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(port.Take(), "");
}

TEST(DeltaUnready, BeforeInitNothingReachesAPrinter) {
    Plugin lib{"DeltaPrint.dll"};
    Contract prn{lib};
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);
    EXPECT_EQ(prn.PagePrint(0), -1);
}

TEST(DeltaUnready, AFailedPageWriteIsReportedAndThePortStaysTheCallers) {
    Plugin lib{"DeltaPrint.dll"};
    Contract prn{lib};
    PipePort port;
    ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
    prn.PageSetup(10, 10);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    EXPECT_EQ(prn.PagePrint(0), -1);
    // Restored before DeInit so that the write in StillUsable() can succeed; it then fails only if
    // the caller's handle was closed.
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Present);
    prn.DeInit();
    EXPECT_TRUE(port.StillUsable());
}

TEST(DeltaLabel, EmulatorRendersTheLabelAndItsBarcodesReadBack) {
    oslayer::clock::SetScale(0.2);
    Plugin lib{"DeltaPrint.dll"};
    Contract prn{lib};
    Emulator printer("fsl", "deltaprint_label", {"--dialect", "delta", "--state", "paper"});
    ASSERT_EQ(prn.Init(nullptr, printer.port()), 1);
    prn.PageSetup(576, 420);
    // If the 1C passed through, 1C 'Lc' would read as 1C 4C 63, the clear command. Finding 'Lc' in
    // the listing shows it was printed as text.
    prn.DrawText(20, 10, L"收件人 \x1c" L"Lc王", 0, 24, 0, 1, 0, 0);
    prn.DrawText(20, 50, L"Tovrik 物流", 0, 40, 0, 0, 1, 1);
    prn.DrawLine(2, 10, 110, 560, 110);
    // Types 12 and 10 both give Code 128. Type 16 gets twelve digits, and the value read back ends
    // in the added check digit 2.
    prn.DrawBarcode(40, 130, L"TVK2468024", 12, 0, 2, 90);
    prn.DrawBarcode(40, 240, L"690123456789", 16, 0, 2, 60);
    prn.DrawBarcode(360, 240, L"CODE39", 1, 0, 2, 60);
    prn.DrawBarcode(560, 130, L"13579", 10, 1, 2, 60);
    prn.DrawBarcode(40, 330, L"A12345B", 7, 0, 2, 60);
    prn.DrawBarcode(330, 330, L"TVK93", 4, 0, 2, 60);
    EXPECT_EQ(prn.PagePrint(0), 0);
    EXPECT_EQ(prn.PrinterStatus(), 1);
    // Finish() has to precede the reads, because it waits for the emulator to render. It also
    // closes the port, so the status is asked before it.
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    for (const char* want : {"CODE-128:TVK2468024", "EAN-13:6901234567892", "CODE-39:CODE39", "CODE-128:13579",
                             "Codabar:A12345B", "CODE-93:TVK93"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), want), codes.end()) << want;
    std::ifstream listing(printer.ListingPath());
    std::string all((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("Lc"), std::string::npos) << all;
}

}  // namespace
