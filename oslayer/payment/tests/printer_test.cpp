// The built-in printer stand-in: pages kept as text and PNG, and the states
// terminalctl sets refusing a print without losing the next one.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "oslayer/automation.h"
#include "oslayer/payment.h"
#include "oslayer/printer.h"
#include "testsupport/device_root.h"

namespace {

int PrintTwoLines() {
    Prn_Open();
    int r = Prn_PageSetup(512, 4 * 27);
    if (r != 0) return r;
    Prn_PageClear();
    Prn_DrawText(L"second line", 0, 54, L"宋体", 24, 0, 0, 0, 0, 0, 0);
    Prn_DrawText(L"商户存根联", 0, 27, L"宋体", 24, 0, 0, 0, 0, 0, 0);
    r = Prn_PagePrint(0);
    Prn_Close();
    return r;
}

TEST(PrinterStandIn, PagesAreKeptAsTextAndPngInTheirOrder) {
    ASSERT_EQ(PrintTwoLines(), 0);
    Prn_PageSetup(400, 80);
    Prn_DrawBitmap(nullptr, 0, 0, 400, 80, 0, 0, 400, 80, 0xFFFFFF);
    ASSERT_EQ(Prn_PagePrint(0), 0);
    auto pages = oslayer::payment::PrintedPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(testsupport::ReadHostFile(pages[0]), "商户存根联\nsecond line\n");
    EXPECT_EQ(testsupport::ReadHostFile(pages[1]), "[bitmap 400x80]\n");
    // The text and the picture of a page share a name; the last four characters, the extension,
    // are swapped.
    std::string png = pages[0].substr(0, pages[0].size() - 4) + ".png";
    // A PNG file starts with the byte 0x89, so the letters begin at offset 1.
    EXPECT_EQ(testsupport::ReadHostFile(png).substr(1, 3), "PNG");
    // A print without a page set up, or a page too wide, is refused.
    EXPECT_EQ(Prn_PagePrint(0), PRN_ERR_FORMAT);
    EXPECT_EQ(Prn_PageSetup(1000, 10), PRN_ERR_FORMAT);
}

TEST(PrinterStandIn, TerminalctlStatesRefuseThePrintUntilCleared) {
    using oslayer::automation::Run;
    // The cases build on each other and must keep their order: after "paper in" the cover is still
    // open, so the print fails until the last command closes it.
    struct Case {
        const char* command;
        int result;
    } cases[] = {
        {"printer paper out", PRN_ERR_NO_PAPER},
        {"printer cover open", PRN_ERR_FAULT},
        {"printer paper in", PRN_ERR_FAULT},
        {"printer cover closed", 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(c.command).ok) << c.command;
        EXPECT_EQ(PrintTwoLines(), c.result) << c.command;
    }
    // Four prints were tried and only the last succeeded, so a refused print must leave no page
    // behind.
    EXPECT_EQ(oslayer::payment::PrintedPages().size(), 1u);
    auto status = Run("printer status");
    ASSERT_TRUE(status.ok);
    ASSERT_EQ(status.lines.size(), 1u);
    EXPECT_EQ(status.lines[0], "paper=in cover=closed pages=1");
    EXPECT_FALSE(Run("printer paper gone").ok);
    EXPECT_FALSE(Run("printer").ok);
}

}  // namespace
