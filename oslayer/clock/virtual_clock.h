// Internal to the layer: what the wait machinery needs of the virtual clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace oslayer::clock {

// The real moment at which virtual time reaches `virtualMs` (NowMs units);
// time_point::max() while the clock is manual, as only Advance moves it then.
std::chrono::steady_clock::time_point RealTimeOf(uint64_t virtualMs);

// Virtual microseconds since the layer started.
int64_t NowUs();
// NowUs for a real moment the caller already read, so one clock read serves
// several uses.
int64_t NowUsAt(std::chrono::steady_clock::time_point real);

// The 32-bit tick count (wraps after 49.7 days, or when ForceTickCount says).
uint32_t TickCount();

}  // namespace oslayer::clock
