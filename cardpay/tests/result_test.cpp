/*
 * Checks what the operator sees and hears at the end of a transaction. ResultText turns the
 * terminal's own codes into messages, ShowResultMsg puts them on the screen with a beep pattern,
 * and ShowHostError explains the host's answer, which it takes from PosCom.szRspCode. The screens
 * run through Start and Finish while the test reads the LCD.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PayResult.h"
#include "PayTestSupport.h"
#include "oslayer/payment.h"

namespace {

using PayResultTexts = paytest::Terminal;

TEST_F(PayResultTexts, ResultCodesAsATable) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "交易成功"}, {1, "交易取消"}, {4, "打包错误"}, {5, "联接失败"}, {7, "数据接收失败"},
                 {8, "解包错误"}, {22, "收包MAC校验错"}, {25, "交易拒绝"}, {26, "其他错误"}, {27, "超限额,交易终止"},
                 {28, "交易拒绝"}, {99, "其他错误"}};
    for (const auto& c : cases) {
        char text[64];
        ResultText(c.code, text);
        EXPECT_STREQ(text, c.text) << c.code;
    }
    int filled = 0;
    // Rows with an empty code are not counted.
    for (const auto& row : RspCodeTable) filled += row.code[0] ? 1 : 0;
    EXPECT_EQ(filled, 73);
}

TEST_F(PayResultTexts, AutomaticResultWaitsTwoSecondsAndNothingFor22Or39) {
    oslayer::clock::SetScale(0.01);
    Start([] { ShowResultMsg(0, 1); });
    ASSERT_TRUE(Finish());
    EXPECT_NE(LcdPlainText().find(L"交易成功"), std::wstring::npos);
    EXPECT_EQ(oslayer::payment::BeepCount(), 9);  // the success pattern
    LcdClear();
    for (int code : {22, 39, 200}) {
        Start([code] { ShowResultMsg(code, 0); });
        ASSERT_TRUE(Finish());
        EXPECT_TRUE(LcdText().empty()) << code;
    }
}

TEST_F(PayResultTexts, HostCodesShowTheirLines) {
    oslayer::clock::SetScale(0.01);
    // Z9 stands for a code without its own text: the first line then has no code and the second
    // line shows it.
    struct Case {
        const char* code;
        const wchar_t* first;
        const wchar_t* second;
    } cases[] = {{"51", L"[51] 交易失败", L"可用余额不足"},
                 {"58", L"[58] 交易失败", L"发卡方不允许该卡"},
                 {"Z9", L"交易失败", L"错误码:[Z9]"},
                 {"A2", L"[A2] 交易成功", L"请向发卡行确认"}};
    for (const auto& c : cases) {
        strcpy(PosCom.szRspCode, c.code);
        std::wstring seen;
        Start([&] { ShowHostError(1); });
        // The lines are caught while they are up, since they may be gone once the call ends.
        WaitUntil([&] {
            std::wstring s = LcdPlainText();
            if (s.find(c.second) != std::wstring::npos) seen = s;
            return !seen.empty() || done.load();
        });
        ASSERT_TRUE(Finish());
        EXPECT_NE(seen.find(c.first), std::wstring::npos) << c.code;
        EXPECT_NE(seen.find(c.second), std::wstring::npos) << c.code;
    }
    strcpy(PosCom.szRspCode, "00");
    // Called directly, without Start: for 00 it returns at once and waits for no key.
    ShowHostError(1);
    EXPECT_TRUE(LcdText().empty());
}

}  // namespace
