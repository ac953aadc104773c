// Code-page conversions of CDazovari and the converter objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "CDazovari.h"
#include "CUtf8Converter.h"
#include "CWCharConverter.h"
#include "CWStreamConverter.h"

namespace {

struct GbkCase {
    const char* name;
    const wchar_t* text;
    const char* gbk;        // the bytes in code page 936
    const wchar_t* back;    // what the bytes read back as
};

constexpr GbkCase kGbkCases[] = {
    {"ascii", L"Hello, PDA 123", "Hello, PDA 123", L"Hello, PDA 123"},
    {"chinese", L"中文测试", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", L"中文测试"},
    {"euro", L"价格€5", "\xBC\xDB\xB8\xF1\x80" "5", L"价格€5"},
    // GBK has no emoji and no Hangul: each becomes the default '?'.
    {"missing", L"a\U0001F600b한", "a?b?", L"a?b?"},
    {"empty", L"", "", L""},
};

// Takes each text through three routes that have to agree: raw functions whose arrays the caller
// deletes, the string overloads, and a converter object.
TEST(TextConversion, GbkRoundTrips) {
    for (const GbkCase& c : kGbkCases) {
        SCOPED_TRACE(c.name);
        char* narrow = CDazovari::WCharToChar(c.text);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(std::string(narrow), c.gbk);
        wchar_t* wide = CDazovari::CharToWChar(narrow, 936);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::wstring(wide), c.back);
        delete[] wide;
        delete[] narrow;

        EXPECT_EQ(CDazovari::WCToString(std::wstring(c.text)), c.gbk);
        EXPECT_EQ(CDazovari::CToWString(std::string(c.gbk)), c.back);
        EXPECT_EQ(CDazovari::CToWString(c.gbk), c.back);
        EXPECT_EQ(CDazovari::WCToString(c.text), c.gbk);

        // The results of ToA and ToW are copied into strings and not deleted, as the converter
        // owns its buffer.
        CWCharConverter conv;
        EXPECT_EQ(std::string(conv.ToA(c.text)), c.gbk);
        EXPECT_EQ(std::wstring(conv.ToW(c.gbk)), c.back);
    }
}

TEST(TextConversion, NullInputsGiveNull) {
    EXPECT_EQ(CDazovari::CharToWChar(nullptr, 936), nullptr);
    EXPECT_EQ(CDazovari::WCharToChar(nullptr), nullptr);
    EXPECT_EQ(CDazovari::UTF8ToWChar(nullptr), nullptr);
    EXPECT_EQ(CDazovari::UTF8ToChar(nullptr), nullptr);
    EXPECT_EQ(CDazovari::UTF8Convert(nullptr, 0, 65001), nullptr);
    EXPECT_EQ(CDazovari::UTF8Convert2(nullptr, 0, 65001), nullptr);
    // A std::string cannot be null, so null becomes empty text here. The casts pick the pointer
    // overload.
    EXPECT_EQ(CDazovari::WCToString(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(CDazovari::CToWString(static_cast<const char*>(nullptr)), L"");
}

TEST(TextConversion, Utf8ToWideAndToAnsi) {
    const char* utf8 = "\xE4\xB8\xAD\xE2\x82\xAC\xF0\x9F\x98\x80";  // 中€😀
    std::unique_ptr<wchar_t[]> wide(CDazovari::UTF8ToWChar(utf8));
    EXPECT_EQ(std::wstring(wide.get()), L"中€\U0001F600");
    std::unique_ptr<char[]> ansi(CDazovari::UTF8ToChar(utf8));
    // 中 becomes two bytes, the euro sign the single byte 0x80, and the emoji, which GBK lacks, a
    // '?'.
    EXPECT_EQ(std::string(ansi.get()), "\xD6\xD0\x80?");
    std::unique_ptr<wchar_t[]> viaUtf8(CDazovari::CharToWChar(utf8, 65001));
    EXPECT_EQ(std::wstring(viaUtf8.get()), L"中€\U0001F600");
}

TEST(TextConversion, Utf8Convert2FromAnsiToUtf8ConvertsDirectly) {
    // A file name with a character GBK lacks keeps it in UTF-8.
    const wchar_t* name = L"\\ZRPda\\Modules\\基础€\U0001F600.db3";
    // Going through page 936 would turn the emoji into '?', so its four UTF-8 bytes in the result
    // show that the source page is not used to narrow the name.
    std::unique_ptr<char[]> fromAcp(CDazovari::UTF8Convert2(name, 0, 65001));
    std::unique_ptr<char[]> from936(CDazovari::UTF8Convert2(name, 936, 65001));
    const char* expected = "\\ZRPda\\Modules\\\xE5\x9F\xBA\xE7\xA1\x80\xE2\x82\xAC\xF0\x9F\x98\x80.db3";
    EXPECT_EQ(std::string(fromAcp.get()), expected);
    EXPECT_EQ(std::string(from936.get()), expected);
}

TEST(TextConversion, Utf8ConvertReadsTheResultBackAsGbk) {
    // The bytes of 65001 are read back as code page 936.
    std::unique_ptr<wchar_t[]> result(CDazovari::UTF8Convert(L"ab中", 0, 65001));
    // 中 takes three bytes in UTF-8 but two in GBK, so it does not come back as itself; the
    // expected text is built from the same three bytes. With 936 on both sides it does come back.
    EXPECT_EQ(std::wstring(result.get()), CDazovari::CToWString("ab\xE4\xB8\xAD"));
    std::unique_ptr<wchar_t[]> same(CDazovari::UTF8Convert(L"ab中", 936, 936));
    EXPECT_EQ(std::wstring(same.get()), L"ab中");
}

TEST(Converter, NullAndEmptyInputs) {
    CWCharConverter conv;
    EXPECT_EQ(conv.ToA(static_cast<const wchar_t*>(nullptr)), nullptr);
    EXPECT_EQ(conv.ToW(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(conv.ToJsonEscape(static_cast<const wchar_t*>(nullptr)), nullptr);
    EXPECT_EQ(conv.ToJsonEscape(static_cast<const char*>(nullptr)), nullptr);

    // Gives the converter a buffer first, so the size can be shown to stay the same when a
    // zero-length conversion returns empty text.
    conv.ToA(L"something");
    unsigned size = conv.GetBufferSize();
    EXPECT_GT(size, 0u);
    const char* empty = conv.ToA(L"abc", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(conv.GetBufferSize(), size);
    EXPECT_STREQ(conv.ToW("x", 0), L"");
}

TEST(Converter, CountsOfTheLastConversion) {
    CWCharConverter conv;
    // 中a is two characters but three GBK bytes. The next input is four bytes and three characters;
    // both calls set both counts.
    conv.ToA(L"中a");
    EXPECT_EQ(conv.GetCharCount(), 2u);
    EXPECT_EQ(conv.GetByteCount(), 3u);
    conv.ToW("\xD6\xD0" "ab");
    EXPECT_EQ(conv.GetCharCount(), 3u);
    EXPECT_EQ(conv.GetByteCount(), 4u);
}

TEST(Converter, BigBufferShrinksAfterASmallConversionUnlessAutoFreeIsOff) {
    std::wstring big(1024 * 1024, L'x');
    CWCharConverter conv(CWCharConverter::MinAllocSize);
    // Grows the buffer past a million bytes; the ten-character conversion after it then brings it
    // down to 128 bytes.
    conv.ToA(big);
    EXPECT_GE(conv.GetBufferSize(), 1024u * 1024u);
    EXPECT_STREQ(conv.ToA(L"0123456789"), "0123456789");
    EXPECT_EQ(conv.GetBufferSize(), 128u);

    CWCharConverter keep(CWCharConverter::MinAllocSize);
    // With the threshold off, the large buffer is kept for later conversions.
    keep.EnableAutoFreeThreshold(false);
    keep.ToA(big);
    unsigned large = keep.GetBufferSize();
    EXPECT_STREQ(keep.ToA(L"0123456789"), "0123456789");
    EXPECT_EQ(keep.GetBufferSize(), large);
}

TEST(Converter, WideBufferIsSizedInWideCharacters) {
    // Long enough to pass the minimum size: a buffer sized for 2-byte
    // characters would overflow here (ASan).
    std::string text(1000, 'q');
    CWCharConverter conv;
    const wchar_t* wide = conv.ToW(text);
    EXPECT_EQ(std::wstring(wide), std::wstring(1000, L'q'));
    // The size is in bytes: with a 4-byte wchar_t it has to reach 1002 * 4 = 4008.
    EXPECT_GE(conv.GetBufferSize(), (1000u + 2) * sizeof(wchar_t));
    conv.FillZero();
}

TEST(Converter, JsonEscape) {
    struct Case {
        std::wstring text;
        const char* json;
    } cases[] = {
        {L"\"\\\nA", "\\\"\\\\\\u000AA"},
        {L"a b", "a\\u0020b"},
        {L"中", "\\u4E2D"},
        {L"\x7F~!", "\\u007F~!"},
        {L"\U0001F600", "\\uD83D\\uDE00"},
        {L"/ok", "/ok"},
    };
    CWCharConverter conv;
    for (const Case& c : cases) {
        EXPECT_STREQ(conv.ToJsonEscape(c.text), c.json);
        std::string out;
        conv.JsonEscape(out, c.text);
        EXPECT_EQ(out, c.json);
    }
    // Stops at the first zero character inside the given length.
    const wchar_t withZero[] = {L'a', L'\0', L'b'};
    EXPECT_STREQ(conv.ToJsonEscape(withZero, 3), "a");
    // Narrow input is read in the ANSI code page first.
    EXPECT_STREQ(conv.ToJsonEscape("\xD6\xD0\"x"), "\\u4E2D\\\"x");
    std::string out;
    conv.JsonEscape(out, std::string("\xB2\xE2 "));
    EXPECT_EQ(out, "\\u6D4B\\u0020");
    // A text of only characters above U+FFFF needs two escapes each.
    std::wstring emoji(300, L'\U0001F600');
    // U+1F600 minus 0x10000 is 0xF600: its upper ten bits give 0xD800 + 0x3D = 0xD83D, its lower
    // ten 0xDC00 + 0x200 = 0xDE00. That is 12 output characters for one input character, 3600 in
    // total.
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += "\\uD83D\\uDE00";
    EXPECT_EQ(std::string(conv.ToJsonEscape(emoji)), expected);
}

TEST(Converter, FromAndStreamOverloads) {
    CWCharConverter conv;
    std::string narrow;
    conv.From(narrow, L"中x");
    EXPECT_EQ(narrow, "\xD6\xD0x");
    // Null clears the target, so the text of the previous call does not remain.
    conv.From(narrow, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(narrow, "");
    std::wostringstream ws;
    ws << L"n=" << 5;
    conv.From(narrow, ws);
    EXPECT_EQ(narrow, "n=5");
    EXPECT_STREQ(conv.ToA(ws), "n=5");

    std::wstring wide;
    conv.From(wide, "\xD6\xD0x");
    EXPECT_EQ(wide, L"中x");
    // A std::string brings its own length, so the zero inside is converted too; ToJsonEscape, by
    // contrast, stops at it.
    conv.From(wide, std::string("ab\0cd", 5));
    EXPECT_EQ(wide, std::wstring(L"ab\0cd", 5));
    std::ostringstream ns;
    ns << "v" << 7;
    conv.From(wide, ns);
    EXPECT_EQ(wide, L"v7");
    EXPECT_STREQ(conv.ToW(ns), L"v7");
    EXPECT_STREQ(conv.ToJsonEscape(ns), "v7");
}

TEST(Converter, CopiesConvertAndDieIndependently) {
    auto original = std::make_unique<CWCharConverter>(64);
    const char* first = original->ToA(L"original");
    auto copy = std::make_unique<CWCharConverter>(*original);
    // A copy takes no buffer from its source; sharing one would make both objects free the same
    // memory.
    EXPECT_EQ(copy->GetBufferSize(), 0u);
    const char* second = copy->ToA(L"copy");
    EXPECT_NE(first, second);
    // first still points into the buffer of original, so reading it after this shows that the copy
    // freed only its own.
    copy.reset();
    EXPECT_STREQ(first, "original");
    CWCharConverter assigned;
    // Gives the target a buffer of its own, which the assignment has to let go: the size is 0
    // afterwards.
    assigned.ToA(L"to be released");
    assigned = *original;
    EXPECT_EQ(assigned.GetBufferSize(), 0u);
    EXPECT_STREQ(assigned.ToA(L"again"), "again");
    original.reset();
    EXPECT_STREQ(assigned.ToA(L"still"), "still");
}

TEST(Converter, VariantsConvertAsTheBase) {
    CUtf8Converter utf8;
    // Despite its name the class gives GBK bytes here, D6 D0, not the UTF-8 bytes E4 B8 AD.
    EXPECT_STREQ(utf8.ToA(L"中"), "\xD6\xD0");
    CUtf8Converter utf8Copy(utf8);
    EXPECT_STREQ(utf8Copy.ToW("\xD6\xD0"), L"中");

    CWStreamConverter streams;
    streams.GetOutStrmW() << L"id=" << 12;
    EXPECT_STREQ(streams.ToA(streams.GetOutStrmW()), "id=12");
    streams.GetOutStrmA() << "k";
    EXPECT_STREQ(streams.ToW(streams.GetOutStrmA()), L"k");
    // The copy is expected to start with an empty wide stream, not with the text written to the
    // source.
    CWStreamConverter streamsCopy(streams);
    EXPECT_TRUE(streamsCopy.GetOutStrmW().str().empty());
}

}  // namespace
