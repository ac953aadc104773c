// CobaltPrint through its exports: CPCL on the plain and the turned page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

using namespace printertest;

namespace {

const std::string kEnd = std::string("FORM\r\nPRINT\r\n") + '\0';
// Page elements end in a NUL. It is appended by hand because a std::string built from a literal
// stops at the first NUL.
std::string Z(const std::string& s) { return s + '\0'; }

struct Cobalt : ::testing::Test {
    Plugin lib{"CobaltPrint.dll"};
    Contract prn{lib};
    PipePort port;
    void SetUp() override { ASSERT_EQ(prn.Init(nullptr, port.handle()), 1); }
    // The page sent for `mode`, without its closing piece.
    std::string Printed(int mode) {
        EXPECT_EQ(prn.PagePrint(mode), 0);
        std::string all = port.Take();
        EXPECT_GE(all.size(), kEnd.size());
        // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a
        // value. This return keeps a short page from wrapping the unsigned lengths below.
        if (all.size() < kEnd.size()) return all;
        EXPECT_EQ(all.substr(all.size() - kEnd.size()), kEnd);
        return all.substr(0, all.size() - kEnd.size());
    }
};

// A drawing call writes to two pages at once, and the mode given to PagePrint picks the one that
// is sent. At a height of 400 the point (x, y) becomes (240 - y, x) on the turned page, so the
// line from (10, 20) to (100, 20) runs there from (220, 10) to (220, 100).
TEST_F(Cobalt, EachCallWritesThePlainAndTheTurnedPage) {
    struct Case {
        const char* what;
        std::function<void(Contract&)> call;
        std::string plain, turned;
    };
    // The font size picks both font and magnification: 45 is font 24 doubled, 30 is font 56
    // unmagnified, 75 is 56 doubled, 100 is 57 doubled, and 130 falls back to unmagnified 24.
    // SETMAG 0 0 closes a text even when nothing was magnified.
    const std::vector<Case> cases = {
        {"line", [](Contract& p) { p.DrawLine(2, 10, 20, 100, 20); }, Z("L  10 20 100 20 2 \n"),
         Z("L 220 10 220 100 2 \r\n")},
        {"magnified reverse text", [](Contract& p) { p.DrawText(10, 20, L"ABCD", 0, 45, 0, 0, 0, 1); },
         Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") + Z("T 24 0 10 20 ABCD\r\n") +
             Z("SETMAG 0 0\r\n") + Z("INVERSE-LINE 10 20 106 20 96\r\n"),
         Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") + Z("T270 24 0 220 10 ABCD\r\n") +
             Z("SETMAG 0 0\r\n") + Z("INVERSE-LINE 172 10 220 10 96\r\n")},
        {"small underlined bold turned", [](Contract& p) { p.DrawText(1, 2, L"中", 0, 30, 1, 1, 1, 0); },
         Z("UNDERLINE ON\r\n") + Z("SETBOLD 1\r\n") + Z("VT 56 0 1 2 \xd6\xd0\r\n") + Z("SETMAG 0 0\r\n"),
         Z("UNDERLINE ON\r\n") + Z("SETBOLD 1\r\n") + Z("T270 56 0 238 1 \xd6\xd0\r\n") + Z("SETMAG 0 0\r\n")},
        {"only 1 is bold, rotate 2 and 3", [](Contract& p) {
             // The values 700, 2 and 2 switch on neither bold, underline nor reverse, which do
             // react to 1. The plain page writes rotate 2 as T180 and 3 as T270 and takes 5 as
             // unturned; the turned page writes T270 for each rotate value in this table.
             p.DrawText(0, 0, L"A", 0, 75, 2, 700, 2, 2);
             p.DrawText(0, 0, L"A", 0, 100, 3, 0, 0, 0);
             p.DrawText(0, 0, L"A", 0, 130, 5, 0, 0, 0);
         },
         Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") + Z("T180 56 0 0 0 A\r\n") +
             Z("SETMAG 0 0\r\n") + Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") +
             Z("T270 57 0 0 0 A\r\n") + Z("SETMAG 0 0\r\n") + Z("UNDERLINE OFF\r\n") + Z("SETBOLD 0\r\n") +
             Z("T 24 0 0 0 A\r\n") + Z("SETMAG 0 0\r\n"),
         Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") + Z("T270 56 0 240 0 A\r\n") +
             Z("SETMAG 0 0\r\n") + Z("UNDERLINE OFF\r\n") + Z("SETMAG 2 2\r\n") + Z("SETBOLD 0\r\n") +
             Z("T270 57 0 240 0 A\r\n") + Z("SETMAG 0 0\r\n") + Z("UNDERLINE OFF\r\n") + Z("SETBOLD 0\r\n") +
             Z("T270 24 0 240 0 A\r\n") + Z("SETMAG 0 0\r\n")},
        {"vertical code 128", [](Contract& p) { p.DrawBarcode(30, 40, L"AB12", 9, 90, 2, 60); },
         Z("VBARCODE 128 2  1 60 30 40 AB12\r\n"), Z("VBARCODE1 128 2  1 60 200 30 AB12\r\n")},
        {"barcode names", [](Contract& p) {
             // The expected commands follow the order of these numbers: 0 is 39, 4 is 93, 6 is
             // CODABAR, 13 is UPCA, 15 is EAN8 and 16 is EAN13.
             for (int type : {0, 4, 6, 13, 15, 16}) p.DrawBarcode(0, 0, L"1", type, 0, 1, 9);
         },
         Z("BARCODE 39 1  1 9 0 0 1\r\n") + Z("BARCODE 93 1  1 9 0 0 1\r\n") + Z("BARCODE CODABAR 1  1 9 0 0 1\r\n") +
             Z("BARCODE UPCA 1  1 9 0 0 1\r\n") + Z("BARCODE EAN8 1  1 9 0 0 1\r\n") + Z("BARCODE EAN13 1  1 9 0 0 1\r\n"),
         Z("VBARCODE1 39 1  1 9 240 0 1\r\n") + Z("VBARCODE1 93 1  1 9 240 0 1\r\n") +
             Z("VBARCODE1 CODABAR 1  1 9 240 0 1\r\n") + Z("VBARCODE1 UPCA 1  1 9 240 0 1\r\n") +
             Z("VBARCODE1 EAN8 1  1 9 240 0 1\r\n") + Z("VBARCODE1 EAN13 1  1 9 240 0 1\r\n")},
        {"type without a name is refused", [](Contract& p) { p.DrawBarcode(0, 0, L"1", 17, 0, 1, 9); }, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // H = 400 for the turned coordinates.
        prn.PageSetup(576, 400);
        c.call(prn);
        EXPECT_EQ(Printed(0), "! 0 200 200 400 1 \nPREFEED 0\r\n" + c.plain);
        // Printing the plain page empties the turned one too, so everything is drawn again. If it
        // did not, the turned elements would show up twice here.
        prn.PageSetup(576, 400);
        c.call(prn);
        EXPECT_EQ(Printed(1), "! 0 200 200 576 1 \r\nPAGE-WIDTH 400 \r\nPREFEED 0\r\nGAP-SENSE\r\n" + c.turned);
    }
}

TEST_F(Cobalt, ModeOneSendsTheTurnedPageAndAnyOtherThePlainOne) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        prn.PageSetup(300, 200);
        std::string page = Printed(mode);
        // The turned header swaps the sides: the width of 300 becomes the length and the height of
        // 200 goes to PAGE-WIDTH. The plain header carries the height alone.
        EXPECT_EQ(page, mode == 1 ? "! 0 200 200 300 1 \r\nPAGE-WIDTH 200 \r\nPREFEED 0\r\nGAP-SENSE\r\n"
                                  : "! 0 200 200 200 1 \nPREFEED 0\r\n");
    }
}

TEST_F(Cobalt, LineBreaksInTextCannotStartACommand) {
    // CPCL takes a line as a command, so FORM and PRINT would act as commands if the breaks got
    // through. Both \r and \n are dropped and the rest runs together.
    prn.DrawText(0, 0, L"A\r\nFORM\r\nPRINT\nB", 0, 10, 0, 0, 0, 0);
    prn.DrawBarcode(0, 0, L"12\r\n34", 12, 0, 1, 9);
    EXPECT_EQ(Printed(0), Z("UNDERLINE OFF\r\n") + Z("SETBOLD 0\r\n") + Z("T 24 0 0 0 AFORMPRINTB\r\n") +
                              Z("SETMAG 0 0\r\n") + Z("BARCODE 128 1  1 9 0 0 1234\r\n"));
}

TEST_F(Cobalt, TooLongTextAndAFullPageAreRefusedWhole) {
    std::wstring tooLong(511, L'A');
    prn.DrawText(0, 0, tooLong.c_str(), 0, 10, 0, 0, 0, 0);
    EXPECT_EQ(Printed(0), "");
    std::wstring text(100, L'Z');
    for (int i = 0; i < 60; ++i) prn.DrawText(100, 100, text.c_str(), 0, 10, 0, 0, 0, 0);
    std::string page = Printed(0);
    // One text is 159 bytes: UNDERLINE OFF 16, SETBOLD 0 12, the command up to its text 15, the
    // text 100, its ending 3 and SETMAG 0 0 13, each line counted with \r\n and NUL.
    const size_t element = 16 + 12 + 15 + 100 + 3 + 13;
    EXPECT_EQ(page.size() % element, 0u);
    // At least 25 elements must have been kept: 24 of them give 3816 + 159 + 16 = 3991, which
    // fails this check.
    EXPECT_GT(page.size() + element + 16, 4096u);
    EXPECT_EQ(page.substr(page.size() - 13), Z("SETMAG 0 0\r\n"));
    // No PageSetup was called and Printed cut off the closing piece, so both are put back to make
    // a complete page for the decoder.
    EXPECT_EQ(Decode("cpcl", "cobaltprint_full_page", "! 0 200 200 400 1 \nPREFEED 0\r\n" + page + kEnd), 0);
}

TEST_F(Cobalt, StatusAnswers) {
    // The third byte is the status. It counts only if the answer starts with 1D 99, is four bytes
    // long and ends in FF; the other rows break one of these each and give -1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"1D 99 03 FF", 2}, {"1D 99 01 FF", 1}, {"1D 99 00 FF", 0}, {"1D 99 01 00", -1},
        {"1D 98 00 FF", -1}, {"1D 99 00", -1}, {"", -1}};
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer);
        port.Answer(Bytes(answer));
        EXPECT_EQ(prn.PrinterStatus(), expected);
        EXPECT_EQ(Hex(port.Take()), "1D 99");
    }
}

TEST_F(Cobalt, SecondInterfaceOnlyRecords) {
    auto init1 = lib.Fn<int (*)(void*, int*, int*)>("Init1");
    auto drawText = lib.Fn<int (*)(POINT, const wchar_t*)>("DrawTextFunc");
    auto fill = lib.Fn<int (*)(int, int, int, int, unsigned)>("DrawFillRect");
    auto status = lib.Fn<int (*)(int*)>("GetPrinterStatus");
    auto printEx = lib.Fn<int (*)()>("PrintEx");
    auto openExport = lib.Fn<int (*)()>("open");
    auto echo = lib.Fn<int (*)(int, ...)>("UnInitial");
    EXPECT_EQ(openExport(), 0);
    EXPECT_EQ(echo(-7), -7);
    int w = 0, h = 0;
    EXPECT_EQ(init1(nullptr, &w, &h), 1);
    // Both sizes are checked in one number: a width of 570 and a height of 700.
    EXPECT_EQ(w * 1000 + h, 570700);
    EXPECT_EQ(drawText(POINT{1, 1}, L"x"), 1);
    EXPECT_EQ(fill(0, 0, 0, 0, 0xFFFFFF), 1);
    int s = -1;
    port.Answer(Bytes("02"));
    EXPECT_EQ(status(&s), 1);
    EXPECT_EQ(s, 0x01);
    EXPECT_EQ(Hex(port.Take()), "1F 45 00 00");
    port.Answer(Bytes("00"));
    EXPECT_EQ(printEx(), 1);
    EXPECT_EQ(Hex(port.Take()), "1C 4C 73 00 00 00 00 00 00 00");  // the pages stay
    // After PrintEx the status call still succeeds but sends no query.
    EXPECT_EQ(status(&s), 1);
    EXPECT_EQ(port.Take(), "");
    const std::string header = "! 0 200 200 700 1 \nPREFEED 0\r\n";
    // None of this reached the port during the calls above, whose output was the two queries
    // alone. The header appears twice, with a closing piece in between; Printed removes just the
    // last one.
    EXPECT_EQ(Printed(0), header + "\x1c\x4c\x63" + header + kEnd + "\x1c\x4c\x63");
}

TEST(CobaltUnready, BeforeInitAndAfterAFailedWrite) {
    Plugin lib{"CobaltPrint.dll"};
    Contract prn{lib};
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);
    EXPECT_EQ(prn.PagePrint(0), -1);
    PipePort port;
    ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    prn.PageSetup(10, 10);
    EXPECT_EQ(prn.PagePrint(0), -1);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Present);
    EXPECT_EQ(prn.PagePrint(0), 0);
    EXPECT_EQ(port.Take(), kEnd);  // the failed page is gone
    prn.DeInit();
    EXPECT_TRUE(port.StillUsable());
}

TEST(CobaltLabel, EmulatorRendersThePlainAndTheTurnedPage) {
    oslayer::clock::SetScale(0.2);
    Plugin lib{"CobaltPrint.dll"};
    Contract prn{lib};
    Emulator printer("cpcl", "cobaltprint_label", {"--state", "cover"});
    ASSERT_EQ(prn.Init(nullptr, printer.port()), 1);
    // Laid out so that neither page's elements overlap.
    for (int mode : {0, 1}) {
        prn.PageSetup(576, 700);
        // If the line break in this text got through, PRINT would act as a command and disturb the
        // page count checked below.
        prn.DrawText(20, 10, L"收件 Tovrik\r\nPRINT", 0, 24, 0, 1, 1, 0);
        prn.DrawText(20, 50, L"加急", 0, 45, 0, 0, 0, 1);
        prn.DrawBarcode(340, 130, L"TV1357", 12, 0, 2, 80);
        // Twelve digits are given and thirteen read back. The check digit is 2, since 26 + 3 * 34
        // = 128 and 2 more make 130.
        prn.DrawBarcode(300, 240, L"690123456789", 16, 0, 2, 60);
        prn.DrawBarcode(200, 380, L"AB-39", 1, 90, 1, 60);
        prn.DrawLine(2, 10, 420, 560, 420);
        EXPECT_EQ(prn.PagePrint(mode), 0);
    }
    EXPECT_EQ(prn.PrinterStatus(), 2);
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    EXPECT_NE(printer.Report().find("2 pages"), std::string::npos) << printer.Report();
    for (const char* page : {"-page1.png", "-page2.png"}) {
        auto codes = ReadBarcodes(OutputDir() + "/cobaltprint_label" + page);
        for (const char* want : {"CODE-128:TV1357", "EAN-13:6901234567892", "CODE-39:AB-39"})
            EXPECT_EQ(std::count(codes.begin(), codes.end(), want), 1) << page << " " << want;
    }
}

}  // namespace
