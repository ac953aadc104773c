// The run's trace: one file a day beside the program, CardPay_YYYYMMDD_Log.txt.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

class DailyLog {
public:
    // The one logger; closes the file when the day changed and opens it
    // when it is closed.
    static DailyLog* Instance();
    void Open();
    void Close();
    // Wide format as the layer's formatter reads it; cut at 4,095 characters
    // with "..." before the line break.
    void Write(const wchar_t* level, const wchar_t* tag, const wchar_t* format, ...);
    bool IsOpen() const { return open_; }
    // Host path of today's file.
    static std::string PathFor(const SYSTEMTIME& day);

private:
    DailyLog() = default;
    std::mutex lock_;
    std::wstring date_;
    FILE* stream_ = nullptr;
    int64_t frequency_ = 0;
    bool open_ = false;
};

// Deletes log files older than glLogKeepDays; pattern null: this program's.
void CleanupDailyLogs(const wchar_t* pattern);
void DebugLogA(const char* format, ...);
void DebugHexDump(const char* title, const uint8_t* data, int length);
// Wide "DEBUG" line without tag, skipped while glLogOff is set.
void DebugLogW(const wchar_t* format, ...);
// A card number as the log may show it: first six and last four digits.
std::string MaskCardNo(const char* cardNo);
