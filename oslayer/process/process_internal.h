// Inside the layer: the list of running processes of a device root
// (<root>/.oslayer/proc/<pid>), kept by every process that loads the layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "oslayer/types.h"

namespace oslayer::process {

// Registers this process under the current device root and executable
// terminal path; moves the entry when either changed since.
void EnsureRegistered();

// Kernel start time of a process (from /proc), 0 when it does not exist. With
// the pid it tells a process apart from a later one that reuses the pid.
uint64_t StartTimeOf(pid_t pid);
bool IsRunning(pid_t pid, uint64_t startTime);

// The full 32-bit exit code a process of this root left behind (the host
// keeps only 8 bits of it).
void WriteExitCode(pid_t pid, uint64_t startTime, DWORD code);
std::optional<DWORD> ReadExitCode(pid_t pid, uint64_t startTime, bool consume);

struct Registered {
    pid_t pid = 0;
    uint64_t startTime = 0;
    std::wstring exePath;  // terminal path
};
// The entry of a running process of this root.
std::optional<Registered> FindRegistered(pid_t pid);

}  // namespace oslayer::process
