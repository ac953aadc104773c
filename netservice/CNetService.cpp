/*
 * Sends HTTP POST requests through WinINet and leaves the handles open after a success, so that
 * the caller can query the headers and read the body. Send closes the previous request, sets up a
 * session, opens connection and request, and posts. A watchdog thread started by the constructor
 * closes the handles of a request that runs past kRequestLimitMs, which frees the blocked call.
 * The two threads share the handles, the last error and the in-flight state under m_lock, and
 * WinINet calls are made without holding it. When a post fails because the host can't be reached
 * or resolved, CheckWeb examines the network and may reopen it before Send returns.
 */
#include "CNetService.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "CLogger.h"
#include "CZrMcConfig.h"
#include "HttpErrorText.h"
#include "LogRedact.h"
#include "CZrNetControl.h"
#include "NetCheckAddress.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"

// Shared by all objects: the last InitHwnd decides where status messages go.
HWND CNetService::m_hPostWnd = nullptr;

namespace {

constexpr int kNetTypeKey = 17;  // DEVICE_NETTYPE
constexpr const wchar_t* kFormHeaders = L"Content-Type: application/x-www-form-urlencoded\r\nDeviceID: ";
constexpr const wchar_t* kDeviceId = L"Config_deviceID";

// Every request of every object in the process sends one at a time.
std::mutex& SendLock() {
    static std::mutex* lock = new std::mutex;  // outlives objects destroyed at exit
    return *lock;
}

CLogger* Log() { return CLogger::GetLogFile(); }

// 30 gives 30000. A negative count becomes 0 instead of wrapping to a huge unsigned timeout.
DWORD Milliseconds(int seconds) { return static_cast<DWORD>(std::max(seconds, 0)) * 1000u; }

}  // namespace

// The events exist before the thread does, since the watchdog signals one of them when it ends. If
// the thread can't be created, requests still work, bounded only by their WinINet timeouts.
CNetService::CNetService() {
    for (HANDLE& e : m_hEvents) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, SafeWebThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (m_hThread) ResumeThread(m_hThread);
}

CNetService::~CNetService() {
    Terminate();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under m_lock, so the change can't fall between the watchdog's check of the flag and
        // its wait, where the notification would be lost.
        m_bQuit = true;
    }
    m_watch.notify_one();
    SetEvent(m_hEvents[kQuit]);
    if (m_hThread) {
        // The short wait only decides whether a slow end gets logged; the destructor waits for the
        // thread in either case, because the thread uses this object.
        DWORD wait = WaitForSingleObject(m_hThread, 500);
        if (wait != WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeThread(m_hThread, &code);
            Log()->Write(L"DEBUG", L"强制结束 - SafeNetService", L"hThread = %x, exitcode = %ld, failed code = %ld",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_hThread)), static_cast<long>(code),
                         static_cast<long>(wait));
            // Threads are never killed here: the watchdog only waits on its
            // events, so it ends once it gets to run.
            WaitForSingleObject(m_hThread, INFINITE);
        }
        CloseHandle(m_hThread);
    }
    // Closed last, since the watchdog sets kEnded as its final step.
    for (HANDLE e : m_hEvents) {
        if (e) CloseHandle(e);
    }
}

void CNetService::InitHwnd(HWND hwnd) { m_hPostWnd = hwnd; }

void CNetService::InitService() { m_nRecoveryCount = 0; }

bool CNetService::PostData(const char* body, WebActInfo act) { return Send(body, act, L"text/*", nullptr); }

bool CNetService::PostData(const char* body, WebActInfo act, const wchar_t* acceptType, const wchar_t* contentType) {
    // Without a content-type line the form's headers go out, not a block
    // that starts with an empty line.
    return Send(body, act, acceptType && *acceptType ? acceptType : L"text/*",
                contentType && *contentType ? contentType : nullptr);
}

// True means that the request went out and an answer began, whatever its HTTP status. The
// process-wide lock is held to the end, including the pauses CheckWeb makes after a failure, so
// sends of other objects wait that long.
bool CNetService::Send(const char* body, const WebActInfo& act, const wchar_t* acceptType,
                       const wchar_t* contentType) {
    std::lock_guard<std::mutex> sending(SendLock());
    // Drops whatever was left unread of the previous answer.
    Terminate();
    std::wstring url = act.toUrl();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_dwLastError = 0;
        // Has to be cleared for each send: while it is set, SetError ignores new errors and the
        // watchdog treats the object as idle.
        m_bCutOff = false;
    }
    if (!body) return false;
    if (!Init(act)) return false;

    // The time limit runs from here to EndRequest, so it covers connecting, sending and waiting
    // for the response headers. Reading the body comes later and has only the receive timeout.
    BeginRequest();
    SendHttpStatusMsg(1);
    Log()->Write(L"DEBUG", L"HTTP", L"PostSendURL2:%s", url.c_str());
    if (!OpenRequest(url, acceptType, L"POST")) {
        EndRequest();
        return false;
    }
    bool sent = contentType ? Post(body, contentType) : Post(body);
    // Ends the request before the flag is read: CutOff leaves a request alone that is no longer in
    // flight, so the value read below is final.
    EndRequest();
    bool cutOff;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        cutOff = m_bCutOff;
    }
    // A send that got through just as the watchdog closed the handles has
    // nothing left to read: it counts as failed.
    if (sent && !cutOff) {
        // The window gets 1 at the start and 0 on failure; success sends the configured network
        // type plus one, so type 2 arrives as 3.
        SendHttpStatusMsg(CZrMcConfig::GetIntValue(kNetTypeKey) + 1);
        return true;
    }
    // After a cut-off the number is ERROR_INTERNET_TIMEOUT, for which CheckWeb returns at once.
    CheckWeb(GetErrorNo());
    SendHttpStatusMsg(0);
    return false;
}

bool CNetService::Init(const WebActInfo& act) {
    HINTERNET internet = InternetOpen(L"http sever", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) {
        LogError(L"HTTP", L"InternetOpen Err %d %s", RecordSystemError());
        return false;
    }
    // Stored before the options are set, so that when one fails the next Terminate still closes
    // the session.
    SetHandles(internet, nullptr, nullptr);
    struct Option {
        DWORD option;
        DWORD value;
        const wchar_t* failure;
    };
    const Option options[] = {
        {INTERNET_OPTION_CONNECT_TIMEOUT, Milliseconds(act.connectTimeout),
         L"InternetSetOption CONNECT_TIMEOUT Err %d %s"},
        {INTERNET_OPTION_RECEIVE_TIMEOUT, Milliseconds(act.receiveTimeout),
         L"InternetSetOption RECEIVE_TIMEOUT Err %d %s"},
        {INTERNET_OPTION_SEND_TIMEOUT, Milliseconds(act.sendTimeout), L"InternetSetOption SEND_TIMEOUT Err %d %s"},
    };
    for (const Option& o : options) {
        // InternetSetOption wants a pointer to writable data, and the table is const.
        DWORD value = o.value;
        if (!InternetSetOption(internet, o.option, &value, sizeof value)) {
            LogError(L"HTTP", o.failure, RecordSystemError());
            return false;
        }
    }
    return true;
}

bool CNetService::OpenRequest(const std::wstring& url, const wchar_t* acceptType, const wchar_t* verb) {
    // Filled and terminated by the cracking; not cleared first (16 KB a request).
    wchar_t host[INTERNET_MAX_URL_LENGTH];
    wchar_t path[INTERNET_MAX_URL_LENGTH];
    host[0] = path[0] = L'\0';
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_URL_LENGTH;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = INTERNET_MAX_URL_LENGTH;
    // The lengths go in as buffer sizes and come back as text lengths. A URL without a host or
    // without a path is turned down here, under the same error number as an unresolved name.
    if (!InternetCrackUrl(url.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0 || parts.dwUrlPathLength == 0) {
        SetError(ERROR_INTERNET_NAME_NOT_RESOLVED);
        return false;
    }

    // Any request and connection of this handle are closed first.
    HINTERNET internet, oldRequest, oldConnect;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Null when the watchdog has already cut the request off; InternetConnect then fails.
        internet = m_hInternet;
        oldRequest = std::exchange(m_hRequest, nullptr);
        oldConnect = std::exchange(m_hConnect, nullptr);
    }
    if (oldRequest) InternetCloseHandle(oldRequest);
    if (oldConnect) InternetCloseHandle(oldConnect);

    HINTERNET connect = InternetConnect(internet, host, parts.nPort, L"", L"", INTERNET_SERVICE_HTTP, 0, 0);
    if (!connect) {
        LogError(L"HTTP", L"InternetConnect Err %d %s", RecordSystemError());
        return false;
    }
    // Kept at once, so that the connection is found and closed later even if opening the request
    // fails.
    SetHandles(internet, connect, nullptr);
    // WinINet reads this list up to the null pointer.
    LPCWSTR accept[] = {acceptType, nullptr};
    HINTERNET request = HttpOpenRequest(connect, verb, path, L"HTTP/1.1", nullptr, accept,
                                        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES, 0);
    if (!request) {
        LogError(L"HTTP", L"HttpOpenRequest Err %d %s", RecordSystemError());
        return false;
    }
    SetHandles(internet, connect, request);
    return true;
}

bool CNetService::Post(const char* body) { return Post(body, nullptr); }

bool CNetService::Post(const char* body, const wchar_t* contentType) {
    Log()->Write(L"DEBUG", L"HTTP", L"PostSendJson:%s", RedactSecrets(std::wstring_view(m_converter.ToW(body))).c_str());
    Log()->Write(L"DATA ", L"HTTP", L"正在访问网络，请稍等！");
    // A caller's contentType is a whole header line without a line break at its end:
    // "Content-Type: application/json" becomes that line, then the DeviceID line. A line break of
    // its own would put an empty line in the middle of the block.
    std::wstring headers = contentType ? std::wstring(contentType) + L"\r\nDeviceID: " : std::wstring(kFormHeaders);
    headers.append(kDeviceId).append(L"\r\n");
    m_converter.Free();

    // Null after a cut-off. The calls below then fail, and SetError keeps the timeout as the
    // reason.
    HINTERNET request = Request();
    // A length of -1 lets WinINet measure the text; the two flags together replace a header that
    // exists and add one that does not.
    if (!HttpAddRequestHeaders(request, headers.c_str(), static_cast<DWORD>(-1),
                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
        LogError(L"HTTP", L"HttpAddRequestHeaders: %d %s", RecordSystemError());
        return false;
    }
    // Blocks until the response headers are in or the handle is closed. The body goes out as the
    // caller's bytes, up to the first NUL.
    if (!HttpSendRequest(request, nullptr, 0, const_cast<char*>(body), static_cast<DWORD>(std::strlen(body)))) {
        LogError(L"HTTP", L"HttpSendRequest: %d %s ", RecordSystemError());
        return false;
    }
    SetError(0);
    return true;
}

// 0 stands for a status that could not be read, which no real response carries, so comparing with
// 200 covers both cases.
DWORD CNetService::GetHttpStatusCode() {
    DWORD status = 0;
    DWORD length = sizeof status;
    if (!HttpQueryInfo(Request(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) {
        LogError(L"HTTP", L"HttpQueryInfo Err: %d %s ", RecordSystemError());
        return 0;
    }
    return status;
}

// Searches the whole header block, not just Content-Type, and utf-8 wins over gb2312:
// "charset=UTF-8" is lowered and gives 65001. Returns 0 when neither name is found or when the
// headers don't fit in the buffer.
unsigned int CNetService::GetHttpPagecode() {
    char raw[2048] = {};
    DWORD length = sizeof raw - 1;
    if (!HttpQueryInfoA(Request(), HTTP_QUERY_RAW_HEADERS_CRLF, raw, &length, nullptr)) {
        LogError(L"HTTP", L"HttpQueryInfo Err: %d %s ", RecordSystemError());
        return 0;
    }
    std::string text(raw, std::min<size_t>(length, sizeof raw - 1));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find("utf-8") != std::string::npos) return 65001;
    if (text.find("gb2312") != std::string::npos) return 936;
    return 0;
}

std::string CNetService::ReadString() {
    std::string body;
    char piece[1024];
    HINTERNET request = Request();
    for (;;) {
        DWORD read = 0;
        // One byte less than the buffer leaves room for the terminator: 2500 bytes arrive as 1023,
        // 1023 and 454 when each read fills up. A failing read ends the loop, and what came before
        // it is returned.
        if (!InternetReadFile(request, piece, sizeof piece - 1, &read)) {
            LogError(L"HTTP", L"InternetReadFile error %d %s", RecordSystemError());
            break;
        }
        if (read == 0) break;
        piece[read] = '\0';
        body.append(piece);  // a NUL inside a piece ends that piece's text
    }
    return body;
}

DWORD CNetService::GetErrorNo() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dwLastError;
}

// Taking the handles out under the lock means that each is closed by one thread only, be it here,
// in OpenRequest or in CutOff. They are closed from the inside out: request, connection, session.
// Calling it with nothing open does nothing.
void CNetService::Terminate() {
    HINTERNET request, connect, internet;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        request = std::exchange(m_hRequest, nullptr);
        connect = std::exchange(m_hConnect, nullptr);
        internet = std::exchange(m_hInternet, nullptr);
    }
    if (request) InternetCloseHandle(request);
    if (connect) InternetCloseHandle(connect);
    if (internet) InternetCloseHandle(internet);
}

// Acts on two errors only and returns true on every path. Failures with a dead network count up:
// counts 0 to 4 open the network and wait 10 seconds, and the sixth in a row closes and reopens it
// with two waits of 5 seconds and starts again at 0. The waits block the sending thread.
bool CNetService::CheckWeb(DWORD error) {
    if (error != ERROR_INTERNET_CANNOT_CONNECT && error != ERROR_INTERNET_NAME_NOT_RESOLVED) return true;
    Log()->Write(L"ERROR", L"CheckWeb", L"当前请求失败，开始判断网络状态！");
    std::wstring probe = NetCheckAddress();
    int set = CZrNetControl::SetTargetIP(probe.c_str());
    Log()->Write(L"DEBUG", L"CheckWeb", L"SetTargetIP(%s) %d!", probe.c_str(), set);
    if (CZrNetControl::IsNetworkAlive()) {
        m_nRecoveryCount = 0;
        Log()->Write(L"ERROR", L"CheckWeb", L"当前正常，网络访问失败是由于后台原因导致！");
    } else if (m_nRecoveryCount < 5) {
        Log()->Write(L"ERROR", L"CheckWeb", L"当前网络异常，正在打开网络！请耐心等待1~2分钟...");
        Log()->Write(L"DEBUG", L"CheckWeb", L"OpenNetwork() %d!", CZrNetControl::OpenNetwork());
        Sleep(10000);
        ++m_nRecoveryCount;
    } else {
        Log()->Write(L"ERROR", L"CheckWeb", L"当前网络异常，正在重启网络！请耐心等待1~2分钟...");
        CZrNetControl::CloseNetwork();
        Sleep(5000);
        Log()->Write(L"DEBUG", L"CheckWeb", L"OpenNetwork() %d!", CZrNetControl::OpenNetwork());
        Sleep(5000);
        m_nRecoveryCount = 0;
    }
    return true;
}

void CNetService::SendHttpStatusMsg(int value) {
    PostMessage(m_hPostWnd, WM_STATUS_NOTIFY, STATUS_NETWORK, static_cast<LPARAM>(value));
}

// Reads the response's Date header, which HTTP gives in GMT.
bool CNetService::GetHttpTimeCode(SYSTEMTIME& time) {
    DWORD length = sizeof time;
    if (!HttpQueryInfo(Request(), HTTP_QUERY_DATE | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &length, nullptr)) {
        Log()->Write(L"ERROR", L"HTTP", L"HttpQueryInfo Err: %d", static_cast<int>(RecordSystemError()));
        return false;
    }
    return true;
}

// 0 also stands for a response without the header, such as a chunked one, so it does not prove an
// empty body.
DWORD CNetService::GetHttpContentLength() {
    DWORD value = 0;
    DWORD length = sizeof value;
    if (!HttpQueryInfo(Request(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr)) {
        RecordSystemError();
        return 0;
    }
    Log()->Write(L"DEBUG", L"HTTP", L"Http Content Length: %d", static_cast<int>(value));
    return value;
}

// Opens the request and announces total bytes of body, but sends none of them: the caller writes
// them with InternetWriteFile and finishes with HttpEndRequest.
int CNetService::_HttpSendRequestEx(int total) {
    std::wstring headers = std::wstring(kFormHeaders) + kDeviceId + L"\r\n";
    INTERNET_BUFFERS buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.lpcszHeader = headers.c_str();
    buffers.dwHeadersLength = static_cast<DWORD>(headers.size());
    buffers.dwHeadersTotal = buffers.dwHeadersLength;
    buffers.dwBufferTotal = static_cast<DWORD>(std::max(total, 0));
    if (!HttpSendRequestEx(Request(), &buffers, nullptr, 0, 0)) {
        RecordSystemError();
        return FALSE;
    }
    return TRUE;
}

DWORD CNetService::SafeNetService() {
    // The watchdog keeps to its own condition variable: the layer's waits
    // wake every waiting thread at each event or posted message of the
    // process, and requests post several. Armed, it sleeps until the
    // deadline of the request in flight, so requests that start and end
    // meanwhile cost it nothing; only the first start after it went idle
    // wakes it. A request that ended before its deadline is never cut off.
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_bQuit) break;
        // A request already cut off counts as idle, or the loop would spin on its passed deadline
        // until the sender calls EndRequest.
        if (!m_bInFlight || m_bCutOff) {
            m_bWatching = false;
            m_watch.wait(lock);
            continue;
        }
        m_bWatching = true;
        uint64_t elapsed = oslayer::clock::NowMs() - m_nStartMs;
        if (elapsed >= kRequestLimitMs) {
            // The number is remembered because another request may start while the lock is
            // released; CutOff takes the same lock itself.
            uint64_t request = m_nRequest;
            lock.unlock();
            CutOff(request);
            lock.lock();
            continue;
        }
        // Real time to the deadline; a manual clock moves only by Advance,
        // so it is looked at often.
        long real = 5;
        if (!oslayer::clock::IsManual()) {
            // Turns clock time into real time: 2000 ms left at a scale of 0.5 gives 1001, unless
            // kWatchSliceMs is lower. The extra millisecond avoids waking just short of the
            // deadline.
            double ms = static_cast<double>(kRequestLimitMs - elapsed) * oslayer::clock::Scale();
            real = static_cast<long>(std::clamp(ms + 1, 1.0, static_cast<double>(kWatchSliceMs)));
        }
        m_watch.wait_for(lock, std::chrono::milliseconds(real));
    }
    lock.unlock();
    Log()->Write(L"DEBUG", L"SafeNetService", L"线程关闭");
    SetEvent(m_hEvents[kEnded]);
    return 0;
}

DWORD WINAPI CNetService::SafeWebThreadProc(LPVOID param) {
    return static_cast<CNetService*>(param)->SafeNetService();
}

HINTERNET CNetService::Request() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hRequest;
}

void CNetService::SetHandles(HINTERNET internet, HINTERNET connection, HINTERNET request) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hInternet = internet;
    m_hConnect = connection;
    m_hRequest = request;
}

void CNetService::SetError(DWORD error) {
    std::lock_guard<std::mutex> lock(m_lock);
    // After a cut-off the failing call reports a cancel; the request timed out.
    if (!m_bCutOff) m_dwLastError = error;
}

void CNetService::BeginRequest() {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_nRequest;
        m_bInFlight = true;
        m_nStartMs = oslayer::clock::NowMs();
        // Claiming m_bWatching here lets several quick starts notify an idle watchdog just once.
        wake = !m_bWatching;
        m_bWatching = true;
    }
    if (wake) m_watch.notify_one();
}

void CNetService::EndRequest() {
    // The watchdog is not woken: at its deadline it finds nothing in flight.
    std::lock_guard<std::mutex> lock(m_lock);
    m_bInFlight = false;
}

void CNetService::CutOff(uint64_t request) {
    HINTERNET handles[3] = {};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // If request 7 was found late but ended and 8 began before the lock was taken again, the
        // numbers differ and 8 goes on untouched.
        if (!m_bInFlight || m_bCutOff || m_nRequest != request) return;
        // Flag and error are set before the handles close, so the error of the call that this
        // releases can't replace the timeout.
        m_bCutOff = true;
        m_dwLastError = ERROR_INTERNET_TIMEOUT;
        handles[0] = std::exchange(m_hRequest, nullptr);
        handles[1] = std::exchange(m_hConnect, nullptr);
        handles[2] = std::exchange(m_hInternet, nullptr);
    }
    // Closing releases the requesting thread's blocked call.
    for (HINTERNET h : handles) {
        if (h) InternetCloseHandle(h);
    }
}

// Call it directly after the failing function, because a later system call may change the thread's
// last error.
DWORD CNetService::RecordSystemError() {
    DWORD error = GetLastError();
    SetError(error);
    return error;
}

// The format has to take a %d and then a %s, for the number and its text.
void CNetService::LogError(const wchar_t* module, const wchar_t* format, DWORD error) {
    std::wstring text = LookupHttpErrorText(static_cast<int32_t>(error));
    Log()->Write(L"ERROR", module, format, static_cast<int>(error), text.c_str());
}
