// Shared helpers of the DbLink tests: the log read back with the
// independent descrambler, the sqlite3 command-line tool, COM per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CLogger.h"
#include "oslayer/com.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"

namespace dbtest {

namespace fs = std::filesystem;

inline std::string Run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Every line of the process's log so far, as UTF-8.
inline std::string LogText() {
    CLogger::GetLogFile()->Close();
    fs::path script = testsupport::SourceFile("general/tests/zrlg_restore.py");
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::DeviceRoot(), ec)) {
        if (entry.path().extension() == ".zrlg")
            text += Run("python3 " + Quote(script.string()) + " " + Quote(entry.path().string()) + " 2>/dev/null");
    }
    return text;
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

inline std::string U8(const std::wstring& w) { return oslayer::text::FromWide(w, CP_UTF8); }

inline std::string Host(const std::wstring& terminalPath) { return oslayer::files::HostPath(terminalPath); }

// The sqlite3 command-line tool on a host file: one query, plain output.
inline std::string Sqlite3(const std::string& hostFile, const std::string& sql) {
    return Run("sqlite3 -batch " + Quote(hostFile) + " " + Quote(sql) + " 2>&1");
}

inline std::string ReadBytes(const std::string& hostFile) {
    std::error_code ec;
    if (!fs::exists(hostFile, ec)) return std::string();
    return testsupport::ReadHostFile(hostFile);
}

// COM for the test's thread, as every thread of the system has it.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace dbtest
