// CZrDateTime: text forms, arithmetic and the software clock on the
// layer's virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <windows.h>

#include "CZrDateTime.h"

namespace {

// Zeroes the whole struct first, so wDayOfWeek stays 0 because no argument sets it. A weekday seen
// later therefore comes from the date code and not from here.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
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

// Two overloads let an expectation take an object or the pointer that a factory returned. The
// pointer form dereferences without a check, so the pointer must not be null.
std::string Text(CZrDateTime& t) { return t.ToString(); }
std::string Text(CZrDateTime* t) { return t->ToString(); }

TEST(DateTime, StandardFormRoundTrips) {
    CZrDateTime t("2013-06-05 09:03:07.250");
    EXPECT_EQ(t.GetYear(), 2013);
    EXPECT_EQ(t.GetMonth(), 6);
    EXPECT_EQ(t.GetDay(), 5);
    EXPECT_EQ(t.GetHour(), 9);
    EXPECT_EQ(t.GetMinute(), 3);
    EXPECT_EQ(t.GetSecond(), 7);
    EXPECT_EQ(t.GetMilliseconds(), 250);
    // The standard form has 23 characters plus the terminator, so a caller's buffer needs at least
    // 24 bytes.
    char buffer[32];
    EXPECT_EQ(t.ToString(buffer), 1);
    EXPECT_STREQ(buffer, "2013-06-05 09:03:07.250");
    EXPECT_EQ(t.ToWString(), L"2013-06-05 09:03:07.250");
    // Without a buffer both forms answer 0 instead of the 1 that reports success.
    EXPECT_EQ(t.ToString(nullptr), 0);
    EXPECT_EQ(t.ToStringEX(nullptr), 0);
}

TEST(DateTime, CompactFormIsBlankPaddedAndRoundTrips) {
    CZrDateTime t("2013-06-05 09:03:07.250");
    // Column widths are 4 for the year, 2 each for month, day, hour, minute and second, and 3 for
    // milliseconds, 17 in all. The closing "7250" is therefore second " 7" followed by "250".
    EXPECT_EQ(t.ToStringEX(), "2013 6 5 9 3 7250");

    // Parsed by columns, so every compact text comes back as it was.
    const char* samples[] = {"2013-06-05 09:03:07.250", "2013-12-31 23:59:59.999", "2014-01-01 00:00:00.000",
                             "2013-10-10 10:10:10.010", "2013-01-02 03:04:05.006"};
    // Compares both forms after the trip, because a shifted column could still print as a
    // plausible date in one of them.
    for (const char* sample : samples) {
        CZrDateTime original(sample);
        std::string compact = original.ToStringEX();
        CZrDateTime parsed(compact.c_str());
        EXPECT_EQ(Text(parsed), sample) << '"' << compact << '"';
        EXPECT_EQ(parsed.ToStringEX(), compact);
    }
    // Columns may be filled with zeros instead of blanks, since position and not a separator tells
    // the fields apart.
    CZrDateTime zeroPadded("20130605090307250");
    EXPECT_EQ(Text(zeroPadded), "2013-06-05 09:03:07.250");
}

TEST(DateTime, UnreadableNumbersStayZero) {
    // Reading stops at the first field that is no number. The hour stays 0 although "09" is
    // readable, while year and month, read before the bad day, are kept.
    CZrDateTime partial("2013-06-xx 09:03:07.250");
    EXPECT_EQ(partial.GetYear(), 2013);
    EXPECT_EQ(partial.GetMonth(), 6);
    EXPECT_EQ(partial.GetDay(), 0);
    EXPECT_EQ(partial.GetHour(), 0);
    // Six columns hold just the year "2013" and the month " 6"; the text ends before the day's
    // columns.
    CZrDateTime shortCompact("2013 6");
    EXPECT_EQ(shortCompact.GetYear(), 2013);
    EXPECT_EQ(shortCompact.GetMonth(), 6);
    EXPECT_EQ(shortCompact.GetDay(), 0);
    CZrDateTime none(static_cast<const char*>(nullptr));
    // In the standard form the year is padded with blanks to four places and the other fields with
    // zeros, so an all-zero time starts with three blanks.
    EXPECT_EQ(Text(none), "   0-00-00 00:00:00.000");
}

TEST(DateTime, StringTimeBuffersAndByValueForms) {
    CZrDateTime t("2013-06-05 09:03:07.250");
    // The pointer overloads return an array that the caller owns and must release with delete[],
    // hence the array form of unique_ptr.
    std::unique_ptr<char[]> standard(CZrDateTime::GetStringTime(&t));
    std::unique_ptr<char[]> compact(CZrDateTime::GetStringTimeEX(&t));
    EXPECT_STREQ(standard.get(), "2013-06-05 09:03:07.250");
    EXPECT_STREQ(compact.get(), "2013 6 5 9 3 7250");
    EXPECT_EQ(CZrDateTime::GetStringTime(nullptr), nullptr);
    EXPECT_EQ(CZrDateTime::GetStringTimeEX(nullptr), nullptr);
    EXPECT_EQ(CZrDateTime::GetStringTime(t), "2013-06-05 09:03:07.250");
    EXPECT_EQ(CZrDateTime::GetStringTimeEX(t), "2013 6 5 9 3 7250");
}

TEST(DateTime, OutOfRangeFieldsNeverOverrunTheBuffer) {
    // 65535 is the largest WORD and has five digits, more than the width of any column. Only the
    // lengths are checked, 23 and 17 as for a normal date, so which digits survive is left open.
    SYSTEMTIME wild = Time(65535, 65535, 65535, 65535, 65535, 65535, 65535);
    CZrDateTime t(wild);
    std::unique_ptr<char[]> standard(CZrDateTime::GetStringTime(&t));
    std::unique_ptr<char[]> compact(CZrDateTime::GetStringTimeEX(&t));
    EXPECT_EQ(std::strlen(standard.get()), 23u);
    EXPECT_EQ(std::strlen(compact.get()), 17u);
}

TEST(DateTime, CopiesAreIndependent) {
    CZrDateTime a("2013-06-05 09:03:07.250");
    CZrDateTime b(a);
    // The day is added through b after copying. If the copy constructor shared storage, a would
    // move to June 6 as well; the same step with c checks assignment.
    CZrDateTime::AbateDayToTime(&b, 1);
    EXPECT_EQ(Text(a), "2013-06-05 09:03:07.250");
    CZrDateTime c;
    c = b;
    CZrDateTime::AbateDayToTime(&c, 1);
    EXPECT_EQ(Text(b), "2013-06-06 09:03:07.250");
    EXPECT_NE(a.GetSystemTime(), b.GetSystemTime());
}

// Each month counts as 30 days and each year as 360. January 31 and February 1 therefore fall on
// the same day number, which gives 0, and the order of the two times does not matter. Part days
// are cut off: two days less one second gives 1.
TEST(DateTime, DayDiffOnThe360DayCalendar) {
    struct Case {
        const char* a;
        const char* b;
        unsigned long days;
    } cases[] = {
        {"2013-01-31 00:00:00.000", "2013-02-01 00:00:00.000", 0},
        {"2013-01-01 00:00:00.000", "2014-01-01 00:00:00.000", 360},
        {"2014-01-01 00:00:00.000", "2013-01-01 00:00:00.000", 360},
        {"2013-03-01 12:00:00.000", "2013-03-03 11:59:59.000", 1},
    };
    for (const Case& c : cases) {
        CZrDateTime a(c.a), b(c.b);
        EXPECT_EQ(CZrDateTime::GetDayDiff(&a, &b), c.days) << c.a << " / " << c.b;
    }
    CZrDateTime y2000("2000-01-01 00:00:00.000");
    EXPECT_EQ(CZrDateTime::GetTimeToSecond(&y2000), 0);
    CZrDateTime later("2001-02-03 04:05:06.000");
    // Seconds are counted from the start of 2000 with month and day taken from zero: one year of
    // 360 days (31104000), one month of 30 days (2592000), two days, then the time of day.
    EXPECT_EQ(CZrDateTime::GetTimeToSecond(&later), 6 + 60 * 5 + 3600 * 4 + 86400 * 2 + 2592000 + 31104000);
    // Times before 2000 must come out negative. By the sum above December 30 is -360 + 330 + 29 =
    // -1 day; December 31 would give 0 and prove nothing.
    CZrDateTime before("1999-12-30 00:00:00.000");
    EXPECT_LT(CZrDateTime::GetTimeToSecond(&before), 0);
}

// Unlike GetDayDiff this follows real month lengths and leap years, and keeps the time of day.
// 2000 has a February 29 and 2100 has none. Going back 400 days from 2013-01-15 takes 366 to reach
// 2012-01-15, as 2012 is a leap year, and 34 more to reach 2011-12-12.
TEST(DateTime, AbateDayToTimeUsesTheRealCalendar) {
    struct Case {
        const char* from;
        int days;
        const char* to;
    } cases[] = {
        {"2013-03-01 08:30:00.125", -1, "2013-02-28 08:30:00.125"},
        {"2013-12-31 08:30:00.125", 1, "2014-01-01 08:30:00.125"},
        {"2012-03-01 00:00:00.000", -1, "2012-02-29 00:00:00.000"},
        {"2013-01-31 00:00:00.000", 30, "2013-03-02 00:00:00.000"},
        {"2013-01-15 00:00:00.000", -400, "2011-12-12 00:00:00.000"},
        {"2013-04-30 00:00:00.000", 1, "2013-05-01 00:00:00.000"},
        {"2014-01-01 00:00:00.000", -1, "2013-12-31 00:00:00.000"},
        {"2000-02-28 00:00:00.000", 1, "2000-02-29 00:00:00.000"},
        {"2100-02-28 00:00:00.000", 1, "2100-03-01 00:00:00.000"},
        {"2013-06-05 00:00:00.000", 0, "2013-06-05 00:00:00.000"},
    };
    for (const Case& c : cases) {
        CZrDateTime t(c.from);
        CZrDateTime::AbateDayToTime(&t, c.days);
        EXPECT_EQ(Text(t), c.to) << c.from << " " << c.days;
    }
    // Nothing is returned to check here; a null time merely has to be survived.
    CZrDateTime::AbateDayToTime(nullptr, 1);
}

TEST(DateTime, MillisecondArithmetic) {
    CZrDateTime t("2013-12-31 23:59:59.500");
    // Despite the method's name the amount is in milliseconds: 600 on top of 59.500 carries
    // through second, minute, hour, day, month and year.
    CZrDateTime::AddSecondToTime(&t, 600);
    EXPECT_EQ(Text(t), "2014-01-01 00:00:00.100");
    CZrDateTime::AbateSecondToTime(&t, 600);
    EXPECT_EQ(Text(t), "2013-12-31 23:59:59.500");
    // Sixty days are 5,184,000,000 ms, which does not fit in 32 bits, so the expected date needs
    // an unsigned long of 64 bits.
    CZrDateTime::AddSecondToTime(&t, 86400000UL * 60);
    EXPECT_EQ(Text(t), "2014-03-01 23:59:59.500");

    SYSTEMTIME st = Time(2013, 2, 28, 23, 59, 59, 999);
    // The SYSTEMTIME overload works twice over: it changes the caller's struct in place and also
    // returns a new object that the caller must delete.
    std::unique_ptr<CZrDateTime> added(CZrDateTime::AddSecondToTime(&st, 1));
    EXPECT_EQ(Text(added.get()), "2013-03-01 00:00:00.000");
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDayOfWeek, 5);  // a Friday
    EXPECT_EQ(CZrDateTime::AddSecondToTime(static_cast<SYSTEMTIME*>(nullptr), 1), nullptr);
}

// The answer is 1 if the first time is later and 0 otherwise, so 0 covers equal, earlier and null
// alike. Equality needs 0 in both directions.
TEST(DateTime, Compare) {
    CZrDateTime a("2013-06-05 09:03:07.250");
    CZrDateTime same("2013-06-05 09:03:07.250");
    CZrDateTime laterMs("2013-06-05 09:03:07.251");
    CZrDateTime earlierYearLaterMonth("2012-12-05 09:03:07.250");
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&a, &same), 0);
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&same, &a), 0);
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&laterMs, &a), 1);
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&a, &laterMs), 0);
    // The year must decide before the month is looked at; comparing months alone would put
    // December 2012 after June 2013.
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&a, &earlierYearLaterMonth), 1);
    EXPECT_EQ(CZrDateTime::DateTimeCompare(&a, nullptr), 0);
}

// Puts the virtual clock under manual control, so time moves only when a test moves it and exact
// milliseconds can be expected. TearDown hands the clock back even after a failed expectation,
// which keeps later tests unaffected.
class SoftwareClock : public ::testing::Test {
protected:
    void SetUp() override { oslayer::clock::SetManual(true); }
    void TearDown() override { oslayer::clock::SetManual(false); }
};

TEST_F(SoftwareClock, ReadsTheDeviceAfterSetSystemTimeThenRunsOnTicks) {
    SYSTEMTIME set = Time(2013, 6, 5, 9, 3, 7, 250);
    CZrDateTime::SetSystemTime(&set);
    std::unique_ptr<CZrDateTime> first(CZrDateTime::GetNowTime());
    EXPECT_EQ(Text(first.get()), "2013-06-05 09:03:07.250");

    // The clock adds elapsed ticks to the time it read from the device: 7.250 + 1.500 = 8.750
    // seconds.
    oslayer::clock::Advance(1500);
    std::unique_ptr<CZrDateTime> second(CZrDateTime::GetNowTime());
    EXPECT_EQ(Text(second.get()), "2013-06-05 09:03:08.750");

    // A device time set behind the clock's back is not seen...
    SYSTEMTIME other = Time(2020, 1, 1, 0, 0, 0, 0);
    SetLocalTime(&other);
    oslayer::clock::Advance(250);
    std::unique_ptr<CZrDateTime> third(CZrDateTime::GetNowTime());
    EXPECT_EQ(Text(third.get()), "2013-06-05 09:03:09.000");
    // ...until SetSystemTime makes it read the device again.
    CZrDateTime::SetSystemTime(&other);
    std::unique_ptr<CZrDateTime> fourth(CZrDateTime::GetNowTime());
    EXPECT_EQ(Text(fourth.get()), "2020-01-01 00:00:00.000");
    CZrDateTime::SetSystemTime(nullptr);
}

TEST_F(SoftwareClock, RunsOnAcrossATickCounterWrap) {
    // Starts the counter 0x100 ticks before its 32-bit wrap.
    oslayer::clock::ForceTickCount(0xFFFFFF00u);
    SYSTEMTIME set = Time(2013, 12, 31, 23, 59, 59, 900);
    CZrDateTime::SetSystemTime(&set);
    // This call makes the clock take its base time and tick while the counter is still high;
    // without it there would be no wrap to span.
    std::unique_ptr<CZrDateTime> before(CZrDateTime::GetNowTime());
    oslayer::clock::Advance(0x200);  // the 32-bit counter wraps to 0x100
    EXPECT_LT(GetTickCount(), 0x1000u);
    std::unique_ptr<CZrDateTime> after(CZrDateTime::GetNowTime());
    // An unsigned difference survives the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, and 59.900
    // + 0.512 runs into the new year at 0.412.
    EXPECT_EQ(Text(after.get()), "2014-01-01 00:00:00.412");
}

TEST_F(SoftwareClock, ACounterThatRunsBackwardsRereadsTheDevice) {
    oslayer::clock::ForceTickCount(100000);
    SYSTEMTIME set = Time(2013, 6, 5, 9, 0, 0, 0);
    CZrDateTime::SetSystemTime(&set);
    std::unique_ptr<CZrDateTime> first(CZrDateTime::GetNowTime());
    SYSTEMTIME device = Time(2013, 6, 5, 10, 0, 0, 0);
    // Moves the device an hour ahead so that a fresh reading can be told from the old base.
    SetLocalTime(&device);
    // Taken as a wrap, the step from 100000 to 50000 would mean some 49.7 days gone by. The clock
    // has to treat it as a restart and read the device instead.
    oslayer::clock::ForceTickCount(50000);
    std::unique_ptr<CZrDateTime> reread(CZrDateTime::GetNowTime());
    EXPECT_EQ(Text(reread.get()), "2013-06-05 10:00:00.000");
}

TEST_F(SoftwareClock, MinuteDaySecondComparisonsAgainstTheClock) {
    SYSTEMTIME set = Time(2013, 6, 5, 9, 3, 7, 250);
    CZrDateTime::SetSystemTime(&set);
    CZrDateTime sameMinute("2013-06-05 09:03:59.000");
    CZrDateTime otherMinute("2013-06-05 09:04:00.000");
    EXPECT_EQ(CZrDateTime::IsDiffMinute(&sameMinute), 0);
    EXPECT_EQ(CZrDateTime::IsDiffMinute(&otherMinute), 1);

    // IsDiffDay answers 1 only if the clock's day is after the given one, so tomorrow counts as no
    // difference. Year, month and day are weighed in that order, which makes 2012-12-31 an earlier
    // day than 2013-06-05.
    CZrDateTime yesterday("2013-06-04 23:59:59.999");
    CZrDateTime today("2013-06-05 00:00:00.000");
    CZrDateTime tomorrow("2013-06-06 00:00:00.000");
    CZrDateTime lastYearLaterMonth("2012-12-31 00:00:00.000");
    EXPECT_EQ(CZrDateTime::IsDiffDay(&yesterday), 1);
    EXPECT_EQ(CZrDateTime::IsDiffDay(&today), 0);
    EXPECT_EQ(CZrDateTime::IsDiffDay(&tomorrow), 0);
    EXPECT_EQ(CZrDateTime::IsDiffDay(&lastYearLaterMonth), 1);

    // The result is the clock's time minus the argument, in seconds, so a time ahead of the clock
    // gives a negative number.
    CZrDateTime hourAgo("2013-06-05 08:03:07.250");
    CZrDateTime ahead("2013-06-06 09:03:07.250");
    EXPECT_EQ(CZrDateTime::GetSecondDiff(&hourAgo), 3600);
    EXPECT_EQ(CZrDateTime::GetSecondDiff(&ahead), -86400);
    EXPECT_EQ(CZrDateTime::GetSecondDiff(nullptr), 0);
}

}  // namespace
