/*
 * Checks how a command line of the form type@amount@waybill@ is parsed into the invocation
 * globals, and which worker a type selects. ParseWideInvocation returns null on success and an
 * error text otherwise; type and amount are then read from the globals.
 */
#include <gtest/gtest.h>

#include <string>

#include "PayGlobals.h"
#include "PayShell.h"

namespace {

struct Case {
    std::wstring line;
    const wchar_t* error;  // null: accepted
    int type;
    const char* amount;
};

TEST(PayInvocation, CommandLinesAsATable) {
    // 256 characters is the longest waybill accepted; one more W gives the length error.
    const std::wstring waybill256(256, L'W');
    const std::wstring gbk384(384, L'单');  // 768 bytes once converted
    // A sale needs an amount of one to twelve digits above zero, checked before its waybill. Type
    // 10 needs only the amount, and type 4 may omit both. Text after the third @ is ignored.
    const Case cases[] = {
        {L"1@001@W@", nullptr, 1, "001"},
        {L"1@@W@", L"金额长度出错", 1, ""},
        {L"1@1234567890123@W@", L"金额长度出错", 1, ""},
        {L"1@12a@W@", L"参数内容错误", 1, ""},
        {L"1@000@W@", L"参数内容错误", 1, ""},
        {L"10@@@", L"金额长度出错", 10, ""},
        {L"10@0@@", L"参数内容错误", 10, ""},
        {L"10@500@@", nullptr, 10, "500"},
        {L"1@1@" + waybill256 + L"@", nullptr, 1, "1"},
        {L"1@1@" + waybill256 + L"W@", L"运单号长度出错", 1, "1"},
        {L"1@1@@", L"运单号长度出错", 1, "1"},
        {L"1@1@W\tX@", L"参数内容错误", 1, "1"},
        {L"4@@@", nullptr, 4, ""},
        {L"4@1234567890123@@", L"金额长度出错", 4, ""},
        {L"3@@", L"参数内容错误", 3, ""},
        {L"1@@", L"金额长度出错", 1, ""},
        {L"3@@@tail@more@", nullptr, 3, ""},
        {L"3@@@tail", nullptr, 3, ""},
        {L"0@@@", nullptr, 0, ""},
        {L"x@@@", nullptr, 0, ""},
        {L"", L"参数错误", 0, ""},
        {L"7", L"参数内容错误", 7, ""},
        {gbk384, L"参数内容错误", 0, ""},
        {gbk384 + L"@", L"参数长度错误", 0, ""},
    };
    for (const auto& c : cases) {
        const wchar_t* error = ParseWideInvocation(c.line.c_str());
        std::wstring shown = c.line.size() > 40 ? c.line.substr(0, 40) + L"..." : c.line;
        if (c.error) {
            ASSERT_NE(error, nullptr) << std::string(shown.begin(), shown.end());
            EXPECT_EQ(std::wstring(error), c.error);
        } else {
            EXPECT_EQ(error, nullptr) << std::wstring(error ? error : L"");
            EXPECT_EQ(glInvokeType, c.type);
            EXPECT_STREQ(szInvokeAmount, c.amount);
        }
    }
    // Types 0 and 11 have no worker.
    EXPECT_EQ(WorkerOfType(0), nullptr);
    EXPECT_EQ(WorkerOfType(11), nullptr);
    EXPECT_EQ(WorkerOfType(1), SaleThreadProc);
    EXPECT_EQ(WorkerOfType(10), EcQuickPayThreadProc);
}

TEST(PayInvocation, WaybillKeepsPercentAndGbkBytes) {
    ASSERT_EQ(ParseWideInvocation(L"1@100@运单%s1@"), nullptr);
    // The percent sign must survive as plain text, not act as a format. The match also needs this
    // file's narrow strings in the encoding the parser converts to.
    EXPECT_STREQ(szInvokeWaybill, "运单%s1");
}

}  // namespace
