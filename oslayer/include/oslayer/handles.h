// Queries on the handle table for callers that keep handles beside other
// opaque values.
#pragma once

#include "oslayer/types.h"

namespace oslayer {
// True while `h` names an open object of the layer's handle table. No side
// effects (the last error is untouched).
bool IsOpenHandle(HANDLE h);
}  // namespace oslayer
