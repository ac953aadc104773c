/*
 * Appends formatted lines to a text file named after the program and the day, and deletes old
 * files on request. Callers go through GetLogFile, which creates the single instance, closes a
 * file whose day has passed and opens today's; Write then formats into a shared buffer, converts
 * the line to the ANSI code page and flushes it. One static critical section guards opening,
 * closing and writing, and it exists only once the instance is constructed. GetLogFile holds it
 * while calling Open and Close, which enter it again; the owning thread may do so.
 */
#include "CLogger.h"

#include <cstdarg>

long CLogger::nLogLevel = 3;
long CLogger::nLogPeriod = 7;
CRITICAL_SECTION CLogger::m_crit;

namespace {

constexpr int kTextChars = 4096;
constexpr unsigned long long kFileTimePerDay = 864000000000ULL;

// Leaves the section on every way out of a scope, including the early returns in Open, Close and
// Write.
class Hold {
public:
    explicit Hold(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~Hold() { LeaveCriticalSection(m_cs); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

std::wstring ProgramPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileName(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        // A result that fills the buffer may be cut, so the buffer doubles from 260 and the call
        // is repeated, until the path fits with room to spare or the size has reached 32768.
        if (n + 1 < buffer.size() || buffer.size() >= 32768) return buffer.substr(0, n);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

// Joins the two halves into one count of 100-nanosecond units, which can be subtracted and
// compared. The cast must come before the shift, or the high half would be lost.
unsigned long long AsNumber(const FILETIME& ft) {
    return static_cast<unsigned long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

}  // namespace

CLogger::CLogger() {
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency)) m_frequency = frequency.QuadPart;
    InitializeCriticalSection(&m_crit);
}

CLogger::~CLogger() {
    Close();
    DeleteCriticalSection(&m_crit);
}

CLogger* CLogger::GetLogFile() {
    // Never destroyed: threads may still log while the process ends.
    static CLogger* log = new CLogger;
    // Must follow the static above, whose constructor initializes this section. The day is tested
    // only here, so a caller that keeps the pointer past midnight goes on writing to the old file
    // until someone calls GetLogFile again. A failed opening is retried at the next call.
    Hold hold(&m_crit);
    if (log->m_open && log->m_date != Today()) log->Close();
    if (!log->m_open) log->Open();
    return log;
}

std::wstring CLogger::Today() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    wchar_t text[16];
    _snwprintf(text, 16, L"%04u%02u%02u", st.wYear, st.wMonth, st.wDay);
    return text;
}

std::wstring CLogger::ProgramBase() {
    std::wstring path = ProgramPath();
    size_t dot = path.rfind(L'.');
    size_t slash = path.rfind(L'\\');
    // A dot counts only after the last backslash: "C:\app\prog.exe" becomes "C:\app\prog", while
    // "C:\my.dir\prog" stays whole.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path;
}

void CLogger::Open() {
    Hold hold(&m_crit);
    if (m_open) return;
    m_date = Today();
    std::wstring name = ProgramBase() + L"_" + m_date + L"_Log.txt";
    m_file.clear();
    // Append mode lets a restart on the same day continue the file; binary mode keeps each line
    // feed a single byte.
    m_file.open(oslayer::files::HostPath(name), std::ios::binary | std::ios::app);
    m_open = m_file.good();
    if (!m_open) {
        m_file.close();
        m_file.clear();
        return;
    }
    m_text = new wchar_t[kTextChars]();
}

void CLogger::Close() {
    Hold hold(&m_crit);
    if (!m_open) return;
    m_file.close();
    m_file.clear();
    m_open = false;
    delete[] m_text;
    m_text = nullptr;
}

std::wstring CLogger::TimeText() const {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    unsigned long long ms = 0;
    LARGE_INTEGER counter{};
    if (m_frequency > 0 && QueryPerformanceCounter(&counter)) {
        auto count = static_cast<unsigned long long>(counter.QuadPart);
        auto frequency = static_cast<unsigned long long>(m_frequency);
        // Whole seconds and remainder are scaled apart so the product does not overflow with a
        // large count. At a frequency of 10000000, a count of 25000000 gives 2 * 1000 + 500 =
        // 2500. Without a counter the figure stays 0.
        ms = count / frequency * 1000 + count % frequency * 1000 / frequency;
    }
    wchar_t text[64];
    _snwprintf(text, 64, L"%04u-%02u-%02u %02u:%02u:%02u (%08I64ums)", st.wYear, st.wMonth, st.wDay, st.wHour,
               st.wMinute, st.wSecond, ms);
    return text;
}

void CLogger::Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, ...) {
    Hold hold(&m_crit);
    if (!m_open || !format) return;
    va_list args;
    va_start(args, format);
    m_text[0] = L'\0';
    int n = _vsnwprintf(m_text, kTextChars, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills or exceeds the buffer, so the last
    // place is set by hand: 4095 characters fit, 4096 count as cut.
    bool cut = n < 0 || n >= kTextChars;
    if (cut) m_text[kTextChars - 1] = L'\0';

    std::wstring line = L"[" + TimeText() + L"][" + (level ? level : L"") + L"]";
    if (module) line += std::wstring(L"[") + module + L"]";
    line += L" ";
    line += m_text;
    line += L"\n";
    std::string bytes = oslayer::text::FromWide(line, CP_ACP);
    m_file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_file.flush();
    if (cut) {
        m_file.write("...", 3);
        m_file.flush();
    }
}

void CLogger::ClearLogFile(const wchar_t* pattern) {
    SYSTEMTIME midnight{};
    GetLocalTime(&midnight);
    midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
    FILETIME today{};
    if (!SystemTimeToFileTime(&midnight, &today)) return;
    // Local midnight taken as a file time, as the files' times are compared.
    long long keptDays = nLogPeriod - 1;
    long long cutoff = static_cast<long long>(AsNumber(today)) - keptDays * static_cast<long long>(kFileTimePerDay);

    std::wstring pat = pattern ? std::wstring(pattern) : ProgramBase() + L"_*_Log.txt";
    size_t slash = pat.rfind(L'\\');
    // The search returns bare file names, so the pattern's folder has to be put back before
    // deleting.
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : pat.substr(0, slash + 1);
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(pat.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (static_cast<long long>(AsNumber(data.ftCreationTime)) < cutoff) DeleteFile((folder + data.cFileName).c_str());
    } while (FindNextFile(find, &data));
    FindClose(find);
}
