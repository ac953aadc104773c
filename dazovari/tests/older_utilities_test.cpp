// The older members of Dazovari's utility classes, and a look at the members
// it builds from General's source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CDazovari.h"
#include "CMD5.h"
#include "CZrDateTime.h"
#include "CZrException.h"
#include "CZrList.h"
#include "CZrScannedList.h"
#include "CZrSerialSet.h"

namespace {

// Folds the answer and the returned text into one string, such as "1:0042" or "0:null", so that
// one comparison checks both. It takes over the array and frees it, so the caller must not use the
// pointer afterwards. The cast suits ASCII text only.
template <class Ch>
std::string Taken(int answer, Ch* out) {
    std::string text = std::to_string(answer) + ":";
    if (!out) return text + "null";
    for (Ch* p = out; *p; ++p) text += static_cast<char>(*p);
    delete[] out;
    return text;
}

// Lengths 12, 16 and 22 give an 8-character waybill, lengths 13, 17 and 23 a 9-character one; the
// sequence is the four characters right after it. The length alone decides: "123456780042" splits
// into 12345678 and 0042, while one more digit, "1234567800421", gives 123456780 and 0421. Length
// 14 fits neither form and yields no text.
TEST(OlderLabels, WaybillAndSequenceByLengthInBothForms) {
    struct Case {
        const char* code;
        const char* waybill;
        const char* seq;
    } cases[] = {
        {"123456780042", "1:12345678", "1:0042"},
        {"1234567800421234", "1:12345678", "1:0042"},
        {"1234567800421234567890", "1:12345678", "1:0042"},
        {"1234567890042", "1:123456789", "1:0042"},
        {"12345678900421234", "1:123456789", "1:0042"},
        {"12345678900421234567890", "1:123456789", "1:0042"},
        {"12345678900421", "0:null", "0:null"},
        {"1234567800421", "1:123456780", "1:0421"},
        {"", "0:null", "0:null"},
    };
    for (const Case& c : cases) {
        std::wstring wide(c.code, c.code + std::strlen(c.code));
        // The parameter type of each lambda picks the overload, so the same member name can be
        // passed to both the narrow and the wide helper.
        auto narrow = [&](int (*parse)(const char*, char*&)) {
            char* out = nullptr;
            int answer = parse(c.code, out);
            return Taken(answer, out);
        };
        auto wideForm = [&](int (*parse)(const wchar_t*, wchar_t*&)) {
            wchar_t* out = nullptr;
            int answer = parse(wide.c_str(), out);
            return Taken(answer, out);
        };
        EXPECT_EQ(narrow(&CDazovari::GetWayBillNo), c.waybill) << c.code;
        EXPECT_EQ(wideForm(&CDazovari::GetWayBillNo), c.waybill) << c.code;
        EXPECT_EQ(narrow(&CDazovari::GetSEQ), c.seq) << c.code;
        EXPECT_EQ(wideForm(&CDazovari::GetSEQ), c.seq) << c.code;
    }
    // A deliberately invalid pointer: it shows that a failed call sets the output to null instead
    // of leaving it alone. It must not be read or freed.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(CDazovari::GetWayBillNo(static_cast<const char*>(nullptr), out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(OlderStrings, SplitJoinReplace) {
    // Empty pieces are dropped, both between two separators and at the end, so splitting and
    // joining again need not give back the same text.
    EXPECT_EQ(CDazovari::StringSplitToVector("a||b|", "|"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CDazovari::WStringSplitToVector(L"x, y", L", "), (std::vector<std::wstring>{L"x", L"y"}));
    // Empty items are skipped only until the first text has been written. The one after "a" still
    // gets its separator, hence two dashes.
    EXPECT_EQ(CDazovari::VectorUniteToString({"", "", "a", "", "b"}, "-"), "a--b");
    // Inserted text is not searched again; otherwise replacing "a" by "aa" would never end.
    EXPECT_EQ(CDazovari::Replace(L"aaa", L"a", L"aa"), L"aaaaaa");
    EXPECT_EQ(CDazovari::Replace(L"abc", L"", L"x"), L"abc");
    char* narrow = CDazovari::WCharToChar(L"中A");
    // The literal is split because A is a hex digit and would otherwise become part of the escape
    // before it.
    EXPECT_STREQ(narrow, "\xD6\xD0" "A");
    delete[] narrow;
    EXPECT_EQ(CDazovari::WCharToChar(nullptr), nullptr);
}

TEST(OlderSerialSet, TextFormsOfTheBlock) {
    CZrSerialSet set;
    // Each field is a hexadecimal group of 32 bits, with the lowest bit first. Bit 0 of the first
    // field is serial 1 and bit 0 of the second is 32 + 1 = 33; the texts are padded with blanks
    // to four characters.
    ASSERT_EQ(set.SetSerialStr("1|1|"), 1);
    EXPECT_EQ(set.GetSerialStr(), "1|1|");
    EXPECT_EQ(set.SerialSplitToVector(), (std::vector<std::string>{"   1", "  33"}));

    // Setting a new text replaces the old block: ff has eight bits set, giving 1 to 8, and 33 is
    // gone.
    ASSERT_EQ(set.SetSerialStr("ff|"), 1);
    std::vector<std::string> eight = set.SerialSplitToVector();
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.front(), "   1");
    EXPECT_EQ(eight.back(), "   8");

    set.Clear();
    EXPECT_EQ(set.GetSerialStr(), "");
    EXPECT_TRUE(set.SerialSplitToVector().empty());
}

TEST(OlderList, InsertLookUpAndRemove) {
    CZrList list;
    int a = 1, b = 2, c = 3;
    // The values are addresses of locals, so their types must not be 0, the type whose values the
    // list closes as handles.
    EXPECT_EQ(list.Insert("a", &a, static_cast<ZrEnumListTypeName>(4)), 0);
    EXPECT_EQ(list.Insert(L"b", &b, static_cast<ZrEnumListTypeName>(5)), 0);
    // Insert answers 0 here as it does for a new key, so only Size or a lookup tells whether the
    // entry was added.
    EXPECT_EQ(list.Insert("a", &c, static_cast<ZrEnumListTypeName>(6)), 0);  // present: unchanged
    EXPECT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetValue("a"), &a);
    EXPECT_EQ(list.GetValue(1), &b);
    // Narrow and wide keys reach the same entries, whichever form was used to insert them.
    EXPECT_EQ(list.GetValue(L"b"), &b);
    EXPECT_EQ(list.GetTypeName(L"a"), 4);
    EXPECT_EQ(list.GetTypeName(1), 5);
    EXPECT_EQ(list.GetTypeName("zz"), ZrListNoType);
    EXPECT_EQ(list.GetValue(2), nullptr);

    // The caller owns the array but not the values in it, so only the array is freed.
    void** values = list.ToArray();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[0], &a);
    EXPECT_EQ(values[1], &b);
    delete[] values;

    // Later entries move down by one, so an index kept from before a removal may name another
    // entry.
    EXPECT_EQ(list.Remove(0), 1);
    EXPECT_STREQ(list.GetKey(0), "b");
    EXPECT_EQ(list.GetTypeName(0), 5);
    // Removing an absent key also answers 1, so the answer does not prove that something was
    // removed.
    EXPECT_EQ(list.Remove("nothing"), 1);
    EXPECT_EQ(list.Size(), 1);
}

// A wait of zero returns at once: an open, unsignalled event times out, a closed handle fails. Ask
// before creating further handles, since the system may give a closed handle's value to a new
// object.
bool IsOpen(HANDLE h) { return WaitForSingleObject(h, 0) != WAIT_FAILED; }

TEST(OlderList, ClearClosesTheHandlesOfTypeZeroOnly) {
    HANDLE handle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE other = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CZrList list;
    // A null value of the handle type must pass through Clear without trouble.
    list.Insert("null", nullptr, ZrListHandle);
    list.Insert("handle", handle, ZrListHandle);
    // The same kind of object as the one before; only its type number differs, and this alone
    // keeps it open.
    list.Insert("other", other, static_cast<ZrEnumListTypeName>(1));
    list.Clear();
    EXPECT_EQ(list.Size(), 0);
    EXPECT_FALSE(IsOpen(handle));
    EXPECT_TRUE(IsOpen(other));
    // The list let go of this handle without closing it, so the test has to.
    CloseHandle(other);
}

TEST(OlderList, ACopyThatGoesLeavesTheHandlesToTheOthers) {
    HANDLE handle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Held by pointer so that the last list can be destroyed at a chosen moment.
    auto list = std::make_unique<CZrList>();
    list->Insert("e", handle, ZrListHandle);
    {
        // The copy shares the handle value instead of duplicating it. The list made by copying and
        // the one filled by assignment both end at the brace, and neither may close what the first
        // list still holds.
        CZrList copy(*list);
        EXPECT_EQ(copy.GetValue("e"), handle);
        CZrList assigned;
        assigned = copy;
    }
    EXPECT_TRUE(IsOpen(handle));
    list.reset();  // the last list that held it
    EXPECT_FALSE(IsOpen(handle));
}

TEST(OlderDateTime, TextsWithoutABuffer) {
    CZrDateTime t("2013-06-05 09:03:07.250");
    // The pointer is kept across the next call to show that the two members do not share one text
    // buffer.
    const char* standard = t.ToString();
    EXPECT_STREQ(standard, "2013-06-05 09:03:07.250");
    EXPECT_STREQ(t.ToStringEX(), "2013-06-05 09:03:07");
    EXPECT_STREQ(standard, "2013-06-05 09:03:07.250");  // another member's call leaves it
    EXPECT_EQ(t.ToWString(), L"2013-06-05 09:03:07.250");
    char buffer[32];
    // The same member gives another text when it gets a buffer: no leading zeros, and the second 7
    // and the milliseconds 250 run together as 7250.
    EXPECT_EQ(t.ToStringEX(buffer), 1);
    EXPECT_STREQ(buffer, "2013 6 5 9 3 7250");  // the buffer form stays General's
}

TEST(OlderDateTime, SecondsBetweenTwoTimes) {
    struct Case {
        const char* a;
        const char* b;
        unsigned long seconds;
    } cases[] = {
        {"2013-06-05 10:00:00.000", "2013-06-05 10:07:30.000", 450},
        {"2013-06-05 10:07:30.000", "2013-06-05 10:00:00.000", 450},
        {"2013-02-28 23:59:59.500", "2013-03-01 00:00:01.000", 1},
        {"2012-06-05 10:00:00.000", "2013-06-05 10:00:00.000", 365u * 86400u},
    };
    for (const Case& c : cases) {
        CZrDateTime a(c.a), b(c.b);
        EXPECT_EQ(CZrDateTime::GetSecondDiff(&a, &b), c.seconds) << c.a << " " << c.b;
    }
    // A time without a value and a null pointer both give 0, the same answer as for two equal
    // times.
    CZrDateTime zero;
    CZrDateTime some("2013-06-05 10:00:00.000");
    EXPECT_EQ(CZrDateTime::GetSecondDiff(&zero, &some), 0u);
    EXPECT_EQ(CZrDateTime::GetSecondDiff(nullptr, &some), 0u);
}

// Built from General's source: a few answers show they are its own.
TEST(OlderLibrary, MembersOfGeneralWorkInside) {
    // The Base64 text is made from the 16 raw digest bytes, not from their hexadecimal form, which
    // gives 24 characters. The caller frees it.
    char* base64 = CDazovari::GetBase64AndMD5("abc");
    EXPECT_STREQ(base64, "kAFQmDzST7DWlj99KOF/cg==");
    delete[] base64;
    CZrScannedList scanned;
    // The scan list keeps the current label rules: a B label counts as piece 1.
    EXPECT_TRUE(scanned.Append("B123456789", "B1234567890123"));
    EXPECT_EQ(scanned.CurrentScannedCount(), 1);
    EXPECT_STREQ(CZrException("\xB3\xF6\xB4\xED").Message(), L"出错");  // GBK
    CMD5 a, b;
    a.GenerateMD5(reinterpret_cast<const unsigned char*>("x"), 1);
    b.GenerateMD5(reinterpret_cast<const unsigned char*>("x"), 1);
    // Two separate objects fed the same byte compare equal, so the comparison looks at the digest
    // and not at the object.
    EXPECT_TRUE(a == b);
    CZrDateTime d1("2013-01-31 00:00:00.000"), d2("2013-02-01 00:00:00.000");
    EXPECT_EQ(CZrDateTime::GetDayDiff(&d1, &d2), 0u);
}

}  // namespace
