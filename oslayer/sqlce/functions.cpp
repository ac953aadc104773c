// GETDATE() and DATEDIFF(day, a, b) on the local time of the virtual clock,
// and the text comparison of the real engine.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "oslayer/clock.h"
#include "sqlce/connection.h"
#include "sqlce/values.h"

namespace oslayer::sqlce {
namespace {

void GetDate(sqlite3_context* context, int, sqlite3_value**) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

bool DateOf(sqlite3_value* value, DBTIMESTAMP& ts) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) return false;
    const unsigned char* text = sqlite3_value_text(value);
    return text && ParseDateTime(reinterpret_cast<const char*>(text), ts);
}

// Counts the day boundaries crossed from a to b, whatever the time of day.
void DateDiff(sqlite3_context* context, int, sqlite3_value** args) {
    const unsigned char* partText = sqlite3_value_text(args[0]);
    std::string part = partText ? reinterpret_cast<const char*>(partText) : "";
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (part != "day" && part != "dd" && part != "d") {
        sqlite3_result_error(context, "DATEDIFF supports the date part day only.", -1);
        return;
    }
    if (sqlite3_value_type(args[1]) == SQLITE_NULL || sqlite3_value_type(args[2]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    DBTIMESTAMP a{}, b{};
    if (!DateOf(args[1], a) || !DateOf(args[2], b)) {
        sqlite3_result_error(context, "DATEDIFF was given a value that is not a date.", -1);
        return;
    }
    int64_t days = DaysFromCivil(b.year, b.month, b.day) - DaysFromCivil(a.year, a.month, a.day);
    sqlite3_result_int64(context, days);
}

// Text as the real engine compares it: without regard to case, and without
// the blanks that pad nchar values.
int CompareText(void*, int aLength, const void* aBytes, int bLength, const void* bBytes) {
    auto* a = static_cast<const unsigned char*>(aBytes);
    auto* b = static_cast<const unsigned char*>(bBytes);
    while (aLength > 0 && a[aLength - 1] == ' ') --aLength;
    while (bLength > 0 && b[bLength - 1] == ' ') --bLength;
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    int n = std::min(aLength, bLength);
    for (int i = 0; i < n; ++i) {
        int x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x - y;
    }
    return aLength - bLength;
}

}  // namespace

void RegisterDialectFunctions(sqlite3* db) {
    // Replaces SQLite's NOCASE on this connection, so the file stays readable
    // by other SQLite tools.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, CompareText, nullptr);
    sqlite3_create_function_v2(db, "GETDATE", 0, SQLITE_UTF8, nullptr, GetDate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "DATEDIFF", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, DateDiff, nullptr,
                               nullptr, nullptr);
}

}  // namespace oslayer::sqlce
