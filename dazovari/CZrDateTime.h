// Local date and time to the millisecond, in its older surface. The object
// and every member but the text forms without a buffer and the two-argument
// second difference are General's, built from its source, so the data
// members below must stay exactly General's.
#pragma once

#include <memory>
#include <string>

#include <windows.h>

class CZrDateTime {
public:
    CZrDateTime();
    explicit CZrDateTime(const SYSTEMTIME& st);
    explicit CZrDateTime(const SYSTEMTIME* st);
    // "yyyy-mm-dd hh:mm:ss.mmm" when the fifth character is '-', else the
    // compact form; unreadable numbers stay 0.
    explicit CZrDateTime(const char* text);
    CZrDateTime(const CZrDateTime& other);
    CZrDateTime& operator=(const CZrDateTime& other);
    ~CZrDateTime();

    WORD GetYear() const;
    WORD GetMonth() const;
    WORD GetDay() const;
    WORD GetHour() const;
    WORD GetMinute() const;
    WORD GetSecond() const;
    WORD GetMilliseconds() const;
    SYSTEMTIME* GetSystemTime() { return m_time.get(); }
    const SYSTEMTIME* GetSystemTime() const { return m_time.get(); }

    // Standard form into a buffer of at least 24 bytes; 0 for null, else 1.
    int ToString(char* buffer) const;
    // Compact form: the seven numbers blank-padded to 4,2,2,2,2,2,3.
    int ToStringEX(char* buffer) const;
    // "yyyy-mm-dd hh:mm:ss.mmm" and "yyyy-mm-dd hh:mm:ss" in a buffer of the
    // calling thread, valid until its next call of the same member.
    char* ToString() const;
    char* ToStringEX() const;
    std::wstring ToWString() const;

    // New buffers the caller releases with delete[]; null for null.
    static char* GetStringTime(CZrDateTime* t);
    static char* GetStringTimeEX(CZrDateTime* t);

    // The software clock; the caller deletes the result.
    static CZrDateTime* GetNowTime();
    // Sets the device's local time and makes the clock read it again.
    static void SetSystemTime(SYSTEMTIME* st);

    // Counts are milliseconds.
    static void AddSecondToTime(CZrDateTime* t, unsigned long count);
    static CZrDateTime* AddSecondToTime(SYSTEMTIME* st, unsigned long count);
    static void AbateSecondToTime(CZrDateTime* t, unsigned long count);
    static void AbateDayToTime(CZrDateTime* t, int days);

    // 1 when a is later than b, else 0.
    static int DateTimeCompare(CZrDateTime* a, CZrDateTime* b);
    static long long GetTimeToSecond(CZrDateTime* t);
    static unsigned long GetDayDiff(CZrDateTime* a, CZrDateTime* b);
    // Whole seconds from t to the software clock's time; 0 for null.
    static long long GetSecondDiff(CZrDateTime* t);
    // Whole seconds between a and b, either order; 0 when one is null or
    // not a date.
    static unsigned long GetSecondDiff(CZrDateTime* a, CZrDateTime* b);
    static int IsDiffMinute(CZrDateTime* t);
    static int IsDiffDay(CZrDateTime* t);

private:
    static SYSTEMTIME m_stLastTime;
    static DWORD m_dwLastTickCount;

    std::unique_ptr<SYSTEMTIME> m_time;
};
