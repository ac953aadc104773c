/*
 * Tells whether a handle is in the table, ruling out pseudo handles before Lookup can resolve one.
 */
#include "oslayer/handles.h"

#include "kernel/handle_table.h"

bool oslayer::IsOpenHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    if (h == kernel::kCurrentProcessHandle || h == kernel::kCurrentThreadHandle) return false;
    return kernel::Lookup(h) != nullptr;
}
