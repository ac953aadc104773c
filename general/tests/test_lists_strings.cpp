// CZrList, CZrException and the string, number, GUID and rounding helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <windows.h>
#include <oslayer/handles.h>

#include "CDazovari.h"
#include "CZrException.h"
#include "CZrList.h"

namespace {

// Pins down what callers can rely on: the answers for absent keys, null pointers and empty text,
// who frees what, and whether a stored text survives a change to its source. The three integers
// serve only as distinct addresses, so a list test can tell one stored pointer from another; their
// values are not read. The list tests follow entries through insertion, removal, copying and
// clearing. The device serial is kept inside CDazovari between calls, so its test depends on the
// order of its steps.
int g_a, g_b, g_c;

TEST(List, RemoveRenumbersTheRest) {
    CZrList list;
    EXPECT_EQ(list.Insert("a", &g_a, 3), 0);
    list.Insert("b", &g_b, 4);
    list.Insert(L"c", &g_c, 5);
    // An absent key also gives 1, so the result does not tell whether an entry went; the unchanged
    // size does.
    EXPECT_EQ(list.Remove("x"), 1);
    EXPECT_EQ(list.Size(), 3);

    // "b" leaves position 1 and "c" moves from 2 to 1, taking its value and its type 5 along.
    EXPECT_EQ(list.Remove("b"), 1);
    ASSERT_EQ(list.Size(), 2);
    EXPECT_STREQ(list.GetKey(0), "a");
    EXPECT_STREQ(list.GetKey(1), "c");
    EXPECT_EQ(list.GetKey(2), nullptr);
    EXPECT_EQ(list.GetValue(1), &g_c);
    EXPECT_EQ(list.GetTypeName(1), 5);
    EXPECT_EQ(list.GetTypeName("c"), 5);
    EXPECT_EQ(list.GetTypeName(L"a"), 3);
    // An absent key gives type 0, which callers also store as a real type, so 0 alone does not
    // prove absence.
    EXPECT_EQ(list.GetTypeName("b"), 0);

    list.Remove(0);
    EXPECT_STREQ(list.GetKey(0), "c");
    list.Remove(L"c");
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.Remove(7), 1);
}

TEST(List, InsertOfAPresentKeyKeepsTheFirstValue) {
    CZrList list;
    list.Insert("k", &g_a, 1);
    // A refused duplicate returns 0 just as a fresh insert does; only a lookup shows which value
    // is held.
    EXPECT_EQ(list.Insert("k", &g_b, 2), 0);
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list.GetValue("k"), &g_a);
    EXPECT_EQ(list.GetTypeName("k"), 1);
}

TEST(List, WideKeysAreTheirAnsiForm) {
    CZrList list;
    list.Insert(L"事件", &g_a, 0);
    // These four bytes are the two characters in GBK, so a narrow caller and a wide caller reach
    // the same entry.
    EXPECT_EQ(list.GetValue("\xCA\xC2\xBC\xFE"), &g_a);
    EXPECT_EQ(list.GetValue(L"事件"), &g_a);
    EXPECT_EQ(list.GetValue(L"none"), nullptr);
    // The cast picks one overload; a bare nullptr would fit both the char and the wchar_t form.
    EXPECT_EQ(list.GetValue(static_cast<const char*>(nullptr)), nullptr);
}

TEST(List, ToArrayInPositionOrder) {
    CZrList list;
    EXPECT_EQ(list.ToArray(), nullptr);
    list.Insert("z", &g_a, 0);
    list.Insert("a", &g_b, 0);
    list.Insert("m", &g_c, 0);
    // The caller deletes the array but not what its pointers refer to. The order is that of
    // insertion, not of the keys.
    std::unique_ptr<void*[]> values(list.ToArray());
    EXPECT_EQ(values[0], &g_a);
    EXPECT_EQ(values[1], &g_b);
    EXPECT_EQ(values[2], &g_c);
}

TEST(List, ClearClosesHandlesAndLeavesOtherValues) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE kept = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(oslayer::IsOpenHandle(event));
    auto record = std::make_unique<std::string>("scan record");
    {
        CZrList list;
        // The event and the record share type 0, so the type cannot decide what gets closed. The
        // end of the block destroys the list, which must close the event, leave the record to its
        // unique_ptr and pass over the null.
        list.Insert("event", event, 0);
        list.Insert("record", record.get(), 0);  // a heap record, also type 0
        list.Insert("kept", kept, 0);
        list.Insert("null", nullptr, 0);
        list.Remove("kept");  // handed back to the caller, not closed
        EXPECT_TRUE(oslayer::IsOpenHandle(kept));
    }
    EXPECT_FALSE(oslayer::IsOpenHandle(event));
    EXPECT_TRUE(oslayer::IsOpenHandle(kept));
    EXPECT_EQ(*record, "scan record");
    EXPECT_TRUE(CloseHandle(kept));
}

TEST(List, ACopySharesHandlesAndTheLastListClosesThem) {
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    auto original = std::make_unique<CZrList>();
    original->Insert("e", event, 0);
    {
        // The copy holds the same handle value, and its end closes nothing because the original
        // still holds it.
        CZrList copy(*original);
        EXPECT_EQ(copy.GetValue("e"), event);
    }
    EXPECT_TRUE(oslayer::IsOpenHandle(event));
    CZrList assigned;
    assigned = *original;
    // From here "assigned" is the last holder, so its Clear is what closes the event.
    original.reset();
    EXPECT_TRUE(oslayer::IsOpenHandle(event));
    assigned.Clear();
    EXPECT_FALSE(oslayer::IsOpenHandle(event));
    EXPECT_EQ(assigned.Size(), 0);
}

TEST(Exception, CarriesACopyOfItsText) {
    std::wstring text = L"无法创建线程";
    CZrException wide(text.c_str());
    // This reuses or frees the old buffer, so an exception that had kept only the pointer would
    // now read something else.
    text.assign(L"changed");
    EXPECT_STREQ(wide.Message(), L"无法创建线程");
    CZrException narrow("\xCF\xDF\xB3\xCC");  // 线程 in GBK
    EXPECT_STREQ(narrow.Message(), L"线程");
    CZrException none(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(none.Message(), L"");
    CZrException copy = narrow;
    EXPECT_STREQ(copy.Message(), L"线程");
    try {
        throw CZrException(L"fatal");
    } catch (const CZrException& e) {
        EXPECT_STREQ(e.Message(), L"fatal");
    }
}

TEST(Strings, SplitJoinReplace) {
    // Empty pieces are dropped, whether they lie between two delimiters or at either end.
    EXPECT_EQ(CDazovari::StringSplitToVector("a||b", "|"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CDazovari::StringSplitToVector("|a|", "|"), (std::vector<std::string>{"a"}));
    // The delimiter counts as a whole: "--" splits, while the single "-" in "b-c" stays in the
    // text.
    EXPECT_EQ(CDazovari::StringSplitToVector("a--b-c", "--"), (std::vector<std::string>{"a", "b-c"}));
    EXPECT_TRUE(CDazovari::StringSplitToVector("", "|").empty());
    EXPECT_EQ(CDazovari::WStringSplitToVector(L"中,,文", L","), (std::vector<std::wstring>{L"中", L"文"}));
    EXPECT_EQ(CDazovari::VectorUniteToString({"a", "b", "c"}, ","), "a,b,c");
    EXPECT_EQ(CDazovari::VectorUniteToString({}, ","), "");
    EXPECT_EQ(CDazovari::WStrUnion(L"ab", L"中"), L"ab中");
    EXPECT_EQ(CDazovari::Replace(L"aXbX", L"X", L"YY"), L"aYYbYY");
    EXPECT_EQ(CDazovari::Replace(L"aXbX", L"", L"YY"), L"aXbX");
    EXPECT_EQ(CDazovari::Replace(L"aaa", L"a", L"aa"), L"aaaaaa");  // no re-scan of inserted text
}

TEST(Strings, Equal) {
    EXPECT_EQ(CDazovari::stringEqual(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)), 1);
    // Null equals only null; an empty string is a different value, in either argument order.
    EXPECT_EQ(CDazovari::stringEqual(static_cast<const char*>(nullptr), ""), 0);
    EXPECT_EQ(CDazovari::stringEqual(L"", static_cast<const wchar_t*>(nullptr)), 0);
    EXPECT_EQ(CDazovari::stringEqual(static_cast<const wchar_t*>(nullptr), static_cast<const wchar_t*>(nullptr)), 1);
    EXPECT_EQ(CDazovari::stringEqual("ab", "ab"), 1);
    EXPECT_EQ(CDazovari::stringEqual(L"ab", L"aB"), 0);
    // Mixed calls compare the text and not the bytes: D6 D0 is 中 in GBK.
    EXPECT_EQ(CDazovari::stringEqual("\xD6\xD0", L"中"), 1);
    EXPECT_EQ(CDazovari::stringEqual(L"中", "\xD6\xD0"), 1);
    EXPECT_EQ(CDazovari::stringEqual(L"中", "x"), 0);
    EXPECT_EQ(CDazovari::stringEqual(static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)), 1);
}

TEST(Strings, Join) {
    std::unique_ptr<char[]> ab(CDazovari::JoinChar("a", "b"));
    EXPECT_STREQ(ab.get(), "ab");
    std::unique_ptr<char[]> a(CDazovari::JoinChar("a", nullptr));
    EXPECT_STREQ(a.get(), "a");
    // With nothing to join the result is null, not an empty string, so callers must check before
    // reading it.
    EXPECT_EQ(CDazovari::JoinChar(nullptr, ""), nullptr);
    std::unique_ptr<wchar_t[]> w(CDazovari::JoinWChar(nullptr, L"中"));
    EXPECT_STREQ(w.get(), L"中");
    EXPECT_EQ(CDazovari::JoinWChar(L"", nullptr), nullptr);
}

TEST(Strings, NumberTests) {
    // notNumPos is the index of the first character that is not a digit, or -1 if there is none.
    // "12a4" gives 2. numeric also allows one dot, so "1.5" passes and "1.5." fails; a sign or a
    // space fails all three.
    struct Case {
        const char* text;
        int integer;
        int notNumPos;
        int numeric;
    } cases[] = {
        {"12345", 1, -1, 1}, {"", 1, -1, 1},     {"12a4", 0, 2, 0},  {"1.5", 0, 1, 1},
        {"1.5.", 0, 1, 0},   {".", 0, 0, 1},      {"-1", 0, 0, 0},    {" 1", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDazovari::IsInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(CDazovari::GetNotNumPos(c.text), c.notNumPos) << c.text;
        EXPECT_EQ(CDazovari::IsNumeric(c.text), c.numeric) << c.text;
    }
    // Null fails where empty text passes, and its position 0 looks the same as a bad first
    // character.
    EXPECT_EQ(CDazovari::IsInteger(nullptr), 0);
    EXPECT_EQ(CDazovari::GetNotNumPos(nullptr), 0);
    EXPECT_EQ(CDazovari::IsNumeric(nullptr), 0);
}

TEST(Numbers, RoundingRounds) {
    // Halves go away from zero, so -1.25 becomes -1.3. The double nearest 2.675 lies just below
    // it, yet 2.68 is expected. Negative places round left of the point: -2 turns 1234 into 1200.
    struct Case {
        double a;
        double places;
        double expected;
    } cases[] = {
        {1.25, 1, 1.3},   {1.24, 1, 1.2},  {1.26, 1, 1.3},   {2.675, 2, 2.68}, {0.15, 1, 0.2},
        {-1.25, 1, -1.3}, {-1.24, 1, -1.2}, {7.0, 0, 7.0},   {7.5, 0, 8.0},    {1234.0, -2, 1200.0},
        {0.001, 2, 0.0},  {3.14159, 3, 3.142},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CDazovari::Rounding(c.a, c.places), c.expected) << c.a;
}

TEST(Guid, ThirtyTwoHexDigitsAndFresh) {
    EXPECT_EQ(CDazovari::CreateGUID(nullptr), 0);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char buffer[63];
        // Filling with a letter outside the hex digits exposes a missing terminator or an
        // unwritten position.
        std::memset(buffer, 'z', sizeof buffer);
        ASSERT_EQ(CDazovari::CreateGUID(buffer), 1);
        std::string guid = buffer;
        ASSERT_EQ(guid.size(), 32u);
        for (size_t k = 0; k < guid.size(); ++k) {
            char ch = guid[k];
            // The groups have 8, 4, 4, 4 and 12 digits, so the third starts at 8 + 4 = 12.
            bool lowerGroup = k >= 12 && k < 16;  // the third group is lower case
            bool ok = (ch >= '0' && ch <= '9') || (lowerGroup ? (ch >= 'a' && ch <= 'f') : (ch >= 'A' && ch <= 'F'));
            EXPECT_TRUE(ok) << guid;
        }
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(DeviceSerial, DefaultAndCopiedText) {
    // The default shows only until the first Set call in the process, so this check comes first.
    EXPECT_STREQ(CDazovari::GetZrPDAHardwareSN(), "PDADid");
    char buffer[32];
    std::strcpy(buffer, "SN-0001");
    CDazovari::SetZrPDAHardwareSN(buffer);
    std::strcpy(buffer, "overwritten");
    EXPECT_STREQ(CDazovari::GetZrPDAHardwareSN(), "SN-0001");
    const char* before = CDazovari::GetZrPDAHardwareSN();
    CDazovari::SetZrPDAHardwareSN("SN-0002");
    EXPECT_STREQ(before, "SN-0001");  // a pointer handed out stays valid
    EXPECT_STREQ(CDazovari::GetZrPDAHardwareSN(), "SN-0002");
}

}  // namespace
