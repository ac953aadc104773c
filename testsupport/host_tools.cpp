/*
 * Runs command-line tools through popen and returns what they print. Sqlite3 and RestoredLog quote
 * their arguments and go through Shell, and RestoredLogs joins the RestoredLog text of each match.
 * Exit codes are dropped, so callers judge by the text alone.
 */
#include "testsupport/host_tools.h"

#include <cstdio>
#include <filesystem>

#include "testsupport/device_root.h"

namespace testsupport {

std::string Shell(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    // Single quotes allow no escape inside, so each one closes the word, adds \' and reopens it:
    // a'b becomes 'a'\''b'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Sqlite3(const std::string& hostFile, const std::string& sql) {
    return Shell("sqlite3 -batch " + ShellQuote(hostFile) + " " + ShellQuote(sql) + " 2>&1");
}

std::string RestoredLog(const std::string& hostFile) {
    static const std::string script = SourceFile("general/tests/zrlg_restore.py");
    return Shell("python3 " + ShellQuote(script) + " " + ShellQuote(hostFile) + " 2>/dev/null");
}

std::string RestoredLogs(const std::string& hostFolder) {
    std::string text;
    // With ec, a folder that cannot be opened gives no entries instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder, ec))
        if (entry.path().extension() == ".zrlg") text += RestoredLog(entry.path().string());
    return text;
}

}  // namespace testsupport
