// OutputDebugString goes to an in-process trace that tests can read, and to
// stderr when TERMINAL_TRACE is set.
#pragma once

#include <string>
#include <vector>

#include "oslayer/types.h"

void OutputDebugString(LPCWSTR text);

namespace oslayer::debug {
std::vector<std::wstring> Trace();
void ClearTrace();
}  // namespace oslayer::debug
