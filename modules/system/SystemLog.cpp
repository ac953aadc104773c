/*
 * Four variadic entry points that differ only in level tag and gate, both handed to one shared
 * macro.
 */
#include "SystemLog.h"

#include "LogGates.h"

namespace systemlog {

using namespace general::log;

void Debug(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"DEBUG", DebugOn()); }
void Info(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"INFO ", InfoOn()); }
void Error(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"ERROR", ErrorOn()); }
// Shares the gate of Debug; only the tag tells the lines apart.
void Data(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"DATA ", DebugOn()); }

}  // namespace systemlog
