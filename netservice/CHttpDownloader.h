// Resumable download of one file by HTTP GET: a partial local file is
// continued with a byte range. Runs on its own thread (Start) or on the
// caller's (InitDownloadInfo, then DoDownload).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <windows.h>

#include "HttpGetSession.h"

class CHttpDownloader;
typedef void (*DownloadDoneCallback)(CHttpDownloader* downloader, int result, HWND userWnd);
typedef void (*DownloadProgressCallback)(CHttpDownloader* downloader, HWND userWnd);

class CHttpDownloader {
public:
    CHttpDownloader();
    virtual ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    // 1, or 0 when the local file can't be opened.
    int InitDownloadInfo(const wchar_t* url, const wchar_t* localPath);
    // Opens the file (0 when that fails), then downloads on a thread of its own; 1.
    int Start(const wchar_t* url, const wchar_t* localPath, DownloadDoneCallback done,
              DownloadProgressCallback progress);
    // 0 when the whole file is there, else the last error code (1 when none).
    // With the auto-delete flag the object is gone when this returns.
    unsigned long DoDownload();
    // 0 when a read fails, else 1.
    int ReadAndSave();
    unsigned long CleanupDownload();
    void Close();
    // Signals the abort event; with a time, also waits for the download thread.
    void Abort(DWORD milliseconds);
    int WaitQuit(DWORD milliseconds);
    void WaitThreadEnd();
    // Bytes done x 100 / total; 0 while the total is unknown.
    int GetProgress() const;
    int GetProgress(int64_t& bytesDone, int64_t& total) const;
    void SetProgressCallback(DownloadProgressCallback progress);
    void Callback(int result);

    // Set by the caller directly after construction.
    int m_nRetries = 1;
    DWORD m_dwTimeout = 50000;
    unsigned m_bAutoDelete = 0;
    HWND m_hUserWnd = nullptr;

protected:
    // Opens the file for appending raw bytes; bytes done := its size. 0 on failure.
    int OpenOutputFile(const wchar_t* path);

private:
    static DWORD WINAPI DownloadThreadProc(LPVOID param);
    enum class Attempt { Retry, Read, Finished, Stop };
    // One attempt, from opening the handles to the end of its body.
    Attempt RunAttempt(const std::wstring& host, INTERNET_PORT port, const std::wstring& path);
    Attempt TakeResponse(HINTERNET request);
    bool SplitUrl(std::wstring& host, INTERNET_PORT& port, std::wstring& path);
    bool Truncate();
    bool AbortSignalled(DWORD wait) const;
    void Fail(DWORD error);
    // Waits for the download thread (bounded or not) and forgets it.
    void JoinThread(DWORD milliseconds);

    std::atomic<int64_t> m_nBytesDone{0};
    std::atomic<int64_t> m_nTotal{0};
    std::wstring m_strUserAgent = L"Telvane";
    std::wstring m_strUrl;
    HttpGetSession m_session;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    // Guards the abort event and the thread handle, which Abort uses from
    // other threads while the download closes them.
    mutable std::mutex m_lock;
    std::mutex m_joinLock;
    HANDLE m_hAbort = nullptr;
    HANDLE m_hThread = nullptr;
    std::atomic<DWORD> m_dwThreadId{0};
    bool m_bDone = false;
    // The error the download ends with when it does not complete.
    DWORD m_dwError = 0;
    DownloadDoneCallback m_pDone = nullptr;
    std::atomic<DownloadProgressCallback> m_pProgress{nullptr};
    char m_buffer[1024] = {};
};
