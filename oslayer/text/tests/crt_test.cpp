// The CRT names the terminal's code calls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "oslayer/text.h"

namespace {

// Reading skips leading blanks and stops at the first character that is no digit, so "  -123abc"
// gives -123. Text without digits and a null pointer both give 0, not an error.
TEST(Crt, TextToNumbers) {
    EXPECT_EQ(_wtol(L"  -123abc"), -123);
    EXPECT_EQ(_wtoi(L"42"), 42);
    EXPECT_EQ(_wtoi(L"x"), 0);
    EXPECT_EQ(_wtol(nullptr), 0);
    // The terminal's long is 32-bit: overflow saturates there.
    EXPECT_EQ(_wtol(L"99999999999"), 2147483647L);
    // Saturates at the lower end as well. The literal is a long long because 2147483648 does not
    // fit an int before the minus applies.
    EXPECT_EQ(_wtoi(L"-99999999999"), (int)-2147483648LL);
    EXPECT_EQ(_wtoi64(L"9000000000"), 9000000000LL);
    EXPECT_DOUBLE_EQ(_wtof(L"3.25kg"), 3.25);
}

TEST(Crt, CaseInsensitiveComparisons) {
    EXPECT_EQ(_wcsicmp(L"McConfig.INI", L"mcconfig.ini"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"b", L"A"), 0);
    EXPECT_LT(_wcsicmp(L"ab", L"abc"), 0);
    // The count ends the comparison after "abc"; with 4, the next line also sees 'd' against 'x'.
    EXPECT_EQ(_wcsnicmp(L"ABCdef", L"abcxyz", 3), 0);
    EXPECT_NE(_wcsnicmp(L"ABCdef", L"abcxyz", 4), 0);
    EXPECT_EQ(_stricmp("Telvane.EXE", "telvane.exe"), 0);
    EXPECT_EQ(_strnicmp("UP_ADDRESS", "up_addressspare", 10), 0);
    EXPECT_NE(_stricmp("UP_ADDRESS", "up_addressspare"), 0);
    // GBK bytes are not letters.
    EXPECT_NE(_stricmp("\xD6\xD0", "\xF6\xF0"), 0);
}

// The array is writable because both conversions work in place, the second on the first one's
// result.
TEST(Crt, CaseConversionAndDup) {
    wchar_t s[] = L"Ab中z";
    EXPECT_STREQ(_wcslwr(s), L"ab中z");
    EXPECT_STREQ(_wcsupr(s), L"AB中Z");
    wchar_t* copy = _wcsdup(L"copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"copy");
    free(copy);
    EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(Crt, NumbersToText) {
    wchar_t w[72];
    char a[40];
    // Each call writes the same buffer: compare right away.
    EXPECT_STREQ(_itow(-42, w, 10), L"-42");
    EXPECT_STREQ(_itow(-1, w, 16), L"ffffffff");
    EXPECT_STREQ(_itow(255, w, 2), L"11111111");
    EXPECT_STREQ(_ltow(-1, w, 16), L"ffffffff");
    // 2*46656 + 23*1296 + 9*36 + 12 = 123456, with n standing for 23 and c for 12.
    EXPECT_STREQ(_ltow(123456, w, 36), L"2n9c");
    EXPECT_STREQ(_ultow(4000000000ul, w, 10), L"4000000000");
    EXPECT_STREQ(_i64tow(-9000000000LL, w, 10), L"-9000000000");
    EXPECT_STREQ(_i64tow(-1, w, 16), L"ffffffffffffffff");
    EXPECT_STREQ(_itoa(-7, a, 10), "-7");
    EXPECT_STREQ(_itoa(10, a, 16), "a");
    // A radix above 36 has no digits to write with, so the text comes back empty.
    EXPECT_STREQ(_itow(5, w, 99), L"");
}

}  // namespace
