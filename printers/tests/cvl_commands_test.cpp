// The device object's command layer, barcodes and images, byte for byte.
#include <gtest/gtest.h>

#include <png.h>

#include <functional>

#include "CVLSDK.h"
#include "CvlBitmap.h"
#include "CvlPort.h"
#include "PluginHarness.h"
#include "oslayer/devicesim.h"
#include "testsupport/device_root.h"

using namespace printertest;
using cvl::CVLSDK;

namespace {

std::string DebugLog() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\CvlSDKDebugLog.txt")); }

// The device is opened and identified before each test, so the test bodies see only the bytes of
// their own commands. The answers are queued before the open because it reads them while it runs.
struct Device : ::testing::Test {
    PipePort port;
    CVLSDK d;
    void SetUp() override {
        CvlTimeouts(port.handle());
        port.Answer(IdentifyAnswers());
        ASSERT_EQ(d.tovrikPrinterOpen(port.handle()), 0);
        ASSERT_EQ(d.model(), 210);
        ASSERT_EQ(d.firmware(), 1230);
        std::string sent = port.Take();
        // Opening sends 255 zero bytes and then the two queries, model before version. The answers
        // have to be queued in the same order.
        ASSERT_EQ(Hex(sent.substr(255)), "1D 49 43 1D 49 41");
        ASSERT_EQ(sent.substr(0, 255), std::string(255, '\0'));
    }
};

TEST_F(Device, EachCommandWritesItsBytes) {
    // The mode a command is run in. Commands with the suffix P or L answer -107 outside page or
    // label mode.
    enum Mode { Any, Page, Label };
    struct Case {
        const char* what;
        Mode mode;
        // Some rows run two commands and add the results. The error codes are negative, so a sum
        // of 0 means that neither failed.
        std::function<int(CVLSDK&)> call;
        std::string bytes;
        // -107 is the wrong mode, -108 a value out of range, -500 refused barcode data and -501 an
        // unsupported type. The mode is tested before the value: direction '4' gives -108 in page
        // mode but -107 outside it.
        int result;
    };
    // A repeated underline or character size is sent once. Emphasis looks at bit 1, which 2 has
    // and 700 has not. A line is clamped, not refused: width 20 becomes 16, x -5 becomes 0, x 500
    // becomes 384 and y 70000 becomes 65535. A barcode sends its alignment before the data is
    // checked, so refused data still leaves 1B 61 in the output. The 2D codes store a length of
    // data plus three: HI gives 05 00. A QR module of 12 is cut to 8.
    const std::vector<Case> cases = {
        {"initialise", Any, [](CVLSDK& d) { return d.cInitializePrinter(); }, "1B 40", 0},
        {"page mode off", Any, [](CVLSDK& d) { return d.cSelectPageMode(false); }, "1B 53", 0},
        {"label mode off", Any, [](CVLSDK& d) { return d.cSelectLabelMode(false); }, "08 4C 52", 0},
        {"line feed", Any, [](CVLSDK& d) { return d.cLineFeed(3); }, "0A 0A 0A", 0},
        {"page line feed", Page, [](CVLSDK& d) { return d.cPageLineFeed(2); }, "0C 0C", 0},
        {"GB font", Any, [](CVLSDK& d) { return d.cSetGBFontType(1); }, "1C 43 01", 0},
        {"font type bit 0", Any, [](CVLSDK& d) { return d.cSetFontType(0x11); }, "1B 4D 01", 0},
        {"font type bit 4", Any, [](CVLSDK& d) { return d.cSetFontType(0x10); }, "1B 4D 02", 0},
        {"reverse", Any, [](CVLSDK& d) { return d.cSetReverseMode(8); }, "1D 42 01", 0},
        {"upside down", Any, [](CVLSDK& d) { return d.cSetUpsideDown(10) + d.cSetUpsideDown(1); }, "1B 7B 01 1B 7B 00", 0},
        {"left margin", Any, [](CVLSDK& d) { return d.cSetLeftMargin(300); }, "1D 4C 2C 01", 0},
        {"left margin range", Any, [](CVLSDK& d) { return d.cSetLeftMargin(65536); }, "", -108},
        {"underline thin", Any, [](CVLSDK& d) { return d.cSetUnderLine(4); }, "1B 2D 01", 0},
        {"underline thick", Any, [](CVLSDK& d) { return d.cSetUnderLine(6); }, "1B 2D 02", 0},
        {"underline off once", Any, [](CVLSDK& d) { return d.cSetUnderLine(0) + d.cSetUnderLine(0); }, "1B 2D 00", 0},
        {"emphasis of 700", Any, [](CVLSDK& d) { return d.cSetEmphasizedMode(700); }, "1B 45 00", 0},
        {"emphasis", Any, [](CVLSDK& d) { return d.cSetEmphasizedMode(2); }, "1B 45 01", 0},
        {"alignment", Any, [](CVLSDK& d) { return d.cSetAlignment(2) + d.cSetAlignment(7); }, "1B 61 02 1B 61 00", 0},
        {"char size once", Any, [](CVLSDK& d) { return d.cSetCharSize(0x11) + d.cSetCharSize(0x11); }, "1D 21 11", 0},
        {"char sets", Any, [](CVLSDK& d) { return d.cSetCharSet(15) + d.cSetICharSet(15) + (d.GetCharSet() - 15); },
         "1B 74 0F 1B 52 0F", 0},
        {"horizontal", Any, [](CVLSDK& d) { return d.cSetAbsoluteHorizontal(0x1234); }, "1B 24 34 12", 0},
        {"horizontal range", Any, [](CVLSDK& d) { return d.cSetAbsoluteHorizontal(-1); }, "", -108},
        {"printing width", Any, [](CVLSDK& d) { return d.cSetPrintingWidth(500); }, "1D 57 F4 01", 0},
        {"printing width of model 210", Any, [](CVLSDK& d) { return d.cSetPrintingWidth(0); }, "1D 57 80 01", 0},
        {"direct", Any, [](CVLSDK& d) { return d.cDirectIO(Bytes("1B 21 00"), nullptr, nullptr); }, "1B 21 00", 0},
        {"calibration", Label, [](CVLSDK& d) { return d.cAutoCalibrationL(); }, "08 4C 41", 0},
        {"calibration outside label mode", Page, [](CVLSDK& d) { return d.cAutoCalibrationL(); }, "", -107},
        {"next label", Label, [](CVLSDK& d) { return d.cNextPositionL(); }, "0C", 0},
        {"cancel", Page, [](CVLSDK& d) { return d.cCancelP(); }, "18", 0},
        {"print and keep", Page, [](CVLSDK& d) { return d.tovrikPrintDataP(); }, "1B 0C", 0},
        {"print", Page, [](CVLSDK& d) { return d.cPrintDataP(); }, "0C", 0},
        {"print outside page mode", Any, [](CVLSDK& d) { return d.cPrintDataP(); }, "", -107},
        {"direction", Page, [](CVLSDK& d) { return d.cSelectPrintDirectionP('3'); }, "1B 54 33", 0},
        {"wrong direction", Page, [](CVLSDK& d) { return d.cSelectPrintDirectionP('4'); }, "", -108},
        {"direction outside page mode", Any, [](CVLSDK& d) { return d.cSelectPrintDirectionP('4'); }, "", -107},
        {"vertical", Page, [](CVLSDK& d) { return d.cSetAbsoluteVerticalP(384); }, "1D 24 80 01", 0},
        {"relative vertical", Page, [](CVLSDK& d) { return d.cSetRelativeVerticalP(24); }, "1D 5C 18 00", 0},
        {"print area", Page, [](CVLSDK& d) { return d.cSetPrintAreaP(0, 0, 384, 384); },
         "1B 57 00 00 00 00 80 01 80 01", 0},
        {"print area range", Page, [](CVLSDK& d) { return d.cSetPrintAreaP(0, 0, 70000, 1); }, "", -108},
        {"page rotation", Page, [](CVLSDK& d) { return d.cPageLotationP(0x101); }, "08 54 01", 0},
        {"line", Page, [](CVLSDK& d) { return d.cDrawLine(2, 10, 20, 300, 20); },
         "1C 44 4C 49 4E 45 0A 00 14 00 2C 01 14 00 02", 0},
        {"line clamped", Page, [](CVLSDK& d) { return d.cDrawLine(20, -5, 10, 500, 70000); },
         "1C 44 4C 49 4E 45 00 00 0A 00 80 01 FF FF 10", 0},
        {"text in page mode", Page, [](CVLSDK& d) { return d.cPrintText("AB"); }, "'AB' 00", 0},
        {"code 128", Any, [](CVLSDK& d) { return d.cPrintBarcode("{BAB12", 111, 80, 2, 0, 2); },
         "1B 61 00 00 00 1D 48 02 1D 66 01 1D 68 50 1D 77 02 1D 6B 49 06 '{BAB12'", 0},
        {"code 128 one byte", Any, [](CVLSDK& d) { return d.cPrintBarcode("A", 111, 80, 2, 0, 2); }, "1B 61 00", -500},
        {"code 128 high byte", Any, [](CVLSDK& d) { return d.cPrintBarcode("A\x80", 111, 80, 2, 0, 2); }, "1B 61 00", -500},
        {"EAN-13 block", Any, [](CVLSDK& d) { return d.cPrintBarcode("690123456789", 104, 60, 3, 1, 0); },
         "1B 61 01 00 00 1D 48 00 1D 66 01 1D 68 3C 1D 77 03 1D 6B 43 0C '690123456789' 00 00 00 00 00 00 00 00", 0},
        {"ITF odd", Any, [](CVLSDK& d) { return d.cPrintBarcode("123", 107, 60, 3, 0, 0); }, "1B 61 00", -500},
        {"code 39 letters", Any, [](CVLSDK& d) { return d.cPrintBarcode("ab", 109, 60, 3, 0, 0); }, "1B 61 00", -500},
        {"not supported", Any, [](CVLSDK& d) { return d.cPrintBarcode("1", 199, 60, 3, 0, 0); }, "1B 61 00", -501},
        {"QR model 2", Any, [](CVLSDK& d) { return d.cPrintBarcode("HI", 202, 0, 12, 0, 0); },
         "1B 61 00 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 08 1D 28 6B 05 00 31 50 30 'HI' "
         "1D 28 6B 03 00 31 51 30", 0},
        {"data matrix", Any, [](CVLSDK& d) { return d.cPrintBarcode("X", 204, 0, 3, 0, 0); },
         "1B 61 00 1D 28 6B 03 00 33 43 03 1D 28 6B 04 00 33 50 30 'X' 1D 28 6B 03 00 33 51 30", 0},
        {"PDF417", Any, [](CVLSDK& d) { return d.cPrintBarcode("P", 200, 0, 2, 0, 0); },
         "1B 61 00 1D 57 80 01 1D 28 6B 03 00 30 41 00 1D 28 6B 03 00 30 42 00 1D 28 6B 03 00 30 43 02 "
         "1D 28 6B 03 00 30 44 03 1D 28 6B 04 00 30 50 30 'P' 1D 28 6B 03 00 30 51 30", 0},
        {"maxicode", Any, [](CVLSDK& d) { return d.cPrintBarcode("M", 206, 0, 2, 0, 0); },
         "1B 61 00 1D 57 80 01 1D 28 6B 03 00 32 41 33 1D 28 6B 04 00 32 50 30 'M' 1D 28 6B 03 00 32 51 30", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PipePort& p = port;
        // A new object for each row, because the device remembers modes and the last character
        // size, and a remembered value would suppress bytes that the row expects.
        CVLSDK fresh;
        CvlTimeouts(p.handle());
        p.Answer(IdentifyAnswers());
        ASSERT_EQ(fresh.tovrikPrinterOpen(p.handle()), 0);
        if (c.mode == Page) fresh.cSelectPageMode(true);
        if (c.mode == Label) fresh.cSelectLabelMode(true);
        // Removes the identification and the mode command, leaving only what the row itself sends.
        p.Take();
        EXPECT_EQ(c.call(fresh), c.result);
        EXPECT_EQ(Hex(p.Take()), Hex(Bytes(c.bytes)));
    }
}

TEST_F(Device, TextOutsidePageModeFollowsTheSecurityBlock) {
    EXPECT_EQ(d.cPrintText("AB"), 0);
    std::string sent = port.Take();
    ASSERT_GE(sent.size(), 4u + 16 + 3);
    EXPECT_EQ(Hex(sent.substr(0, 3)), "1D 28 41");
    // The fourth byte gives the length of the block. Its content is not compared; the length just
    // has to lie between 16 and 48, and the text must start right after it.
    const size_t n = static_cast<unsigned char>(sent[3]);
    EXPECT_GE(n, 16u);
    EXPECT_LE(n, 48u);
    EXPECT_EQ(Hex(sent.substr(4 + n)), Hex(Bytes("'AB' 00")));
    // In page mode the text goes out without that block, so the rows below can be compared byte
    // for byte.
    d.cSelectPageMode(true);
    port.Take();
    struct Case {
        std::string text;
        int size;
        std::string bytes;
    };
    // The rows share one device, so their order counts. Size 17 is font 1 unmagnified, 29 is font
    // 0, 40 is font 1 doubled (0x11), 57 is font 0 again and 58 is font 1 tripled (0x22). At 29
    // and 57 no size command is sent and the one from the row before stays in force. The last row
    // starts with a Latin letter and sends neither font nor size.
    const std::vector<Case> cases = {
        {"\xd6\xd0", 17, "1C 43 01 1D 21 00 D6 D0 00"},
        {"\xd6\xd0", 29, "1C 43 00 D6 D0 00"},
        {"\xd6\xd0", 40, "1C 43 01 1D 21 11 D6 D0 00"},
        {"\xd6\xd0", 57, "1C 43 00 D6 D0 00"},
        {"\xd6\xd0", 58, "1C 43 01 1D 21 22 D6 D0 00"},
        {"A\xd6\xd0", 58, "'A' D6 D0 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(d.tovrikPrintText(c.text, c.size), 0);
        EXPECT_EQ(Hex(port.Take()), Hex(Bytes(c.bytes)));
    }
}

TEST(DeviceBitmap, WidthsModesAndAMissingFile) {
    const int w = 20, h = 3;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
    // libpng's simplified interface needs the structure zeroed and the version set before it is
    // used. The row stride of 0 in the write call lets it work out the stride itself.
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = w;
    out.height = h;
    out.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&out, testsupport::HostFile(L"\\black.png").c_str(), 0, rgb.data(), 0, nullptr));
    PipePort port;
    CVLSDK d;
    CvlTimeouts(port.handle());
    port.Answer(IdentifyAnswers("_QLM-V410", "_V12.34"));
    ASSERT_EQ(d.tovrikPrinterOpen(port.handle()), 0);
    port.Take();
    // -1: the printer's width, 832 dots on a model 400; the height in proportion.
    EXPECT_EQ(d.cPrintBitmap(L"\\black.png", -1, 1, 50), 0);
    std::string sent = port.Take();
    EXPECT_EQ(Hex(sent.substr(0, 11)), "1B 61 01 1D 76 30 00 68 00 7C 00");
    EXPECT_EQ(sent.size(), 3u + 8 + 104 * 124);
    // -2: the image's own width; 10050 is ESC * without diffusion.
    EXPECT_EQ(d.cPrintBitmap(L"\\black.png", -2, 0, 10050), 0);
    sent = port.Take();
    EXPECT_EQ(Hex(sent.substr(0, 11)), "1B 61 00 1B 2A 21 14 00 E0 00 00");
    EXPECT_EQ(Hex(sent.substr(sent.size() - 3)), "1B 4A 18");
    // Level 0 still prints pure black; the alignment is cached.
    EXPECT_EQ(d.cPrintBitmap(L"\\black.png", -2, 0, 0), 0);
    sent = port.Take();
    EXPECT_EQ(Hex(sent.substr(0, 11)), "1D 76 30 00 03 00 03 00 FF FF F0");
    // The file is read before anything is sent, so a missing one does not even leave an alignment
    // command.
    EXPECT_EQ(d.cPrintBitmap(L"\\missing.png", -1, 0, 50), -400);
    EXPECT_EQ(port.Take(), "");
}

TEST_F(Device, Code128TakesUpTo255Bytes) {
    std::string data(255, 'A');
    EXPECT_EQ(d.cPrintBarcode(data, 111, 80, 2, 0, 2), 0);
    std::string sent = port.Take();
    // Three bytes of alignment, 14 of barcode settings, then the command, its length byte and the
    // data, 4 + 255. One more letter would not fit the single length byte.
    EXPECT_EQ(sent.size(), 3u + 14 + 259);
    EXPECT_EQ(d.cPrintBarcode(data + "A", 111, 80, 2, 0, 2), -500);
}

TEST_F(Device, PrinterCheckSetsTheStateBits) {
    struct Case {
        std::string answers;
        int result, state;
    };
    // Bit 0x04 of the first byte gives state 0x02, 0x60 in the second gives 0x01 while 0x20 alone
    // gives nothing, and 0x01 in the third gives 0x10. So 04 60 01 is 0x13. The state is replaced
    // by each check and not added up. A short answer gives -301.
    const std::vector<Case> cases = {
        {"04 60 01", 0, 0x13}, {"00 00 00", 0, 0}, {"04 20 00", 0, 0x02}, {"00 60 02", 0, 0x01}, {"00", -301, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        port.Answer(Bytes(c.answers));
        EXPECT_EQ(d.cCheckPrinter(), c.result);
        EXPECT_EQ(d.cGetState(), c.state);
        port.Take();
    }
    // A command run while the state is not clear logs it and still runs.
    port.Answer(Bytes("04 00 00"));
    d.cCheckPrinter();
    port.Take();
    EXPECT_EQ(d.cInitializePrinter(), 0);
    EXPECT_NE(DebugLog().find("cInitializePrinter : printer status error. state = 2"), std::string::npos);
}

TEST_F(Device, PowerQueryByFirmware) {
    // The third character is the level: '5' is returned as the number 5.
    port.Answer("xx5y");
    EXPECT_EQ(d.cCheckPower(), 0);
    EXPECT_EQ(d.GetPower(), 5);
    EXPECT_EQ(Hex(port.Take()), "1D 49 62 00");
}

TEST_F(Device, AShortWriteFailsTheCommandAndKeepsTheCache) {
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    // The size must not be remembered when the write fails. If it were, the second call would take
    // 0x22 as already set and send nothing.
    EXPECT_EQ(d.cSetCharSize(0x22), -300);
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Present);
    EXPECT_EQ(d.cSetCharSize(0x22), 0);
    EXPECT_EQ(Hex(port.Take()), "1D 21 22");
    EXPECT_NE(DebugLog().find("cSetCharSize : Write fail."), std::string::npos);
}

TEST(DeviceTransport, WritesGoInPiecesAndStopAfter102Calls) {
    PipePort port;
    CVLSDK d;
    port.Answer(IdentifyAnswers());
    CvlTimeouts(port.handle());
    ASSERT_EQ(d.tovrikPrinterOpen(port.handle()), 0);
    port.Take();
    // Empties the dump, so that the bytes sent while opening are not counted below.
    testsupport::WriteHostFile(testsupport::HostFile(L"\\CvlWriteData.bin"), "");
    EXPECT_EQ(d.Write(std::string(1300, 'x')), 1300);
    std::string dump = testsupport::ReadHostFile(testsupport::HostFile(L"\\CvlWriteData.bin"));
    // The dump is hex text, so x shows up as 78 and the letter itself does not occur.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), 'x') , 0);
    size_t blocks = 0;
    // Each piece starts with two newlines in the dump, so counting them counts the pieces. The
    // search goes on past the pair to avoid finding it twice.
    for (size_t at = dump.find("\n\n"); at != std::string::npos; at = dump.find("\n\n", at + 2)) ++blocks;
    EXPECT_EQ(blocks, 3u);
    // The first byte of a piece has a line of its own, and the line after it holds seven.
    EXPECT_EQ(dump.substr(0, 2 + 4 + 7 * 3 + 1), "\n\n78 \n78 78 78 78 78 78 78 \n");
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    // Write returns the number of bytes that went out, so a failing driver gives 0 and not an
    // error code.
    EXPECT_EQ(d.Write("abc"), 0);
}

TEST(DeviceIdentification, ModelsAndVersions) {
    struct Case {
        std::string model, version;
        int open, modelCode, firmware;
    };
    // A short version counts in thousandths: V1.23 is 1230. Two digits before the point add an
    // offset, 100000 after _V and 20000 after _X, so 12.34 is 112340 or 32340. V410 is reported as
    // model 400. An unknown model fails with -105 and leaves the model at 201.
    const std::vector<Case> cases = {
        {"_QLM-V210", "_VER V1.23", 0, 210, 1230},
        {"_QLM-V200", "_VER V1.23", 0, 200, 1230},
        {"_QLM-V2xxII", "_VER 12345678901", 0, 201, 10000 + 7900},
        {"_QLM-V250", "_VER V1.23", -105, 201, 0},
        {"_QLM-V300", "_V12.34", 0, 300, 100000 + 12340},
        {"_QLM-V410", "_V98.76", 0, 400, 100000 + 98760},
        {"_XLM-V300", "_VER V1.23", -105, 201, 0},
        {"_QLM-V200", "_X12.34", 0, 200, 20000 + 12340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " " + c.version);
        PipePort port;
        CVLSDK d;
        CvlTimeouts(port.handle());
        port.Answer(IdentifyAnswers(c.model, c.version));
        EXPECT_EQ(d.tovrikPrinterOpen(port.handle()), c.open);
        EXPECT_EQ(d.model(), c.modelCode);
        // The firmware is compared only after a successful open; the 0 in the failing rows is not
        // checked.
        if (c.open == 0) {
            EXPECT_EQ(d.firmware(), c.firmware);
        }
        EXPECT_EQ(d.cGetState(), c.open == 0 ? 0 : 0x40);
    }
}

TEST(DeviceIdentification, PortStrings) {
    CVLSDK d;
    // One object takes all the strings in turn, each replacing the port saved before. 9601 is not
    // an accepted rate and becomes 115200, while 9600 below is kept.
    EXPECT_EQ(d.PortCheckAndSave("COM3:9601"), 1);
    EXPECT_EQ(d.portKind(), 1);
    EXPECT_EQ(d.baudRate(), 115200);
    EXPECT_EQ(d.portName(), "COM3:");
    EXPECT_EQ(d.PortCheckAndSave("BSP2:9600"), 1);
    EXPECT_EQ(d.baudRate(), 9600);
    // A network port of 0 is replaced by 9100.
    EXPECT_EQ(d.PortCheckAndSave("NET127.0.0.1:0"), 1);
    EXPECT_EQ(d.portKind(), 4);
    EXPECT_EQ(d.networkAddress(), "127.0.0.1");
    EXPECT_EQ(d.networkPort(), 9100);
    EXPECT_EQ(d.PortCheckAndSave("USB1:"), 1);
    EXPECT_EQ(d.portKind(), 2);
}

// ---- Images ----------------------------------------------------------------------

TEST(DeviceImages, RasterFormsOfATinyImage) {
    cvl::Image image;
    image.width = 10;
    image.height = 2;
    image.rgb.assign(10 * 2 * 3, 255);
    for (int c = 0; c < 3; ++c) image.rgb[0 * 3 + c] = 0;          // (0, 0) black
    // Only green is dark here. The average of 255, 100 and 255 is 203, above the level of 127, so
    // the dot turns black because one dark channel is enough.
    image.rgb[(1 * 10 + 9) * 3 + 1] = 100;                       // (9, 1) one dark channel
    // Ten dots take two bytes a row. The dot at (0, 0) is the top bit of the first byte, 80; the
    // dot at (9, 1) is the second bit of the second byte, 40.
    EXPECT_EQ(Hex(cvl::GsV0(image, 127)), "1D 76 30 00 02 00 02 00 80 00 00 40");
    std::string star = cvl::EscStar(image, 127);
    ASSERT_EQ(star.size(), 5u + 30 + 3);
    EXPECT_EQ(Hex(star.substr(0, 8)), "1B 2A 21 0A 00 80 00 00");
    // Here the bytes run down the columns, three for each. Column 9 starts 27 bytes after the
    // five-byte header, and row 1 is its second bit from the top.
    EXPECT_EQ(Hex(star.substr(5 + 27, 3)), "40 00 00");
    EXPECT_EQ(Hex(star.substr(35)), "1B 4A 18");
}

TEST(DeviceImages, ErrorDiffusionOfAFlatGrey) {
    // Grey 90 is raised to 128: every dot above 127 at first, the error then
    // keeps about half of them black.
    cvl::Image image;
    image.width = image.height = 16;
    image.rgb.assign(16 * 16 * 3, 90);
    cvl::ErrorDiffusion(image);
    int black = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        EXPECT_TRUE(image.rgb[i] == 0 || image.rgb[i] == 255);
        EXPECT_EQ(image.rgb[i], image.rgb[i + 1]);
        // The comparison adds 1 for each black dot. Half of the 256 dots is 128, and the tolerance
        // of 12 allows for effects at the edges.
        black += image.rgb[i] == 0;
    }
    // The first dot has received no error yet. Its 128 is above 127, so it must turn white.
    EXPECT_EQ(image.rgb[0], 255);
    EXPECT_NEAR(black, 128, 12);
}

}  // namespace
