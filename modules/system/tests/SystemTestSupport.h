// Shared pieces of the system module's tests: COM and a fast clock per test,
// the two databases opened in the test's device root, a frame window that
// records the task codes, and host-side helpers.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace systest {

struct Notice {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool sent = false;
};

// A window on the creating thread that records WM_MODULE_NOTIFY.
class NoticeFrame {
public:
    NoticeFrame();
    ~NoticeFrame();
    NoticeFrame(const NoticeFrame&) = delete;
    NoticeFrame& operator=(const NoticeFrame&) = delete;

    HWND Handle() const { return m_hwnd; }
    // Serves posted messages already queued.
    void Pump();
    // The WM_MODULE_NOTIFY codes (wParam) in arrival order.
    std::vector<Notice> Codes();
    // The one code of the run; fails the test when there is not exactly one.
    Notice Only();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = nullptr;
    std::vector<Notice> m_notices;
};

// COM on the test's thread and a clock at 1/100 of real time.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens both process-wide databases in the device root.
    void OpenDatabases();
};

// Host path of a terminal path.
std::string Host(const std::wstring& terminalPath);
// The program folder as a terminal path ("\ZRPda").
std::wstring AppPath();
// Runs one query with the sqlite3 tool on a host file.
std::string Sqlite3(const std::string& hostFile, const std::string& sql);
std::string BaseDataFile();
void WriteFile(const std::wstring& terminalPath, const std::string& bytes);
std::string ReadFile(const std::wstring& terminalPath);
bool Exists(const std::wstring& terminalPath);
std::string LogText();
std::string U8(const std::wstring& text);
std::wstring W(const std::string& utf8);

}  // namespace systest

#include <json/json.h>

#include <memory>

#include "testsupport/backend_peer.h"

namespace systest {

// A scenario of testpeers/backend/scenarios as JSON.
Json::Value Scenario(const std::string& name);
std::string Text(const Json::Value& value);
Json::Value Parse(const std::string& text);

// Row caches of both key tables read the file again.
void ForgetConfigCaches();

// The peer for one test, with McConfig.ini pointing every server at it and
// a logged-in user record in theBiz.
class PeerTest : public SystemTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void StartPeer(const Json::Value& scenario, const std::string& extraIni = std::string());
    // The recorded requests of one operType.
    std::vector<Json::Value> Requests(const std::string& operType);
    std::vector<Json::Value> AllRecords();

    std::unique_ptr<testsupport::BackendPeer> peer;
    std::unique_ptr<NoticeFrame> frame;
};

}  // namespace systest
