// One web-service request at a time: an HTTP POST of a form-encoded body to
// a web action's URL with the action's time-outs, the whole answer read as
// text. A watchdog thread per object cuts off a request that hangs, and a
// failed connection sets off network recovery through Hardware.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <windows.h>

#include "CRcvDataMgr.h"
#include "CWCharConverter.h"
#include "WebActInfo.h"
#include "oslayer/inet.h"

class CNetService {
public:
    CNetService();
    ~CNetService();
    CNetService(const CNetService&) = delete;
    CNetService& operator=(const CNetService&) = delete;

    // The window that receives WM_STATUS_NOTIFY; set once by Business.
    static void InitHwnd(HWND hwnd);
    void InitService();

    // Accept type "text/*", form content type. False when nothing was sent.
    bool PostData(const char* body, WebActInfo act);
    // `contentType` is a whole header line ("Content-Type: ...").
    bool PostData(const char* body, WebActInfo act, const wchar_t* acceptType, const wchar_t* contentType);

    // Of the last request; 0 (and the error logged) when it can't be read.
    DWORD GetHttpStatusCode();
    // 65001 for utf-8, 936 for gb2312, else 0.
    unsigned int GetHttpPagecode();
    // The whole body; what was read so far when a read fails.
    std::string ReadString();
    DWORD GetErrorNo();
    // Closes the request, the connection and the Internet handle.
    void Terminate();
    // Recovery after 12029 or 12007; always true.
    bool CheckWeb(DWORD error);
    static void SendHttpStatusMsg(int value);

    bool GetHttpTimeCode(SYSTEMTIME& time);
    DWORD GetHttpContentLength();
    int _HttpSendRequestEx(int total);

    // The decoded answer of the last request.
    CRcvDataMgr& GetRcvDataMgr() { return m_rcvData; }

    static HWND m_hPostWnd;

    // What the watchdog waits before it cuts a request off.
    static constexpr DWORD kRequestLimitMs = 120000;
    // Longest real sleep of an armed watchdog between looks at the clock.
    static constexpr long kWatchSliceMs = 1000;

private:
    // Quit and ended are signalled at the end; the watchdog itself waits on
    // m_watch, so a request no longer signals started and done.
    enum Event { kQuit = 0, kStarted = 1, kDone = 2, kEnded = 3 };

    bool Send(const char* body, const WebActInfo& act, const wchar_t* acceptType, const wchar_t* contentType);
    bool Init(const WebActInfo& act);
    bool OpenRequest(const std::wstring& url, const wchar_t* acceptType, const wchar_t* verb);
    bool Post(const char* body);
    bool Post(const char* body, const wchar_t* contentType);
    DWORD SafeNetService();
    static DWORD WINAPI SafeWebThreadProc(LPVOID param);

    // The handles, the last error and the request state are shared with the
    // watchdog; every access goes through these.
    HINTERNET Request();
    void SetHandles(HINTERNET internet, HINTERNET connection, HINTERNET request);
    void SetError(DWORD error);
    void BeginRequest();
    void EndRequest();
    void CutOff(uint64_t request);
    // The system's last error of the failed call, recorded and returned.
    DWORD RecordSystemError();
    // The error number and its text for a log line.
    void LogError(const wchar_t* module, const wchar_t* format, DWORD error);

    int m_nRecoveryCount = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hEvents[4] = {};
    std::mutex m_lock;
    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    DWORD m_dwLastError = 0;
    uint64_t m_nRequest = 0;   // counts the requests started
    uint64_t m_nStartMs = 0;   // virtual time of the last start
    bool m_bInFlight = false;  // between request started and request done
    bool m_bCutOff = false;    // the watchdog closed this request
    bool m_bWatching = false;  // the watchdog has a deadline and needs no wake-up
    bool m_bQuit = false;      // the watchdog is to end
    std::condition_variable m_watch;
    CRcvDataMgr m_rcvData;
    CWCharConverter m_converter{128};
};
