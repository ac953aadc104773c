/*
 * Passes Business's printf-style log calls to one shared macro, each with its own tag and level
 * gate, and widens narrow names for them.
 */
#include "BizLog.h"

#include "CDazovari.h"
#include "LogGates.h"

namespace biz {

using namespace general::log;

void LogDebug(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"DEBUG", DebugOn()); }
// The trailing space makes this tag as long as DEBUG and ERROR.
void LogInfo(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"INFO ", InfoOn()); }
void LogError(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"ERROR", ErrorOn()); }
void LogMarker(const wchar_t* module, const wchar_t* format, ...) { GENERAL_GATED_LOG(L"MARKER", MarkerOn()); }

std::wstring Wide(const std::string& text) { return CDazovari::CToWString(text); }

}  // namespace biz
