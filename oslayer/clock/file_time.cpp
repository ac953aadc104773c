// SYSTEMTIME and FILETIME conversions on the proleptic Gregorian calendar.
#include <atomic>
#include <cstdint>
#include <ctime>

#include "clock/time_convert.h"
#include "oslayer/clock.h"
#include "oslayer/kernel.h"

namespace oslayer::clock {
namespace {

// Converts between calendar fields, FILETIME values and milliseconds since 1970, and finds the
// host's zone offset for a given moment. The millisecond count is the hub: one direction runs
// SystemTimeToMs then ToFileTime, the other FromFileTime then MsToSystemTime. The two local-time
// functions use milliseconds only to choose the offset and shift the raw FILETIME, so its finer
// digits survive. The functions returning BOOL answer bad or unrepresentable input with FALSE and
// ERROR_INVALID_PARAMETER. The only shared state is one atomic word caching the last offset, so no
// lock is needed.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds down for negative years too; plain division would round toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. The 153/5 pattern yields the month lengths: April gives (153 + 2) / 5 =
    // 31, May (306 + 2) / 5 = 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01: era 4 gives 584388 and the
    // day within the era 135080, so the result is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. On the last day of an era, 146096 - 100 + 4 - 1 =
    // 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were moved out of.
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; SystemTimeToMs checks the month before calling.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Rounds toward minus infinity: -1 / 1000 gives -1, so times before 1970 fall into the right unit.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool ToFileTime(int64_t unixMs, FILETIME& ft) {
    int64_t value = unixMs * kFileTimePerMs + kUnixEpochFileTime;
    // Negative means before 1601, which a FILETIME cannot hold.
    if (value < 0) return false;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value));
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    return true;
}

// Sub-millisecond parts are dropped, as SYSTEMTIME cannot hold them.
bool FromFileTime(const FILETIME& ft, int64_t& unixMs) {
    uint64_t value = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Refuses values with the top bit set, so the signed arithmetic below starts from a
    // non-negative number.
    if (value > static_cast<uint64_t>(INT64_MAX)) return false;
    unixMs = FloorDiv(static_cast<int64_t>(value) - kUnixEpochFileTime, kFileTimePerMs);
    return true;
}

}  // namespace

// Accepts the years 1601 to 30827 and real calendar days only. wDayOfWeek is ignored, and unixMs
// is left alone on failure.
bool SystemTimeToMs(const SYSTEMTIME& st, int64_t& unixMs) {
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return false;
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    // Starting from the 64-bit day count keeps the product in 64 bits. 1970-01-02 00:00:01.005
    // gives 86401005.
    unixMs = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000 + st.wSecond * 1000 + st.wMilliseconds;
    return true;
}

void MsToSystemTime(int64_t unixMs, SYSTEMTIME& st) {
    // Rounding down keeps msOfDay within 0 to 86399999: -1 becomes day -1 and 86399999, which is
    // 1969-12-31 23:59:59.999.
    int64_t days = FloorDiv(unixMs, 86400000);
    int64_t msOfDay = unixMs - days * 86400000;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday.
    st.wDayOfWeek = static_cast<WORD>(((days + 4) % 7 + 7) % 7);
    st.wHour = static_cast<WORD>(msOfDay / 3600000);
    st.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    st.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

namespace {

// Seconds east of UTC, daylight saving included; 0 if the host cannot convert the time.
int64_t ZoneOffsetAt(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

}  // namespace

// Asked for on every local-time call: the offset of the last quarter hour
// asked about is kept when it holds for the whole quarter (zones change on
// quarter hours).
int64_t HostZoneOffsetSeconds(int64_t unixSeconds) {
    constexpr int64_t kQuarter = 900;
    // Rounds down on both sides of 1970: second -1 belongs to quarter -1, not 0.
    int64_t quarter = unixSeconds >= 0 ? unixSeconds / kQuarter : -((-unixSeconds + kQuarter - 1) / kQuarter);
    // The quarter and its offset in one word, read without a lock: quarter
    // numbers fit 40 bits for any year a SYSTEMTIME holds, offsets (a day at
    // most either way) 24 bits.
    static std::atomic<uint64_t> cached{0};  // 0: nothing kept yet
    // Makes a negative offset fit the unsigned low 24 bits; reading the word subtracts it again.
    constexpr int64_t kOffsetBias = 1 << 23;
    auto pack = [](int64_t q, int64_t offset) {
        return (static_cast<uint64_t>(q) << 24) | static_cast<uint64_t>(offset + kOffsetBias);
    };
    uint64_t kept = cached.load(std::memory_order_acquire);
    // The signed shift brings back negative quarter numbers. One load yields quarter and offset
    // together, so they always match.
    if (kept != 0 && static_cast<int64_t>(kept) >> 24 == quarter)
        return static_cast<int64_t>(kept & 0xFFFFFF) - kOffsetBias;
    int64_t first = ZoneOffsetAt(quarter * kQuarter);
    int64_t last = ZoneOffsetAt(quarter * kQuarter + kQuarter - 1);
    // The zone changes within this quarter, so one offset cannot stand for all of it: ask for the
    // exact second and keep nothing.
    if (first != last) return ZoneOffsetAt(unixSeconds);
    constexpr int64_t kQuarterLimit = int64_t(1) << 39;
    // Offsets strictly above -kOffsetBias keep the low bits from being 0, so a stored word is
    // never mistaken for "nothing kept". Values outside the limits are returned but not cached.
    if (quarter > -kQuarterLimit && quarter < kQuarterLimit && first > -kOffsetBias && first < kOffsetBias)
        cached.store(pack(quarter, first), std::memory_order_release);
    return first;
}

}  // namespace oslayer::clock

using namespace oslayer::clock;

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    int64_t ms = 0;
    // The order matters: pointers are checked before use, and ms is filled before ToFileTime reads
    // it.
    if (!st || !ft || !SystemTimeToMs(*st, ms) || !ToFileTime(ms, *ft)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    int64_t ms = 0;
    if (!ft || !st || !FromFileTime(*ft, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    MsToSystemTime(ms, *st);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    int64_t ms = 0;
    if (!ft || !local || !FromFileTime(*ft, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t value = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
    // FILETIME counts 100 ns units, 10000000 to the second, so a zone of +8 hours adds 28800 *
    // 10000000.
    int64_t shifted = static_cast<int64_t>(value) + HostZoneOffsetSeconds(FloorDiv(ms, 1000)) * 10000000LL;
    if (shifted < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    local->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted));
    local->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted) >> 32);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
    int64_t ms = 0;
    if (!local || !ft || !FromFileTime(*local, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t seconds = FloorDiv(ms, 1000);
    // The offset depends on UTC, which is not known yet. The inner call reads the local time as if
    // it were UTC to get a first guess; the outer call takes the offset at that guess.
    int64_t zone = HostZoneOffsetSeconds(seconds - HostZoneOffsetSeconds(seconds));
    uint64_t value = (static_cast<uint64_t>(local->dwHighDateTime) << 32) | local->dwLowDateTime;
    int64_t shifted = static_cast<int64_t>(value) - zone * 10000000LL;
    if (shifted < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted));
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(shifted) >> 32);
    return TRUE;
}

// Both pointers must be valid. The halves are joined first, so the high part decides before the
// low one.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    uint64_t x = (static_cast<uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    uint64_t y = (static_cast<uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}
