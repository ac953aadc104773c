/*
 * Holds a calendar time in a SYSTEMTIME record, reads and prints it in a dashed and a fixed-column
 * form, and shifts or compares it. Shifts turn the record into milliseconds since 1970-01-01, add,
 * and turn it back; a record that is not a date stays as it is. The current time comes from a
 * static clock, read from the device at first and then advanced by the tick counter, under one
 * lock. SetSystemTime makes the next reading start from the device again.
 */
#include "CZrDateTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

SYSTEMTIME CZrDateTime::m_stLastTime = {};
DWORD CZrDateTime::m_dwLastTickCount = 0;

namespace {

constexpr long long kMsPerDay = 86400000LL;

std::mutex& ClockLock() {
    // Leaked on purpose: threads may read the clock during static destruction.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Days since 1970-01-01 on the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count to the previous year, which puts the leap day at the end of the
    // shifted year, where it moves no other day.
    y -= m <= 2;
    // Floor division into eras of 400 years. Division truncates toward zero, so negative years are
    // moved down first: -1 gives (-1 - 399) / 400 = -1.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the shifted year with March 1 as 0. The month term yields 0 for March, (153 + 2) / 5
    // = 31 for April and 308 / 5 = 61 for May.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same eras and the same year beginning in March.
void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term keeps the final day of an era
    // in year 399: (146096 - 100 + 4 - 1) / 365 = 399, where 146000 would give 400.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// A record the calendar arithmetic can work on; a zeroed value is not one.
bool IsDate(const SYSTEMTIME& st) { return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1; }

// wDayOfWeek plays no part. 1970-01-02 00:00:01.500 gives 86401500. The record must have passed
// IsDate.
long long ToMs(const SYSTEMTIME& st) {
    long long days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    return days * kMsPerDay + ((st.wHour * 60LL + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
}

void FromMs(long long ms, SYSTEMTIME& st) {
    // Rounds down so that the rest is never negative: -1 ms gives day -1 and rest 86399999, which
    // is 1969-12-31 23:59:59.999.
    long long days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    long long rest = ms - days * kMsPerDay;
    long long y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    if (y < 0 || y > 0xFFFF) return;  // out of the record's range: leave it
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 4, Thursday
    // when Sunday is 0; day -1 gives 3.
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(rest / 3600000);
    st.wMinute = static_cast<WORD>(rest / 60000 % 60);
    st.wSecond = static_cast<WORD>(rest / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(rest % 1000);
}

void AddMs(SYSTEMTIME& st, long long ms) {
    if (IsDate(st)) FromMs(ToMs(st) + ms, st);
}

// One number of a fixed-width column: blanks, then digits; 0 when unreadable.
WORD Column(const char*& p, int width) {
    unsigned value = 0;
    bool ok = true;
    bool digits = false;
    for (int i = 0; i < width; ++i, ++p) {
        char c = *p;
        // Leaves p on the terminator, which is how ParseCompact sees that the text has ended.
        if (c == '\0') break;
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') {
            // The column is spoiled but still consumed to its full width, so the next one starts
            // at its own place. " 7" reads as 7, "7 " as 0.
            ok = false;
            continue;
        }
        digits = true;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return ok && value <= 0xFFFF ? static_cast<WORD>(value) : 0;
}

void ParseCompact(const char* text, SYSTEMTIME& st) {
    // Columns, not scanf: the blank padding would shift scanf's fields.
    const char* p = text;
    WORD* fields[] = {&st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond, &st.wMilliseconds};
    const int widths[] = {4, 2, 2, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i) {
        // Fields beyond the end of a short text keep the zero they got from the constructor: "2024
        // 3 5" sets only year, month and day.
        if (*p == '\0') break;
        *fields[i] = Column(p, widths[i]);
    }
}

void ParseStandard(const char* text, SYSTEMTIME& st) {
    unsigned v[7] = {};
    // Scanning stops at the first mismatch and the rest of v stays 0, so "2024-03-05" is that day
    // at midnight.
    std::sscanf(text, "%u-%u-%u %u:%u:%u.%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    WORD* fields[] = {&st.wYear, &st.wMonth, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond, &st.wMilliseconds};
    for (int i = 0; i < 7; ++i) *fields[i] = v[i] <= 0xFFFF ? static_cast<WORD>(v[i]) : 0;
}

constexpr size_t kStandardSize = 24;  // "yyyy-mm-dd hh:mm:ss.mmm" and terminator
// Columns of 4, five times 2, and 3 characters make 17, plus the terminator.
constexpr size_t kCompactSize = 18;

// Values out of their ranges would make longer texts than a caller's buffer
// is sized for; they are cut.
void CopyCut(char* buffer, const char* text, size_t size) {
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

// Every constructor allocates the record; printing, shifting and comparing dereference it without
// a check.
CZrDateTime::CZrDateTime() : m_time(std::make_unique<SYSTEMTIME>()) {}

CZrDateTime::CZrDateTime(const SYSTEMTIME& st) : m_time(std::make_unique<SYSTEMTIME>(st)) {}

CZrDateTime::CZrDateTime(const SYSTEMTIME* st) : m_time(std::make_unique<SYSTEMTIME>()) {
    if (st) *m_time = *st;
}

CZrDateTime::CZrDateTime(const char* text) : m_time(std::make_unique<SYSTEMTIME>()) {
    if (!text) return;
    // A dash after four characters selects the dashed form. The length test comes first so that
    // text[4] is not read past the end of a short text.
    if (std::strlen(text) >= 5 && text[4] == '-') ParseStandard(text, *m_time);
    else ParseCompact(text, *m_time);
}

CZrDateTime::CZrDateTime(const CZrDateTime& other) : m_time(std::make_unique<SYSTEMTIME>(*other.m_time)) {}

// Copies the record's content, so the two objects never share one and self-assignment is harmless.
CZrDateTime& CZrDateTime::operator=(const CZrDateTime& other) {
    *m_time = *other.m_time;
    return *this;
}

CZrDateTime::~CZrDateTime() = default;

WORD CZrDateTime::GetYear() const { return m_time ? m_time->wYear : 0; }
WORD CZrDateTime::GetMonth() const { return m_time ? m_time->wMonth : 0; }
WORD CZrDateTime::GetDay() const { return m_time ? m_time->wDay : 0; }
WORD CZrDateTime::GetHour() const { return m_time ? m_time->wHour : 0; }
WORD CZrDateTime::GetMinute() const { return m_time ? m_time->wMinute : 0; }
WORD CZrDateTime::GetSecond() const { return m_time ? m_time->wSecond : 0; }
WORD CZrDateTime::GetMilliseconds() const { return m_time ? m_time->wMilliseconds : 0; }

// The buffer must hold kStandardSize bytes. Returns 0 only for a null buffer.
int CZrDateTime::ToString(char* buffer) const {
    if (!buffer) return 0;
    const SYSTEMTIME& t = *m_time;
    // Seven numbers of at most five digits and six separators make 41 characters, so the text is
    // complete before CopyCut shortens it.
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    CopyCut(buffer, text, kStandardSize);
    return 1;
}

// The buffer must hold kCompactSize bytes. Numbers are padded with blanks, not zeros: 2024-03-05
// 07:08:09.004 becomes "2024 3 5 7 8 9  4", which ParseCompact reads back by column.
int CZrDateTime::ToStringEX(char* buffer) const {
    if (!buffer) return 0;
    const SYSTEMTIME& t = *m_time;
    char text[64];
    std::snprintf(text, sizeof text, "%4d%2d%2d%2d%2d%2d%3d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    CopyCut(buffer, text, kCompactSize);
    return 1;
}

std::string CZrDateTime::ToString() const {
    char buffer[kStandardSize];
    ToString(buffer);
    return buffer;
}

std::string CZrDateTime::ToStringEX() const {
    char buffer[kCompactSize];
    ToStringEX(buffer);
    return buffer;
}

std::wstring CZrDateTime::ToWString() const {
    std::string text = ToString();
    // Widening each char by itself works because the text holds only digits and ASCII punctuation.
    return std::wstring(text.begin(), text.end());
}

char* CZrDateTime::GetStringTime(CZrDateTime* t) {
    if (!t) return nullptr;
    // The caller releases the array with delete[].
    char* out = new char[kStandardSize];
    t->ToString(out);
    return out;
}

char* CZrDateTime::GetStringTimeEX(CZrDateTime* t) {
    if (!t) return nullptr;
    char* out = new char[kCompactSize];
    t->ToStringEX(out);
    return out;
}

std::string CZrDateTime::GetStringTime(const CZrDateTime& t) { return t.ToString(); }
std::string CZrDateTime::GetStringTimeEX(const CZrDateTime& t) { return t.ToStringEX(); }

// The caller owns the returned object. The shared time moves on with every call.
CZrDateTime* CZrDateTime::GetNowTime() {
    std::lock_guard<std::mutex> lock(ClockLock());
    DWORD tick = GetTickCount();
    // A last tick of 0 means there is no base yet, so the device is read.
    if (m_dwLastTickCount == 0) {
        GetLocalTime(&m_stLastTime);
        m_dwLastTickCount = tick;
        return new CZrDateTime(m_stLastTime);
    }
    // The unsigned difference is right even across the counter's return to zero: 0x10 after
    // 0xFFFFFFF0 gives 32 ms. A gap of 2^31 ms or more, about 24.8 days, turns negative and leads
    // to the new device reading below.
    int32_t elapsed = static_cast<int32_t>(tick - m_dwLastTickCount);
    m_dwLastTickCount = tick;
    if (elapsed >= 0) {
        AddMs(m_stLastTime, elapsed);
        return new CZrDateTime(m_stLastTime);
    }
    // The counter wrapped: trust the device again.
    GetLocalTime(&m_stLastTime);
    m_dwLastTickCount = 0;
    return new CZrDateTime(m_stLastTime);
}

void CZrDateTime::SetSystemTime(SYSTEMTIME* st) {
    if (!st) return;
    std::lock_guard<std::mutex> lock(ClockLock());
    SetLocalTime(st);
    // Drops the tick base under the same lock; otherwise GetNowTime would go on advancing the time
    // from before the change.
    m_dwLastTickCount = 0;
}

// The count is added as milliseconds: 1500 moves the time by one and a half seconds.
void CZrDateTime::AddSecondToTime(CZrDateTime* t, unsigned long count) {
    if (t) AddMs(*t->m_time, static_cast<long long>(count));
}

// Changes the caller's record in place and also returns a new object with the result, which the
// caller deletes.
CZrDateTime* CZrDateTime::AddSecondToTime(SYSTEMTIME* st, unsigned long count) {
    if (!st) return nullptr;
    AddMs(*st, static_cast<long long>(count));
    return new CZrDateTime(*st);
}

void CZrDateTime::AbateSecondToTime(CZrDateTime* t, unsigned long count) {
    if (t) AddMs(*t->m_time, -static_cast<long long>(count));
}

// The signed count is added as it stands, so -1 moves the time back by 86400000 ms.
void CZrDateTime::AbateDayToTime(CZrDateTime* t, int days) {
    if (t) AddMs(*t->m_time, static_cast<long long>(days) * kMsPerDay);
}

// Gives 1 only when a is later than b; equal, earlier and null all give 0. The first differing
// field decides, from the year down.
int CZrDateTime::DateTimeCompare(CZrDateTime* a, CZrDateTime* b) {
    if (!a || !b) return 0;
    const SYSTEMTIME& x = *a->m_time;
    const SYSTEMTIME& y = *b->m_time;
    const WORD xs[] = {x.wYear, x.wMonth, x.wDay, x.wHour, x.wMinute, x.wSecond, x.wMilliseconds};
    const WORD ys[] = {y.wYear, y.wMonth, y.wDay, y.wHour, y.wMinute, y.wSecond, y.wMilliseconds};
    for (int i = 0; i < 7; ++i)
        if (xs[i] != ys[i]) return xs[i] > ys[i] ? 1 : 0;
    return 0;
}

// A nominal count from the start of 2000 with months of 30 days and years of 360, not a real span:
// January 31 and February 1 at the same hour give the same value.
long long CZrDateTime::GetTimeToSecond(CZrDateTime* t) {
    if (!t) return 0;
    const SYSTEMTIME& s = *t->m_time;
    return s.wSecond + 60LL * s.wMinute + 3600LL * s.wHour + 86400LL * (s.wDay - 1) + 2592000LL * (s.wMonth - 1) +
           31104000LL * (s.wYear - 2000);
}

unsigned long CZrDateTime::GetDayDiff(CZrDateTime* a, CZrDateTime* b) {
    long long diff = GetTimeToSecond(a) - GetTimeToSecond(b);
    // The order of the arguments does not matter, and a part of a day is dropped: 23 hours give 0.
    if (diff < 0) diff = -diff;
    return static_cast<unsigned long>(diff / 86400);
}

// Positive when t lies in the past. Works on real calendar milliseconds, unlike GetDayDiff, and
// truncates toward zero: 1500 ms give 1. A null or a record that is no date gives 0.
long long CZrDateTime::GetSecondDiff(CZrDateTime* t) {
    if (!t || !IsDate(*t->m_time)) return 0;
    std::unique_ptr<CZrDateTime> now(GetNowTime());
    if (!IsDate(*now->m_time)) return 0;
    return (ToMs(*now->m_time) - ToMs(*t->m_time)) / 1000;
}

int CZrDateTime::IsDiffMinute(CZrDateTime* t) {
    // Null counts as a different minute, while IsDiffDay answers 0 for null.
    if (!t) return 1;
    std::unique_ptr<CZrDateTime> now(GetNowTime());
    const SYSTEMTIME& a = *now->m_time;
    const SYSTEMTIME& b = *t->m_time;
    bool same = a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
                a.wMinute == b.wMinute;
    return same ? 0 : 1;
}

// Gives 1 only when t's day lies before today; a later day gives 0 just as today does.
int CZrDateTime::IsDiffDay(CZrDateTime* t) {
    if (!t) return 0;
    std::unique_ptr<CZrDateTime> now(GetNowTime());
    const SYSTEMTIME& a = *t->m_time;
    const SYSTEMTIME& b = *now->m_time;
    const WORD xs[] = {a.wYear, a.wMonth, a.wDay};
    const WORD ys[] = {b.wYear, b.wMonth, b.wDay};
    for (int i = 0; i < 3; ++i)
        if (xs[i] != ys[i]) return xs[i] < ys[i] ? 1 : 0;
    return 0;
}
