// The terminal's language identifier, from the environment.
#include <cstdlib>

#include "oslayer/text.h"

namespace {

// Both language queries read TERMINAL_LANGID anew on each call, accepting a decimal, octal or 0x
// number from 1 to 0xFFFF with nothing after it, and otherwise answer 2052.
constexpr LANGID kChinesePrc = 2052;

LANGID TerminalLangId() {
    const char* value = std::getenv("TERMINAL_LANGID");
    if (!value || !*value) return kChinesePrc;
    char* end = nullptr;
    unsigned long id = std::strtoul(value, &end, 0);
    if (*end != '\0' || id == 0 || id > 0xFFFF) return kChinesePrc;
    return static_cast<LANGID>(id);
}

}  // namespace

LANGID GetUserDefaultLangID() { return TerminalLangId(); }

LANGID GetSystemDefaultLangID() { return TerminalLangId(); }
