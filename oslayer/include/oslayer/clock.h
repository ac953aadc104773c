// The virtual clock: every sleep, time-out, tick count and local time goes
// through here, so tests can run a 5 s wait in milliseconds.
#pragma once

#include "oslayer/types.h"

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

void GetLocalTime(LPSYSTEMTIME st);
BOOL SetLocalTime(const SYSTEMTIME* st);
void GetSystemTime(LPSYSTEMTIME st);
BOOL SetSystemTime(const SYSTEMTIME* st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace oslayer::clock {
// Virtual milliseconds per real millisecond is 1/scale: a scale of 0.01 makes
// a 5000 ms wait take 50 real ms. Read from TERMINAL_CLOCK_SCALE at start.
void SetScale(double scale);
double Scale();

// Manual mode: virtual time stands still until Advance moves it; sleeping and
// waiting threads whose deadline is reached wake up.
void SetManual(bool manual);
bool IsManual();
void Advance(DWORD milliseconds);

// Virtual milliseconds since the layer started (monotonic, 64-bit).
uint64_t NowMs();

// Makes GetTickCount report `tick` now, to test wrap-around.
void ForceTickCount(DWORD tick);

// GetLocalTime and QueryPerformanceCounter's count of one moment, from one
// clock read.
void LocalTimeAndCounter(SYSTEMTIME& st, int64_t& counter);

// Freezes GetLocalTime at the given time (nullptr thaws it). Test hook.
void FreezeLocalTime(const SYSTEMTIME* st);
}  // namespace oslayer::clock
