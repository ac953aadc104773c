// Dates and GUIDs as the database file keeps them: as text.
#include "sqlce/values.h"

#include <charconv>
#include <cstdio>

namespace oslayer::sqlce {
namespace {

// ParseGuidText and ParseDateTime trim once up front, so their later checks work on exact
// positions and treat a blank elsewhere as part of the format. The view only narrows; the
// characters stay in the caller's storage.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads greedily up to maxDigits and leaves pos on the first character not taken, even on failure.
// An overlong number is not rejected here: for "20245-1-1" the year stops at 2024 and the caller
// then fails on '5' as the separator.
bool ReadDigits(std::string_view text, size_t& pos, size_t minDigits, size_t maxDigits, unsigned& out) {
    size_t start = pos;
    out = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        out = out * 10 + static_cast<unsigned>(text[pos++] - '0');
    return pos - start >= minDigits;
}

}  // namespace

bool IsValidTimestamp(const DBTIMESTAMP& ts) {
    // February is listed with 29 days; the leap year test below takes the 29th away again in
    // ordinary years. The month range is checked before it indexes the table.
    static constexpr unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (ts.year < 1 || ts.month < 1 || ts.month > 12 || ts.day < 1 || ts.day > kDays[ts.month - 1]) return false;
    // 2000 and 2024 are leap years, 1900 is not.
    bool leap = (ts.year % 4 == 0 && ts.year % 100 != 0) || ts.year % 400 == 0;
    if (ts.month == 2 && ts.day == 29 && !leap) return false;
    return ts.hour < 24 && ts.minute < 60 && ts.second < 60 && ts.fraction < 1000000000u;
}

// The fields of out are filled as they are read, so out may be partly written when the result is
// false.
bool ParseGuidText(std::string_view text, GUID& out) {
    text = TrimBlanks(text);
    // 38 characters are the 36 of the plain form plus two braces; a single brace fails the length
    // test that follows.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    auto hex = [&](size_t pos, size_t digits, uint64_t& value) {
        // from_chars stops at the first character that is not a hex digit and still reports
        // success, so the end pointer has to be compared as well.
        auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + digits, value, 16);
        return ec == std::errc() && end == text.data() + pos + digits;
    };
    uint64_t v = 0;
    if (!hex(0, 8, v)) return false;
    out.Data1 = static_cast<DWORD>(v);
    if (!hex(9, 4, v)) return false;
    out.Data2 = static_cast<WORD>(v);
    if (!hex(14, 4, v)) return false;
    out.Data3 = static_cast<WORD>(v);
    // Positions of the last eight byte pairs; the step from 21 to 24 jumps over the dash at 23.
    const size_t offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!hex(offsets[i], 2, v)) return false;
        out.Data4[i] = static_cast<BYTE>(v);
    }
    return true;
}

std::string FormatGuidText(const GUID& g) {
    // The text takes 36 characters and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseDateTime(std::string_view text, DBTIMESTAMP& out) {
    text = TrimBlanks(text);
    DBTIMESTAMP ts{};
    size_t pos = 0;
    unsigned year = 0, month = 0, day = 0;
    if (!ReadDigits(text, pos, 4, 4, year)) return false;
    // The first separator is remembered and must come again after the month, so "2024-03/05" is
    // refused.
    char separator = pos < text.size() ? text[pos] : 0;
    if (separator != '-' && separator != '/') return false;
    ++pos;
    if (!ReadDigits(text, pos, 1, 2, month) || pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    if (!ReadDigits(text, pos, 1, 2, day)) return false;
    ts.year = static_cast<SHORT>(year);
    ts.month = static_cast<USHORT>(month);
    ts.day = static_cast<USHORT>(day);
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return false;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
        unsigned hour = 0, minute = 0, second = 0;
        if (!ReadDigits(text, pos, 1, 2, hour) || pos >= text.size() || text[pos] != ':') return false;
        ++pos;
        if (!ReadDigits(text, pos, 1, 2, minute)) return false;
        // Seconds are optional and stay 0 when left out, but a fraction is accepted only after
        // seconds.
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!ReadDigits(text, pos, 1, 2, second)) return false;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                unsigned long nanos = 0;
                size_t digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Digits past the ninth are skipped, not rounded, which keeps nanos below
                    // 1000000000.
                    if (digits < 9) {
                        nanos = nanos * 10 + static_cast<unsigned>(text[pos] - '0');
                        ++digits;
                    }
                    ++pos;
                }
                // A dot needs at least one digit. Shorter fractions are then scaled up to
                // nanoseconds: ".5" gives 5 with one digit, and eight multiplications make it
                // 500000000.
                if (digits == 0) return false;
                while (digits++ < 9) nanos *= 10;
                ts.fraction = static_cast<ULONG>(nanos);
            }
        }
        ts.hour = static_cast<USHORT>(hour);
        ts.minute = static_cast<USHORT>(minute);
        ts.second = static_cast<USHORT>(second);
    }
    // Leftover text such as a time zone suffix makes the whole parse fail. out is assigned only
    // after this check, so a failed parse leaves it alone.
    if (pos != text.size() || !IsValidTimestamp(ts)) return false;
    out = ts;
    return true;
}

std::string FormatDateTime(const DBTIMESTAMP& ts) {
    char text[64];
    // Anything below a millisecond is cut off: a fraction of 1500000 prints as ".001", and 999999
    // prints no fraction at all.
    unsigned millis = ts.fraction / 1000000u;
    if (millis)
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, ts.second, millis);
    else
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, ts.second);
    return text;
}

int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
    // Years are counted from March, so the leap day falls at the end of a year and January and
    // February belong to the year before. For 1970-01-01 that gives year 1969, era 4, yoe 369, doy
    // 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    // Subtracting 399 makes the division round down for negative years, which keeps yoe within
    // 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace oslayer::sqlce
