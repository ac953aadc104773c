// The older daily log: readable time-stamped lines appended to one plain
// text file a day beside the program, every level written.
#pragma once

#include <fstream>
#include <string>

#include <windows.h>

class CLogger {
public:
    // Lowest level callers should write (0 DEBUG, 1 DATA, 2 INFO, 3 ERROR);
    // Write itself does not test it.
    static long nLogLevel;
    // Days of log files that ClearLogFile keeps.
    static long nLogPeriod;
    // Guards opening, closing and each whole line.
    static CRITICAL_SECTION m_crit;

    // The process-wide log; reopened at the first call of a new day.
    static CLogger* GetLogFile();

    void Open();
    void Close();
    // "[time][level][module] message" and a line feed; a message of more than
    // 4095 characters is cut and "..." begins the next line. Nothing while
    // the file is not open.
    void Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, ...);
    // Deletes matching files created before the kept period; null: this
    // program's logs.
    static void ClearLogFile(const wchar_t* pattern);

    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

private:
    CLogger();

    static std::wstring Today();
    static std::wstring ProgramBase();
    std::wstring TimeText() const;

    std::wstring m_date;
    wchar_t* m_text = nullptr;  // 4096 characters while open
    std::ofstream m_file;
    bool m_open = false;
    LONGLONG m_frequency = 0;
};
