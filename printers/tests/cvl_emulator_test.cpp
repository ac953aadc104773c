// CVL against the ESC/POS printer emulator: a whole label, a raster image
// and a card swiped at the printer's reader.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "CVLSDK.h"
#include "CvlPort.h"
#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "testsupport/device_root.h"

using namespace printertest;

namespace {

// One byte per pixel, row after row without padding. at() does no range check, so callers compare
// width and height first.
struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A picture that cannot be opened comes back with width and height 0, which the callers' size
// checks turn into a test failure.
Grey ReadPng(const std::string& path) {
    Grey g;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return g;
    // Set after the header is read and before the size is computed: it makes libpng convert any
    // source to 8-bit grey, and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_GRAY;
    g.width = static_cast<int>(image.width);
    g.height = static_cast<int>(image.height);
    g.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is what the index in at() relies on.
    png_image_finish_read(&image, nullptr, g.pixels.data(), 0, nullptr);
    return g;
}

TEST(CvlEmulator, AWholeLabelThroughTheContract) {
    oslayer::clock::SetScale(0.2);
    Plugin lib{"CVL.dll"};
    Contract prn{lib};
    Emulator printer("escpos", "cvl_label");
    CvlTimeouts(printer.port(), 1000);
    ASSERT_EQ(prn.Init(nullptr, printer.port()), 1);
    // The height of 600 is cut to 384, so the listing below must show a page of 384 x 384. The
    // lowest symbol, at 240 and 60 high, still fits.
    prn.PageSetup(384, 600);
    // In page mode 0C prints the page and 18 clears it. If either got through with the text, the
    // label would be printed early or lose its content.
    prn.DrawText(10, 10, L"收件 Tovrik\x0c\x18", 0, 0x00, 0, 1, 1, 0);
    prn.DrawText(10, 50, L"加急", 0, 0x11, 0, 0, 0, 1);
    prn.DrawLine(2, 5, 110, 380, 110);
    // The leading {B selects a CODE128 code set and is not part of the data, so the symbol reads
    // back as TVK-2468.
    prn.DrawBarcode(20, 130, L"{BTVK-2468", 12, 0, 2, 80);
    prn.DrawBarcode(20, 240, L"{B123456", 12, 0, 2, 60);
    EXPECT_EQ(prn.PagePrint(0), 0);
    EXPECT_EQ(prn.PrinterStatus(), 0);
    prn.DeInit();
    // The run is finished before its picture and listing are read.
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    for (const char* want : {"CODE-128:TVK-2468", "CODE-128:123456"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), want), codes.end()) << want;
    std::ifstream listing(printer.ListingPath());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("(page printed: 384 x 384"), std::string::npos) << all;
    EXPECT_NE(all.find("(feed to label 1)"), std::string::npos) << all;
}

// Drives the SDK class directly, because the contract would cut the page to 384 dots and the last
// symbol here starts at 800.
TEST(CvlEmulator, SymbolsOfTheBarcodeTableReadBack) {
    oslayer::clock::SetScale(0.2);
    Emulator printer("escpos", "cvl_symbols");
    CvlTimeouts(printer.port(), 1000);
    cvl::CVLSDK d;
    ASSERT_EQ(d.tovrikPrinterOpen(printer.port()), 0);
    ASSERT_EQ(d.cSelectPageMode(true), 0);
    ASSERT_EQ(d.cSetPrintAreaP(0, 0, 384, 900), 0);
    struct Case {
        int code, x, y, module;
        const char* data;
    };
    // Some symbols gain a check digit on the way: 690123456789 reads back as 6901234567892, since
    // 26 + 3 x 34 = 128 needs 2 to reach 130. The rows are 100 dots apart, with more room under
    // the QR code.
    const Case cases[] = {{202, 20, 20, 4, "TVK-2468 Tovrik"}, {109, 20, 200, 2, "TVK 39"},
                          {104, 20, 300, 2, "690123456789"}, {111, 20, 400, 2, "{BLabel 128"},
                          {101, 20, 500, 2, "01234567890"}, {107, 20, 600, 2, "12345678"},
                          {108, 20, 700, 2, "A1234B"}, {110, 20, 800, 2, "TVK93"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Both positions are set again before each symbol, so no symbol depends on where the one
        // before it left off.
        ASSERT_EQ(d.cSetAbsoluteHorizontal(c.x), 0);
        ASSERT_EQ(d.cSetAbsoluteVerticalP(c.y), 0);
        EXPECT_EQ(d.cPrintBarcode(c.data, c.code, 60, c.module, 0, 2), 0);
    }
    // In page mode the symbols are only collected; this prints all of them as one page.
    ASSERT_EQ(d.cPrintDataP(), 0);
    ASSERT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    // The reader may find the symbols in any order, so each is looked up in the whole list.
    for (const char* want : {"QR-Code:TVK-2468 Tovrik", "CODE-39:TVK 39", "EAN-13:6901234567892", "CODE-128:Label 128",
                             "EAN-13:0012345678905", "I2/5:12345678", "Codabar:A1234B",
                             "CODE-93:TVK93"})  // zbar reports UPC-A as EAN-13
        EXPECT_NE(std::find(codes.begin(), codes.end(), want), codes.end()) << want;
}

TEST(CvlEmulator, ARasterImageKeepsTheGreysOfItsSource) {
    oslayer::clock::SetScale(0.2);
    // A left-to-right grey ramp, 8 steps.
    const int w = 256, h = 48;
    // Three equal bytes per pixel. x / 32 * 32 rounds down to the step, giving the greys 0, 32, 64
    // and so on up to 224.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(x / 32 * 32);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = w;
    out.height = h;
    out.format = PNG_FORMAT_RGB;
    // Written through the host path; the SDK opens the same file below by its device path.
    ASSERT_TRUE(png_image_write_to_file(&out, testsupport::HostFile(L"\\ramp.png").c_str(), 0, rgb.data(), 0, nullptr));

    struct Case {
        const char* name;
        int mode;
    };
    // Both modes print the same ramp, so the difference in the result comes from the mode alone.
    for (const Case& c : {Case{"cvl_raster_diffused", 1050}, Case{"cvl_raster_threshold", 10050}}) {
        SCOPED_TRACE(c.name);
        Emulator printer("escpos", c.name);
        CvlTimeouts(printer.port(), 1000);
        cvl::CVLSDK d;
        ASSERT_EQ(d.tovrikPrinterOpen(printer.port()), 0);
        EXPECT_EQ(d.cPrintBitmap(L"\\ramp.png", -2, 0, c.mode), 0);
        ASSERT_EQ(printer.Finish(), 0) << printer.Report();
        Grey printed = ReadPng(printer.PngPath());
        // The image lies 40 pixels in from the left and top of the picture. These checks keep the
        // reads below inside it.
        ASSERT_GE(printed.width, 40 + w);
        ASSERT_GE(printed.height, 40 + h);
        for (int step = 0; step < 8; ++step) {
            int source = step * 32;
            // Counts the fully black pixels of one step, out of 32 x 48 = 1536.
            int black = 0;
            for (int y = 0; y < h; ++y)
                for (int x = step * 32; x < step * 32 + 32; ++x) black += printed.at(40 + x, 40 + y) == 0;
            double share = black / double(32 * h);
            // Step 4 has grey 128, brightened to 166, so about 0.35 of it should be black. Step 7
            // would reach 262, is held at 255 and should stay white. The tolerance allows for
            // error carried across the edges of a step.
            if (c.mode == 1050) {
                // Error diffusion keeps the mean of the brightened grey.
                double expected = 1.0 - std::min(255, source + 38) / 255.0;
                EXPECT_NEAR(share, expected, 0.08) << "step " << step;
            } else {
                // Steps 0 to 3, up to grey 96, must be solid black and steps 4 to 7, from 128,
                // blank. Exact comparison works because a full or empty count divides to exactly 1
                // or 0.
                EXPECT_EQ(share, source <= 127 ? 1.0 : 0.0) << "step " << step;
            }
        }
    }
}

TEST(CvlEmulator, ACardSwipedAtThePrinter) {
    oslayer::clock::SetScale(0.5);
    const std::string t1 = "B6222600000000001^TOVRIK/TEST^2512";
    const std::string t2 = "6222600000000001=2512101";
    // The bars separate the three tracks of the swipe; nothing follows the last one, so track 3 is
    // empty.
    Emulator printer("escpos", "cvl_swipe", {"--reader", "A", "--swipe", t1 + "|" + t2 + "|"}, false);
    cvl::CVLSDK d;
    ASSERT_EQ(d.cPrinterOpen("BTC1:115200", 0, 1000), 0);
    EXPECT_EQ(d.readerSetting(), 'A');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    // Room for 120 characters and a closing zero.
    char b1[121] = {}, b2[121] = {}, b3[121] = {};
    int rc = -1;
    // A read can time out before the swipe arrives while the reader stays armed, so it is repeated
    // up to ten times and stops at the first success.
    for (int i = 0; i < 10 && rc != 0; ++i) rc = d.cMSRReadTrack(b1, b2, b3);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::string(b1), t1);
    EXPECT_EQ(std::string(b2), t2);
    EXPECT_STREQ(b3, "");
    d.CloseDevice();
    EXPECT_EQ(printer.Finish(), 0) << printer.Report();
    std::string log = testsupport::ReadHostFile(testsupport::HostFile(L"\\CvlSDKDebugLog.txt"));
    // Card data must not reach the debug log.
    EXPECT_EQ(log.find(t2), std::string::npos);
    EXPECT_NE(log.find("OpenCheck : success."), std::string::npos);
}

}  // namespace

namespace {

TEST(CvlEmulator, ANetworkPrinterOnLoopback) {
    // Each socket wait is 200 ms on the terminal's clock: 100 ms real here.
    oslayer::clock::SetScale(0.5);
    Emulator printer("escpos", "cvl_network", {"--tcp", "--reader", "7", "--state", "paper"});
    cvl::CVLSDK d;
    // The port number is known only once the emulator runs, so the name is put together here.
    ASSERT_EQ(d.cPrinterOpen("NET127.0.0.1:" + std::to_string(printer.tcpPort()), 0, 1000), 0);
    EXPECT_EQ(d.model(), 210);
    EXPECT_EQ(d.readerSetting(), '7');
    // The printer answers, so this check passes although the paper is out; only cGetState reports
    // that. The direct print calls below do not ask for the state, so the page is still printed,
    // where the contract's PagePrint would stop.
    EXPECT_EQ(d.cCheckPrinter(), 0);
    EXPECT_EQ(d.cGetState(), cvl::kPaperEnd);
    ASSERT_EQ(d.cSelectPageMode(true), 0);
    ASSERT_EQ(d.cSetAbsoluteHorizontal(20), 0);
    ASSERT_EQ(d.cSetAbsoluteVerticalP(20), 0);
    EXPECT_EQ(d.cPrintBarcode("{BNET-9100", 111, 60, 2, 0, 2), 0);
    EXPECT_EQ(d.cPrintDataP(), 0);
    d.CloseDevice();
    ASSERT_EQ(printer.Finish(), 0) << printer.Report();
    auto codes = ReadBarcodes(printer.PngPath());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "CODE-128:NET-9100"), codes.end());
    // The same object is used again after CloseDevice, and a refused connection comes back as an
    // error code.
    EXPECT_EQ(d.cPrinterOpen("NET127.0.0.1:1", 0, 1000), -105);  // nobody listens there
}

}  // namespace
