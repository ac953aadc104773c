/*
 * Gives tests a window that logs task codes, open databases in a device folder and a local
 * backend. PeerTest's SetUp starts COM and the clock, then opens the databases, then makes the
 * user record and the frame. The backend starts only when the test body calls StartPeer, which
 * must come before Requests or AllRecords, because both read through the peer pointer. The window
 * procedure finds its NoticeFrame through one global pointer, so the newest frame gets the codes.
 */
#include "SystemTestSupport.h"

#include <cstdio>
#include <filesystem>

#include "CDazovari.h"
#include "CDbLink.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"
#include "testsupport/host_tools.h"

namespace fs = std::filesystem;

namespace systest {
namespace {

const wchar_t* kFrameClass = L"SystemTestFrame";
// One frame per test at a time.
NoticeFrame* g_frame = nullptr;

}  // namespace

NoticeFrame::NoticeFrame() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &NoticeFrame::Proc;
    wc.lpszClassName = kFrameClass;
    // From the second frame on the class already exists and this call fails; the result is ignored
    // because the window can still be created from the first registration.
    RegisterClass(&wc);
    g_frame = this;
    m_hwnd = CreateWindowEx(0, kFrameClass, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

NoticeFrame::~NoticeFrame() {
    if (m_hwnd) DestroyWindow(m_hwnd);
    // When a frame replaces another by assignment, the new one is constructed before the old one
    // is destroyed. The pointer then already names the new frame and must stay.
    if (g_frame == this) g_frame = nullptr;
}

LRESULT CALLBACK NoticeFrame::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MODULE_NOTIFY) {
        NoticeFrame* self = g_frame;
        // The handle test drops codes for any window but the current frame's. On Windows,
        // InSendMessage is true only for a message sent by another thread.
        if (self && self->m_hwnd == hwnd) self->m_notices.push_back({message, wParam, lParam, InSendMessage() != FALSE});
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void NoticeFrame::Pump() {
    MSG msg;
    while (PeekMessage(&msg, m_hwnd, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

std::vector<Notice> NoticeFrame::Codes() {
    Pump();
    return m_notices;
}

Notice NoticeFrame::Only() {
    std::vector<Notice> codes = Codes();
    EXPECT_EQ(codes.size(), 1u);
    // An empty run gives a zeroed Notice, so the test can go on to its other checks after the
    // recorded failure.
    return codes.empty() ? Notice{} : codes.back();
}

void SystemTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    oslayer::clock::SetScale(0.01);
}

void SystemTest::TearDown() {
    CModuleDA::CloseDbConnect();
    CoUninitialize();
}

void SystemTest::OpenDatabases() {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    ASSERT_TRUE(CModuleDA::m_BaseDataDB && CModuleDA::m_BaseDataDB->IsOpen());
    ASSERT_TRUE(CModuleDA::m_BusinessDB && CModuleDA::m_BusinessDB->IsOpen());
}

std::string Host(const std::wstring& terminalPath) { return oslayer::files::HostPath(terminalPath); }

std::wstring AppPath() { return CDazovari::GetAppPath(); }

std::string Sqlite3(const std::string& hostFile, const std::string& sql) { return testsupport::Sqlite3(hostFile, sql); }

std::string BaseDataFile() { return Host(AppPath() + L"\\Modules\\ZRBaseDataDB.db3"); }

void WriteFile(const std::wstring& terminalPath, const std::string& bytes) {
    fs::path host = Host(terminalPath);
    fs::create_directories(host.parent_path());
    testsupport::WriteHostFile(host.string(), bytes);
}

std::string ReadFile(const std::wstring& terminalPath) {
    std::string host = Host(terminalPath);
    std::error_code ec;
    // A missing file reads as an empty string; a test that must tell the two apart asks Exists.
    if (!fs::exists(host, ec)) return std::string();
    return testsupport::ReadHostFile(host);
}

bool Exists(const std::wstring& terminalPath) {
    std::error_code ec;
    return fs::exists(Host(terminalPath), ec);
}

std::string LogText() {
    CLogger::GetLogFile()->Close();
    return testsupport::RestoredLogs(testsupport::DeviceRoot());
}

std::string U8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }
std::wstring W(const std::string& utf8) { return oslayer::text::ToWide(utf8, CP_UTF8); }

}  // namespace systest

#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "SystemConfig.h"

namespace systest {

Json::Value Parse(const std::string& text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// FastWriter ends its text with a line feed, so an empty array is compared with "[]\n".
std::string Text(const Json::Value& value) { return Json::FastWriter().write(value); }

Json::Value Scenario(const std::string& name) {
    std::string path = testsupport::SourceFile("testpeers/backend/scenarios/" + name + ".json");
    return Parse(testsupport::ReadHostFile(path));
}

void PeerTest::SetUp() {
    SystemTest::SetUp();
    OpenDatabases();
    // The record is made once and outlives the test, so a test that depends on user fields sets
    // them itself.
    if (!theBiz.pUserInfo) theBiz.pUserInfo = new BaseUserInfo();
    frame = std::make_unique<NoticeFrame>();
}

void PeerTest::TearDown() {
    frame.reset();
    peer.reset();
    SystemTest::TearDown();
}

void ForgetConfigCaches() {
    for (ConfigInfo* table : {CZrMcConfig::m_ConfigData, SystemConfigTable}) {
        for (int i = 0; i < CZrMcConfig::kTableRows; ++i) {
            // The strings must come from new[]. Setting the pointer to null keeps a second call
            // from freeing the same text again.
            delete[] table[i].strValue;
            table[i].strValue = nullptr;
            table[i].intValue = -1;
        }
    }
}

// The order matters: the port is known only once the new peer runs, so the ini file is written
// last. Keys in extraIni follow SERVERINDEX and fall into [SERVER_ADDRESS] unless the text opens
// with a section header of its own.
void PeerTest::StartPeer(const Json::Value& scenario, const std::string& extraIni) {
    ForgetConfigCaches();
    peer.reset();
    peer = std::make_unique<testsupport::BackendPeer>(Text(scenario));
    std::string port = std::to_string(peer->Port());
    WriteFile(AppPath() + L"\\McConfig.ini",
              "[SERVER_ADDRESS]\r\nKARNIP=127.0.0.1\r\nKARNPORT=" + port + "\r\nQVSIP=127.0.0.1\r\nQVSPORT=" + port +
                  "\r\nPDAIP=127.0.0.1\r\nPDAPORT=" + port + "\r\nSERVERINDEX=0\r\n" + extraIni);
}

std::vector<Json::Value> PeerTest::AllRecords() {
    std::vector<Json::Value> out;
    for (const std::string& line : peer->Records()) out.push_back(Parse(line));
    return out;
}

std::vector<Json::Value> PeerTest::Requests(const std::string& operType) {
    std::vector<Json::Value> out;
    for (const Json::Value& rec : AllRecords()) {
        // A record without operType reads as an empty string here, so it is left out of a search
        // for a named type.
        if (rec["operType"].asString() == operType) out.push_back(rec);
    }
    return out;
}

}  // namespace systest
