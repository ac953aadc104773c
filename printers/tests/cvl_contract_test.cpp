// CVL through its exports, loaded as a business module loads it.
#include <gtest/gtest.h>

#include <regex>

#include "CvlPort.h"
#include "PluginHarness.h"
#include "oslayer/devicesim.h"
#include "testsupport/device_root.h"

using namespace printertest;

namespace {

// The file is read afresh on each call, so a test sees what has been logged up to that moment.
std::string DebugLog() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\CvlSDKDebugLog.txt")); }

// The log's lines without their time stamps.
std::vector<std::string> LogLines() {
    // Each entry is a log line with its stamp cut off. A line without a stamp fails the running
    // test but is kept whole, so later entries keep their places.
    std::vector<std::string> lines;
    std::string all = DebugLog();
    // Hours, minutes and seconds may be padded with a space instead of a zero. The two spaces on
    // each side of the colon belong to the stamp; more spaces would stay in the line.
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d [ \d]\d:[ \d]\d:[ \d]\d\.\d{6}  :  )");
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        // For a last line without a newline, end is npos. The count is then huge and substr stops
        // at the end of the text, and the step below ends the loop.
        std::string line = all.substr(at, end - at);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
        lines.push_back(m.empty() ? line : m.suffix().str());
        at = end == std::string::npos ? all.size() : end + 1;
    }
    return lines;
}

// The whole line must be equal once the stamp is gone; a part of a line does not count.
bool Logged(const std::string& line) {
    auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What Init sends after its first 255 bytes, written the way Hex prints it: capitals, one space
// between bytes.
const std::string kOpen = "1D 49 43 1D 49 41 1B 4C 08 4C 4C";

// The members are built in this order and destroyed in reverse, so the module stays loaded until
// the contract that calls into it is gone.
struct Cvl : ::testing::Test {
    Plugin lib{"CVL.dll"};
    Contract prn{lib};
    PipePort port;
    void SetUp() override {
        CvlTimeouts(port.handle());
        // Init sends its queries and reads the replies within one call, so the replies have to be
        // waiting before it starts.
        port.Answer(IdentifyAnswers());
        ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
        // Taking the bytes also empties the capture. Each test body therefore starts with nothing
        // pending and can compare exactly what its own calls send.
        std::string sent = port.Take();
        ASSERT_EQ(Hex(sent.substr(255)), kOpen);
    }
};

// The cases share one device object and run in order, so attributes set by one case are still in
// force in the next. That is why the second text case sends 1B 45 00: the case before it had
// switched the attribute on.
TEST_F(Cvl, EachCallSendsItsCommandsAtOnce) {
    struct Case {
        const char* what;
        std::function<void(Contract&)> call;
        std::string bytes;
    };
    // Numbers go out low byte first: the line's x of 300 is 2C 01. The page height of 1000 is cut
    // to 384, which is 80 01. A bold of 700 goes out as 00 and a rotate of 7 as 30, the same as no
    // rotation.
    const std::vector<Case> cases = {
        {"page set-up caps the height", [](Contract& p) { p.PageSetup(384, 1000); }, "1B 4C 1B 57 00 00 00 00 80 01 80 01"},
        {"page clear", [](Contract& p) { p.PageClear(); }, "1B 4C"},
        {"text turned once", [](Contract& p) { p.DrawText(10, 20, L"AB", 0, 0x11, 1, 1, 1, 1); },
         "1B 4C 1D 21 11 1B 54 33 1B 45 01 1B 2D 01 1D 42 01 1B 24 0A 00 1D 24 14 00 'AB' 00"},
        {"bold 700 and rotate 7", [](Contract& p) { p.DrawText(0, 0, L"A", 0, 0, 7, 700, 0, 0); },
         "1B 4C 1D 21 00 1B 54 30 1B 45 00 1B 2D 00 1D 42 00 1B 24 00 00 1D 24 00 00 'A' 00"},
        {"line", [](Contract& p) { p.DrawLine(2, 10, 20, 300, 20); }, "1B 4C 1C 44 4C 49 4E 45 0A 00 14 00 2C 01 14 00 02"},
        {"barcode", [](Contract& p) { p.DrawBarcode(5, 6, L"{BAB", 3, 2, 2, 80); },
         "1B 4C 1B 54 32 1B 24 05 00 1D 24 06 00 1B 61 00 00 00 1D 48 02 1D 66 01 1D 68 50 1D 77 02 1D 6B 49 04 '{BAB'"},
        {"canvas", [](Contract& p) { EXPECT_EQ(p.PageGetCanvas(), 0); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call(prn);
        // Bytes turns the mixed hex and quoted text into raw bytes, and Hex prints both sides
        // alike, so a mismatch can be read in the failure message.
        EXPECT_EQ(Hex(port.Take()), Hex(Bytes(c.bytes)));
    }
}

// The second call has the same size, bold, underline and reverse, so those four commands are
// missing from it. Page mode, direction and position are sent again with each text.
TEST_F(Cvl, CachedAttributesAreNotSentTwice) {
    prn.DrawText(0, 0, L"A", 0, 0, 0, 2, 2, 8);
    port.Take();
    prn.DrawText(1, 1, L"B", 0, 0, 0, 2, 2, 8);
    EXPECT_EQ(Hex(port.Take()), Hex(Bytes("1B 4C 1B 54 30 1B 24 01 00 1D 24 01 00 'B' 00")));
}

TEST_F(Cvl, CommandBytesInTextAndDataAreDropped) {
    prn.DrawText(0, 0, L"A\x0c\x18\x1b@\x1d!B\x10\x0a", 0, 0, 0, 0, 0, 0);
    std::string sent = port.Take();
    // Only the control bytes vanish. The printable rest of a broken command, here @ and !, stays
    // as text, followed by the closing zero.
    EXPECT_EQ(Hex(sent.substr(sent.size() - 5)), Hex(Bytes("'A@!B' 00")));
    // The literal is split so that the 2 is not read as a further digit of the hex escape. The
    // length byte of 04 counts the data after the control byte is dropped: {B12.
    prn.DrawBarcode(0, 0, L"{B1\x0c" L"2", 0, 0, 2, 60);
    sent = port.Take();
    EXPECT_EQ(Hex(sent.substr(sent.size() - 6)), Hex(Bytes("49 04 '{B12'")));
    // One character more than the single length byte can express.
    std::wstring tooLong(256, L'1');
    prn.DrawBarcode(0, 0, tooLong.c_str(), 0, 0, 2, 60);
    sent = port.Take();
    EXPECT_EQ(sent.find("\x1d\x6b"), std::string::npos);  // refused whole: an empty block is no symbol
}

TEST_F(Cvl, PrintingChecksThePrinterFirst) {
    struct Case {
        std::string answers;
        int result;
        std::string after;
    };
    // Each answer string holds one byte per query. The results add up: 1 from the first, 2 from
    // the second and 4 from the third, so all three together give 7. A reply that runs short gives
    // -1.
    const std::vector<Case> cases = {
        {"00 00 00", 0, "08 54 01 0C 0C"},
        {"04 00 00", 1, ""},
        {"00 60 00", 2, ""},
        {"04 60 01", 7, ""},
        {"00", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        port.Answer(Bytes(c.answers));
        EXPECT_EQ(prn.PagePrint(1), c.result);
        std::string sent = port.Take();
        std::string checks = Bytes("1B 4C 10 04 02 10 04 04 08 44 54");
        // Compares no more bytes than were sent, because a missing answer may end the queries
        // early.
        EXPECT_EQ(Hex(sent.substr(0, std::min(sent.size(), checks.size()))),
                  Hex(checks.substr(0, std::min(sent.size(), checks.size()))));
        // Whatever follows the queries is the print command. It may appear only when the result is
        // 0; in the other cases the page must stay unprinted.
        EXPECT_EQ(Hex(sent.size() > checks.size() ? sent.substr(checks.size()) : ""), Hex(Bytes(c.after)));
    }
}

TEST_F(Cvl, StatusFlags) {
    // In the second byte 60 raises the flag but 20 alone does not. With no answer at all the
    // result is -1 rather than a flag.
    const std::vector<std::pair<std::string, int>> cases = {
        {"00 00 00", 0}, {"04 00 00", 1}, {"00 60 00", 2}, {"00 20 00", 0}, {"00 00 01", 4}, {"", -1}};
    for (const auto& [answers, expected] : cases) {
        SCOPED_TRACE(answers);
        port.Answer(Bytes(answers));
        EXPECT_EQ(prn.PrinterStatus(), expected);
        port.Take();
    }
}

TEST_F(Cvl, AFailedPageWriteIsReported) {
    port.Answer(Bytes("00 00 00"));
    // The three queries pass; the page command itself is not taken.
    prn.PageSetup(384, 200);
    port.Take();
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Failing);
    EXPECT_EQ(prn.PagePrint(0), -1);  // the first query already fails
    // The state is set by port name through a free function, not through the fixture, so it is put
    // back here. The check above is an EXPECT so that this line runs even when it fails.
    oslayer::devicesim::SetDriverState(L"BSP1:", oslayer::devicesim::DriverState::Present);
}

// DeInit leaves page mode but neither closes the caller's port nor drops the device object, so a
// second Init is refused with 0.
TEST_F(Cvl, TheDeviceObjectOutlivesDeInit) {
    prn.DeInit();
    EXPECT_EQ(Hex(port.Take()), "1B 53");
    EXPECT_TRUE(port.StillUsable());
    EXPECT_EQ(prn.Init(nullptr, port.handle()), 0);
    EXPECT_TRUE(Logged("Error : CVLSDK not NULL"));
}

TEST_F(Cvl, EveryCallLogsItsLines) {
    // Queued first, but read only by PagePrint, whose three status queries are the first calls
    // here that wait for a reply.
    port.Answer(Bytes("00 00 00"));
    prn.PageSetup(384, 1000);
    prn.PageClear();
    prn.PageGetCanvas();
    prn.DrawText(3, 4, L"运单", 0, 24, 0, 0, 0, 0);
    prn.DrawLine(1, 2, 3, 4, 5);
    prn.DrawBarcode(1, 2, L"{B12", 0, 0, 2, 60);
    prn.PagePrint(0);
    prn.DeInit();
    // These lines must appear in this order, though others may lie between them. The label text is
    // logged as GBK bytes, not as UTF-8.
    std::vector<std::string> want = {
        "Start CVInit()", "CVInit cSelectPageMode = 0", "CVInit cSelectLabelMode = 0", "CVInit : close",
        "Start : CVPageSetup : width = 384, height = 1000", "Close : CVPageSetup = 0",
        "Start : CVPageClear ", "Close : CVPageClear ret = 0",
        "Start : CVPageGetCanvas ", "Close : CVPageGetCanvas ",
        "Start : CVDrawText x = 3, y = 4", "Start : CVDrawText text = \xd4\xcb\xb5\xa5",
        "Start : CVDrawText fontsize = 24, rotate = 0, bold = 0", "Start : CVDrawText underline = 0, reverse = 0",
        "CVDrawText cSetCharSize = 0", "CVDrawText cSelectPrintDirectionP = 0", "Close : CVDrawText = 0",
        "Start : CVDrawLine linewidth = 1", "Start : CVDrawLine x0 = 2, y0 = 3, x1 = 4, y1 = 5", "cDrawLineP ret = 0",
        "Close : CVDrawLine", "Start : CVDrawBarcode x = 1, y = 2", "Start : CVDrawBarcode rotate = 0, linewidth = 2, height = 60",
        "cPrintBarcode : Print CODE128.", "Close : CVDrawBarcode = 0",
        "Start : CVPagePrint : rotate = 0", "cCheckPrinter : 2 answer = 00", "CVPagePrint cGetState = 0",
        "CVPagePrint cPrintDataP = 0", "Start : CVDeInit ", "CVDeInit cSelectPageMode = 0", "Close : CVDeInit"};
    auto lines = LogLines();
    auto at = lines.begin();
    for (const auto& w : want) {
        auto found = std::find(at, lines.end(), w);
        EXPECT_NE(found, lines.end()) << "missing or out of order: " << w;
        // A missing line leaves the search position alone, so the lines after it are still checked
        // and each gap is reported by itself.
        if (found != lines.end()) at = found;
    }
}

// Without Init each call still writes its start lines, then gives up before any work, so the
// closing line never appears.
TEST(CvlUnready, WithoutADeviceObjectOnlyTheStartLines) {
    Plugin lib{"CVL.dll"};
    Contract prn{lib};
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);
    EXPECT_EQ(prn.PagePrint(0), -1);
    prn.DrawText(0, 0, L"x", 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(Logged("Start : CVDrawText x = 0, y = 0"));
    EXPECT_FALSE(Logged("Close : CVDrawText = 0"));
}

// The second Init on the same module is the real proof: had the failed one left an object behind,
// it would be refused as it is after DeInit.
TEST(CvlUnready, AFailedInitLeavesNoHalfBuiltObject) {
    Plugin lib{"CVL.dll"};
    Contract prn{lib};
    PipePort port;
    CvlTimeouts(port.handle());
    port.Answer(IdentifyAnswers("_QLM-V250"));  // not a supported model
    EXPECT_EQ(prn.Init(nullptr, port.handle()), 0);
    EXPECT_TRUE(Logged("Error : Failed tovrikPrinterOpen"));
    EXPECT_EQ(prn.PrinterStatus(), -1);  // nothing runs on a dropped object
    port.Take();
    PurgeComm(port.handle(), PURGE_RXCLEAR);  // the unread version answer
    port.Answer(IdentifyAnswers());
    EXPECT_EQ(prn.Init(nullptr, port.handle()), 1);
}

}  // namespace
