// The level gates callers put before their own lines of the daily log
// (CLogger::nLogLevel: 0 DEBUG, 1 DATA, 2 INFO, 3 ERROR), and one way to
// write such a line from a variadic function.
#pragma once

#include <cstdarg>

namespace general::log {

bool DebugOn();   // level 0
bool InfoOn();    // level up to 2
bool ErrorOn();   // level up to 3
bool MarkerOn();  // level exactly 0

// One line formatted by the layer's wide formatter, written as it is.
void WriteV(const wchar_t* level, const wchar_t* module, const wchar_t* format, va_list args);

}  // namespace general::log

// The body of `void F(const wchar_t* module, const wchar_t* format, ...)`:
// writes the line with `levelText` when `open` holds.
#define GENERAL_GATED_LOG(levelText, open)                                 \
    do {                                                                   \
        if (!(open)) return;                                               \
        va_list gatedLogArgs;                                              \
        va_start(gatedLogArgs, format);                                    \
        ::general::log::WriteV(levelText, module, format, gatedLogArgs);   \
        va_end(gatedLogArgs);                                              \
    } while (0)
