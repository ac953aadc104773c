// The card readers' simulated cards and the kernel's stored lists.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "oslayer/cardreaders.h"
#include "oslayer/emvkernel.h"
#include "oslayer/payment.h"
#include "testsupport/device_root.h"

namespace {

// Drives the simulated card readers and the EMV kernel's stored lists through their public calls.
// Card descriptions are written as small text files under the device root, then inserted or
// tapped, and the slot and field calls are checked at each stage. The kernel test calls
// EmvLib_Init again between steps, so what it reads back has to come from storage and not from the
// calls just made.
std::string Fixture(const std::string& name, const std::string& text) {
    std::string path = testsupport::DeviceRoot() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Blank lines and comments count towards the reported number: the bad gpo in the second case is
// the third line of its text.
TEST(CardFixtures, BadLinesAreRefusedWithTheirLineNumber) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"atr 3B00\nselect A0000003330101 6F0\n", "line 2"},
        {"# comment\n\ngpo 77ZZ\n", "line 3"},
        {"ac1 MAYBE\n", "line 1"},
        {"balance 12\n", "line 1"},
        {"frobnicate 00\n", "line 1"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(oslayer::payment::InsertCard(Fixture("bad.card", c.text), &why)) << c.text;
        // Only the line number is looked for, so the rest of the message may be reworded freely.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(Icc_Detect(1), 0);  // nothing was inserted
    }
    std::string why;
    EXPECT_FALSE(oslayer::payment::InsertCard(testsupport::DeviceRoot() + "/missing.card", &why));
    EXPECT_NE(why.find("cannot read"), std::string::npos);
}

TEST(CardReaders, SlotAndFieldFollowInsertTapAndRemove) {
    // The two literals join into one response: nine data bytes, 9F79 06 and six more, then the
    // status 9000. That is why LenOut is 9 and SWA is 0x90 below.
    std::string card = Fixture("c.card", "atr 3B6A\nraw 80CA9F79 9F7906000000001234" "9000\n");
    APDU_SEND send{};
    memcpy(send.Command, "\x80\xCA\x9F\x79", 4);
    APDU_RESP resp{};
    EXPECT_EQ(Icc_Command(1, &send, &resp), READER_ERR_NOCARD);
    ASSERT_TRUE(oslayer::payment::InsertCard(card));
    EXPECT_EQ(Icc_Detect(1), 0);
    EXPECT_EQ(Icc_Command(1, &send, &resp), READER_ERR_NOTRESET);  // no power before the reset
    unsigned char atr[40] = {};
    ASSERT_EQ(Icc_Reset(1, 1, atr), 0);
    // The first byte holds the length of the ATR, and 3B6A is two bytes.
    EXPECT_EQ(atr[0], 2);
    ASSERT_EQ(Icc_Command(1, &send, &resp), 0);
    EXPECT_EQ(resp.LenOut, 9);
    EXPECT_EQ(resp.SWA, 0x90);
    EXPECT_EQ(Icc_Detect(2), READER_ERR_PARAM);

    // The same file serves both interfaces; a tapped card still needs Picc_Open before it is seen.
    ASSERT_TRUE(oslayer::payment::TapCard(card));
    EXPECT_NE(Picc_Check('A', nullptr, nullptr), 0);  // the field is off
    Picc_Open();
    EXPECT_EQ(Picc_Check('A', nullptr, nullptr), 0);
    EXPECT_EQ(Picc_Command(&send, &resp), 0);
    EXPECT_EQ(Picc_Remove(), READER_ERR_PRESENT);  // still held in the field
    oslayer::payment::RemoveCard();
    EXPECT_EQ(Picc_Remove(), 0);
    EXPECT_NE(Icc_Detect(1), 0);
    EXPECT_EQ(Picc_Command(&send, &resp), READER_ERR_NOCARD);
}

TEST(EmvKernelLists, AidsAndKeysPersistAndAreReplacedByTheirKey) {
    App_Init(nullptr, ".\\PXAppFile\\");
    EMV_CALLBACKS none{};
    ASSERT_EQ(EmvLib_Init(&none), 0);
    EMV_APPLIST app{};
    memcpy(app.AID, "\xA0\x00\x00\x03\x33\x01\x01\x01", 8);
    app.AidLen = 8;
    app.FloorLimit = 100;
    ASSERT_EQ(EmvLib_AddApp(&app), 0);
    // The changed floor limit makes the replacement visible: entry 0 must read 200 later and entry
    // 1 must not exist.
    app.FloorLimit = 200;
    ASSERT_EQ(EmvLib_AddApp(&app), 0);  // the same AID is replaced, not added
    EMV_APPLIST bad{};
    // An AID has at most 16 bytes, so 17 is the first length over the limit.
    bad.AidLen = 17;
    EXPECT_NE(EmvLib_AddApp(&bad), 0);
    EMV_CAPK key{};
    memcpy(key.RID, "\xA0\x00\x00\x03\x33", 5);
    key.KeyID = 1;
    key.ModulLen = 248;
    ASSERT_EQ(EmvLib_AddCapk(&key), 0);
    // 248 was accepted just above, so this checks the exact upper edge of the modulus length.
    key.ModulLen = 249;
    EXPECT_NE(EmvLib_AddCapk(&key), 0);

    ASSERT_EQ(EmvLib_Init(&none), 0);  // a new run reads the kernel's files
    EMV_APPLIST got{};
    ASSERT_EQ(EmvLib_GetApp(0, &got), 0);
    EXPECT_EQ(got.FloorLimit, 200u);
    EXPECT_NE(EmvLib_GetApp(1, &got), 0);
    EXPECT_NE(EmvLib_GetApp(32, &got), 0);
    EMV_CAPK k{};
    ASSERT_EQ(EmvLib_GetCapk(0, &k), 0);
    EXPECT_EQ(k.KeyID, 1);
    EXPECT_EQ(EmvLib_DelCapk(1, key.RID), 0);
    // The first call removed the key, so a second one finds nothing and must say so.
    EXPECT_NE(EmvLib_DelCapk(1, key.RID), 0);
    EXPECT_EQ(EmvLib_DelApp(app.AID, 8), 0);
    // Another start after the deletions shows that they reached the files too.
    ASSERT_EQ(EmvLib_Init(&none), 0);
    EXPECT_NE(EmvLib_GetApp(0, &got), 0);
    EXPECT_NE(EmvLib_GetCapk(0, &k), 0);

    EMV_PARAM param{};
    ASSERT_EQ(EmvLib_GetParam(&param), 0);
    EXPECT_EQ(memcmp(param.CountryCode, "\x01\x56", 2), 0);
    param.ForceOnline = 1;
    ASSERT_EQ(EmvLib_SetParam(&param), 0);
    ASSERT_EQ(EmvLib_Init(&none), 0);
    ASSERT_EQ(EmvLib_GetParam(&param), 0);
    EXPECT_EQ(param.ForceOnline, 1);
}

}  // namespace
