/*
 * Fetches one address into a local file over WinINet and resumes from the bytes already on disk.
 * StartDownloadSync stores the address and path and enters DownLoadWork, whose loop calls
 * OpenDowLoad to open session, file and request, then decides by HTTP status whether ReadBody may
 * append. They share m_nPosition, the length of the local file, which serves as both write offset
 * and range start. Handles and file are closed after each attempt, so what carries over is the
 * partial file, its address file and the attempts left.
 */
#include "CHttpDownFile.h"

#include <cwchar>
#include <vector>

#include "CDazovari.h"
#include "SystemLog.h"
#include "oslayer/text.h"

namespace {

// Milliseconds, set separately for connecting, sending and receiving.
constexpr DWORD kTimeoutMs = 50000;
constexpr DWORD kPieceBytes = 1020;
// Waited only after OpenDowLoad fails; an attempt that got an answer and failed later is repeated
// at once.
constexpr DWORD kPauseMs = 5000;

std::wstring UrlFile(const std::wstring& local) { return local + L".url"; }

// Reads at most 4096 bytes, so the address comparison in OpenDowLoad works for addresses up to
// that length. A missing file gives an empty string, which counts as a different address.
std::string ReadSmallFile(const std::wstring& path) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out(4096, '\0');
    DWORD read = 0;
    ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
    CloseHandle(h);
    out.resize(read);
    return out;
}

// CREATE_ALWAYS empties the file first, so a shorter address leaves no tail of a longer one behind
// it.
void WriteSmallFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// A header that is absent or does not fit in 256 characters comes back empty, which Number then
// turns into -1.
std::wstring Header(HINTERNET request, DWORD level) {
    std::vector<wchar_t> buffer(256, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfo(request, level, buffer.data(), &bytes, nullptr)) return std::wstring();
    return buffer.data();
}

// The running program's file name without folder, cut before its first ".".
std::wstring UserAgent() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring name = path;
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    size_t dot = name.find(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Parsing stops at the first character that is not a digit, so "1000-4999/5000" gives 1000. Empty
// text or text without a number, such as "*", gives -1, which keeps "unknown" apart from a real 0.
long long Number(const std::wstring& text) {
    if (text.empty()) return -1;
    wchar_t* end = nullptr;
    long long n = wcstoll(text.c_str(), &end, 10);
    return end == text.c_str() ? -1 : n;
}

}  // namespace

CHttpDownFile::~CHttpDownFile() {
    CloseHandles();
    CloseFile();
}

// Goes from the request up to the session, children before parents. The handles are nulled, so a
// repeated call does nothing.
void CHttpDownFile::CloseHandles() {
    for (HINTERNET* h : {&m_hRequest, &m_hConnect, &m_hInternet}) {
        if (*h) InternetCloseHandle(*h);
        *h = nullptr;
    }
}

// m_nPosition keeps its old value here; OpenDowLoad measures the file again on the next attempt.
void CHttpDownFile::CloseFile() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bFileOpen = 0;
}

// Needs the file open. The position is reset only after the file has really been cut to zero, and
// the file pointer then stands at 0, where the next write goes.
bool CHttpDownFile::StartOver() {
    if (m_hFile == INVALID_HANDLE_VALUE) return false;
    if (SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(m_hFile))
        return false;
    m_nPosition = 0;
    return true;
}

// The attempt count is not reset here: a second download on the same object goes on with what the
// first one left, unless SetAttempts is called in between.
int CHttpDownFile::StartDownloadSync(const std::wstring& url, const std::wstring& localPath) {
    m_strUrl = url;
    m_strLocal = localPath;
    m_bError = 0;
    m_bFinished = 0;
    m_bFileOpen = 0;
    return DownLoadWork();
}

int CHttpDownFile::DownLoadWork() {
    if (m_bError) return -1;
    int result = -1;
    // m_bError ends the loop early; OpenDowLoad sets it when the local file exists but cannot be
    // opened.
    while (m_nAttempts > 0 && !m_bError) {
        --m_nAttempts;
        systemlog::Info(L"DownLoadWork", L"OK Interface.Connect()");
        result = OpenDowLoad();
        if (result != 0) {
            systemlog::Info(L"DownLoadWork", L" OpenDowLoad !=0 ");
            CloseHandles();
            CloseFile();
            if (result == -2) break;  // another attempt cannot mend the address
            Sleep(kPauseMs);
            continue;
        }
        systemlog::Info(L"DownLoadWork", L" OpenDowLoad ==0 ");
        DWORD status = static_cast<DWORD>(Number(Header(m_hRequest, HTTP_QUERY_STATUS_CODE)));
        long long length = Number(Header(m_hRequest, HTTP_QUERY_CONTENT_LENGTH));
        systemlog::Info(L"DownLoadWork", L"获取将要下载文件的大小：%ld", static_cast<long>(length));
        std::wstring range = Header(m_hRequest, HTTP_QUERY_CONTENT_RANGE);
        size_t slash = range.find(L'/');
        // "bytes 1000-4999/5000" gives 5000. A missing header gives 0 and an unknown total "*"
        // gives -1, which the next line also makes 0.
        long long total = slash == std::wstring::npos ? 0 : Number(range.substr(slash + 1));
        if (total < 0) total = 0;

        // Only the file's own bytes are written: an error page never is.
        if (status == 416) {
            result = (total > 0 && m_nPosition == static_cast<uint64_t>(total)) ? 0 : -1;
            if (result != 0) StartOver();
        } else if (status == HTTP_STATUS_PARTIAL_CONTENT) {
            long long start = Number(range.substr(range.find_first_of(L"0123456789")));
            // The answer must continue exactly where the file ends. A part starting elsewhere
            // would leave a gap or repeat bytes, so the file is emptied and the next attempt sends
            // no range.
            if (total <= 0 || start != static_cast<long long>(m_nPosition)) {
                StartOver();
                result = -1;
            } else {
                // The target is the full size, not the length of this answer, because m_nPosition
                // counts from the start of the file: 1000 bytes on disk plus a body of 4000
                // reaches 5000.
                result = ReadBody(static_cast<uint64_t>(total));
            }
        } else if (status == HTTP_STATUS_OK) {
            // A whole file where a range was asked for: begin again.
            if (m_nPosition > 0 && !StartOver()) {
                result = -1;
            } else {
                // Without a length the end cannot be told from a cut.
                result = ReadBody(length < 0 ? UINT64_MAX : static_cast<uint64_t>(length));
            }
        } else {
            // Another status becomes the result itself, 404 for example, and the loop tries again
            // while attempts remain. The partial file is left as it was.
            result = static_cast<int>(status ? status : 1);
        }
        CloseHandles();
        CloseFile();
        if (result == 0) {
            systemlog::Info(L"DownLoadWork", L" DowLoad finish ");
            m_bFinished = 1;
            return 0;
        }
    }
    // Set after failure too: it says that the work has ended, not that it succeeded.
    m_bFinished = 1;
    return result;
}

// Returns 0 once the request is sent and the file pointer stands at the end of the local file.
// After a failure it leaves open whatever it had opened, and DownLoadWork closes it.
int CHttpDownFile::OpenDowLoad() {
    systemlog::Info(L"OpenDowLoad", L"%s", m_strUrl.c_str());
    m_hInternet = InternetOpen(UserAgent().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_hInternet) {
        DWORD e = GetLastError();
        systemlog::Info(L"HttpDowLoad", L"%s: %d", L"InternetOpen Error", static_cast<int>(e));
        // A system error of 0 is replaced by 1, since 0 would be taken for success.
        return static_cast<int>(e ? e : 1);
    }
    std::vector<wchar_t> canonical(INTERNET_MAX_URL_LENGTH + 1, L'\0');
    DWORD size = INTERNET_MAX_URL_LENGTH;
    if (!InternetCanonicalizeUrl(m_strUrl.c_str(), canonical.data(), &size, ICU_BROWSER_MODE)) {
        // On this error size holds the length needed, so the call is repeated once with a larger
        // buffer. Other failures mean an unusable address and end the loop through -2.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return -2;
        canonical.assign(size + 1, L'\0');
        if (!InternetCanonicalizeUrl(m_strUrl.c_str(), canonical.data(), &size, ICU_BROWSER_MODE)) return -2;
    }
    wchar_t host[256] = {}, path[INTERNET_MAX_URL_LENGTH + 1] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = INTERNET_MAX_URL_LENGTH;
    // Another scheme, such as ftp, is refused with -2 even when the address parses.
    if (!InternetCrackUrl(canonical.data(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return -2;

    m_hConnect = InternetConnect(m_hInternet, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!m_hConnect) {
        DWORD e = GetLastError();
        systemlog::Info(L"HttpDowLoad", L"%s: %d", L"InternetConnect Error", static_cast<int>(e));
        return static_cast<int>(e ? e : 1);
    }
    const wchar_t* accept[] = {L"*/*", nullptr};
    // Both flags keep the cache out of it, so the bytes come from the server and no second copy is
    // stored.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                  (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    m_hRequest = HttpOpenRequest(m_hConnect, L"GET", path, L"HTTP/1.0", nullptr, accept, flags, 0);
    if (!m_hRequest) {
        DWORD e = GetLastError();
        systemlog::Info(L"HttpDowLoad", L"%s: %d", L"InternetConnect Error", static_cast<int>(e));
        return static_cast<int>(e ? e : 1);
    }
    DWORD timeout = kTimeoutMs;
    // Set on the request before it is sent, so that they cover this transfer.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        if (!InternetSetOption(m_hRequest, option, &timeout, sizeof timeout)) {
            DWORD e = GetLastError();
            systemlog::Info(L"HttpDowLoad", L"%s: %d", L"InternetSetOption Error", static_cast<int>(e));
            return static_cast<int>(e ? e : 1);
        }
    }

    // A partial file is continued only when it came from this address.
    std::string wanted = oslayer::text::FromWide(m_strUrl, CP_UTF8);
    bool same = ReadSmallFile(UrlFile(m_strLocal)) == wanted;
    // OPEN_ALWAYS keeps the bytes of an earlier attempt; creating the file anew would lose them.
    m_hFile = CreateFile(m_strLocal.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_FLAG_WRITE_THROUGH, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        // A file that exists but cannot be opened stops all attempts; one that could not be
        // created is tried again.
        if (GetFileAttributes(m_strLocal.c_str()) != INVALID_FILE_ATTRIBUTES) m_bError = 1;
        return -1;
    }
    m_bFileOpen = 1;
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    m_nPosition = (static_cast<uint64_t>(high) << 32) | low;
    if (!same && m_nPosition > 0 && !StartOver()) return -1;
    // Written only after the old bytes are gone. In the other order, an interruption in between
    // would leave the old bytes marked as coming from the new address.
    if (!same) WriteSmallFile(UrlFile(m_strLocal), wanted);
    LONG moveHigh = 0;
    // A newly opened file starts at offset 0; ReadBody appends, so the pointer has to move to the
    // end.
    SetFilePointer(m_hFile, 0, &moveHigh, FILE_END);

    std::wstring headers;
    // With 1000 bytes on disk this asks for "bytes=1000-". An empty file sends no range and
    // expects a plain 200.
    if (m_nPosition > 0) headers = oslayer::text::Format(L"Range:bytes=%llu-", static_cast<unsigned long long>(m_nPosition));
    if (!HttpSendRequest(m_hRequest, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                         nullptr, 0)) {
        DWORD e = GetLastError();
        systemlog::Info(L"HttpDowLoad", L"%s: %d", L"HttpSendRequest Error", static_cast<int>(e));
        return static_cast<int>(e ? e : 1);
    }
    return 0;
}

// Appends until the file is target bytes long. Pieces already written stay in the file after a
// failure, and the next attempt continues behind them.
int CHttpDownFile::ReadBody(uint64_t target) {
    if (m_nPosition >= target) return 0;
    char piece[kPieceBytes];
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(m_hRequest, piece, kPieceBytes, &read)) {
            systemlog::Info(L"DownLoadWork", L"!InternetReadFile");
            return 1;
        }
        // A successful read of no bytes is the end of the answer. The target has not been reached
        // here, so the body was short.
        if (read == 0) {
            systemlog::Info(L"DownLoadWork", L"dwRead==0");
            return -1;
        }
        DWORD written = 0;
        // A short write, as on a full disk, fails the attempt before m_nPosition is advanced.
        if (!WriteFile(m_hFile, piece, read, &written, nullptr) || written != read) return -1;
        m_nPosition += read;
        if (m_nPosition >= target) return 0;
        if (m_bError) return -1;
    }
}
