// The daily log of a process: one scrambled file a day next to the
// executable, and a feed of each line to the wait view while a task runs.
#pragma once

#include <pthread.h>

#include <fstream>
#include <string>

#include "oslayer/kernel.h"
#include "oslayer/types.h"

class CLogger {
public:
    // Lowest level callers write: 0 DEBUG, 1 DATA, 2 INFO, 3 ERROR.
    static LONG nLogLevel;
    // Days of log files that ClearLogFile keeps.
    static LONG nLogPeriod;
    // Non-zero while lines are fed to nPdaHwnd.
    static LONG nLogReface;
    // 1: post the next line's module as the wait view's title first.
    static LONG nLogIsTitle;
    static HWND nPdaHwnd;

    // The process-wide logger; (re)opens today's file when needed.
    static CLogger* GetLogFile();

    // Appends one line; level is "DEBUG", "INFO ", "ERROR", "DATA " or
    // "MARKER" ("DATA " lines are only fed, never written).
    void Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, ...);
    void Open();
    void Close();

    // Deletes log files created before the kept period; null: this program's.
    static void ClearLogFile(const wchar_t* pattern);

    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

private:
    CLogger();
    ~CLogger();

    static CLogger& Instance();
    static std::wstring LogBase();
    // Appends "yyyy-mm-dd hh:mm:ss (nnnnnnnnms)" for now.
    void AppendTime(std::string& out);
    static void Encrypt(char* buffer, size_t length, const unsigned char* key);
    void Feed(const wchar_t* level, const wchar_t* module, const wchar_t* text);

    static CRITICAL_SECTION m_crit;
    static wchar_t m_pszTitle[512];
    static wchar_t m_pszInfo[4096];
    static wchar_t m_pszError[4096];
    static wchar_t m_pszData[4096];
    static wchar_t m_pszDebug[4096];

    wchar_t m_szDate[9] = {};
    DWORD m_day = 0;  // m_szDate as a number
    int m_fd = -1;  // the open file, appended to
    bool m_bOpen = false;
    LONGLONG m_freq = 0;
    unsigned char m_key[17] = {};
    std::wstring m_fileName;  // terminal path of the open file
    // The record being put together and its formatted text, kept for their room.
    std::string m_record;
    std::wstring m_text;
    // The local time the last GetLogFile took, with the counter then (-1:
    // used or none) and the thread that asked.
    SYSTEMTIME m_stamp = {};
    LONGLONG m_stampCount = -1;
    pthread_t m_stampThread = {};
    // The date and time part of the last time text, up to its "(".
    SYSTEMTIME m_shown = {};
    char m_shownText[40] = {};
    size_t m_shownLength = 0;
};
