// The members whose older form differs from General's current one, as one
// table with both answers. The same file runs against Dazovari and, in a
// program of its own, against General.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CDazovari.h"
#include "CZrDateTime.h"
#include "CZrList.h"

#ifdef FORMS_OF_GENERAL
#define FORMS_SUITE CurrentFormsOfGeneral
constexpr bool kOlder = false;
inline int ListType(int type) { return type; }
#else
#define FORMS_SUITE OlderFormsOfDazovari
constexpr bool kOlder = true;
inline ZrEnumListTypeName ListType(int type) { return static_cast<ZrEnumListTypeName>(type); }
#endif

namespace {

template <class Ch>
std::string Result(int answer, Ch* out) {
    std::string text = std::to_string(answer) + ":";
    if (!out) return text + "null";
    for (Ch* p = out; *p; ++p) text += static_cast<char>(*p);
    delete[] out;
    return text;
}

std::string WayBill(const char* code) {
    char* out = nullptr;
    int answer = CDazovari::GetWayBillNo(code, out);
    return Result(answer, out);
}

std::string Seq(const char* code) {
    char* out = nullptr;
    int answer = CDazovari::GetSEQ(code, out);
    return Result(answer, out);
}

std::string WideSeq(const wchar_t* code) {
    wchar_t* out = nullptr;
    int answer = CDazovari::GetSEQ(code, out);
    return Result(answer, out);
}

struct Row {
    const char* what;
    std::function<std::string()> run;
    const char* older;
    const char* current;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Labels by their length alone, or by their lead letter and length.
        {"waybill of a 16-character C label", [] { return WayBill("C123456789012345"); }, "1:C1234567", "1:C12345678901"},
        {"sequence of a 16-character C label", [] { return Seq("C123456789012345"); }, "1:8901", "1:0001"},
        {"waybill of a 14-character label", [] { return WayBill("12345678900001"); }, "0:null", "1:1234567890"},
        {"waybill of a 14-character B label", [] { return WayBill("B1234567890123"); }, "0:null", "1:B123456789"},
        {"sequence of an 18-character label", [] { return Seq("123456789012345678"); }, "0:null", "1:1234"},
        {"wide sequence of a 16-character B label", [] { return WideSeq(L"B123456789012345"); }, "1:8901", "1:0001"},
        {"waybill of a 12-character label (alike)", [] { return WayBill("123456780001"); }, "1:12345678",
         "1:12345678"},
        // Joining: no separator before the first non-empty text.
        {"joining an empty first item",
         [] { return CDazovari::VectorUniteToString({"", "a", "b"}, "|"); }, "a|b", "|a|b"},
        {"joining non-empty items (alike)", [] { return CDazovari::VectorUniteToString({"a", "b"}, ", "); }, "a, b",
         "a, b"},
        // Date texts without a buffer.
        {"compact text without a buffer",
         [] { return std::string(CZrDateTime("2013-06-05 09:03:07.250").ToStringEX()); }, "2013-06-05 09:03:07",
         "2013 6 5 9 3 7250"},
        {"standard text without a buffer (alike)",
         [] { return std::string(CZrDateTime("2013-06-05 09:03:07.250").ToString()); }, "2013-06-05 09:03:07.250",
         "2013-06-05 09:03:07.250"},
        // The list's answers for what it does not hold.
        {"type of an absent key",
         [] {
             CZrList list;
             list.Insert("a", nullptr, ListType(3));
             return std::to_string(static_cast<int>(list.GetTypeName("b"))) + "," +
                    std::to_string(static_cast<int>(list.GetTypeName(5)));
         },
         "98,98", "0,0"},
        {"array of an empty list",
         [] {
             CZrList list;
             void** values = list.ToArray();
             std::string answer = values ? "array" : "null";
             delete[] values;
             return answer;
         },
         "array", "null"},
    };
    return rows;
}

TEST(FORMS_SUITE, EachMemberAnswersInItsOwnForm) {
    for (const Row& row : Rows()) EXPECT_EQ(row.run(), kOlder ? row.older : row.current) << row.what;
}

}  // namespace

// Dazovari declares its date class with General's data members, since it is
// built from General's source: the two declarations must keep one size.
static_assert(sizeof(CZrDateTime) == sizeof(std::unique_ptr<SYSTEMTIME>));
