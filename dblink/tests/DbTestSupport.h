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
#include "testsupport/host_tools.h"

namespace dbtest {

namespace fs = std::filesystem;

// Every line of the process's log so far, as UTF-8.
inline std::string LogText() {
    CLogger::GetLogFile()->Close();
    return testsupport::RestoredLogs(testsupport::DeviceRoot());
}

inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

inline std::string U8(const std::wstring& w) { return oslayer::text::FromWide(w, CP_UTF8); }

inline std::string Host(const std::wstring& terminalPath) { return oslayer::files::HostPath(terminalPath); }

// The sqlite3 command-line tool on a host file: one query, plain output.
using testsupport::Sqlite3;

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
