/*
 * Checks what the payment shell writes to files: the transaction result file, the daily log and
 * the device operation log. Each test calls the shell's own functions and then reads the files
 * back through their host paths. The log tests steer the clock to reach a day change or an expiry.
 * The clock and the log switches are global, so a test that freezes the local time releases it
 * again with a null pointer at its end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "DailyLog.h"
#include "PayGlobals.h"
#include "PayShell.h"
#include "PayTestSupport.h"
#include "oslayer/clock.h"
#include "oslayer/payment.h"
#include "testsupport/device_root.h"

namespace {

using PayShellFiles = paytest::Terminal;

TEST_F(PayShellFiles, ResultFileIsPrivateAndWrittenVerbatim) {
    testsupport::WriteHostFile(ResultFilePath(), "交易结果:成功\r\n");
    ClearTxnResult();
    EXPECT_EQ(testsupport::ReadHostFile(ResultFilePath()), "");
    // The %s sits in plain data. If the text were used as a format string it would be expanded,
    // and the exact comparison below would fail.
    const char text[] = "交易结果:成功\r\n卡号:6222021234567890123\r\n运单号:A%sB\r\n";
    WriteTxnResult(text);
    EXPECT_EQ(testsupport::ReadHostFile(ResultFilePath()), text);
    struct stat st {};
    ASSERT_EQ(stat(ResultFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The daily log has the line with the card number masked.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::string log = testsupport::ReadHostFile(DailyLog::PathFor(now));
    EXPECT_NE(log.find(paytest::U8(u8"POS交易结果:")), std::string::npos);
    // The 19-digit number keeps its first six and last four digits, and the nine between them
    // become asterisks.
    EXPECT_NE(log.find("622202*********0123"), std::string::npos);
    EXPECT_EQ(log.find("6222021234567890123"), std::string::npos);
}

TEST_F(PayShellFiles, DailyLogLinesCutAndDayChange) {
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 27;
    st.wHour = 23;
    st.wMinute = 59;
    st.wSecond = 59;
    oslayer::clock::FreezeLocalTime(&st);
    DebugLogW(L"%s", std::wstring(5000, L'x').c_str());
    std::string day1 = testsupport::ReadHostFile(DailyLog::PathFor(st));
    EXPECT_NE(day1.find("[2026-12-27 23:59:59 ("), std::string::npos);
    // Of the 5000 characters 4095 remain, followed by three dots. The next check makes sure that
    // not one more got through.
    EXPECT_NE(day1.find("[DEBUG] " + std::string(4095, 'x') + "...\n"), std::string::npos);
    EXPECT_EQ(day1.find(std::string(4096, 'x')), std::string::npos);
    SYSTEMTIME next = st;
    // The minute stays at 59, so the clock now reads 00:59:01 on the 28th.
    next.wDay = 28;
    next.wHour = 0;
    next.wSecond = 1;
    oslayer::clock::FreezeLocalTime(&next);
    DebugLogA("after midnight");
    EXPECT_EQ(testsupport::ReadHostFile(DailyLog::PathFor(st)).find("after midnight"), std::string::npos);
    EXPECT_NE(testsupport::ReadHostFile(DailyLog::PathFor(next)).find("after midnight"), std::string::npos);
    InterlockedExchange(&glLogOff, 1);
    DebugLogA("switched off");
    InterlockedExchange(&glLogOff, 0);
    EXPECT_EQ(testsupport::ReadHostFile(DailyLog::PathFor(next)).find("switched off"), std::string::npos);
    oslayer::clock::FreezeLocalTime(nullptr);
}

TEST_F(PayShellFiles, OldDailyLogsAreDeletedAfterTheKeepPeriod) {
    std::string old = testsupport::HostFile(L"\\ZRPda\\cardpay_tests_20260101_Log.txt");
    testsupport::WriteHostFile(old, "old\n");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME ft{};
    SystemTimeToFileTime(&now, &ft);
    auto shift = [&](int days) {
        // A FILETIME counts units of 100 ns in two 32-bit halves, so one day is 24 * 3600 *
        // 10000000 units.
        uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) +
                     static_cast<uint64_t>(days) * 24 * 3600 * 10000000ull;
        FILETIME f{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        SYSTEMTIME s{};
        FileTimeToSystemTime(&f, &s);
        return s;
    };
    // With 15 days to keep, the file must survive 13 days from now and be gone after 15.
    InterlockedExchange(&glLogKeepDays, 15);
    SYSTEMTIME later = shift(13);
    oslayer::clock::FreezeLocalTime(&later);
    CleanupDailyLogs(nullptr);
    EXPECT_EQ(access(old.c_str(), F_OK), 0);
    later = shift(15);
    oslayer::clock::FreezeLocalTime(&later);
    CleanupDailyLogs(nullptr);
    EXPECT_NE(access(old.c_str(), F_OK), 0);
    oslayer::clock::FreezeLocalTime(nullptr);
}

TEST_F(PayShellFiles, DeviceOperationLogLinesAndPurgeByRealDates) {
    oslayer::devicesim::SetDeviceId("DEV42");
    WriteDeviceOpLog("%s %d", "key loaded", 7);
    WriteDeviceOpLog("second");
    std::string path = oslayer::payment::WorkingFolder() + "ForKLNW.log";
    std::string text = testsupport::ReadHostFile(path);
    // Position 0 means that the device id opens the very first line, with nothing written before
    // it.
    EXPECT_EQ(text.find("[DEV42 "), 0u);
    EXPECT_NE(text.find("] :key loaded 7\r\n"), std::string::npos);
    EXPECT_NE(text.find("] :second\r\n"), std::string::npos);
    PurgeDeviceOpLog(100);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // A year and a day later the month-and-day arithmetic would keep it.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Only the year moves. Month and day equal those of the writing, so the file's age shows only
    // if the year is counted too.
    now.wYear = static_cast<WORD>(now.wYear + 1);
    SetSystemTime(&now);
    PurgeDeviceOpLog(100);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

}  // namespace
