// Internal: calendar arithmetic behind the SYSTEMTIME/FILETIME conversions.
#pragma once

#include <cstdint>

#include "oslayer/types.h"

namespace oslayer::clock {

constexpr int64_t kFileTimePerMs = 10000;
// FILETIME of 1970-01-01 00:00:00.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;

// False for fields out of range (month 13, 30 February, year before 1601 ...);
// the day of the week is not looked at.
bool SystemTimeToMs(const SYSTEMTIME& st, int64_t& unixMs);
// Fills every field, the day of the week (0 = Sunday) included.
void MsToSystemTime(int64_t unixMs, SYSTEMTIME& st);

// Seconds the host's zone is ahead of UTC at the given moment.
int64_t HostZoneOffsetSeconds(int64_t unixSeconds);

}  // namespace oslayer::clock
