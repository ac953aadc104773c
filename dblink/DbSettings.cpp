/*
 * Reads the environment on each call; an empty variable counts as unset.
 */
#include "DbSettings.h"

#include <cstdlib>

#include "oslayer/text.h"

namespace dblink {

std::wstring DatabasePassword() {
    const char* set = std::getenv("TERMINAL_DB_PASSWORD");
    if (set && *set) return oslayer::text::ToWide(set, CP_UTF8);
    return L"zq";
}

}  // namespace dblink
