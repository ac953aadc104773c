#include "BizLog.h"

#include <windows.h>

#include <cstdarg>

#include "CDazovari.h"
#include "CLogger.h"
#include "oslayer/text.h"

namespace biz {
namespace {

LONG Level() { return InterlockedCompareExchange(&CLogger::nLogLevel, 0, 0); }

void Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, va_list args) {
    std::wstring text = oslayer::text::VFormat(format, args);
    CLogger::GetLogFile()->Write(level, module, L"%s", text.c_str());
}

}  // namespace

#define BIZ_LOG(levelText, gate)              \
    if (!(gate)) return;                      \
    va_list args;                             \
    va_start(args, format);                   \
    Write(levelText, module, format, args);   \
    va_end(args)

void LogDebug(const wchar_t* module, const wchar_t* format, ...) { BIZ_LOG(L"DEBUG", Level() <= 0); }
void LogInfo(const wchar_t* module, const wchar_t* format, ...) { BIZ_LOG(L"INFO ", Level() <= 2); }
void LogError(const wchar_t* module, const wchar_t* format, ...) { BIZ_LOG(L"ERROR", Level() <= 3); }
void LogMarker(const wchar_t* module, const wchar_t* format, ...) { BIZ_LOG(L"MARKER", Level() == 0); }

#undef BIZ_LOG

std::wstring Wide(const std::string& text) { return CDazovari::CToWString(text); }

}  // namespace biz
