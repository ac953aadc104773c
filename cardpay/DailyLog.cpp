/*
 * Appends UTF-8 lines to one log file per calendar day beside the executable, and deletes old log
 * files by their creation time. The Debug functions build their text first and then fetch the
 * logger through Instance, which closes a file left from an earlier day and opens the current one
 * before Write adds the line. One mutex guards the stream while it is opened, written or closed.
 * glLogOff is tested in the Debug functions and not in Write, so a direct Write call logs
 * regardless of it.
 */
#include "DailyLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PayConvert.h"
#include "PayGlobals.h"
#include "oslayer/files.h"
#include "oslayer/text.h"

namespace {

uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

std::wstring ExePath() {
    wchar_t path[128] = {};
    GetModuleFileName(nullptr, path, 128);
    return path;
}

// Everything from the last '.' of the program's path replaced by `tail`.
std::wstring ExeStem(const std::wstring& tail) {
    std::wstring path = ExePath();
    size_t dot = path.rfind(L'.');
    size_t slash = path.rfind(L'\\');
    // A dot before the last backslash belongs to a folder: for C:\a.b\pay the tail is added to the
    // whole path instead of replacing ".b\pay".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + tail;
}

std::wstring DateText(const SYSTEMTIME& st) { return oslayer::text::Format(L"%04u%02u%02u", st.wYear, st.wMonth, st.wDay); }

}  // namespace

DailyLog* DailyLog::Instance() {
    static DailyLog* instance = [] {
        auto* log = new DailyLog;
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        // The fallback of 1000 keeps the divisor in Write from ever being zero.
        log->frequency_ = f.QuadPart > 0 ? f.QuadPart : 1000;
        atexit([] { DailyLog::Instance()->Close(); });
        return log;
    }();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The change of day is noticed only here, so callers should fetch the instance for each line;
    // a pointer kept past midnight goes on writing to the old file.
    if (instance->open_ && DateText(now) != instance->date_) instance->Close();
    if (!instance->open_) instance->Open();
    return instance;
}

std::string DailyLog::PathFor(const SYSTEMTIME& day) {
    return oslayer::files::HostPath(ExeStem(L"_" + DateText(day) + L"_Log.txt"));
}

void DailyLog::Open() {
    if (open_) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::lock_guard<std::mutex> guard(lock_);
    std::string path = PathFor(now);
    // Append mode lets several runs on one day share the file. If the open fails, open_ stays
    // false, Write drops its lines, and the next Instance call tries again.
    stream_ = fopen(path.c_str(), "ab");
    if (!stream_) return;
    date_ = DateText(now);
    open_ = true;
}

void DailyLog::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) return;
    fclose(stream_);
    stream_ = nullptr;
    open_ = false;
}

void DailyLog::Write(const wchar_t* level, const wchar_t* tag, const wchar_t* format, ...) {
    if (!open_ || !format) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Tested again under the lock, because Close may have run while this thread waited for it.
    if (!open_) return;
    va_list args;
    va_start(args, format);
    std::wstring message = oslayer::text::VFormat(format, args);
    va_end(args);
    if (message.size() > 4095) message = message.substr(0, 4095) + L"...";
    SYSTEMTIME st{};
    GetLocalTime(&st);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Multiplying before dividing keeps the milliseconds: 25,000,000 counts at 10,000,000 a second
    // give 2500. The 32-bit result wraps after about 49.7 days.
    auto ms = static_cast<uint32_t>(static_cast<uint64_t>(counter.QuadPart) * 1000 / static_cast<uint64_t>(frequency_));
    std::wstring line = oslayer::text::Format(L"[%04u-%02u-%02u %02u:%02u:%02u (%08ums)][%s]", st.wYear, st.wMonth,
                                              st.wDay, st.wHour, st.wMinute, st.wSecond, ms, level ? level : L"");
    if (tag) line += L"[" + std::wstring(tag) + L"]";
    line += L" " + message + L"\n";
    std::string bytes = oslayer::text::FromWide(line, CP_UTF8);
    fwrite(bytes.data(), 1, bytes.size(), stream_);
    fflush(stream_);
}

void CleanupDailyLogs(const wchar_t* pattern) {
    std::wstring glob = pattern ? std::wstring(pattern) : ExeStem(L"_*_Log.txt");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME nowFt{};
    SystemTimeToFileTime(&now, &nowFt);
    const uint64_t day = 24ull * 3600 * 10000000;
    // FILETIME counts units of 100 ns. Keeping 3 days puts the limit 48 hours back; a setting of 1
    // or less puts it at the present moment.
    uint64_t limit = Ticks(nowFt) - static_cast<uint64_t>(glLogKeepDays > 0 ? glLogKeepDays - 1 : 0) * day;
    // The search returns bare names, so the folder is put back in front. Without a backslash, npos
    // + 1 is 0 and the folder stays empty.
    std::wstring folder = glob.substr(0, glob.rfind(L'\\') + 1);
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile(glob.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> old;
    do {
        FILETIME local{};
        // File times are UTC while the limit comes from local time, so both must be on the same
        // clock before they are compared.
        FileTimeToLocalFileTime(&data.ftCreationTime, &local);
        if (Ticks(local) < limit) old.push_back(folder + data.cFileName);
    } while (FindNextFile(find, &data));
    FindClose(find);
    for (const auto& file : old) DeleteFile(file.c_str());
}

void DebugLogA(const char* format, ...) {
    if (glLogOff > 0 || !format) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf cuts by bytes and may stop inside a two-byte character, so the end is set again
    // before the conversion.
    text[GbkSafeLength(text, 2047)] = '\0';
    std::wstring wide = oslayer::text::ToWide(text, CP_ACP);
    // Passed as an argument, not as the format, so that a percent sign in the finished text is not
    // interpreted a second time.
    DailyLog::Instance()->Write(L"DEBUG", nullptr, L"%s", wide.c_str());
}

void DebugLogW(const wchar_t* format, ...) {
    if (glLogOff > 0 || !format) return;
    va_list args;
    va_start(args, format);
    std::wstring message = oslayer::text::VFormat(format, args);
    va_end(args);
    DailyLog::Instance()->Write(L"DEBUG", nullptr, L"%s", message.c_str());
}

void DebugHexDump(const char* title, const uint8_t* data, int length) {
    if (glLogOff > 0 || !data || length < 0) return;
    // 1023 bytes give 2046 hex digits, which just fit the 2048-byte buffer of DebugLogA; a long
    // title pushes the last digits out.
    if (length > 1023) length = 1023;
    std::vector<char> hex(2 * length + 1);
    BcdToAsciiZ(hex.data(), data, 2 * length);
    DebugLogA("%s%s", title ? title : "", hex.data());
}

std::string MaskCardNo(const char* cardNo) {
    std::string card = cardNo ? cardNo : "";
    // With ten characters or fewer, the first six and last four would reveal everything, so all
    // are starred. Sixteen digits keep six stars in the middle.
    if (card.size() <= 10) return std::string(card.size(), '*');
    return card.substr(0, 6) + std::string(card.size() - 10, '*') + card.substr(card.size() - 4);
}
