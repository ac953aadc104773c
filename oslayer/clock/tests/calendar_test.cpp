// SYSTEMTIME/FILETIME conversions and the device time shared by a root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/tests/child_process.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"

namespace {

// Checks calendar conversions first, then the device time built on them. The helpers build
// SYSTEMTIME values and turn FILETIME pairs into plain 64-bit counts of 100 ns, so results can be
// compared as numbers. Clock mode, scale, freeze and zone are process state, so a test that
// changes one puts it back to a default at its end. The last test starts this same program again
// through RunChild, and the child reports what it saw or did in its exit code.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

uint64_t Value(const FILETIME& ft) { return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

// Inverse of Value: the first cast keeps the low 32 bits, the shift brings the high ones down.
// 0x100000000 becomes low 0, high 1.
FILETIME FromValue(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// Positive when b is later than a. The division drops fractions, so moments less than a second
// apart give 0; both arguments must be valid dates, as the conversion results are not looked at.
int64_t SecondsBetween(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    FILETIME fa, fb;
    SystemTimeToFileTime(&a, &fa);
    SystemTimeToFileTime(&b, &fb);
    return (static_cast<int64_t>(Value(fb)) - static_cast<int64_t>(Value(fa))) / 10000000;
}

}  // namespace

TEST(Calendar, KnownInstantsConvertBothWays) {
    struct Case {
        SYSTEMTIME st;
        uint64_t fileTime;
        WORD dayOfWeek;  // 0 = Sunday
    };
    // Zero of the FILETIME scale, the Unix epoch, a leap day in a century year that has one, a
    // plain date, 2^31 seconds after 1970, and the day after 28 February in a century year without
    // a leap day. The milliseconds show in the last digits: .789 s is 7890000 units.
    const Case cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), 116444736000000000ULL, 4},
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
        {Make(2013, 6, 5, 9, 3, 7, 250), 130148965872500000ULL, 3},
        {Make(2038, 1, 19, 3, 14, 8), 137919572480000000ULL, 2},
        {Make(2100, 3, 1), 157520160000000000ULL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.st.wYear);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(Value(ft), c.fileTime);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
}

TEST(Calendar, InvalidFieldsAreRefused) {
    // One field is wrong in each entry. 1900 has no 29 February because it divides by 100 but not
    // by 400, and 1600-12-31 is the day before FILETIME zero.
    const SYSTEMTIME bad[] = {Make(2013, 2, 29), Make(1900, 2, 29), Make(2013, 13, 1), Make(2013, 0, 1),
                              Make(2013, 4, 31), Make(2013, 1, 1, 24), Make(2013, 1, 1, 0, 60),
                              Make(2013, 1, 1, 0, 0, 60), Make(2013, 1, 1, 0, 0, 0, 1000), Make(1600, 12, 31),
                              Make(0, 1, 1)};
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft{};
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        // Read before SetLocalTime runs, since that call may set the thread's error again.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(SetLocalTime(&st));
    }
    // Counterpart to 1900 above: 2000 divides by 400, so the same day is valid.
    SYSTEMTIME leap = Make(2000, 2, 29);
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // The top bit is set, which would be a negative count if read as signed.
    FILETIME huge = FromValue(0x8000000000000000ULL);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
}

TEST(Calendar, CompareAndLocalFileTimes) {
    // c has low word 0 and high word 1, so comparing low words first would put it before b.
    FILETIME a = FromValue(100), b = FromValue(200), c = FromValue(0x100000000ULL);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
    EXPECT_EQ(CompareFileTime(&b, &c), -1);  // the high word counts first

    SYSTEMTIME noon = Make(2013, 6, 5, 12);
    FILETIME utc{}, local{}, back{};
    SystemTimeToFileTime(&noon, &utc);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    // Only the round trip is checked here, so the test holds in whatever zone the host uses.
    EXPECT_EQ(Value(back), Value(utc));
}

// The zone offset of a quarter hour is kept packed in one word: offsets
// either side of UTC, and instants before 1970, come back as they went in.
TEST(Calendar, ZoneOffsetsEitherSideOfUtcAndBefore1970) {
    struct Case {
        // POSIX TZ text, where the sign counts westward: "CST-8" is eight hours ahead of UTC,
        // "EST5" five behind. None of these strings names a summer time, so each offset is fixed.
        const char* zone;
        SYSTEMTIME utc;
        int64_t offsetSeconds;
    };
    // The instants all lie in different quarter hours, so an offset kept for one zone's instant is
    // not the one looked up for the next. 5:30 ahead is 19800 seconds.
    const Case cases[] = {
        {"CST-8", Make(2013, 6, 5, 12), 8 * 3600},
        {"EST5", Make(2013, 6, 5, 13), -5 * 3600},
        {"IST-5:30", Make(1965, 3, 1, 12), 5 * 3600 + 1800},
        {"HST10", Make(1965, 3, 1, 13, 20), -10 * 3600},
        {"UTC0", Make(2013, 6, 5, 14), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the new TZ value before the first conversion.
        tzset();
        FILETIME utc{}, local{}, back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
        for (int twice = 0; twice < 2; ++twice) {  // computed, then kept
            ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
            // The unsigned difference wraps for zones west of UTC; the cast turns it back into a
            // negative number, -180000000000 for EST5.
            EXPECT_EQ(static_cast<int64_t>(Value(local) - Value(utc)), c.offsetSeconds * 10000000);
        }
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Value(back), Value(utc));
    }
    unsetenv("TZ");
    tzset();
}

TEST(DeviceTime, SetLocalTimeMovesLocalAndSystemTimeTogether) {
    // With the clock standing still, the separate reads below all see the same moment and can be
    // compared exactly.
    oslayer::clock::SetManual(true);
    SYSTEMTIME target = Make(2031, 7, 14, 8, 30, 0);
    ASSERT_TRUE(SetLocalTime(&target));
    SYSTEMTIME local{}, system{};
    GetLocalTime(&local);
    GetSystemTime(&system);
    EXPECT_EQ(SecondsBetween(target, local), 0);
    EXPECT_EQ(local.wDayOfWeek, 1);  // a Monday
    // Local time is system time in the host's zone.
    FILETIME sysFt{}, localFt{}, converted{};
    SystemTimeToFileTime(&system, &sysFt);
    SystemTimeToFileTime(&local, &localFt);
    FileTimeToLocalFileTime(&sysFt, &converted);
    EXPECT_EQ(Value(converted), Value(localFt));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A SYSTEMTIME carries whole milliseconds, so both sides are cut to 10000-unit steps before
    // comparing.
    EXPECT_EQ(Value(now) / 10000, Value(sysFt) / 10000);

    // The clock runs on from the set time with virtual time.
    oslayer::clock::Advance(90 * 1000);
    GetLocalTime(&local);
    EXPECT_EQ(SecondsBetween(target, local), 90);

    // The same fields are now taken as UTC, so they must come back from GetSystemTime rather than
    // GetLocalTime.
    ASSERT_TRUE(SetSystemTime(&target));
    GetSystemTime(&system);
    EXPECT_EQ(SecondsBetween(target, system), 0);
    oslayer::clock::SetManual(false);
}

// One clock read gives both; the fields of a second are kept between calls,
// so stepping inside a second, over it, over midnight and a year's end must
// still give each moment its own fields.
TEST(DeviceTime, LocalTimeAndCounterAgreeWithTheirSingleCalls) {
    oslayer::clock::SetManual(true);
    const SYSTEMTIME start = Make(2031, 12, 31, 23, 59, 58, 998);
    ASSERT_TRUE(SetLocalTime(&start));
    FILETIME startFt{};
    ASSERT_TRUE(SystemTimeToFileTime(&start, &startFt));
    // From 23:59:58.998 these lead to .998, .999, 59.000, 59.998, then 00:00:00.998 on 1 January
    // 2032, .999, and the same time one day later.
    const DWORD steps[] = {0, 1, 1, 998, 1000, 1, 86400000};
    uint64_t elapsedMs = 0;
    for (DWORD step : steps) {
        oslayer::clock::Advance(step);
        elapsedMs += step;
        SCOPED_TRACE(elapsedMs);
        SYSTEMTIME both{}, single{}, expected{};
        // Starts at -1 so that a counter left unwritten does not pass for a reading.
        int64_t counter = -1;
        oslayer::clock::LocalTimeAndCounter(both, counter);
        GetLocalTime(&single);
        LARGE_INTEGER qpc{};
        QueryPerformanceCounter(&qpc);
        // Equality is possible only because manual time does not move between the two calls.
        EXPECT_EQ(counter, qpc.QuadPart);
        // The expected fields come from adding to the start's FILETIME, 10000 units per
        // millisecond, and so do not depend on the fields the clock keeps.
        FILETIME at = FromValue(Value(startFt) + elapsedMs * 10000);
        ASSERT_TRUE(FileTimeToSystemTime(&at, &expected));
        for (const SYSTEMTIME* st : {&both, &single}) {
            EXPECT_EQ(st->wYear, expected.wYear);
            EXPECT_EQ(st->wMonth, expected.wMonth);
            EXPECT_EQ(st->wDay, expected.wDay);
            EXPECT_EQ(st->wDayOfWeek, expected.wDayOfWeek);
            EXPECT_EQ(st->wHour, expected.wHour);
            EXPECT_EQ(st->wMinute, expected.wMinute);
            EXPECT_EQ(st->wSecond, expected.wSecond);
            EXPECT_EQ(st->wMilliseconds, expected.wMilliseconds);
        }
    }
    oslayer::clock::SetManual(false);
}

TEST(DeviceTime, FreezeHoldsLocalTimeStill) {
    SYSTEMTIME frozen = Make(2020, 1, 2, 3, 4, 5, 6);
    oslayer::clock::FreezeLocalTime(&frozen);
    oslayer::clock::SetManual(false);
    // At this scale the 1000 ms sleep lasts about 10 ms of real time, yet virtual time moves on by
    // the full second.
    oslayer::clock::SetScale(0.01);
    Sleep(1000);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_EQ(SecondsBetween(frozen, local), 0);
    // SecondsBetween hides anything under a second, so the milliseconds need their own check.
    EXPECT_EQ(local.wMilliseconds, 6);
    // Setting the time while frozen shows the new time.
    SYSTEMTIME set = Make(2021, 5, 6, 7, 8, 9);
    ASSERT_TRUE(SetLocalTime(&set));
    GetLocalTime(&local);
    EXPECT_EQ(SecondsBetween(set, local), 0);
    oslayer::clock::FreezeLocalTime(nullptr);
    GetLocalTime(&local);
    // Once released, the time runs on from the value set. The 60 virtual seconds allowed are about
    // 0.6 s of real time at scale 0.01.
    EXPECT_LE(SecondsBetween(set, local), 60);
    EXPECT_GE(SecondsBetween(set, local), 0);
    oslayer::clock::SetScale(1.0);
}

// A second process of the same root.
int RunChild(const std::string& role) { return kerneltest::RunSelf("DeviceTimeChild.Run", role); }

// Body of the child process; in an ordinary run no role is set and it skips. Each role ends in
// _exit, so the code reaches the parent without gtest's own result replacing it.
TEST(DeviceTimeChild, Run) {
    const char* role = kerneltest::ChildRole();
    if (!role) GTEST_SKIP() << "runs only as the second process of DeviceTime tests";
    std::string r = role;
    // An exit status holds only eight bits, so the year travels as its distance from 2000: 2031
    // becomes 31. 255 means the child saw another date.
    if (r == "read") {
        SYSTEMTIME local{};
        GetLocalTime(&local);
        // Year after 2000, when the month and day are the ones the parent set.
        _exit(local.wMonth == 7 && local.wDay == 14 ? local.wYear - 2000 : 255);
    }
    if (r == "set") {
        SYSTEMTIME st = Make(2044, 2, 29, 12, 0, 0);
        _exit(SetLocalTime(&st) ? 0 : 1);
    }
    // A role it does not know, kept apart from the 255 of "read".
    _exit(254);
}

TEST(DeviceTime, SetLocalTimeIsSharedByTheProcessesOfTheRoot) {
    // Mid-morning, so the running clock cannot slip into the next day before the child reads it.
    SYSTEMTIME target = Make(2031, 7, 14, 10, 0, 0);
    ASSERT_TRUE(SetLocalTime(&target));
    // The set time must already be in the root's file when the child starts.
    std::ifstream file(oslayer::files::DeviceRoot() + "/.oslayer/clock");
    EXPECT_TRUE(file.good());
    EXPECT_EQ(RunChild("read"), 31);

    ASSERT_EQ(RunChild("set"), 0);
    SYSTEMTIME local{};
    // This process set a time of its own earlier, and must still pick up the one the child stored
    // since.
    GetLocalTime(&local);
    EXPECT_EQ(local.wYear, 2044);
    EXPECT_EQ(local.wMonth, 2);
    EXPECT_EQ(local.wDay, 29);
}
