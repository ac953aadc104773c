// The system module's log lines, with the level gates of the daily log:
// DEBUG and DATA at level 0, INFO up to 2, ERROR up to 3.
#pragma once

namespace systemlog {
void Debug(const wchar_t* module, const wchar_t* format, ...);
void Info(const wchar_t* module, const wchar_t* format, ...);
void Error(const wchar_t* module, const wchar_t* format, ...);
void Data(const wchar_t* module, const wchar_t* format, ...);
}  // namespace systemlog
