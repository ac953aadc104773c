// Shared by the engine and service-base tests: web actions against the
// back-end peer, the status notices a request posts, and the daily log read
// back through the independent descrambler.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "CLogger.h"
#include "WebActInfo.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace nettest {

inline WebActInfo Action(const std::string& hostPort, int timeoutSeconds = 30, const wchar_t* operType = L"SYS_01",
                         const wchar_t* path = L"jvt-pda-itf/pdahttpservice") {
    WebActInfo act;
    act.operType = operType;
    act.urlPath = path;
    act.host = oslayer::text::ToWide(hostPort, CP_UTF8);
    act.connectTimeout = timeoutSeconds;
    act.receiveTimeout = timeoutSeconds;
    act.sendTimeout = timeoutSeconds;
    return act;
}

// A loopback port that nothing listens on.
inline int ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The WM_STATUS_NOTIFY values posted to this thread's queue so far (no
// posting window is set, so a request's notices come to its own thread).
inline std::vector<LPARAM> TakeStatusNotices() {
    std::vector<LPARAM> values;
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_STATUS_NOTIFY, WM_STATUS_NOTIFY, PM_REMOVE)) {
        if (msg.wParam == STATUS_NETWORK) values.push_back(msg.lParam);
    }
    return values;
}

// Waits (real time, bounded) until the peer has recorded `count` requests.
inline bool WaitForRecords(const testsupport::BackendPeer& peer, size_t count, int realMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (peer.Records().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The process runs as \ZRPda\Telvane.exe on a frozen day, so its log is one
// known file.
inline void UseFixedLog() {
    SYSTEMTIME day{};
    day.wYear = 2014;
    day.wMonth = 3;
    day.wDay = 1;
    day.wHour = 8;
    oslayer::clock::FreezeLocalTime(&day);
    oslayer::files::SetModulePath(L"\\ZRPda\\Telvane.exe");
    CLogger::GetLogFile()->Close();
}

// The log as UTF-8 text, read back by General's descrambler.
inline std::string ReadFixedLog() {
    CLogger::GetLogFile()->Close();
    namespace fs = std::filesystem;
    fs::path script = testsupport::SourceFile("general/tests/zrlg_restore.py");
    std::string file = testsupport::HostFile(L"\\ZRPda\\Telvane_20140301_Log.zrlg");
    std::string command = "python3 '" + script.string() + "' '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    CLogger::GetLogFile();
    return out;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

}  // namespace nettest
