// The HTTP client: sessions, connections and requests with the WinINet
// calling shape. Bodies stream in the pieces the caller asks for, time-outs
// run on the virtual clock, and closing a handle from another thread cancels
// a call blocked on it (12017). Errors come out of GetLastError.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "oslayer/types.h"

typedef void* HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0u
#define INTERNET_OPEN_TYPE_DIRECT 1u
#define INTERNET_OPEN_TYPE_PROXY 3u

#define INTERNET_SERVICE_FTP 1u
#define INTERNET_SERVICE_GOPHER 2u
#define INTERNET_SERVICE_HTTP 3u

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_GOPHER_PORT 70
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_MAX_URL_LENGTH 2084

// Request flags.
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_NO_COOKIES 0x00080000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u
#define INTERNET_FLAG_FORMS_SUBMIT 0x00000040u

// Options (milliseconds in a DWORD). INFINITE or 0 means no limit.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2u
#define INTERNET_OPTION_SEND_TIMEOUT 5u
#define INTERNET_OPTION_CONTROL_SEND_TIMEOUT INTERNET_OPTION_SEND_TIMEOUT
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6u
#define INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT INTERNET_OPTION_RECEIVE_TIMEOUT
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7u
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8u

// HttpAddRequestHeaders modifiers.
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// HttpQueryInfo levels and modifiers.
#define HTTP_QUERY_CONTENT_TYPE 1u
#define HTTP_QUERY_CONTENT_LENGTH 5u
#define HTTP_QUERY_DATE 9u
#define HTTP_QUERY_LAST_MODIFIED 11u
#define HTTP_QUERY_VERSION 18u
#define HTTP_QUERY_STATUS_CODE 19u
#define HTTP_QUERY_STATUS_TEXT 20u
#define HTTP_QUERY_RAW_HEADERS 21u
#define HTTP_QUERY_RAW_HEADERS_CRLF 22u
#define HTTP_QUERY_LOCATION 33u
#define HTTP_QUERY_SET_COOKIE 43u
#define HTTP_QUERY_CONTENT_RANGE 53u
#define HTTP_QUERY_HEADER_MASK 0x0000FFFFu
#define HTTP_QUERY_FLAG_NUMBER64 0x08000000u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u

#define HTTP_STATUS_OK 200
#define HTTP_STATUS_PARTIAL_CONTENT 206
#define HTTP_STATUS_NOT_FOUND 404
#define HTTP_STATUS_SERVER_ERROR 500

// URL cracking and canonicalising.
#define ICU_ESCAPE 0x80000000u
#define ICU_NO_ENCODE 0x20000000u
#define ICU_DECODE 0x10000000u
#define ICU_NO_META 0x08000000u
#define ICU_ENCODE_SPACES_ONLY 0x04000000u
#define ICU_BROWSER_MODE 0x02000000u
#define ICU_ENCODE_PERCENT 0x00001000u

// Error numbers (GetLastError).
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001L
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_HEADER 12153L
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L
#define ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION 12168L

enum INTERNET_SCHEME {
    INTERNET_SCHEME_PARTIAL = -2,
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
};

// A component with a buffer and a non-zero length is copied there (the
// length is the buffer size in characters; on return the characters copied,
// or the size needed with ERROR_INSUFFICIENT_BUFFER). A null pointer with a
// non-zero length gets a pointer into the URL and its length. A zero length
// leaves the component out. Without the extra-info component the URL path
// carries the query too.
template <class Char>
struct URL_COMPONENTS_T {
    DWORD dwStructSize;
    Char* lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    Char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    Char* lpszUserName;
    DWORD dwUserNameLength;
    Char* lpszPassword;
    DWORD dwPasswordLength;
    Char* lpszUrlPath;
    DWORD dwUrlPathLength;
    Char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
typedef URL_COMPONENTS_T<wchar_t> URL_COMPONENTS;
typedef URL_COMPONENTS_T<wchar_t> URL_COMPONENTSW;
typedef URL_COMPONENTS_T<char> URL_COMPONENTSA;
typedef URL_COMPONENTS* LPURL_COMPONENTS;
typedef URL_COMPONENTSA* LPURL_COMPONENTSA;

// HttpSendRequestEx: dwBufferTotal announces the body length (0: whatever
// InternetWriteFile delivers before HttpEndRequest).
template <class Char>
struct INTERNET_BUFFERS_T {
    DWORD dwStructSize;
    INTERNET_BUFFERS_T* Next;
    const Char* lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};
typedef INTERNET_BUFFERS_T<wchar_t> INTERNET_BUFFERS;
typedef INTERNET_BUFFERS_T<wchar_t> INTERNET_BUFFERSW;
typedef INTERNET_BUFFERS_T<char> INTERNET_BUFFERSA;
typedef INTERNET_BUFFERS* LPINTERNET_BUFFERS;
typedef INTERNET_BUFFERSW* LPINTERNET_BUFFERSW;
typedef INTERNET_BUFFERSA* LPINTERNET_BUFFERSA;

// Narrow (A) texts are in the ANSI code page; lengths of (DWORD)-1 mean
// zero-terminated. The unsuffixed names are the wide forms.
HINTERNET InternetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);

// A null handle sets the process-wide defaults. Requests use the value of the
// nearest handle up their chain (request, connection, session) that has one.
BOOL InternetSetOption(HINTERNET h, DWORD option, LPVOID buffer, DWORD length);

BOOL InternetCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS parts);
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA parts);
// `length`: in, the buffer size in characters; out, the characters written
// (without the terminator), or the size needed (with it) and
// ERROR_INSUFFICIENT_BUFFER.
BOOL InternetCanonicalizeUrl(LPCWSTR url, LPWSTR buffer, LPDWORD length, DWORD flags);
BOOL InternetCanonicalizeUrlA(LPCSTR url, LPSTR buffer, LPDWORD length, DWORD flags);

// Connecting only records the server; the connection is made by the send.
// https is used with INTERNET_FLAG_SECURE or port 443, certificates checked.
HINTERNET InternetConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user, LPCWSTR password,
                          DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);

HINTERNET HttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                          LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);

// One or more "Name: value" lines separated by CR LF.
BOOL HttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);

// Sends the request with the body and returns once the response headers are
// in (any status counts as sent).
BOOL HttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength);
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength);

// Body written in pieces: HttpSendRequestEx, InternetWriteFile ...,
// HttpEndRequest (which sends and waits for the response headers).
BOOL HttpSendRequestEx(HINTERNET request, LPINTERNET_BUFFERS in, LPINTERNET_BUFFERS out, DWORD flags,
                       DWORD_PTR context);
BOOL HttpSendRequestExA(HINTERNET request, LPINTERNET_BUFFERSA in, LPINTERNET_BUFFERSA out, DWORD flags,
                        DWORD_PTR context);
BOOL InternetWriteFile(HINTERNET request, LPCVOID buffer, DWORD toWrite, LPDWORD written);
BOOL HttpEndRequest(HINTERNET request, LPINTERNET_BUFFERS out, DWORD flags, DWORD_PTR context);
BOOL HttpEndRequestA(HINTERNET request, LPINTERNET_BUFFERSA out, DWORD flags, DWORD_PTR context);

// Response headers. `bufferLength` is in bytes (wide: sizeof(wchar_t) per
// character): in, the buffer size; out, the bytes written without the
// terminator, or the size needed and ERROR_INSUFFICIENT_BUFFER. With
// HTTP_QUERY_FLAG_NUMBER the value is a DWORD, with HTTP_QUERY_FLAG_SYSTEMTIME
// a SYSTEMTIME (UTC). A missing header: ERROR_HTTP_HEADER_NOT_FOUND. `index`
// (may be null) picks among repeated headers and is advanced.
BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);

// Blocks until `toRead` bytes are there or the body has ended; TRUE with 0
// bytes read at the end. Each wait for data is bounded by the receive time-out.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);
// Bytes readable without blocking; waits for the first ones when none are.
BOOL InternetQueryDataAvailable(HINTERNET request, LPDWORD available, DWORD flags, DWORD_PTR context);

// Closes a handle and those opened under it; a call blocked on any of them on
// another thread returns FALSE with ERROR_INTERNET_OPERATION_CANCELLED.
BOOL InternetCloseHandle(HINTERNET h);

inline HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags) {
    return InternetOpen(agent, accessType, proxy, proxyBypass, flags);
}
inline BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS parts) {
    return InternetCrackUrl(url, urlLength, flags, parts);
}
inline BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD length, DWORD flags) {
    return InternetCanonicalizeUrl(url, buffer, length, flags);
}
inline HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                  LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
    return InternetConnect(session, server, port, user, password, service, flags, context);
}
inline HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version,
                                  LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    return HttpOpenRequest(connection, verb, object, version, referrer, acceptTypes, flags, context);
}
inline BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
    return HttpAddRequestHeaders(request, headers, length, modifiers);
}
inline BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID body,
                             DWORD bodyLength) {
    return HttpSendRequest(request, headers, headersLength, body, bodyLength);
}
inline BOOL HttpSendRequestExW(HINTERNET request, LPINTERNET_BUFFERSW in, LPINTERNET_BUFFERSW out, DWORD flags,
                               DWORD_PTR context) {
    return HttpSendRequestEx(request, in, out, flags, context);
}
inline BOOL HttpEndRequestW(HINTERNET request, LPINTERNET_BUFFERSW out, DWORD flags, DWORD_PTR context) {
    return HttpEndRequest(request, out, flags, context);
}
inline BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                           LPDWORD index) {
    return HttpQueryInfo(request, infoLevel, buffer, bufferLength, index);
}

namespace oslayer::inet {
// Test hook: while set, host names resolve only through this table (name,
// numeric address); any other name fails with 12007 and the system resolver
// is never asked. Numeric addresses and "localhost" connect as they are.
void SetHostTable(const std::vector<std::pair<std::string, std::string>>& table);
void ClearHostTable();
// Test hook: a PEM file of certificate authorities trusted instead of the
// system's (empty: the system's store).
void SetTrustedCaFile(const std::string& pemPath);
}  // namespace oslayer::inet
