// Synchronous download of one file by HTTP GET, continued with a byte range
// when an earlier attempt left part of it. The address of a partial file is
// kept beside it ("<file>.url"), so a different address starts over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "oslayer/inet.h"

class CHttpDownFile {
public:
    CHttpDownFile() = default;
    ~CHttpDownFile();
    CHttpDownFile(const CHttpDownFile&) = delete;
    CHttpDownFile& operator=(const CHttpDownFile&) = delete;

    void SetWindow(HWND window) { m_hWnd = window; }
    void SetAttempts(int attempts) { m_nAttempts = attempts; }

    // 0 when the whole file is there; else the last failure: -1 local file or
    // short body, -2 not an http(s) address, 1 read failed, an HTTP status
    // other than 200/206/416, or the system error of an opening step.
    int StartDownloadSync(const std::wstring& url, const std::wstring& localPath);

private:
    int DownLoadWork();
    int OpenDowLoad();
    int ReadBody(uint64_t target);
    // Empties the local file and forgets what it held.
    bool StartOver();
    void CloseHandles();
    void CloseFile();

    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    int m_bFileOpen = 0;
    std::wstring m_strLocal;
    std::wstring m_strUrl;
    uint64_t m_nPosition = 0;
    int m_bFinished = 1;
    int m_bError = 0;
    int m_nAttempts = 100;
    HWND m_hWnd = nullptr;
};
