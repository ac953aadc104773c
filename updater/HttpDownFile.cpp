/*
 * Fetches one URL into a local file through WinINet and resumes from the length the file already
 * has. A loop of attempts first opens the session, the local file and the request and judges the
 * server's answer, then appends the body until the expected size is reached. The opening step
 * leaves the resume offset and the server's total in members, which the loop and the reading step
 * use. The WinINet handles belong to one attempt and are closed before the next, while the attempt
 * count belongs to the object and is not refilled by a new start.
 */
#include "HttpDownFile.h"

#include <cwchar>
#include <vector>

#include "CommLog.h"

namespace updater {
namespace {

constexpr DWORD kChunk = 1020;
constexpr DWORD kTimeout = 50000;
constexpr DWORD kPauseAfterOpenFailure = 5000;

std::wstring QueryText(HINTERNET request, DWORD level, bool& ok) {
    wchar_t buffer[kChunk / sizeof(wchar_t) + 1] = {};
    // HttpQueryInfo takes the size in bytes. One character is held back, so the zeroed buffer
    // stays terminated; a header that does not fit gives ok == false and an empty text.
    DWORD length = sizeof(buffer) - sizeof(wchar_t);
    ok = HttpQueryInfo(request, level, buffer, &length, nullptr) != FALSE;
    return ok ? std::wstring(buffer) : std::wstring();
}

}  // namespace

CHttpDownFile::CHttpDownFile() { CommLog::Instance(); }

CHttpDownFile::~CHttpDownFile() {
    CloseAttempt();
    if (m_local != INVALID_HANDLE_VALUE) CloseHandle(m_local);
}

void CHttpDownFile::Post(UINT msg, WPARAM w, LPARAM l) {
    if (m_notify) PostMessage(m_notify, msg, w, l);
}

void CHttpDownFile::LogError(const wchar_t* call) {
    wchar_t text[128];
    swprintf(text, 128, L"%ls: %d", call, (int)GetLastError());
    CommLog::Instance().Write(text);
}

int CHttpDownFile::StartDownloadSync(const std::wstring& url, const std::wstring& localPath) {
    m_url = url;
    m_path = localPath;
    m_stop = false;
    return DownLoadWork();
}

void CHttpDownFile::CloseAttempt() {
    // Closed from the inside out: request, connection, session. Clearing the members lets the
    // destructor call this again after the loop has done so.
    if (m_request) InternetCloseHandle(m_request);
    if (m_connection) InternetCloseHandle(m_connection);
    if (m_internet) InternetCloseHandle(m_internet);
    m_request = m_connection = m_internet = nullptr;
}

int CHttpDownFile::DownLoadWork() {
    int result = -1;
    CommLog& log = CommLog::Instance();
    // Each round reopens the local file, so bytes saved by a broken round become the resume offset
    // of the next one. OpenLocalFile can also end the loop by setting m_stop.
    while (!m_stop && m_attemptsLeft > 0) {
        --m_attemptsLeft;
        log.Write(L"DownLoadWork");
        log.Write(L"OK Interface.Connect()");
        Opened opened = OpenDowLoad();
        if (opened == Opened::kBadUrl) {
            // Another attempt cannot mend a bad URL, so the check at the end of the round leaves
            // the loop, after the handles are closed.
            result = -2;
        } else if (opened == Opened::kComplete) {
            log.Write(L" DowLoad finish ");
            CloseAttempt();
            return 0;
        } else if (opened == Opened::kFailed) {
            result = -1;
            log.Write(L" OpenDowLoad !=0 ");
            // A local file that cannot be written is a failure, never "complete".
            Post(WM_DOWN_FAILED, m_stop ? 0 : 1, 0);
            // The pause follows a failed opening only; a transfer that breaks while reading is
            // tried again at once.
            if (!m_stop) Sleep(kPauseAfterOpenFailure);
        } else {
            log.Write(L" OpenDowLoad ==0 ");
            bool ok = false;
            std::wstring lengthText = QueryText(m_request, HTTP_QUERY_CONTENT_LENGTH, ok);
            long long contentLength = ok ? wcstoll(lengthText.c_str(), nullptr, 10) : -1;
            log.Write(L"获取将要下载文件的大小：", (int)contentLength);
            // The total from Content-Range goes before Content-Length, which in a partial reply
            // counts just the remaining bytes. With 300 bytes on disk and a range total of 1000,
            // expected is 1000; with an empty file and a Content-Length of 700 it is 700.
            DWORD expected;
            if (m_localSize > 0 && m_localSize >= m_rangeTotal) expected = m_localSize;
            else if (m_rangeTotal > 0) expected = m_rangeTotal;
            else if (contentLength >= 0) expected = m_localSize + (DWORD)contentLength;
            else expected = 0xFFFFFFFFu;  // unknown: read until the server closes
            Post(WM_DOWN_TOTAL, expected, 0);
            result = ReadToFile(expected);
            if (result == 0) {
                log.Write(L" DowLoad finish ");
                CloseAttempt();
                return 0;
            }
            if (result == 1) Post(WM_DOWN_FAILED, 0, 0);
        }
        CloseAttempt();
        if (result == -2) break;
    }
    return result;
}

bool CHttpDownFile::OpenLocalFile() {
    if (m_local != INVALID_HANDLE_VALUE) CloseHandle(m_local);
    m_local = INVALID_HANDLE_VALUE;
    m_localSize = 0;
    DWORD attr = GetFileAttributes(m_path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) {
        m_local = CreateFile(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        if (!(attr & FILE_ATTRIBUTE_DIRECTORY))
            m_local = CreateFile(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // A path that exists but is a folder or cannot be opened stops all further attempts. A
        // failed creation, by contrast, leaves m_stop alone and is tried again.
        if (m_local == INVALID_HANDLE_VALUE) {
            m_stop = true;
            return false;
        }
    }
    if (m_local == INVALID_HANDLE_VALUE) return false;
    m_localSize = GetFileSize(m_local, nullptr);
    // The body is appended, so the file pointer has to stand at the resume offset.
    SetFilePointer(m_local, 0, nullptr, FILE_END);
    return true;
}

bool CHttpDownFile::TruncateLocalFile() {
    if (m_local == INVALID_HANDLE_VALUE) return false;
    SetFilePointer(m_local, 0, nullptr, FILE_BEGIN);
    if (!SetEndOfFile(m_local)) return false;
    // Cleared only once the cut has worked, so the size and the file agree. The pointer stays at
    // 0, where the next write belongs.
    m_localSize = 0;
    return true;
}

CHttpDownFile::Opened CHttpDownFile::OpenDowLoad() {
    CommLog& log = CommLog::Instance();
    log.Write(L"OpenDowLoad");
    log.Write(m_url);
    // A total left from an earlier attempt must not be used to judge this answer.
    m_rangeTotal = 0;
    m_internet = InternetOpen(L"Updater", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_internet) {
        LogError(L"InternetOpen Error");
        return Opened::kFailed;
    }
    wchar_t canonical[2048];
    DWORD length = 2048;
    // A URL that cannot be canonicalized or outgrows the buffer counts as bad and is not retried.
    if (!InternetCanonicalizeUrl(m_url.c_str(), canonical, &length, 0)) return Opened::kBadUrl;
    wchar_t host[256] = {}, path[2048] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!InternetCrackUrl(canonical, 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return Opened::kBadUrl;
    m_connection = InternetConnect(m_internet, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!m_connection) {
        LogError(L"InternetConnect Error");
        return Opened::kFailed;
    }
    LPCWSTR accept[] = {L"*/*", nullptr};
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    // https is fetched over TLS with the certificate checked.
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    m_request = HttpOpenRequest(m_connection, L"GET", path, L"HTTP/1.0", nullptr, accept, flags, 0);
    if (!m_request) {
        LogError(L"HttpOpenRequest Error");
        return Opened::kFailed;
    }
    DWORD timeout = kTimeout;
    // The limits are in milliseconds and have to be set before the request is sent.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        if (!InternetSetOption(m_request, option, &timeout, sizeof timeout)) {
            LogError(L"InternetSetOption Error");
            return Opened::kFailed;
        }
    // Opened before sending because its size decides whether a range is asked for.
    if (!OpenLocalFile()) return Opened::kFailed;
    wchar_t range[64] = {};
    // With 300 bytes on disk this asks for "bytes=300-", everything from offset 300 on. The length
    // of -1 passed below lets WinINet measure the header itself.
    if (m_localSize > 0) swprintf(range, 64, L"Range:bytes=%d-", (int)m_localSize);
    if (!HttpSendRequest(m_request, m_localSize > 0 ? range : nullptr, m_localSize > 0 ? (DWORD)-1L : 0, nullptr, 0)) {
        LogError(L"HttpSendRequest Error");
        return Opened::kFailed;
    }
    bool ok = false;
    DWORD status = (DWORD)wcstoul(QueryText(m_request, HTTP_QUERY_STATUS_CODE, ok).c_str(), nullptr, 10);
    // This overwrites ok, so the test below concerns the range header alone. A missing status
    // needs no test: it parses as 0 and ends as a failure.
    std::wstring rangeText = QueryText(m_request, HTTP_QUERY_CONTENT_RANGE, ok);
    size_t slash = rangeText.find(L'/');
    if (ok && slash != std::wstring::npos) {
        long long total = wcstoll(rangeText.c_str() + slash + 1, nullptr, 10);
        if (total > 0) m_rangeTotal = (DWORD)total;
    }
    if (status == 416) {
        // Asked from the end of a file the server says is that long: complete.
        if (m_localSize > 0 && m_rangeTotal == m_localSize) {
            Post(WM_DOWN_PROGRESS, 1, (LPARAM)m_localSize);
            return Opened::kComplete;
        }
        TruncateLocalFile();  // the local file is not a prefix of this package
        log.Write(L"HTTP status: ", (int)status);
        return Opened::kFailed;
    }
    if (status == 200 && m_localSize > 0) {
        // The server ignored the range: start the file over.
        m_rangeTotal = 0;
        if (!TruncateLocalFile()) return Opened::kFailed;
    } else if (status == 206) {
        long long start = -1;
        size_t bytes = rangeText.find(L"bytes");
        // For "bytes 300-999/1000" the number after the word is 300, as parsing stops at the dash.
        // It must equal the local size, or the body would be written at the wrong offset; a
        // missing header leaves -1, which never matches.
        if (bytes != std::wstring::npos) start = wcstoll(rangeText.c_str() + bytes + 5, nullptr, 10);
        if (start != (long long)m_localSize) {
            TruncateLocalFile();
            log.Write(L"HTTP status: ", (int)status);
            return Opened::kFailed;
        }
    } else if (status != 200) {
        log.Write(L"HTTP status: ", (int)status);
        return Opened::kFailed;
    }
    return Opened::kOk;
}

int CHttpDownFile::ReadToFile(DWORD expected) {
    // Counting starts with the bytes already on disk, so progress refers to the whole file and not
    // to this transfer.
    DWORD done = m_localSize;
    if (done >= expected) {
        Post(WM_DOWN_PROGRESS, 1, (LPARAM)expected);
        return 0;
    }
    if (m_stop) {
        CloseHandle(m_local);
        m_local = INVALID_HANDLE_VALUE;
        return -1;
    }
    int result = -1;
    std::vector<char> buffer(1024);
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        DWORD got = 0;
        if (!InternetReadFile(m_request, buffer.data(), kChunk, &got)) {
            CommLog::Instance().Write(L"!InternetReadFile");
            result = 1;
            break;
        }
        // A successful read of 0 bytes is the end of the body, here before the expected size. The
        // result -1 sends the caller into another attempt.
        if (got == 0) {
            CommLog::Instance().Write(L"dwRead==0");
            result = -1;
            break;
        }
        DWORD written = 0;
        // A short write counts as a failure, since going on would leave a gap in the file.
        if (!WriteFile(m_local, buffer.data(), got, &written, nullptr) || written != got) {
            result = 1;
            break;
        }
        done += got;
        Post(WM_DOWN_PROGRESS, 0, (LPARAM)done);
        if (done >= expected) {
            Post(WM_DOWN_PROGRESS, 1, (LPARAM)expected);
            result = 0;
            break;
        }
        if (m_stop) break;
    }
    CloseHandle(m_local);
    m_local = INVALID_HANDLE_VALUE;
    return result;
}

}  // namespace updater
