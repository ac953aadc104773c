#include "CLogger.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <new>
#include <vector>

#include "CMD5.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/com.h"
#include "oslayer/files.h"
#include "oslayer/message.h"
#include "oslayer/text.h"

LONG CLogger::nLogLevel = 0;
LONG CLogger::nLogPeriod = 0;
LONG CLogger::nLogReface = 0;
LONG CLogger::nLogIsTitle = 0;
HWND CLogger::nPdaHwnd = nullptr;
CRITICAL_SECTION CLogger::m_crit;
wchar_t CLogger::m_pszTitle[512];
wchar_t CLogger::m_pszInfo[4096];
wchar_t CLogger::m_pszError[4096];
wchar_t CLogger::m_pszData[4096];
wchar_t CLogger::m_pszDebug[4096];

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[7] = {'T', 'a', 'r', 'n', 'L', 'o', 'g'};
constexpr size_t kKeySize = 16;
constexpr size_t kHeaderSize = sizeof kMagic + kKeySize;
// Longer lines are cut: formatting never grows without bound.
constexpr size_t kMaxLineChars = size_t(1) << 20;
constexpr size_t kFeedChars = 1024;
// Room the record buffers keep between lines.
constexpr size_t kKeptChars = 65536;
constexpr size_t kTitleChars = 255;
constexpr int64_t kFileTimeDay = 864000000000LL;

class CsGuard {
public:
    explicit CsGuard(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CsGuard() { LeaveCriticalSection(m_cs); }
    CsGuard(const CsGuard&) = delete;
    CsGuard& operator=(const CsGuard&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

LONG Load(LONG& flag) { return std::atomic_ref<LONG>(flag).load(); }
void Store(LONG& flag, LONG value) { std::atomic_ref<LONG>(flag).store(value); }

// Local date as yyyymmdd, also as one number for the cheap test of every call.
DWORD Today(wchar_t (&text)[9]) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    _snwprintf(text, 9, L"%04u%02u%02u", (unsigned)st.wYear, (unsigned)st.wMonth, (unsigned)st.wDay);
    return (DWORD)st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}

DWORD DayNumber(const SYSTEMTIME& st) { return (DWORD)st.wYear * 10000 + st.wMonth * 100 + st.wDay; }

// Appends the text of one line to `out`; `cut` when it could not be
// formatted whole.
void AppendLine(std::wstring& out, bool& cut, const wchar_t* format, va_list args) {
    const size_t at = out.size();
    try {
        cut = !oslayer::text::VFormatTo(out, format, args);  // as far as it goes when refused
    } catch (const std::bad_alloc&) {
        cut = true;
    }
    if (out.size() - at > kMaxLineChars) {
        out.resize(at + kMaxLineChars);
        cut = true;
    }
}

// Level and module texts are short and nearly always ASCII, which is the
// same in the ANSI code page: copied as they are, else converted.
void AppendAnsi(std::string& out, const wchar_t* text) {
    uint32_t any = 0;
    size_t n = 0;
    for (; text[n]; ++n) any |= (uint32_t)text[n];
    if (any >= 0x80) {
        oslayer::text::AppendFromWide(out, std::wstring_view(text, n), CP_ACP);
        return;
    }
    const size_t at = out.size();
    out.resize(at + n);
    char* to = out.data() + at;
    for (size_t i = 0; i < n; ++i) to[i] = (char)text[i];
}

// One write of the whole buffer; only a short write (a full disk, a signal)
// is followed by another for the rest.
bool WriteWhole(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

void CopyText(wchar_t* to, const wchar_t* from, size_t maxChars) {
    size_t n = std::wcslen(from);
    if (n > maxChars) n = maxChars;
    std::wmemcpy(to, from, n);
    to[n] = 0;
}

bool ReadAll(const std::string& host, std::string& bytes, size_t limit) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char chunk[16384];
    while (bytes.size() < limit && in) {
        in.read(chunk, (std::streamsize)std::min(sizeof chunk, limit - bytes.size()));
        bytes.append(chunk, (size_t)in.gcount());
    }
    return !in.bad();
}

int64_t FileTimeValue(const FILETIME& ft) { return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime); }

// Each fed text goes as a copy (a BSTR the receiver frees), so the next line
// cannot overwrite a text the wait view has not read yet.
void PostCopy(HWND window, UINT kind, const wchar_t* text) {
    BSTR copy = SysAllocString(text);
    if (!copy) return;
    if (!PostMessage(window, WM_WAIT_COMMAND, kind, (LPARAM)copy)) SysFreeString(copy);
}

}  // namespace

CLogger::CLogger() {
    LARGE_INTEGER f{};
    if (QueryPerformanceFrequency(&f)) m_freq = f.QuadPart;
    // The key text is put together here instead of standing whole in the binary.
    const char* parts[] = {"Zr", "Pda", "Log", "0", "1"};
    char text[11] = {};
    for (const char* p : parts) std::strcat(text, p);
    CMD5 md5;
    md5.GenerateMD5(reinterpret_cast<const unsigned char*>(text), 10);
    std::memcpy(m_key, md5.ToString(), kKeySize);
    m_key[kKeySize] = 0;
}

CLogger::~CLogger() {
    Close();
    volatile unsigned char* k = m_key;
    for (size_t i = 0; i < sizeof m_key; ++i) k[i] = 0;
}

CLogger& CLogger::Instance() {
    // Never destroyed: static destructors of other libraries may still log.
    static CLogger* const logger = [] {
        InitializeCriticalSection(&m_crit);
        return new CLogger();
    }();
    return *logger;
}

CLogger* CLogger::GetLogFile() {
    CLogger& log = Instance();
    CsGuard guard(&m_crit);
    SYSTEMTIME now{};
    int64_t count = 0;
    oslayer::clock::LocalTimeAndCounter(now, count);
    if (log.m_bOpen && DayNumber(now) != log.m_day) log.Close();
    if (!log.m_bOpen) log.Open();
    // Nearly every line is GetLogFile()->Write(...): the line's own time
    // stamp may take this time instead of asking the clock again.
    log.m_stamp = now;
    log.m_stampCount = count;
    log.m_stampThread = pthread_self();  // no thread-local lookup, unlike GetCurrentThreadId
    return &log;
}

std::wstring CLogger::LogBase() {
    std::vector<wchar_t> buffer(MAX_PATH);
    std::wstring path;
    for (;;) {
        DWORD n = GetModuleFileName(nullptr, buffer.data(), (DWORD)buffer.size());
        if (n == 0) return std::wstring();
        if (n + 1 < buffer.size()) {
            path.assign(buffer.data(), n);
            break;
        }
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    // Only the file name's extension goes, never a dot of a folder.
    size_t slash = path.rfind(L'\\');
    size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path;
}

void CLogger::Open() {
    CsGuard guard(&m_crit);
    if (m_bOpen) return;
    std::wstring base = LogBase();
    if (base.empty()) return;
    wchar_t date[9];
    DWORD day = Today(date);
    std::wstring name = base + L"_" + date + L"_Log.zrlg";
    std::string host = oslayer::files::HostPath(name);

    std::error_code ec;
    bool exists = fs::exists(host, ec);
    if (ec) return;
    uintmax_t size = exists ? fs::file_size(host, ec) : 0;
    if (ec) return;  // there but not a readable file: leave it alone
    bool fresh = !exists || size == 0;
    if (!fresh) {
        std::string head;
        if (!ReadAll(host, head, kHeaderSize)) return;
        bool ours = head.size() == kHeaderSize && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0 &&
                    std::memcmp(head.data() + sizeof kMagic, m_key, kKeySize) == 0;
        if (!ours) {
            // Not one of our logs (an old plain log, a damaged file): keep its
            // bytes scrambled behind a new header.
            std::string content;
            if (!ReadAll(host, content, (size_t)size)) return;
            Encrypt(content.data(), content.size(), m_key);
            std::string temp = host + ".tmp";
            {
                std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                out.write(kMagic, sizeof kMagic);
                out.write(reinterpret_cast<const char*>(m_key), kKeySize);
                out.write(content.data(), (std::streamsize)content.size());
                out.flush();
                if (!out) {
                    out.close();
                    fs::remove(temp, ec);
                    return;
                }
            }
            fs::rename(temp, host, ec);
            if (ec) {
                fs::remove(temp, ec);
                return;
            }
        }
    }

    m_fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return;
    if (fresh) {
        char head[kHeaderSize];
        std::memcpy(head, kMagic, sizeof kMagic);
        std::memcpy(head + sizeof kMagic, m_key, kKeySize);
        if (!WriteWhole(m_fd, head, sizeof head)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    std::wmemcpy(m_szDate, date, 9);
    m_day = day;
    m_fileName = name;
    m_bOpen = true;
}

void CLogger::Close() {
    CsGuard guard(&m_crit);
    if (!m_bOpen) return;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_bOpen = false;
    m_fileName.clear();
}

void CLogger::Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, ...) {
    CsGuard guard(&m_crit);
    if (!m_bOpen) return;
    if (!level) level = L"";
    if (!module) module = L"";
    if (!format) format = L"";

    // The record is put together as bytes in one kept buffer, each piece
    // converted as it is appended; the text alone is kept wide for the feed.
    const bool record = std::wcscmp(level, L"DATA ") != 0;
    std::string& bytes = m_record;
    bytes.clear();
    if (record) {
        bytes += '[';
        AppendTime(bytes);
        bytes += "][";
        AppendAnsi(bytes, level);
        bytes += ']';
        if (*module) {
            bytes += '[';
            AppendAnsi(bytes, module);
            bytes += ']';
        }
        bytes += ' ';
    }
    std::wstring& text = m_text;
    text.clear();
    bool cut = false;
    va_list args;
    va_start(args, format);
    AppendLine(text, cut, format, args);
    va_end(args);

    if (record) {
        oslayer::text::AppendFromWide(bytes, text, CP_ACP);
        if (cut) bytes += "...";
        bytes += "\r\n";
        Encrypt(bytes.data(), bytes.size(), m_key);
        // One write per record: a record is never torn, and each is on disk
        // before Write returns.
        WriteWhole(m_fd, bytes.data(), bytes.size());
    }
    Feed(level, module, text.c_str());
    // An outsized line does not keep its room for the rest of the run.
    if (bytes.capacity() > kKeptChars) std::string().swap(bytes);
    if (text.capacity() > kKeptChars) std::wstring().swap(text);
}

void CLogger::Feed(const wchar_t* level, const wchar_t* module, const wchar_t* text) {
    if (Load(nLogReface) == 0) {
        // Stored only when it changes: a locked store on every line costs.
        if (Load(nLogIsTitle) != 1) Store(nLogIsTitle, 1);
        return;
    }
    HWND window = nPdaHwnd;
    if (Load(nLogIsTitle) == 1) {
        if (*module && window) {
            CopyText(m_pszTitle, module, kTitleChars);
            PostCopy(window, WAIT_CAPTION, m_pszTitle);
        }
        Store(nLogIsTitle, 0);
    }
    wchar_t* buffer = nullptr;
    UINT kind = 0;
    if (std::wcscmp(level, L"INFO ") == 0) {
        buffer = m_pszInfo;
        kind = WAIT_LINE_INFO;
    } else if (std::wcscmp(level, L"ERROR") == 0) {
        buffer = m_pszError;
        kind = WAIT_LINE_ERROR;
    } else if (std::wcscmp(level, L"DATA ") == 0) {
        buffer = m_pszData;
        kind = WAIT_LINE_DATA;
    } else if (std::wcscmp(level, L"DEBUG") == 0) {
        buffer = m_pszDebug;
        kind = WAIT_LINE_DEBUG;
    }
    // A null window would post into the logging thread's own queue.
    if (!buffer || !window) return;
    CopyText(buffer, text, kFeedChars);
    PostCopy(window, kind, buffer);
}

void CLogger::ClearLogFile(const wchar_t* pattern) {
    CLogger& log = Instance();
    std::wstring pat;
    if (pattern) {
        pat = pattern;
    } else {
        std::wstring base = LogBase();
        if (base.empty()) return;
        pat = base + L"_*_Log.*";
    }
    size_t slash = pat.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : pat.substr(0, slash);

    SYSTEMTIME st{};
    GetLocalTime(&st);
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    FILETIME local{}, midnight{};
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &midnight)) return;
    int64_t cutoff = FileTimeValue(midnight) - (int64_t)(Load(nLogPeriod) - 1) * kFileTimeDay;

    CsGuard guard(&m_crit);
    std::string openHost = log.m_bOpen ? oslayer::files::HostPath(log.m_fileName) : std::string();
    WIN32_FIND_DATA fd{};
    HANDLE find = FindFirstFile(pat.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (FileTimeValue(fd.ftCreationTime) >= cutoff) continue;
        std::wstring full = folder + L"\\" + fd.cFileName;
        // The file being written stays, whatever its age.
        std::error_code ec;
        if (!openHost.empty() && fs::equivalent(oslayer::files::HostPath(full), openHost, ec)) continue;
        DeleteFile(full.c_str());
    } while (FindNextFile(find, &fd));
    FindClose(find);
}

void CLogger::AppendTime(std::string& out) {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    // The time GetLogFile just took on this thread stands while its second
    // lasts; it serves one line only.
    SYSTEMTIME st{};
    const int64_t since = count.QuadPart - m_stampCount;
    if (m_stampCount >= 0 && pthread_equal(m_stampThread, pthread_self()) && since >= 0 &&
        (int64_t)m_stamp.wMilliseconds * 1000 + since < 1000000) {
        st = m_stamp;
    } else {
        GetLocalTime(&st);
    }
    m_stampCount = -1;
    uint64_t ms = 0;
    if (m_freq == 1000000) {
        ms = (uint64_t)count.QuadPart / 1000;  // the same result without two divisions by a variable
    } else if (m_freq > 0) {
        uint64_t c = (uint64_t)count.QuadPart, f = (uint64_t)m_freq;
        ms = c / f * 1000 + c % f * 1000 / f;
    }
    // "%04u-%02u-%02u %02u:%02u:%02u (%08ums)", put together by hand: it is
    // asked for on every line. The date and time part changes once a second
    // and is kept from the line before.
    auto digits = [](char* to, unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            to[i] = (char)('0' + value % 10);
            value /= 10;
        }
        // A value wider than its field (a year past 9999) keeps its other digits.
        char more[12];
        int n = 0;
        while (value) {
            more[n++] = (char)('0' + value % 10);
            value /= 10;
        }
        if (n) {
            std::memmove(to + n, to, (size_t)width);
            for (int i = 0; i < n; ++i) to[i] = more[n - 1 - i];
        }
        return width + n;
    };
    if (m_shownLength == 0 || st.wYear != m_shown.wYear || st.wMonth != m_shown.wMonth || st.wDay != m_shown.wDay ||
        st.wHour != m_shown.wHour || st.wMinute != m_shown.wMinute || st.wSecond != m_shown.wSecond) {
        char* to = m_shownText;
        to += digits(to, st.wYear, 4);
        *to++ = '-';
        to += digits(to, st.wMonth, 2);
        *to++ = '-';
        to += digits(to, st.wDay, 2);
        *to++ = ' ';
        to += digits(to, st.wHour, 2);
        *to++ = ':';
        to += digits(to, st.wMinute, 2);
        *to++ = ':';
        to += digits(to, st.wSecond, 2);
        *to++ = ' ';
        *to++ = '(';
        m_shownLength = (size_t)(to - m_shownText);
        m_shown = st;
    }
    char counter[16];  // a ten-digit counter at most
    int n = digits(counter, (unsigned)(uint32_t)ms, 8);
    out.append(m_shownText, m_shownLength).append(counter, (size_t)n).append("ms)");
}

void CLogger::Encrypt(char* buffer, size_t length, const unsigned char* key) {
    // Every key byte up to the first zero, in turn: that is one combined byte,
    // so the result does not depend on the position and twice restores.
    unsigned char k = 0;
    for (size_t i = 0; i < kKeySize && key[i]; ++i) k ^= key[i];
    // Eight bytes a step through a word, the rest one by one.
    const uint64_t wide = 0x0101010101010101ULL * k;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, buffer + i, 8);
        word ^= wide;
        std::memcpy(buffer + i, &word, 8);
    }
    for (; i < length; ++i) buffer[i] = (char)(buffer[i] ^ k);
}
