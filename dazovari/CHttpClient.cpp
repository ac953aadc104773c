/*
 * Sends one blocking WinINet request and gathers the whole answer in memory. SendData drives it:
 * Crack splits the address, session, connection and request handles are opened in that order, the
 * raw headers are fetched, ParseHeaders picks out length and cookie, and a loop reads the body.
 * The handles live only within one call, while the body stays with the object until a later
 * response replaces it. The cookie is shared by the process under one mutex; SendData does not
 * attach it, so a caller fetches it with GetHeaders and passes it in as headers.
 */
#include "CHttpClient.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPiece = 1020;
constexpr size_t kCookieChars = 199;
constexpr unsigned long kUnchangedTimeout = 30000;

// Allocated once and never deleted, like the string in Cookie(), so a thread still at work during
// process exit does not meet a destroyed mutex or text.
std::mutex& CookieLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::wstring& Cookie() {
    static std::wstring* cookie = new std::wstring;
    return *cookie;
}

// Guarded by CookieLock. It tells "no cookie seen yet", where GetHeaders answers null, from a
// stored text.
bool g_hasCookie = false;

// The null handle changes WinINet's defaults for the process, so the value outlasts the call:
// after a request with 5000, one with 30000 leaves 5000 in force. The first refused option ends
// the loop, with the earlier ones already changed.
bool SetDefaultTimeouts(unsigned long timeout) {
    DWORD value = timeout;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        if (!InternetSetOption(nullptr, option, &value, sizeof value)) return false;
    return true;
}

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;
    bool secure = false;
};

// Only http and https addresses with a host pass; anything else ends SendData with kFailed before
// a connection is tried.
bool Crack(const wchar_t* url, Target& target) {
    std::vector<wchar_t> canonical(INTERNET_MAX_URL_LENGTH + 1);
    DWORD length = static_cast<DWORD>(canonical.size());
    if (!InternetCanonicalizeUrl(url, canonical.data(), &length, 0)) return false;
    wchar_t host[INTERNET_MAX_URL_LENGTH] = {};
    std::vector<wchar_t> path(INTERNET_MAX_URL_LENGTH + 1);
    // Zeroed so that the parts not asked for, such as user name and password, are ignored; for
    // host and path the caller's buffers are filled.
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_URL_LENGTH;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size());
    if (!InternetCrackUrl(canonical.data(), 0, 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    target.host = host;
    target.port = parts.nPort;
    target.object = path.data();
    if (target.object.empty()) target.object = L"/";
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return !target.host.empty();
}

// Asks twice: the null buffer makes the first query fail with the needed size, the second fetches
// the text. Sizes are in bytes, not characters: 200 bytes give a buffer of 102 characters, two of
// them spare for the terminator.
bool RawHeaders(HINTERNET request, std::wstring& out) {
    DWORD bytes = 0;
    if (!HttpQueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &bytes, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2);
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &bytes, nullptr)) return false;
    out.assign(buffer.data(), bytes / sizeof(wchar_t));
    return true;
}

}  // namespace

CHttpClient::~CHttpClient() {
    delete[] m_response;
    CloseHandles();
}

void CHttpClient::CloseHandles() {
    for (HINTERNET* h : {&m_request, &m_connection, &m_root}) {
        if (*h) InternetCloseHandle(*h);
        *h = nullptr;
    }
}

const wchar_t* CHttpClient::GetHeaders() {
    thread_local std::wstring copy;
    std::lock_guard<std::mutex> lock(CookieLock());
    if (!g_hasCookie) return nullptr;
    // Copied under the lock into the calling thread's own string, so a response arriving on
    // another thread cannot change the text behind the returned pointer.
    copy = Cookie();
    return copy.c_str();
}

// Leaves length and announced untouched when no digits follow the header name, which SendData then
// treats as an unannounced length. Only the first Set-Cookie line is used.
void CHttpClient::ParseHeaders(const wchar_t* raw, unsigned long long& length, bool& announced) {
    std::wstring text = raw;
    size_t at = text.find(L"Content-Length:");
    if (at != std::wstring::npos) {
        size_t end = text.find(L"\r\n", at);
        std::wstring number = text.substr(at + 15, end == std::wstring::npos ? std::wstring::npos : end - at - 15);
        size_t i = number.find_first_not_of(L" \t");
        unsigned long long value = 0;
        bool digits = false;
        for (; i != std::wstring::npos && i < number.size() && number[i] >= L'0' && number[i] <= L'9'; ++i) {
            digits = true;
            // Stops growing once past kMaxBody (16777216), so a long number cannot wrap round to a
            // small one: 99999999999 stays at 99999999, which SendData still refuses as too large.
            value = value > kMaxBody ? value : value * 10 + static_cast<unsigned>(number[i] - L'0');
        }
        if (digits) {
            length = value;
            announced = true;
        }
    }
    at = text.find(L"Set-Cookie:");
    if (at != std::wstring::npos) {
        size_t from = at + 4;  // "Cookie:" inside "Set-Cookie:"
        // The value ends at its first ';', and never runs into the next line.
        size_t end = text.find_first_of(L";\r\n", at + 11);
        // Starting four characters in drops "Set-", so "Set-Cookie: id=7; Path=/" is kept as
        // "Cookie: id=7", ready to be sent as a request header.
        std::wstring cookie = text.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
        if (cookie.size() > kCookieChars) cookie.resize(kCookieChars);
        std::lock_guard<std::mutex> lock(CookieLock());
        Cookie() = cookie;
        g_hasCookie = true;
    }
}

unsigned long CHttpClient::SendData(const wchar_t* url, const char* body, const wchar_t* headers, int mode,
                                    unsigned long timeout) {
    CloseHandles();
    if (!url) return kFailed;
    m_root = InternetOpen(L"PDA", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!m_root) return kFailed;
    Target target;
    bool ok = (timeout == kUnchangedTimeout || SetDefaultTimeouts(timeout)) && Crack(url, target);
    if (ok) {
        m_connection = InternetConnect(m_root, target.host.c_str(), target.port, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
        ok = m_connection != nullptr;
    }
    if (ok) {
        LPCWSTR accept[] = {L"*/*", nullptr};
        // Both cache flags are needed: one skips a stored copy when reading, the other keeps this
        // answer from being stored.
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | (target.secure ? INTERNET_FLAG_SECURE : 0);
        m_request = HttpOpenRequest(m_connection, body ? L"POST" : L"GET", target.object.c_str(), L"HTTP/1.0",
                                    nullptr, accept, flags, 0);
        ok = m_request != nullptr;
    }
    if (ok) {
        // Minus one lets WinINet measure the zero-terminated headers itself. The body is measured
        // with strlen below, so it ends at its first zero byte.
        DWORD headersLength = headers ? static_cast<DWORD>(-1) : 0;
        ok = HttpSendRequest(m_request, headers, headersLength, const_cast<char*>(body),
                             body ? static_cast<DWORD>(std::strlen(body)) : 0) != FALSE;
    }
    if (!ok) {
        CloseHandles();
        return kFailed;
    }
    std::wstring raw;
    if (!RawHeaders(m_request, raw)) {
        CloseHandles();
        return kNoHeaders;
    }

    unsigned long long length = 0;
    bool announced = false;
    if (mode == 1 || mode == 2) ParseHeaders(raw.c_str(), length, announced);
    // The old body is released only here. A call that fails earlier leaves it in place, so the
    // return value, not GetRecieve, tells whether the text is new.
    delete[] m_response;
    m_response = nullptr;
    if (announced && length > kMaxBody) {
        CloseHandles();
        return kFailed;
    }
    size_t capacity = (announced && length > 0) ? static_cast<size_t>(length) : kDefaultBody;
    // Zeroed and one byte longer than the capacity, so the text is terminated however few bytes
    // arrive.
    m_response = new char[capacity + 1]();

    // Every piece that arrives is kept, up to the buffer's size; the last
    // byte always stays the terminator.
    size_t filled = 0;
    bool readFailed = false;
    while (filled < capacity) {
        // Never asks for more than the room left: a capacity of 2500 allows at most 1020, 1020 and
        // 460 bytes when the pieces come full.
        DWORD want = static_cast<DWORD>(std::min<size_t>(kPiece, capacity - filled));
        DWORD got = 0;
        if (!InternetReadFile(m_request, m_response + filled, want, &got)) {
            readFailed = true;
            break;
        }
        if (got == 0) break;
        filled += std::min<size_t>(got, want);
    }
    CloseHandles();
    // A connection lost before the body ended is no response read.
    return readFailed ? kFailed : kRead;
}
