// Amount entry of the loads with the confirmation of amounts below 10 yuan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PayAmountCheck.h"
#include "PayConvert.h"
#include "PayTestSupport.h"
#include "PayTrans.h"

namespace {

class PayAmountCheck : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        // Has to follow Terminal::SetUp, which puts the scale back to 1.0.
        oslayer::clock::SetScale(0.01);
        ResetTxnState();
        stTemp.iTransNo = 68;
    }
};

// Digits count hundredths of a yuan: "1000" is exactly 10.00 and passes unasked, while "999" is
// 9.99 and asks. In the last row Cancel at the question makes the result 1, yet the amount entered
// stays in PosCom.
TEST_F(PayAmountCheck, SmallAmountsAskForConfirmation) {
    struct Case {
        const char* digits;
        std::vector<int> after;  // keys after the entry's Enter
        bool asks;
        int result;
    } cases[] = {
        {"2000", {}, false, 0},
        {"1000", {}, false, 0},
        {"999", {KEY_ENTER}, true, 0},
        {"500", {'5', KEY_CANCEL}, true, 1},
    };
    for (const auto& c : cases) {
        int r = -1;
        Start([&] { r = AppCheckGetAmount(12, 0); });
        WaitUntil([] { return LcdPlainText().find(L"请输入金额") != std::wstring::npos; });
        TypeText(c.digits);
        Type({KEY_ENTER});
        if (c.asks) {
            // Also ends when the routine is done, so a question that never appears fails the check
            // below without waiting out the limit.
            WaitUntil([&] { return LcdPlainText().find(L"10元，请确认！") != std::wstring::npos || done.load(); });
            EXPECT_NE(LcdPlainText().find(L"您输入的金额小于"), std::wstring::npos) << c.digits;
            Type(c.after);
        }
        ASSERT_TRUE(Finish());
        EXPECT_EQ(r, c.result) << c.digits;
        EXPECT_EQ(BcdToLong(PosCom.stTrans.sAmount, 6), std::stoul(c.digits)) << c.digits;
        // A prompt left on the screen would satisfy the next round's wait before its own worker
        // had drawn anything.
        LcdClear();
    }
}

TEST_F(PayAmountCheck, ChipCardLeavesTheAmountToTheKernelAndEscCancels) {
    PosCom.ucCardInput = 2;
    // No key is typed in this first run, so Finish succeeds only if the routine returns without
    // asking; starting r at -1 shows that the 0 came from it.
    int r = -1;
    Start([&] { r = AppCheckGetAmount(12, 0); });
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 0);
    PosCom.ucCardInput = 0;
    Start([&] { r = AppCheckGetAmount(12, 0); });
    WaitUntil([] { return LcdPlainText().find(L"请输入金额") != std::wstring::npos; });
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 1);
}

}  // namespace
