// CString of the window-class library.
#include <gtest/gtest.h>

#include "oslayer/process.h"
#include "oslayer/winlib.h"

// Checks CString by building strings and comparing text and return values after each step.
// Literals mix Chinese and ASCII, so positions and lengths count characters, not bytes. Most tests
// edit one string in sequence, so each expectation relies on the steps above it.
TEST(WinlibCString, FormatUsesTheWindowsMeanings) {
    CString s;
    s.Format(L"%s=%d", L"数量", 42);
    EXPECT_EQ(s, L"数量=42");
    // The blank in the format plus the padding of %5d gives four spaces before -7, and %-3s adds
    // two after the single character. %S takes the narrow string and %s the wide one.
    s.Format(L"[%S] %5d|%-3s|%c", "narrow", -7, L"中", L'文');
    EXPECT_EQ(s, L"[narrow]    -7|中  |文");
    s.AppendFormat(L" %u/%x", 10u, 255u);
    EXPECT_EQ(s, L"[narrow]    -7|中  |文 10/ff");
    // Longer than any fixed buffer.
    const std::wstring longText(5000, L'长');
    s.Format(L"<%s>", longText.c_str());
    // 5000 characters and the two brackets.
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.Right(2), L"长>");
}

TEST(WinlibCString, PiecesAndSearchesStayInsideTheString) {
    const CString s(L"扫描条码ABC");
    struct Case {
        CString got;
        const wchar_t* want;
    };
    // The string has seven characters. Negative counts and starts act as 0, and what runs past the
    // end is cut: Mid(5, 99) gives the last two.
    const Case cases[] = {
        {s.Left(2), L"扫描"},   {s.Left(-1), L""},       {s.Left(99), L"扫描条码ABC"},
        {s.Mid(4), L"ABC"},     {s.Mid(4, 1), L"A"},     {s.Mid(-3, 2), L"扫描"},
        {s.Mid(7), L""},        {s.Mid(99, 2), L""},     {s.Mid(5, 99), L"BC"},
        {s.Right(3), L"ABC"},   {s.Right(0), L""},       {s.Right(99), L"扫描条码ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(s.Find(L'条'), 2);
    EXPECT_EQ(s.Find(L"码A"), 3);
    // The only A is at 4, so a search from 5 misses it.
    EXPECT_EQ(s.Find(L'A', 5), -1);
    EXPECT_EQ(s.Find(L'A', 99), -1);
    EXPECT_EQ(s.Find(L""), 0);
    EXPECT_EQ(s.ReverseFind(L'C'), 6);
    EXPECT_EQ(s.ReverseFind(L'Z'), -1);
    EXPECT_EQ(s.GetAt(1), L'描');
    EXPECT_EQ(s.GetAt(7), L'\0');
    EXPECT_EQ(s[-1], L'\0');
}

TEST(WinlibCString, EditingOperations) {
    CString s(L"  aXbXc  ");
    s.Trim();
    EXPECT_EQ(s, L"aXbXc");
    EXPECT_EQ(s.Replace(L"X", L"——"), 2);
    EXPECT_EQ(s, L"a——b——c");
    // The two double dashes put in above are four single characters.
    EXPECT_EQ(s.Replace(L'—', L'-'), 4);
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    s.MakeUpper();
    EXPECT_EQ(s, L"A--B--C");
    EXPECT_EQ(s.CompareNoCase(L"a--b--c"), 0);
    EXPECT_LT(s.Compare(L"a--b--c"), 0);  // ordinal: 'A' < 'a'
    EXPECT_TRUE(CString(L"B") < CString(L"a"));
    s.SetAt(0, L'Z');
    // A position past the end changes nothing.
    s.SetAt(50, L'Q');
    EXPECT_EQ(s, L"Z--B--C");
    CString t(L'=', 3);
    t += L"号";
    t += CString(L"!");
    EXPECT_EQ(t + L"?", L"===号!?");
    EXPECT_EQ(CString(nullptr), L"");
    EXPECT_TRUE(CString(L"").IsEmpty());
    CString x(L"xxabcxx");
    x.Trim(L'x');
    EXPECT_EQ(x, L"abc");
}

TEST(WinlibCString, BufferRoundTripAndBstr) {
    CString s(L"ab");
    wchar_t* buffer = s.GetBuffer(10);
    wcscpy(buffer, L"0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"0123456789");
    buffer = s.GetBuffer(3);  // keeps the longer text
    EXPECT_EQ(std::wstring(buffer), L"0123456789");
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, L"0123");
    s.ReleaseBuffer(99);  // never grows past what is there
    EXPECT_EQ(s, L"0123");
    // Cuts "0123" to "01" before the second character is overwritten.
    buffer = s.GetBufferSetLength(2);
    buffer[1] = L'中';
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"0中");

    BSTR b = s.AllocSysString();
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(std::wstring(b), L"0中");
    SysFreeString(b);
}

TEST(WinlibCString, LoadStringFromTheExecutablesTable) {
    static const oslayer::resource::StringEntry kStrings[] = {{501, L"已装载"}};
    oslayer::resource::AddStrings(GetModuleHandle(nullptr), kStrings, 1);
    CString s(L"old");
    EXPECT_TRUE(s.LoadString(501));
    EXPECT_EQ(s, L"已装载");
    // A missing id also empties the string; the earlier text does not survive.
    EXPECT_FALSE(s.LoadString(502));
    EXPECT_TRUE(s.IsEmpty());
}
