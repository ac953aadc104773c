/*
 * Tests the shared log level for the gates and hands formatted lines to the daily log.
 */
#include "LogGates.h"

#include <windows.h>

#include <string>

#include "CLogger.h"
#include "oslayer/text.h"

namespace general::log {
namespace {

// Exchanging 0 for 0 changes nothing and gives an atomic read.
LONG Level() { return InterlockedCompareExchange(&CLogger::nLogLevel, 0, 0); }

}  // namespace

bool DebugOn() { return Level() <= 0; }
bool InfoOn() { return Level() <= 2; }
bool ErrorOn() { return Level() <= 3; }
bool MarkerOn() { return Level() == 0; }

void WriteV(const wchar_t* level, const wchar_t* module, const wchar_t* format, va_list args) {
    std::wstring text = oslayer::text::VFormat(format, args);
    // Passed through %s so that percent signs in the finished text are not formatted again.
    CLogger::GetLogFile()->Write(level, module, L"%s", text.c_str());
}

}  // namespace general::log
