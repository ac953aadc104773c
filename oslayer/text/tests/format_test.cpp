// The wide formatter keeps the meanings Windows gives a wide format.
#include <gtest/gtest.h>

#include <cstdint>

#include <climits>
#include <cstdlib>
#include <string>

#include "oslayer/text.h"

using oslayer::text::Format;

namespace {

// In a wide format %s takes wide text and %S narrow text, which is decoded from GBK; %hs, %ls and
// %ws fix the width whatever the case of the letter. Unknown or cut-off fields such as "%y",
// "%I64" and a last "%" come out as they stand.
TEST(WideFormat, WindowsMeaningsTable) {
    const wchar_t* wide = L"宽";
    const char* narrow = "\xD6\xD0";  // "中" in GBK
    // All rows are formatted while the array is built; got owns its text and want points at a
    // literal.
    struct Case {
        std::wstring got;
        const wchar_t* want;
    } cases[] = {
        {Format(L"%s|%S", wide, narrow), L"宽|中"},
        {Format(L"%hs|%ls|%ws", narrow, wide, wide), L"中|宽|宽"},
        {Format(L"%c%C%hc%lc", (wchar_t)L'宽', 'a', 'b', (wchar_t)L'c'), L"宽abc"},
        {Format(L"%I64d %I64u %I64x", (__int64)-9000000000LL, (unsigned long long)18000000000ULL, (__int64)0x1234567890LL),
         L"-9000000000 18000000000 1234567890"},
        {Format(L"%lld %llu", -5LL, 5ULL), L"-5 5"},
        {Format(L"%I64d|%I64u|%d|%u", INT64_MIN, UINT64_MAX, 0, 0u),
         L"-9223372036854775808|18446744073709551615|0|0"},
        {Format(L"%ld|%lu|%lx", (LONG)-7, (DWORD)4000000000u, (DWORD)0xBEEF), L"-7|4000000000|beef"},
        {Format(L"%I32d %hd %hu", -3, (short)-2, (unsigned short)65535), L"-3 -2 65535"},
        {Format(L"%d %i %u %x %X %o", -1, 42, 3000000000u, 255, 255, 8), L"-1 42 3000000000 ff FF 10"},
        {Format(L"[%5d][%-5d][%05d][%+d][% d][%.3d]", 42, 42, 42, 42, 42, 7), L"[   42][42   ][00042][+42][ 42][007]"},
        {Format(L"[%*d][%-*d][%.*s]", 4, 1, 3, 2, 2, L"abcdef"), L"[   1][2  ][ab]"},
        {Format(L"[%*d]", -3, 9), L"[9  ]"},
        {Format(L"[%6s][%-6s][%.2s][%.1S]", L"ab", L"ab", L"abc", "xyz"), L"[    ab][ab    ][ab][x]"},
        {Format(L"%#x %#o", 255, 8), L"0xff 010"},
        {Format(L"%.2f %e %g %5.1f", 3.14159, 1.5, 0.0001, 2.25), L"3.14 1.500000e+00 0.0001   2.2"},
        {Format(L"%s|%S", (const wchar_t*)nullptr, (const char*)nullptr), L"(null)|(null)"},
        {Format(L"%p", (void*)0x1A2B), L"00001A2B"},
        {Format(L"100%% %y end"), L"100% %y end"},
        {Format(L"%I64"), L"%I64"},
        {Format(L"tail %"), L"tail %"},
        {Format(L"%S", "a\x80"), L"a\u20AC"},
    };
    // Comparing a wstring with a pointer compares the characters, not addresses.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The field disappears from the output and its pointer is left alone. The sink starts at a value
// other than 2, the count a working %n would store.
TEST(WideFormat, PercentNWritesNothing) {
    int sink = 12345;
    EXPECT_EQ(Format(L"ab%ncd", &sink), L"abcd");
    EXPECT_EQ(sink, 12345);
}

// The size counts the terminator, so six elements hold at most five characters. A fit returns the
// length without the terminator; anything longer returns -1 and leaves a cut, terminated text.
TEST(WideFormat, SnwprintfIsBoundedAndTerminated) {
    wchar_t buf[6];
    EXPECT_EQ(_snwprintf(buf, 6, L"%s", L"abc"), 3);
    EXPECT_STREQ(buf, L"abc");
    EXPECT_EQ(_snwprintf(buf, 6, L"%d", 123456), -1);
    EXPECT_STREQ(buf, L"12345");
    // Exactly filling the buffer leaves no room for the terminator: that too does not fit.
    EXPECT_EQ(_snwprintf(buf, 6, L"abcdef"), -1);
    EXPECT_STREQ(buf, L"abcde");
    // Only measures: "ab-10" has five characters.
    EXPECT_EQ(_scwprintf(L"%s-%d", L"ab", 10), 5);
}

// An excessive width or number precision fails the whole call with -1. The buffer starts with text
// so that the check for "" proves a failed call empties it.
TEST(WideFormat, BadFieldsFailInsteadOfGrowingWithoutBound) {
    wchar_t buf[16] = L"unchanged";
    EXPECT_EQ(_snwprintf(buf, 16, L"%999999999d", 1), -1);
    EXPECT_STREQ(buf, L"");
    EXPECT_EQ(_scwprintf(L"%.999999999f", 1.0), -1);
    // A negative * width means left-aligned with its magnitude, but INT_MIN has no positive
    // counterpart in an int.
    EXPECT_EQ(_scwprintf(L"%*d", INT_MIN, 1), -1);
    // A huge string precision only limits reading.
    EXPECT_EQ(Format(L"%.999999999s", L"ok"), L"ok");
}

// Output stops at 1024 characters with the terminator, hence 1023 from 2000. The buffer is larger
// than the whole text, so a missing limit would show as a wrong length and not as an overrun.
TEST(WideFormat, WsprintfStopsAtTheWindowsLimit) {
    std::wstring longText(2000, L'x');
    std::wstring buf(3000, L'\0');
    EXPECT_EQ(wsprintf(buf.data(), L"%s", longText.c_str()), 1023);
    EXPECT_EQ(std::wcslen(buf.c_str()), 1023u);
    // The buffer still holds the long run of x, so reading back "5-ab" also proves the terminator
    // was written.
    EXPECT_EQ(wsprintf(buf.data(), L"%d-%s", 5, L"ab"), 4);
    EXPECT_STREQ(buf.c_str(), L"5-ab");
}

}  // namespace
