// The older members of CZrDateTime; the rest is General's.
#include "CZrDateTime.h"

#include <cstdio>

namespace {

constexpr size_t kTextSize = 64;

// Gives false for a null object or a date the system refuses, such as month 13, which
// GetSecondDiff turns into 0.
bool ToFileTime(const CZrDateTime* t, unsigned long long& out) {
    if (!t || !t->GetSystemTime()) return false;
    FILETIME ft{};
    if (!SystemTimeToFileTime(t->GetSystemTime(), &ft)) return false;
    out = static_cast<unsigned long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    return true;
}

}  // namespace

char* CZrDateTime::ToString() const {
    thread_local char text[kTextSize];
    const SYSTEMTIME& t = *m_time;
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// Has its own buffer, apart from ToString's, so one result of each can be in use at the same time.
char* CZrDateTime::ToStringEX() const {
    thread_local char text[kTextSize];
    const SYSTEMTIME& t = *m_time;
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

unsigned long CZrDateTime::GetSecondDiff(CZrDateTime* a, CZrDateTime* b) {
    // The whole file times: their low words alone wrap every seven minutes.
    unsigned long long x = 0, y = 0;
    if (!ToFileTime(a, x) || !ToFileTime(b, y)) return 0;
    // The smaller is taken from the larger because an unsigned difference would wrap. The units
    // are 100 nanoseconds, so 1.9 seconds are 19000000, and the division drops the fraction to
    // give 1.
    unsigned long long diff = x > y ? x - y : y - x;
    return static_cast<unsigned long>(diff / 10000000ULL);
}
