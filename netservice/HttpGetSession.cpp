/*
 * Keeps the handles of one attempt under one lock, so that another thread can call Close while the
 * downloading thread uses the accessors.
 */
#include "HttpGetSession.h"

HttpGetSession::~HttpGetSession() { Close(); }

void HttpGetSession::Close() {
    HINTERNET request, connection, internet;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        request = m_hRequest;
        connection = m_hConnection;
        internet = m_hInternet;
        // Cleared in the same locked step as the copying, so a second Close, such as the
        // destructor's after an abort, finds null and closes no handle twice.
        m_hRequest = m_hConnection = m_hInternet = nullptr;
    }
    // Outside the lock, so accessors don't wait for WinINet; children go before their parents.
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (internet) InternetCloseHandle(internet);
}

void HttpGetSession::SetInternet(HINTERNET h) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hInternet = h;
}
void HttpGetSession::SetConnection(HINTERNET h) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hConnection = h;
}
void HttpGetSession::SetRequest(HINTERNET h) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hRequest = h;
}
HINTERNET HttpGetSession::Internet() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hInternet;
}
HINTERNET HttpGetSession::Connection() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hConnection;
}
HINTERNET HttpGetSession::Request() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hRequest;
}
