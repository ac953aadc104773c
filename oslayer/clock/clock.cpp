// The virtual clock: virtual time runs at 1/scale of real time, or only
// when Advance moves it (manual mode).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "clock/virtual_clock.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::clock {
namespace {

using Steady = std::chrono::steady_clock;

struct State {
    std::mutex lock;
    bool manual = false;
    double scale = 1.0;
    Steady::time_point baseReal = Steady::now();
    int64_t baseVirtualUs = 0;  // virtual time at baseReal
    int64_t tickOffsetMs = 0;   // GetTickCount = NowMs + tickOffsetMs
};

double ScaleFromEnvironment() {
    const char* text = getenv("TERMINAL_CLOCK_SCALE");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double scale = strtod(text, &end);
    if (end == text || !(scale > 0.0) || scale > 1e6) return 1.0;
    return scale;
}

// Never destroyed: static destructors of other libraries still sleep and log.
State& S() {
    static State* state = [] {
        auto* s = new State;
        s->scale = ScaleFromEnvironment();
        return s;
    }();
    return *state;
}

int64_t VirtualUsAtLocked(const State& s, Steady::time_point now) {
    // A moment read before a rebase counts as the rebase: time never runs back.
    if (s.manual || now <= s.baseReal) return s.baseVirtualUs;
    auto real = std::chrono::duration_cast<std::chrono::microseconds>(now - s.baseReal).count();
    return s.baseVirtualUs + static_cast<int64_t>(static_cast<double>(real) / s.scale);
}

int64_t VirtualUsLocked(const State& s) { return VirtualUsAtLocked(s, Steady::now()); }

// Restarts the real/virtual mapping from now, before its parameters change.
void RebaseLocked(State& s) {
    s.baseVirtualUs = VirtualUsLocked(s);
    s.baseReal = Steady::now();
}

}  // namespace

int64_t NowUs() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return VirtualUsLocked(s);
}

int64_t NowUsAt(Steady::time_point real) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return VirtualUsAtLocked(s, real);
}

uint64_t NowMs() { return static_cast<uint64_t>(NowUs() / 1000); }

Steady::time_point RealTimeOf(uint64_t virtualMs) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.manual || virtualMs >= static_cast<uint64_t>(INT64_MAX / 1000)) return Steady::time_point::max();
    double realUs = (static_cast<double>(virtualMs) * 1000.0 - static_cast<double>(s.baseVirtualUs)) * s.scale;
    auto now = Steady::now();
    auto sinceBase = std::chrono::duration_cast<std::chrono::microseconds>(now - s.baseReal).count();
    // At most a day ahead: the waiter re-checks on waking.
    double aheadUs = std::clamp(realUs - static_cast<double>(sinceBase), 0.0, 86400e6);
    return now + std::chrono::microseconds(static_cast<int64_t>(aheadUs) + 1);
}

void SetScale(double scale) {
    if (!(scale > 0.0)) return;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        RebaseLocked(s);
        s.scale = scale;
    }
    kernel::WakeAfterClockChange();
}

double Scale() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.scale;
}

void SetManual(bool manual) {
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        RebaseLocked(s);
        s.manual = manual;
    }
    kernel::WakeAfterClockChange();
}

bool IsManual() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.manual;
}

void Advance(DWORD milliseconds) {
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        s.baseVirtualUs += static_cast<int64_t>(milliseconds) * 1000;
    }
    kernel::WakeAfterClockChange();
}

void ForceTickCount(DWORD tick) {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.tickOffsetMs = static_cast<int64_t>(tick) - VirtualUsLocked(s) / 1000;
}

uint32_t TickCount() {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<DWORD>(static_cast<uint64_t>(VirtualUsLocked(s) / 1000 + s.tickOffsetMs));
}

}  // namespace oslayer::clock

void Sleep(DWORD milliseconds) {
    // Sleep(0) gives up the rest of the time slice, as on the terminal.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    oslayer::kernel::Wait(nullptr, 0, false, milliseconds);
}

DWORD GetTickCount() { return oslayer::clock::TickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = oslayer::clock::NowUs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000;
    return TRUE;
}
