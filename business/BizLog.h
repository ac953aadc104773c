// Business's log lines with the callers' level gates of the daily log:
// DEBUG and MARKER at level 0, INFO up to 2, ERROR up to 3.
#pragma once

#include <string>

namespace biz {
void LogDebug(const wchar_t* module, const wchar_t* format, ...);
void LogInfo(const wchar_t* module, const wchar_t* format, ...);
void LogError(const wchar_t* module, const wchar_t* format, ...);
void LogMarker(const wchar_t* module, const wchar_t* format, ...);
// Task names are narrow (ASCII) texts.
std::wstring Wide(const std::string& text);
}  // namespace biz
