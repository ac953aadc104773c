// Texts shown beside HTTP statuses and network error numbers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "HttpErrorText.h"
#include "HttpErrorTextTable.h"

namespace {

// Pins the texts given for HTTP statuses and WinINet error numbers, and the layout of
// HttpErrorTextTable. A text is the name followed directly by the description, if there is one,
// and an unknown code gives an empty text. Code 0 marks a free slot in the table, so looking it up
// must give nothing either.
TEST(LookupHttpErrorText, NamesAndDescriptions) {
    const struct {
        int32_t code;
        std::wstring text;
    } cases[] = {
        {404, L"Not FoundWeb 服务器找不到您所请求的文件或脚本。请检查URL 以确保路径正确"},
        {12002, L"Timeout网络请求超时"},
        {200, L"OK网络请求正常"},
        {12029, L"Cannot Connect"},
        {405, L"Bad Request"},
        {400, L"Bad Request"},
        {12016, L"Invalid Option"},
        {12019, L"Inccorect Handle State"},
        {12171, L"Failed DueToSecurityCheck"},
        {12168, L"Redirect Needs Confirmation"},
        {12170, L"Sec Cert Revoked"},
        {505, L"HTTP Version not supported"},
        {0, L""},
        {-1, L""},
        {12051, L""},
        {999999, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LookupHttpErrorText(c.code), c.text);
    }
}

TEST(HttpErrorTextTable, FilledSlotsComeFirstEachCodeOnce) {
    std::set<int32_t> seen;
    bool inTail = false;
    for (const HttpErrorTextSlot& slot : HttpErrorTextTable) {
        if (slot.code == 0) {
            inTail = true;
            EXPECT_EQ(slot.name, nullptr);
            continue;
        }
        // Once a free slot has been seen, a later filled one breaks the order.
        EXPECT_FALSE(inTail) << slot.code;
        EXPECT_TRUE(seen.insert(slot.code).second) << slot.code;
        // Must stop the test, since building a wstring from a null pointer is undefined.
        ASSERT_NE(slot.name, nullptr);
        EXPECT_NE(std::wstring(slot.name), L"");
    }
    EXPECT_EQ(HttpErrorTextTable[0].code, 100);
    // Filled slots are contiguous and their codes distinct, so the count less one is the last
    // one's index.
    EXPECT_EQ(HttpErrorTextTable[seen.size() - 1].code, 12170);
}

}  // namespace
