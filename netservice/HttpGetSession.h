// The WinINet handles of one download attempt. Closing may come from another
// thread (an abort) while the download thread is blocked on the request, so
// the handles are kept under a lock.
#pragma once

#include <mutex>

#include <windows.h>

#include "oslayer/inet.h"

class HttpGetSession {
public:
    HttpGetSession() = default;
    virtual ~HttpGetSession();
    HttpGetSession(const HttpGetSession&) = delete;
    HttpGetSession& operator=(const HttpGetSession&) = delete;

    // Request, connection, Internet handle, each only when open; clears them.
    void Close();

    void SetInternet(HINTERNET h);
    void SetConnection(HINTERNET h);
    void SetRequest(HINTERNET h);
    HINTERNET Internet() const;
    HINTERNET Connection() const;
    HINTERNET Request() const;

    DWORD m_dwConnectTimeout = 50000;

private:
    mutable std::mutex m_lock;
    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;
};
