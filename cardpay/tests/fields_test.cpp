/*
 * Checks the ISO 8583 request that SetTxnFields builds in glSendPack from the terminal parameters,
 * the transaction id and the card data in PosCom. The fixture gives known parameters, a test sets
 * the id and card state, calls SetTxnFields and compares the resulting fields. No host takes part.
 * The globals outlive a call, so a test that needs a fresh transaction calls ResetTxnState before
 * filling in the card.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PayConvert.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "TxnTable.h"

namespace {

class PayRequestFields : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        memset(&stTermParams, 0, sizeof stTermParams);
        strcpy(stTermParams.szMerchantNo, "123456789012345");
        strcpy(stTermParams.szTerminalNo, "12345678");
        // Small numbers make the zero padding visible: trace 42 is expected as 000042 in field 11,
        // and batch 7 as 000007 in characters 3 to 8 of field 60.
        stTermParams.lNowTraceNo = 42;
        stTermParams.lNowBatchNo = 7;
        stTermParams.lPrintNo = 1;
        stTermParams.cKeyType = '1';  // tracks in the clear, no track key needed
        ResetTxnState();
    }
    // Leaves the state a card swipe would. The id goes into both stTemp and the transaction
    // record, and the amount is twelve digits packed as BCD, here 1.00. With pin set, filler bytes
    // stand in for an encrypted PIN block, so no PIN key is needed.
    void Swiped(int id, bool pin) {
        stTemp.iTransNo = id;
        PosCom.stTrans.iTransNo = id;
        PosCom.ucCardInput = 1;
        strcpy(PosCom.stTrans.szCardNo, "6222021234567890123");
        strcpy(PosCom.szTrack2, "6222021234567890123=2512");
        AsciiToBcd(PosCom.stTrans.sAmount, "000000000100", 12);
        if (pin) {
            PosCom.bPinEntered = 1;
            memset(PosCom.sPinBlock, 0x5A, 8);
        }
    }
};

TEST_F(PayRequestFields, EveryTableRowGivesItsCodes) {
    for (const auto& row : TxnTable) {
        ResetTxnState();
        stTemp.iTransNo = static_cast<int>(row.id);
        PosCom.stTrans.iTransNo = static_cast<int>(row.id);
        PosCom.ucCardInput = 4;
        strcpy(PosCom.stTrans.szCardNo, "6222021234567890");
        ASSERT_EQ(SetTxnFields("0200", "000000"), 0) << row.id;
        EXPECT_EQ(std::string(glSendPack.sField60).substr(0, 2), row.field60_1) << row.id;
        // These ids, together with 58 and 59, are exempt from the field 25 comparison, and no MAC
        // is expected in their requests whatever IsMacTxn answers.
        bool management = (row.id >= 12 && row.id <= 19) || (row.id >= 47 && row.id <= 55);
        if (!management && row.id != 58 && row.id != 59) {
            EXPECT_STREQ(glSendPack.sField25, row.field25) << row.id;
        }
        // Sign-on is left out here; SignOnAndMissingRows checks its field 60 with an explicit key
        // type.
        if (row.id != 12) {
            EXPECT_EQ(std::string(glSendPack.sField60).substr(8, 3), row.field60_3) << row.id;
        }
        // Byte 1 of a binary field holds its length, so 8 means that room for a MAC is present.
        // Comparing two booleans catches a missing MAC as well as an unwanted one.
        EXPECT_EQ(glSendPack.sField64[1] == 8, IsMacTxn(static_cast<int>(row.id)) == 1 && row.id != 58 && row.id != 59 &&
                                                   !management)
            << row.id;
    }
}

TEST_F(PayRequestFields, SwipedSaleWithAndWithoutPin) {
    // The PIN decides the third digit of field 22 and the first of field 53: 0210 and 2 with it,
    // 0220 and 0 without. The key type shows in the second digit of field 53, 6 for '0' and 0 for
    // '1'.
    struct Case {
        bool pin;
        char keyType;
        const char* f22;
        const char* f53;
    } cases[] = {{true, '0', "0210", "2610000000000000"}, {true, '1', "0210", "2010000000000000"},
                 {false, '1', "0220", "0010000000000000"}};
    for (const auto& c : cases) {
        ResetTxnState();
        stTermParams.cKeyType = c.keyType;
        Swiped(1, c.pin);
        PosCom.bUseStoredTrack = 1;  // tracks as they are
        ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
        const ISO8583_MSG& m = glSendPack;
        EXPECT_STREQ(m.sField22, c.f22);
        EXPECT_STREQ(m.sField53, c.f53);
        EXPECT_STREQ(m.sField26, c.pin ? "12" : "");
        EXPECT_EQ(m.sField52[1], c.pin ? 8 : 0);
        EXPECT_STREQ(m.sField60, "22000007000501");
        EXPECT_STREQ(m.sField25, "00");
        EXPECT_STREQ(m.sField49, "156");
        EXPECT_STREQ(m.sField4, "000000000100");
        EXPECT_STREQ(m.sField11, "000042");
        EXPECT_STREQ(m.sField41, "12345678");
        EXPECT_STREQ(m.sField42, "123456789012345");
        EXPECT_STREQ(m.sField35, "6222021234567890123=2512");
        EXPECT_EQ(m.sField64[1], 8);
    }
}

TEST_F(PayRequestFields, CardInputsAndSuffixes) {
    Swiped(1, false);
    PosCom.ucCardInput = 8;
    ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
    EXPECT_STREQ(glSendPack.sField60, "22000007000521");
    Swiped(9, false);
    PosCom.ucCardInput = 8;
    // There is no reset since the request above, so field 60 must be built anew. For an inquiry it
    // ends in 52, where the sale ended in 521.
    ASSERT_EQ(SetTxnFields("0200", "310000"), 0);
    EXPECT_STREQ(glSendPack.sField60, "0100000700052");
    ResetTxnState();
    Swiped(1, true);
    PosCom.ucCardInput = 2;
    // Without track 2 the expiry date has to come from the transaction record and appear in field
    // 14.
    PosCom.szTrack2[0] = 0;
    strcpy(PosCom.stTrans.szExpDate, "2512");
    ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
    EXPECT_STREQ(glSendPack.sField22, "0510");
    EXPECT_STREQ(glSendPack.sField14, "2512");
    EXPECT_STREQ(glSendPack.sField60, "22000007000501");
}

TEST_F(PayRequestFields, SignOnAndMissingRows) {
    stTermParams.cKeyType = '0';
    stTemp.iTransNo = 12;
    ASSERT_EQ(SetTxnFields("0800", nullptr), 0);
    EXPECT_STREQ(glSendPack.sField60, "00000007004");
    EXPECT_STREQ(glSendPack.sField11, "000042");
    EXPECT_EQ(glSendPack.sField64[1], 0);
    stTemp.iTransNo = 48;
    ASSERT_EQ(SetTxnFields("0800", nullptr), 0);
    // The call before left 000042 in field 11, so an empty field also proves that old fields are
    // cleared between calls.
    EXPECT_STREQ(glSendPack.sField11, "");
    stTemp.iTransNo = 65;
    int r = -1;
    // Id 65 has no table row. The call stops on an error screen until a key is pressed, so it runs
    // on the worker while the test thread reads the display and presses Enter.
    Start([&] { r = SetTxnFields("0200", "000000"); });
    WaitUntil([] { return LcdPlainText().find(L"取交易表失败!") != std::wstring::npos; });
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 4);
}

}  // namespace
