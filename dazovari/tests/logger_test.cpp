// The older plain-text daily log: file name, line format, cut messages,
// closing and the clearing of old files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CLogger.h"
#include "testsupport/device_root.h"

namespace {

// The log takes its file name from the program's path and the local date, so the fixture fixes
// both. Several tests match the whole file or count its lines, and so need to start without a log
// for that day.
class OlderLog : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the folder \ZRPda and the prefix Probe; with the day below the file is
        // Probe_20260310_Log.txt.
        oslayer::files::SetModulePath(L"\\ZRPda\\Probe.exe");
        SYSTEMTIME day{};
        day.wYear = 2026;
        day.wMonth = 3;
        day.wDay = 10;
        day.wHour = 8;
        day.wMinute = 5;
        day.wSecond = 9;
        oslayer::clock::FreezeLocalTime(&day);
    }
    // Null lets the clock run again; otherwise later tests in the process would stay on the frozen
    // day.
    void TearDown() override { oslayer::clock::FreezeLocalTime(nullptr); }

    // The date must have eight digits, yyyymmdd: exactly eight characters are copied, whatever the
    // length of the text.
    static std::string LogText(const char* date = "20260310") {
        return testsupport::ReadHostFile(testsupport::HostFile(std::wstring(L"\\ZRPda\\Probe_") +
                                                              std::wstring(date, date + 8) + L"_Log.txt"));
    }
};

TEST_F(OlderLog, LinesWithAndWithoutModule) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"Sys", L"started %d of %s", 1, L"两");
    log->Write(L"ERROR", nullptr, L"no module");
    std::string text = LogText();
    // The millisecond count is not frozen, so it is matched as eight or more digits. A null module
    // leaves out its whole bracket pair. The Chinese character is written as the two GBK bytes C1
    // BD.
    std::regex line(
        "\\[2026-03-10 08:05:09 \\(\\d{8,}ms\\)\\]\\[INFO \\]\\[Sys\\] started 1 of \xC1\xBD\n"
        "\\[2026-03-10 08:05:09 \\(\\d{8,}ms\\)\\]\\[ERROR\\] no module\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(OlderLog, EveryLevelIsWrittenWhateverTheLogLevel) {
    EXPECT_EQ(CLogger::nLogLevel, 3);
    EXPECT_EQ(CLogger::nLogPeriod, 7);
    CLogger* log = CLogger::GetLogFile();
    // The level is plain text that goes into the line as given, including the blank that pads it
    // to five characters.
    for (const wchar_t* level : {L"DEBUG", L"DATA ", L"INFO ", L"ERROR"}) log->Write(level, nullptr, L"x");
    std::string text = LogText();
    for (const char* level : {"[DEBUG]", "[DATA ]", "[INFO ]", "[ERROR]"})
        EXPECT_NE(text.find(level), std::string::npos) << level;
}

TEST_F(OlderLog, ALongMessageIsCutAndMarkedOnTheNextLine) {
    std::wstring message(5000, L'a');
    CLogger::GetLogFile()->Write(L"DEBUG", nullptr, L"%s", message.c_str());
    std::string text = LogText();
    // The first "] " ends the level, because the bracket after the time is followed directly by
    // another one.
    size_t body = text.find("] ") + 2;
    // 4095 of the 5000 characters stay; the mark follows on a line of its own, with no line end
    // after it.
    EXPECT_EQ(text.substr(body), std::string(4095, 'a') + "\n...");
}

TEST_F(OlderLog, NothingIsWrittenAfterCloseUntilReopened) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", nullptr, L"one");
    log->Close();
    // The pointer remains usable after Close, but the message is dropped without an error.
    log->Write(L"INFO ", nullptr, L"lost");
    EXPECT_EQ(LogText().find("lost"), std::string::npos);
    // GetLogFile opens the day's file again and adds to it, so "one" is still there.
    CLogger::GetLogFile()->Write(L"INFO ", nullptr, L"two");
    std::string text = LogText();
    EXPECT_NE(text.find("] one\n"), std::string::npos);
    EXPECT_NE(text.find("] two\n"), std::string::npos);
}

TEST_F(OlderLog, ANewDayOpensANewFileAtTheNextGetLogFile) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", nullptr, L"day one");
    SYSTEMTIME next{};
    next.wYear = 2026;
    next.wMonth = 3;
    next.wDay = 11;
    oslayer::clock::FreezeLocalTime(&next);
    // Write does not look at the date; only GetLogFile changes files. Code that holds the pointer
    // past midnight goes on writing to the old day.
    log->Write(L"INFO ", nullptr, L"still old");  // the pointer of yesterday
    CLogger::GetLogFile()->Write(L"INFO ", nullptr, L"day two");
    EXPECT_NE(LogText("20260310").find("still old"), std::string::npos);
    EXPECT_EQ(LogText("20260310").find("day two"), std::string::npos);
    EXPECT_NE(LogText("20260311").find("day two"), std::string::npos);
}

// The files' creation times are now; what moves is the day the log thinks
// it is, and with it the cut-off (today at 00:00 less six days).
TEST(OlderLogClear, FilesCreatedBeforeTheCutoffGo) {
    oslayer::files::SetModulePath(L"\\ZRPda\\Probe.exe");
    // The dates in the names are long past, but the files are created now. With the clock at today
    // they must stay, which shows that the name's date does not decide.
    for (const char* name : {"Probe_20000101_Log.txt", "Probe_20000102_Log.txt", "Other_20000101_Log.txt"})
        testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\") + "/" + name, "x\n");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Five days ahead the cut-off is yesterday at 00:00, before the files were made, so they stay.
    // Eight days ahead it is the day after tomorrow, so they go. That case must be last, as it
    // removes the files the others need.
    struct Case {
        int daysAhead;
        bool kept;
    } cases[] = {{0, true}, {5, true}, {8, false}};
    for (const Case& c : cases) {
        FILETIME ft{};
        SystemTimeToFileTime(&now, &ft);
        // A FILETIME counts units of 100 ns in two 32-bit halves, so they are joined before
        // adding; one day is 86400 s * 10,000,000 units. Going through this form also carries over
        // month and year ends.
        unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) +
                               static_cast<unsigned long long>(c.daysAhead) * 864000000000ULL;
        ft.dwLowDateTime = static_cast<DWORD>(t);
        ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
        SYSTEMTIME day{};
        FileTimeToSystemTime(&ft, &day);
        oslayer::clock::FreezeLocalTime(&day);
        // Null means this program's own logs, which is why the Other file survives in every round.
        CLogger::ClearLogFile(nullptr);
        oslayer::clock::FreezeLocalTime(nullptr);
        namespace fs = std::filesystem;
        std::string folder = testsupport::HostFile(L"\\ZRPda");
        EXPECT_EQ(fs::exists(folder + "/Probe_20000101_Log.txt"), c.kept) << c.daysAhead;
        EXPECT_EQ(fs::exists(folder + "/Probe_20000102_Log.txt"), c.kept) << c.daysAhead;
        EXPECT_TRUE(fs::exists(folder + "/Other_20000101_Log.txt"));  // not this program's
    }
    // The clock is real again here, so the file is younger than the cut-off: naming a pattern does
    // not delete regardless of age.
    CLogger::ClearLogFile(L"\\ZRPda\\Other_*_Log.txt");
    EXPECT_TRUE(std::filesystem::exists(testsupport::HostFile(L"\\ZRPda\\Other_20000101_Log.txt")));
}

TEST_F(OlderLog, LinesOfSeveralThreadsDoNotMix) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            // GetLogFile is called anew for each line, so fetching the log is exercised by all
            // threads at once along with writing.
            for (int i = 0; i < 100; ++i) CLogger::GetLogFile()->Write(L"INFO ", L"T", L"thread %d line %d", t, i);
        });
    // The file is read only after every writer has ended.
    for (std::thread& w : writers) w.join();
    std::string all = LogText();
    std::regex line("\\[[^\\]]+\\]\\[INFO \\]\\[T\\] thread [0-3] line [0-9]+");
    size_t count = 0, pos = 0;
    for (size_t end; (end = all.find('\n', pos)) != std::string::npos; pos = end + 1, ++count)
        EXPECT_TRUE(std::regex_match(all.substr(pos, end - pos), line)) << all.substr(pos, end - pos);
    // 4 threads * 100 lines. The pattern finds mixed lines, this count finds lost ones.
    EXPECT_EQ(count, 400u);
    // Nothing may follow the last line end.
    EXPECT_EQ(pos, all.size());
}

}  // namespace
