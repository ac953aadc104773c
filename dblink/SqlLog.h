// How failed statements reach the log: the statement, then the engine's
// message, both as ERROR lines of the caller's module text. Values of
// password columns are masked in the logged statement.
#pragma once

#include <string>

namespace dblink {
// The statement with the values of columns whose names hold "PASSWORD",
// "PASSWD" or "PWD" (any case) replaced by '***'.
std::wstring RedactSql(const std::wstring& sql);
void LogSqlFailure(const wchar_t* module, const std::wstring& sql, const wchar_t* message);
// Each behind its gate of General's LogGates.h.
void LogError(const wchar_t* module, const wchar_t* text);
void LogInfo(const wchar_t* module, const wchar_t* text);
}  // namespace dblink
