/*
 * Downloads one URL over HTTP with WinINet into a local file, continuing from whatever the file
 * already holds. Start opens the file and runs DoDownload on a worker thread; each attempt opens a
 * fresh session, judges the response, then appends the body block by block. CleanupDownload
 * reports the result and closes everything but the thread handle, which a later join releases.
 * m_lock guards the abort event and the thread handle, and m_joinLock lets one caller at a time
 * wait for the thread. Closing m_session from outside is what frees a worker blocked in a read.
 */
#include "CHttpDownloader.h"

#include <vector>

namespace {

constexpr DWORD kUrlChars = INTERNET_MAX_URL_LENGTH;

// A response header as text; false when it is missing.
bool QueryText(HINTERNET request, DWORD level, std::wstring& out) {
    std::vector<wchar_t> buffer(256);
    // The first try may fail with the size needed, and the second uses it. On success the byte
    // count leaves out the terminator, so it gives the text length directly.
    for (int tries = 0; tries < 2; ++tries) {
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (HttpQueryInfo(request, level, buffer.data(), &bytes, nullptr)) {
            out.assign(buffer.data(), bytes / sizeof(wchar_t));
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        buffer.resize(bytes / sizeof(wchar_t) + 1);
    }
    return false;
}

// A decimal number at the start of the text; false without digits.
bool ParseNumber(const std::wstring& text, int64_t& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    // The output is set only on success, so callers keep their own default. Text after the digits
    // is ignored: 12ab gives 12.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Checked before multiplying, with room for the largest digit, so value * 10 + 9 still
        // fits into 64 bits.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (text[i] - L'0');
    }
    out = value;
    return true;
}

// "bytes a-b/total" or "bytes */total": the total and where the range starts.
bool ParseContentRange(const std::wstring& text, int64_t& start, int64_t& total) {
    size_t slash = text.find(L'/');
    // A total given as * has no digits and makes the whole header unusable.
    if (slash == std::wstring::npos || !ParseNumber(text.substr(slash + 1), total)) return false;
    if (slash > 0 && text[slash - 1] == L'*') {
        start = 0;
        return true;
    }
    // For bytes 500-999/2000 the part before the slash is cut at the dash to bytes 500, then after
    // the blank to 500, giving start 500 and total 2000.
    std::wstring head = text.substr(0, slash);
    size_t dash = head.rfind(L'-');
    if (dash == std::wstring::npos) return false;
    head.resize(dash);
    size_t blank = head.rfind(L' ');
    if (blank != std::wstring::npos) head.erase(0, blank + 1);
    return ParseNumber(head, start);
}

}  // namespace

CHttpDownloader::CHttpDownloader() = default;

// On another thread it signals the abort, closes the session to end a blocked read and joins, and
// only then closes the file the worker was writing. When the worker deletes its own object, a join
// would wait for itself forever, so only the handle is closed.
CHttpDownloader::~CHttpDownloader() {
    // No thread may outlive the object it works on.
    if (m_dwThreadId.load() != GetCurrentThreadId()) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_hAbort) SetEvent(m_hAbort);
        }
        m_session.Close();
        JoinThread(INFINITE);
    } else {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hThread) CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    Close();
}

// Prepares the URL and file without creating a thread or an abort event. Returns 0 when the file
// can't be opened.
int CHttpDownloader::InitDownloadInfo(const wchar_t* url, const wchar_t* localPath) {
    m_strUrl = url ? url : L"";
    return OpenOutputFile(localPath);
}

// Returns 1 once the thread is running, otherwise 0. A finished download still holds its thread
// handle, so the object can start again only after WaitThreadEnd or an Abort that joins.
int CHttpDownloader::Start(const wchar_t* url, const wchar_t* localPath, DownloadDoneCallback done,
                           DownloadProgressCallback progress) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hThread) return 0;  // one download per object
    }
    m_pDone = done;
    m_pProgress = progress;
    m_strUrl = url ? url : L"";
    if (!OpenOutputFile(localPath)) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    // Manual reset, so once set it stays visible to each later check.
    m_hAbort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    // Suspended, so the handle is stored before the thread can look at it.
    m_hThread = CreateThread(nullptr, 0, DownloadThreadProc, this, CREATE_SUSPENDED, &id);
    if (!m_hThread) return 0;
    // Stored before the thread resumes, since the destructor compares it to recognise the worker.
    m_dwThreadId = id;
    ResumeThread(m_hThread);
    return 1;
}

DWORD WINAPI CHttpDownloader::DownloadThreadProc(LPVOID param) {
    return static_cast<CHttpDownloader*>(param)->DoDownload();
}

// The handle is copied under the lock but waited on outside it, because Abort needs the same lock
// to set the event. Without an event it returns false at once, whatever the wait.
bool CHttpDownloader::AbortSignalled(DWORD wait) const {
    HANDLE abort;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        abort = m_hAbort;
    }
    return abort && WaitForSingleObject(abort, wait) == WAIT_OBJECT_0;
}

// Zero would read as success, so an error without a code becomes 1.
void CHttpDownloader::Fail(DWORD error) { m_dwError = error ? error : 1; }

bool CHttpDownloader::SplitUrl(std::wstring& host, INTERNET_PORT& port, std::wstring& path) {
    std::vector<wchar_t> canonical(kUrlChars);
    DWORD length = kUrlChars;
    if (!InternetCanonicalizeUrl(m_strUrl.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        canonical.resize(length + 1);
        length = static_cast<DWORD>(canonical.size());
        if (!InternetCanonicalizeUrl(m_strUrl.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) return false;
    }
    std::vector<wchar_t> hostBuffer(kUrlChars), pathBuffer(kUrlChars);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = hostBuffer.data();
    parts.dwHostNameLength = kUrlChars;
    parts.lpszUrlPath = pathBuffer.data();
    parts.dwUrlPathLength = kUrlChars;
    if (!InternetCrackUrl(canonical.data(), 0, 0, &parts)) return false;
    host.assign(hostBuffer.data(), parts.dwHostNameLength);
    path.assign(pathBuffer.data(), parts.dwUrlPathLength);
    port = parts.nPort ? parts.nPort : INTERNET_DEFAULT_HTTP_PORT;
    return true;
}

// m_nRetries counts all attempts, the first included: 3 allows attempts 0, 1 and 2. The first one
// only polls for an abort; later ones wait 100 ms on the event, so the pause itself can be cut
// short. A URL that cannot be split ends the loop, as trying again would not change it.
unsigned long CHttpDownloader::DoDownload() {
    m_bDone = false;
    m_dwError = 0;
    for (int attempt = 0;; ++attempt) {
        if (m_bDone || attempt >= m_nRetries || AbortSignalled(attempt == 0 ? 0 : 100)) break;
        std::wstring host, path;
        INTERNET_PORT port = 0;
        if (!SplitUrl(host, port, path)) {
            Fail(GetLastError());
            break;
        }
        Attempt outcome = RunAttempt(host, port, path);
        // Stop means that another try is pointless: the file is already whole, or the error is
        // final. Finished needs no branch, since m_bDone ends the loop at the top.
        if (outcome == Attempt::Stop) break;
        if (outcome == Attempt::Retry) m_session.Close();
    }
    return CleanupDownload();
}

CHttpDownloader::Attempt CHttpDownloader::RunAttempt(const std::wstring& host, INTERNET_PORT port,
                                                     const std::wstring& path) {
    // Cleared for each attempt, so the reported error belongs to the last one.
    m_dwError = 0;
    HINTERNET internet = InternetOpen(m_strUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    // Each handle goes to m_session as soon as it exists, so Close can release it after an early
    // return or from an aborting thread.
    m_session.SetInternet(internet);
    DWORD timeout = m_session.m_dwConnectTimeout;
    if (!InternetSetOption(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout))) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    HINTERNET connection =
        InternetConnect(internet, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    m_session.SetConnection(connection);
    LPCWSTR accept[] = {L"*/*", nullptr};
    HINTERNET request = HttpOpenRequest(connection, L"GET", path.c_str(), L"HTTP/1.0", nullptr, accept,
                                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (!request) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    m_session.SetRequest(request);
    int64_t done = m_nBytesDone;
    // With 500 bytes on disk the header asks for bytes=500-, the rest of the file. An empty file
    // sends no range.
    if (done > 0) {
        std::wstring range = L"Range:bytes=" + std::to_wstring(done) + L"-";
        if (!HttpAddRequestHeaders(request, range.c_str(), static_cast<DWORD>(range.size()),
                                   HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
            Fail(GetLastError());
            return Attempt::Retry;
        }
    }
    if (!HttpSendRequest(request, nullptr, 0, nullptr, 0)) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    Attempt outcome = TakeResponse(request);
    if (outcome != Attempt::Read) return outcome;
    // A read that returns 1 without m_bDone was aborted. Retry is harmless then, because the loop
    // checks the abort before the next attempt.
    if (!ReadAndSave() || !m_bDone) return Attempt::Retry;
    return Attempt::Finished;
}

// Only 200 (the whole file) and 206 (the rest from bytes done) carry file
// data; any other page must never end up in the file.
CHttpDownloader::Attempt CHttpDownloader::TakeResponse(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        Fail(GetLastError());
        return Attempt::Retry;
    }
    std::wstring text;
    int64_t length = 0;
    // A missing or unreadable length leaves 0, which stands for an unknown total.
    if (QueryText(request, HTTP_QUERY_CONTENT_LENGTH, text) && !ParseNumber(text, length)) length = 0;
    int64_t start = 0;
    int64_t total = 0;
    bool hasRange = QueryText(request, HTTP_QUERY_CONTENT_RANGE, text) && ParseContentRange(text, start, total);

    if (status == HTTP_STATUS_OK) {
        // A server that ignores the range sends the whole file: start over.
        if (m_nBytesDone > 0 && !Truncate()) return Attempt::Stop;
        m_nTotal = length;
        return Attempt::Read;
    }
    if (status == HTTP_STATUS_PARTIAL_CONTENT) {
        // The pointer stands at the end of the local file, so a part starting elsewhere would land
        // at the wrong offset.
        if (!hasRange || start != m_nBytesDone) {
            Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
            return Attempt::Stop;
        }
        // The total comes from the range, because Content-Length counts only this part: with 500
        // of 2000 bytes present it would be 1500.
        m_nTotal = total;
        return Attempt::Read;
    }
    if (status == 416 && hasRange) {
        // Nothing left to send: the local file is already whole. A local file
        // longer than the server's cannot be continued and starts over.
        if (total > 0 && total == m_nBytesDone) {
            m_nTotal = total;
            m_bDone = true;
            return Attempt::Stop;
        }
        // With 2500 bytes locally and 2000 on the server, the file is emptied, and the retry then
        // asks for all of it without a range.
        if (!Truncate()) return Attempt::Stop;
    }
    // The HTTP status itself becomes the error, so a 404 on the last attempt reaches the done
    // callback as 404.
    Fail(status);
    return Attempt::Retry;
}

// Returns 1 at the end of the body or on an abort, which m_bDone tells apart, and 0 on a failed
// read or write.
int CHttpDownloader::ReadAndSave() {
    HINTERNET request = m_session.Request();
    while (!m_bDone) {
        if (AbortSignalled(0)) break;
        DWORD got = 0;
        if (!InternetReadFile(request, m_buffer, sizeof(m_buffer), &got)) {
            Fail(GetLastError());
            return 0;
        }
        if (got > 0) {
            DWORD written = 0;
            if (!WriteFile(m_hFile, m_buffer, got, &written, nullptr) || written != got) {
                Fail(GetLastError());
                return 0;
            }
            // Counted only after a full write, since the next attempt resumes from this number.
            m_nBytesDone += got;
        }
        // The body ending short of a known total is a failed read: the next
        // attempt resumes from here.
        bool shortBody = got == 0 && m_nTotal > 0 && m_nBytesDone < m_nTotal;
        // An empty read marks the end of the body. With an unknown total it is taken as complete.
        if (got == 0 && !shortBody) m_bDone = true;
        // Loaded once, so a callback swapped by another thread cannot change between the test and
        // the call.
        if (auto progress = m_pProgress.load()) progress(this, m_hUserWnd);
        if (shortBody) {
            Fail(ERROR_INTERNET_CONNECTION_ABORTED);
            return 0;
        }
    }
    return 1;
}

// Gives 0 only for a complete file, otherwise the last error, or 1 when an abort left none. The
// done callback runs before Close, so the file is still open during it.
unsigned long CHttpDownloader::CleanupDownload() {
    unsigned long result = m_bDone ? 0 : (m_dwError ? m_dwError : 1);
    Callback(static_cast<int>(result));
    Close();
    if (m_bAutoDelete) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_hThread) CloseHandle(m_hThread);
            m_hThread = nullptr;
        }
        // No member may be touched after this; the result was copied to a local for that reason.
        delete this;
        return result;
    }
    // The thread handle stays for WaitThreadEnd, Abort or the destructor to join.
    return result;
}

// Each handle is reset after closing, so a second call does nothing. The thread handle is left
// alone.
void CHttpDownloader::Close() {
    m_session.Close();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hAbort) CloseHandle(m_hAbort);
        m_hAbort = nullptr;
    }
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

// With 0 it only signals, and the worker stops at its next check. Any other value also closes the
// session and joins, so it must not be used from a callback on the worker. The time is no upper
// limit, because JoinThread waits until the thread has ended.
void CHttpDownloader::Abort(DWORD milliseconds) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hAbort) SetEvent(m_hAbort);
    }
    if (milliseconds == 0) return;
    // Threads are not killed here: closing the handles ends a blocked read.
    m_session.Close();
    JoinThread(milliseconds);
}

void CHttpDownloader::JoinThread(DWORD milliseconds) {
    // A second caller waits here and then finds the handle already gone, so it is closed once.
    std::lock_guard<std::mutex> join(m_joinLock);
    HANDLE thread;
    {
        // Held only for the copy: the worker takes m_lock in AbortSignalled and Close, so waiting
        // with it held would deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        thread = m_hThread;
    }
    if (!thread) return;
    if (WaitForSingleObject(thread, milliseconds) != WAIT_OBJECT_0) {
        // The handles are closed, so the thread is on its way out.
        WaitForSingleObject(thread, INFINITE);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_hThread == thread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        m_dwThreadId = 0;
    }
}

// A pause that an abort cuts short: 1 when the abort came within the time, else 0.
int CHttpDownloader::WaitQuit(DWORD milliseconds) { return AbortSignalled(milliseconds) ? 1 : 0; }

void CHttpDownloader::WaitThreadEnd() { JoinThread(INFINITE); }

int CHttpDownloader::GetProgress() const {
    int64_t done = 0, total = 0;
    return GetProgress(done, total);
}

// Gives whole percent, or 0 while the total is unknown. Multiplying first matters: 500 of 2000
// gives 25, where dividing first would give 0.
int CHttpDownloader::GetProgress(int64_t& bytesDone, int64_t& total) const {
    bytesDone = m_nBytesDone;
    total = m_nTotal;
    if (total <= 0) return 0;
    return static_cast<int>(bytesDone * 100 / total);
}

void CHttpDownloader::SetProgressCallback(DownloadProgressCallback progress) { m_pProgress = progress; }

// An exception from the callback is swallowed so that CleanupDownload still closes the handles.
void CHttpDownloader::Callback(int result) {
    if (!m_pDone) return;
    try {
        m_pDone(this, result, m_hUserWnd);
    } catch (...) {
    }
}

// OPEN_ALWAYS keeps existing content, and the pointer moves to the end, so an old file counts as
// the first part of this download.
int CHttpDownloader::OpenOutputFile(const wchar_t* path) {
    if (!path) return 0;
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    LONG endHigh = 0;
    SetFilePointer(m_hFile, 0, &endHigh, FILE_END);
    // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
    m_nBytesDone = (static_cast<int64_t>(high) << 32) | low;
    return 1;
}

// SetEndOfFile cuts at the current position, so the pointer has to go back to the start first.
// INVALID_SET_FILE_POINTER can also be a valid low half, hence the look at GetLastError.
bool CHttpDownloader::Truncate() {
    LONG high = 0;
    if (SetFilePointer(m_hFile, 0, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
        Fail(GetLastError());
        return false;
    }
    if (!SetEndOfFile(m_hFile)) {
        Fail(GetLastError());
        return false;
    }
    // Later writes count from zero, and the next request carries no range.
    m_nBytesDone = 0;
    return true;
}
