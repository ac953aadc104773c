// Code pages as a Windows CE caller relies on them.
#include <gtest/gtest.h>

#include <string>

#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace {

std::string Gbk(const std::wstring& w) { return oslayer::text::FromWide(w, CP_GBK); }
std::wstring FromGbk(const std::string& s) { return oslayer::text::ToWide(s, CP_GBK); }

struct RoundTrip {
    const wchar_t* text;
    const char* gbk;
};

TEST(CodePage, GbkRoundTrips) {
    const RoundTrip cases[] = {
        {L"Hello, 123", "Hello, 123"},
        {L"中文测试", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"},
        {L"\u20AC", "\x80"},  // the euro sign is the one single byte above ASCII in CP936
        {L"a\u20ACb中", "a\x80" "b\xD6\xD0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gbk(c.text), c.gbk) << c.gbk;
        EXPECT_EQ(FromGbk(c.gbk), c.text) << c.gbk;
    }
}

TEST(CodePage, AnsiCodePageIsGbk) {
    char out[16] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, L"中", -1, out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(out, "\xD6\xD0");
    wchar_t wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "\xD6\xD0", -1, wide, 8), 2);
    EXPECT_STREQ(wide, L"中");
}

TEST(CodePage, CharacterGbkLacksBecomesQuestionMark) {
    BOOL usedDefault = FALSE;
    char out[16] = {};
    int n = WideCharToMultiByte(CP_GBK, 0, L"a\U0001F600b", -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(usedDefault);

    // The same character arriving as a UTF-16 surrogate pair is still one character.
    const wchar_t pair[] = {L'x', (wchar_t)0xD83D, (wchar_t)0xDE00, 0};
    EXPECT_EQ(Gbk(pair), "x?");

    usedDefault = TRUE;
    WideCharToMultiByte(CP_GBK, 0, L"ok", -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_FALSE(usedDefault);

    WideCharToMultiByte(CP_GBK, 0, L"\U0001F600", -1, out, sizeof out, "*", nullptr);
    EXPECT_STREQ(out, "*");
}

TEST(CodePage, BrokenGbkBytesBecomeQuestionMarks) {
    // A lead byte at the end, and a lead byte before a byte that cannot trail: that byte survives.
    EXPECT_EQ(FromGbk("a\xD6"), L"a?");
    EXPECT_EQ(FromGbk("\xD6" "0"), L"?0");
    EXPECT_EQ(FromGbk("\xD6" "A"), L"\u8AE5");  // ASCII letters are trail bytes in GBK
    EXPECT_EQ(FromGbk("\xFF"), L"?");
    wchar_t out[8];
    EXPECT_EQ(MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, "\xD6", 1, out, 8), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, Utf8RoundTrips) {
    const std::wstring texts[] = {L"plain", L"中文测试", L"\u20AC", L"\U0001F600 emoji", L"\u00E9t\u00E9"};
    for (const auto& t : texts) EXPECT_EQ(oslayer::text::ToWide(oslayer::text::FromWide(t, CP_UTF8), CP_UTF8), t);
    EXPECT_EQ(oslayer::text::FromWide(L"中", CP_UTF8), "\xE4\xB8\xAD");
    EXPECT_EQ(oslayer::text::FromWide(L"\U0001F600", CP_UTF8), "\xF0\x9F\x98\x80");
}

TEST(CodePage, MalformedUtf8BecomesQuestionMarks) {
    struct Case {
        const char* bytes;
        const wchar_t* text;
    } cases[] = {
        {"\xC0\xAF", L"??"},             // overlong lead bytes are never valid
        {"\xE0\x80\xAF", L"?"},          // overlong three-byte form
        {"\xED\xA0\x80", L"?"},          // an encoded surrogate
        {"\xE4\xB8" "A", L"?A"},         // cut short, the next character survives
        {"\xF4\x90\x80\x80", L"?"},      // above U+10FFFF
        {"\x80", L"?"},
    };
    for (const auto& c : cases) EXPECT_EQ(oslayer::text::ToWide(c.bytes, CP_UTF8), c.text) << c.bytes;
}

TEST(CodePage, LengthsAndSizesFollowWindows) {
    // -1 counts and writes the terminator; an explicit length does not.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, L"中文", 2, nullptr, 0, nullptr, nullptr), 4);

    wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, 4), 2);
    EXPECT_EQ(wide[2], L'x');  // nothing beyond what was counted

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    char narrow[3];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, L"中文", -1, narrow, sizeof narrow, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// ASCII is copied eight characters at a time: runs that end inside a step,
// on its edge, and what is not ASCII right after, each appended behind what
// the buffer already holds.
TEST(CodePage, AppendingKeepsTheBufferAndConvertsEveryRun) {
    struct Case {
        std::wstring text;
        UINT codePage;
        std::string bytes;
    };
    const wchar_t pair[] = {L'a', L'b', L'c', (wchar_t)0xD83D, (wchar_t)0xDE00, L'd', 0};
    const Case cases[] = {
        {L"", CP_ACP, ""},
        {L"abcdefg", CP_ACP, "abcdefg"},
        {L"abcdefgh", CP_ACP, "abcdefgh"},
        {L"abcdefgh中abcdefghijklmnop", CP_GBK, "abcdefgh\xD6\xD0" "abcdefghijklmnop"},
        {L"a中b文c", CP_ACP, "a\xD6\xD0" "b\xCE\xC4" "c"},
        {L"abcdefg\U0001F600", CP_ACP, "abcdefg?"},
        {L"1234567\u20AC89", CP_ACP, "1234567\x80" "89"},
        {pair, CP_ACP, "abc?d"},
        {std::wstring(1, (wchar_t)-1) + L"abcdefgh", CP_ACP, "?abcdefgh"},
        {std::wstring(20, L'x') + L"中", CP_ACP, std::string(20, 'x') + "\xD6\xD0"},
        {L"abcdefghij中", CP_UTF8, "abcdefghij\xE4\xB8\xAD"},
        {L"ab中", 1252, "ab\xD6\xD0"},  // a code page the layer lacks is taken as GBK, as FromWide does
    };
    for (const Case& c : cases) {
        std::string out = "kept|";
        oslayer::text::AppendFromWide(out, c.text, c.codePage);
        EXPECT_EQ(out, "kept|" + c.bytes) << c.bytes;
        EXPECT_EQ(oslayer::text::FromWide(c.text, c.codePage), c.bytes) << c.bytes;
    }
}

TEST(CodePage, Utf16EdgesUseSurrogatePairs) {
    std::u16string u = oslayer::text::ToUtf16(L"a\U0001F600");
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[1], 0xD83D);
    EXPECT_EQ(u[2], 0xDE00);
    EXPECT_EQ(oslayer::text::FromUtf16(u), L"a\U0001F600");
    // A lone surrogate is not a character.
    EXPECT_EQ(oslayer::text::FromUtf16(std::u16string(1, (char16_t)0xD800)), L"\uFFFD");
}

}  // namespace
