// What every plug-in promises alike, one row per plug-in.
#include <gtest/gtest.h>

#include "CvlPort.h"
#include "PluginHarness.h"
#include "oslayer/dialog.h"

using namespace printertest;

namespace {

struct Row {
    const char* file;
    bool identifies;  // CVL asks the printer who it is before it takes the port
};
const Row kPlugins[] = {{"AmberPrint.dll", false}, {"CobaltPrint.dll", false}, {"DeltaPrint.dll", false},
                        {"EmberPrint.dll", false}, {"CVL.dll", true}};

class EveryPlugin : public ::testing::TestWithParam<Row> {
protected:
    // Answers are queued so that a dialog cannot hold up the run. TearDown clears what is left,
    // which would otherwise reach the next test.
    void SetUp() override { oslayer::dialog::SetAutoAnswer(std::vector<int>(16, IDOK)); }
    void TearDown() override { oslayer::dialog::SetAutoAnswer({}); }
};

TEST_P(EveryPlugin, KeepsTheContract) {
    Plugin lib{GetParam().file};
    Contract prn{lib};
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    EXPECT_EQ(prn.PrinterStatus(), -1);  // before prn_Init
    PipePort port;
    CvlTimeouts(port.handle());
    // The identification is read inside prn_Init, so its answers have to be waiting before the
    // call.
    if (GetParam().identifies) port.Answer(IdentifyAnswers());
    ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
    EXPECT_EQ(prn.PageGetCanvas(), 0);
    prn.PageSetup(384, 200);
    prn.DrawText(10, 10, L"Tovrik", 0, 24, 0, 0, 0, 0);
    prn.DrawLine(1, 0, 50, 300, 50);
    prn.DrawBarcode(10, 60, L"{B12", 12, 0, 2, 60);
    // The device object's printer check takes three bytes, and a single one makes it fail with
    // -301. Zeros leave its state clear.
    port.Answer(GetParam().identifies ? std::string(3, '\0') : std::string(1, '\0'));
    EXPECT_EQ(prn.PagePrint(0), 0);
    EXPECT_FALSE(port.Take().empty());
    prn.DeInit();
    EXPECT_TRUE(port.StillUsable());  // never closed by the plug-in
}

// A gtest parameter name may hold only letters, digits and underscores, so the name is cut at the
// dot: AmberPrint.dll becomes AmberPrint.
INSTANTIATE_TEST_SUITE_P(Plugins, EveryPlugin, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.file).substr(0, std::string(info.param.file).find('.')); });

// Type 12 is Code 128 wherever the type is read.
TEST(Type12, IsCode128) {
    struct Case {
        const char* file;
        std::string mark;  // what names Code 128 in the page
    };
    // EmberPrint has no row. In the AmberPrint and DeltaPrint marks the four zeros are the
    // position (0, 0) and the 01 is the type.
    const Case cases[] = {{"AmberPrint.dll", Bytes("1C 4C 62 00 00 00 00 01")},
                          {"CobaltPrint.dll", "BARCODE 128 "},
                          {"DeltaPrint.dll", Bytes("1C 4C 62 00 00 00 00 01")},
                          {"CVL.dll", Bytes("1D 6B 49")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Plugin lib{c.file};
        Contract prn{lib};
        PipePort port;
        CvlTimeouts(port.handle());
        if (std::string(c.file) == "CVL.dll") port.Answer(IdentifyAnswers());
        ASSERT_EQ(prn.Init(nullptr, port.handle()), 1);
        prn.PageSetup(384, 200);
        // Drops what prn_Init and PageSetup sent, so that the mark can only come from the barcode
        // and the print.
        port.Take();
        prn.DrawBarcode(0, 0, L"{B12", 12, 0, 2, 60);
        port.Answer(std::string(3, '\0'));
        prn.PagePrint(0);
        EXPECT_NE(port.Take().find(c.mark), std::string::npos);
    }
}

}  // namespace
