// The terminal's calendar time. System time is the host's UTC, running on
// the virtual clock, plus an offset that SetSystemTime/SetLocalTime keep in
// "<root>/.oslayer/clock", so every process of one device root agrees and
// the host clock is never touched. Local time is system time in the host's
// zone (the terminal and its host are taken to sit in one zone).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "clock/time_convert.h"
#include "clock/virtual_clock.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"

namespace oslayer::clock {
namespace {

struct FileSignature {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    off_t size = -1;
    bool operator==(const FileSignature&) const = default;
};

struct CalendarState {
    std::mutex lock;
    bool started = false;
    int64_t hostEpochUs = 0;  // host UTC when virtual time was 0
    std::string loadedPath;
    std::optional<FileSignature> loadedSignature;
    int64_t offsetMs = 0;
    std::optional<int64_t> frozenLocalMs;
    int64_t checkedNs = INT64_MIN / 2;  // host time of the last look at the offset file
    // The fields of the last local second asked for: the log asks many times a second.
    int64_t shownSecond = INT64_MIN;
    SYSTEMTIME shown{};
};

CalendarState& C() {
    static CalendarState* state = new CalendarState;
    return *state;
}

std::string OffsetFilePath() { return oslayer::files::DeviceRoot() + "/.oslayer/clock"; }

std::optional<FileSignature> Signature(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileSignature{st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
}

int64_t ReadOffset(const std::string& path) {
    std::ifstream in(path);
    std::string key;
    long long value = 0;
    if (in >> key >> value && key == "system_offset_ms") return value;
    return 0;
}

// Re-reads the offset when another process (or another root) changed it.
// A change by another process (or of the device root) is looked for at most
// once a millisecond:
// the log stamps every line with the local time, and a stat per line cost
// more than the rest of the line.
void RefreshLocked(CalendarState& c, std::chrono::steady_clock::time_point real) {
    int64_t hostNs = std::chrono::duration_cast<std::chrono::nanoseconds>(real.time_since_epoch()).count();
    if (!c.loadedPath.empty() && hostNs - c.checkedNs < 1000000) return;
    c.checkedNs = hostNs;
    std::string path = OffsetFilePath();
    auto sig = Signature(path);
    if (path == c.loadedPath && sig == c.loadedSignature) return;
    c.loadedPath = path;
    c.loadedSignature = sig;
    c.offsetMs = sig ? ReadOffset(path) : 0;
}

void StartLocked(CalendarState& c) {
    if (c.started) return;
    auto hostUs = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    c.hostEpochUs = hostUs - NowUs();
    c.started = true;
}

int64_t UtcNowMsLocked(CalendarState& c) {
    StartLocked(c);
    return (c.hostEpochUs + NowUs()) / 1000;
}

int64_t ZoneMs(int64_t utcMs) { return HostZoneOffsetSeconds(utcMs / 1000) * 1000; }

int64_t LocalToUtc(int64_t localMs) {
    int64_t guess = localMs - ZoneMs(localMs);
    return localMs - ZoneMs(guess);
}

// System time and the virtual counter (NowUs) of one moment: the clock is
// read once for the offset check and the time.
int64_t SystemNowMsLocked(CalendarState& c, int64_t* counterUs = nullptr) {
    if (c.frozenLocalMs) {
        if (counterUs) *counterUs = NowUs();
        return LocalToUtc(*c.frozenLocalMs);
    }
    StartLocked(c);
    auto real = std::chrono::steady_clock::now();
    RefreshLocked(c, real);
    int64_t us = NowUsAt(real);
    if (counterUs) *counterUs = us;
    return (c.hostEpochUs + us) / 1000 + c.offsetMs;
}

// Written beside the target and renamed over it, so a reader never sees half.
bool WriteOffsetLocked(CalendarState& c, int64_t offsetMs) {
    std::string path = OffsetFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "system_offset_ms " << offsetMs << "\n";
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    c.loadedPath = path;
    c.loadedSignature = Signature(path);
    c.offsetMs = offsetMs;
    return true;
}

BOOL SetSystemMs(int64_t systemMs) {
    CalendarState& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!WriteOffsetLocked(c, systemMs - UtcNowMsLocked(c))) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    // A frozen clock shows what was set, as the device would.
    if (c.frozenLocalMs) c.frozenLocalMs = systemMs + ZoneMs(systemMs);
    return TRUE;
}

}  // namespace

void FreezeLocalTime(const SYSTEMTIME* st) {
    CalendarState& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    int64_t ms = 0;
    if (st && SystemTimeToMs(*st, ms))
        c.frozenLocalMs = ms;
    else
        c.frozenLocalMs.reset();
}

void LocalTimeAndCounter(SYSTEMTIME& st, int64_t& counter) {
    CalendarState& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.frozenLocalMs) {
        counter = NowUs();
        MsToSystemTime(*c.frozenLocalMs, st);
        return;
    }
    int64_t system = SystemNowMsLocked(c, &counter);
    int64_t local = system + ZoneMs(system);
    int64_t second = local >= 0 ? local / 1000 : -((-local + 999) / 1000);
    if (second != c.shownSecond) {
        MsToSystemTime(second * 1000, c.shown);
        c.shownSecond = second;
    }
    st = c.shown;
    st.wMilliseconds = static_cast<WORD>(local - second * 1000);
}

}  // namespace oslayer::clock

using namespace oslayer::clock;

void GetSystemTime(LPSYSTEMTIME st) {
    if (!st) return;
    CalendarState& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    MsToSystemTime(SystemNowMsLocked(c), *st);
}

void GetLocalTime(LPSYSTEMTIME st) {
    if (!st) return;
    int64_t counter;
    LocalTimeAndCounter(*st, counter);
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
    if (!ft) return;
    CalendarState& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto value = static_cast<uint64_t>(SystemNowMsLocked(c) * kFileTimePerMs + kUnixEpochFileTime);
    ft->dwLowDateTime = static_cast<DWORD>(value);
    ft->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

BOOL SetSystemTime(const SYSTEMTIME* st) {
    int64_t ms = 0;
    if (!st || !SystemTimeToMs(*st, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetSystemMs(ms);
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
    int64_t ms = 0;
    if (!st || !SystemTimeToMs(*st, ms)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetSystemMs(LocalToUtc(ms));
}
