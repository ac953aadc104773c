#include "SystemLog.h"

#include <windows.h>

#include <cstdarg>
#include <string>

#include "CLogger.h"
#include "oslayer/text.h"

namespace systemlog {
namespace {

LONG Level() { return InterlockedCompareExchange(&CLogger::nLogLevel, 0, 0); }

void Write(const wchar_t* level, const wchar_t* module, const wchar_t* format, va_list args) {
    std::wstring text = oslayer::text::VFormat(format, args);
    CLogger::GetLogFile()->Write(level, module, L"%s", text.c_str());
}

}  // namespace

#define SYS_LOG(levelText, gate)            \
    if (!(gate)) return;                    \
    va_list args;                           \
    va_start(args, format);                 \
    Write(levelText, module, format, args); \
    va_end(args)

void Debug(const wchar_t* module, const wchar_t* format, ...) { SYS_LOG(L"DEBUG", Level() <= 0); }
void Info(const wchar_t* module, const wchar_t* format, ...) { SYS_LOG(L"INFO ", Level() <= 2); }
void Error(const wchar_t* module, const wchar_t* format, ...) { SYS_LOG(L"ERROR", Level() <= 3); }
void Data(const wchar_t* module, const wchar_t* format, ...) { SYS_LOG(L"DATA ", Level() <= 0); }

#undef SYS_LOG

}  // namespace systemlog
