// One file by HTTP GET into a local file, continuing a partial file where
// it ends, with a bounded number of attempts; progress posted to a window.
#pragma once

#include <string>

#include "windows.h"

namespace updater {

// Messages posted to the notify window.
constexpr UINT WM_DOWN_TOTAL = WM_USER + 200;     // wParam expected total
constexpr UINT WM_DOWN_PROGRESS = WM_USER + 201;  // wParam 1 complete; lParam bytes
constexpr UINT WM_DOWN_FAILED = WM_USER + 301;    // wParam 1 open failed, 0 read failed

class CHttpDownFile {
public:
    CHttpDownFile();
    ~CHttpDownFile();
    CHttpDownFile(const CHttpDownFile&) = delete;
    CHttpDownFile& operator=(const CHttpDownFile&) = delete;

    void SetNotifyWindow(HWND hwnd) { m_notify = hwnd; }
    void SetAttempts(int count) { m_attemptsLeft = count; }
    // 0 complete; -1 open failed, ended early or no attempt left; 1 reading
    // failed; -2 not an http or https URL.
    int StartDownloadSync(const std::wstring& url, const std::wstring& localPath);

private:
    enum class Opened { kOk, kFailed, kBadUrl, kComplete };
    int DownLoadWork();
    Opened OpenDowLoad();
    bool OpenLocalFile();
    bool TruncateLocalFile();
    int ReadToFile(DWORD expected);
    void CloseAttempt();
    void Post(UINT msg, WPARAM w, LPARAM l);
    void LogError(const wchar_t* call);

    HINTERNET m_internet = nullptr, m_connection = nullptr, m_request = nullptr;
    HANDLE m_local = INVALID_HANDLE_VALUE;
    DWORD m_localSize = 0;
    DWORD m_rangeTotal = 0;
    std::wstring m_path, m_url;
    HWND m_notify = nullptr;
    bool m_stop = false;
    int m_attemptsLeft = 100;
};

}  // namespace updater
