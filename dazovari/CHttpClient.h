// A small synchronous HTTP client: one call sends one request (POST with a
// body, else GET) and reads the whole response into a buffer the object
// keeps. The cookie of the last response that set one is kept for all
// instances, ready to go back as a request header.
#pragma once

#include <windows.h>

class CHttpClient {
public:
    // Answers of SendData.
    static constexpr unsigned long kRead = 2;
    static constexpr unsigned long kFailed = 0;
    static constexpr unsigned long kNoHeaders = static_cast<unsigned long>(-1);
    // Larger responses are refused.
    static constexpr unsigned long kMaxBody = 16ul * 1024 * 1024;
    // The buffer when no length is announced (or it is not looked for).
    static constexpr unsigned long kDefaultBody = 153600;

    CHttpClient() = default;
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Modes 1 and 2 take the body's length and the cookie from the response
    // headers; a timeout of 30000 ms leaves the time-outs as they are.
    unsigned long SendData(const wchar_t* url, const char* body, const wchar_t* headers, int mode,
                           unsigned long timeout);
    // The zero-terminated body of the last response; null before the first.
    const char* GetRecieve() const { return m_response; }
    // "Cookie: name=value" of the last response that set one, else null; a
    // copy of the calling thread, valid until its next call.
    static const wchar_t* GetHeaders();

private:
    void CloseHandles();
    void ParseHeaders(const wchar_t* raw, unsigned long long& length, bool& announced);

    HINTERNET m_root = nullptr;
    HINTERNET m_connection = nullptr;
    HINTERNET m_request = nullptr;
    char* m_response = nullptr;
};
