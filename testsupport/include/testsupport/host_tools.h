// Host programs a test reads its results with: the shell, the sqlite3 tool
// and the independent descrambler of the daily logs.
#pragma once

#include <string>

namespace testsupport {

// The command's standard output; "<popen failed>" when it could not start.
std::string Shell(const std::string& command);
// The text as one single-quoted shell word.
std::string ShellQuote(const std::string& text);
// One query of the sqlite3 tool on a host file: its plain output and errors.
std::string Sqlite3(const std::string& hostFile, const std::string& sql);
// A daily log file as plain UTF-8 lines (general/tests/zrlg_restore.py).
std::string RestoredLog(const std::string& hostFile);
// Every .zrlg file below the host folder, restored, in directory order.
std::string RestoredLogs(const std::string& hostFolder);

}  // namespace testsupport
