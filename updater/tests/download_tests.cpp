// The resumable download against the back-end peer: what is written for
// each answer, what is posted, and what is asked on a resume.
#include <gtest/gtest.h>

#include <filesystem>

#include "HttpDownFile.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace {

using testsupport::HostFile;

// Byte i is the low byte of i * 31 plus i / 256, and it must match the body the peer sends for a
// plan that gives only a size. Byte 1 is 31 and byte 256 is 1, not 0 again, so neighbouring
// 256-byte blocks differ and a resume that appends at a wrong offset shows up in the comparison.
std::string PeerBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 31 + (i >> 8)) & 0xFF);
    return s;
}

// A window of the test's thread that keeps what the download posts.
struct Notify {
    HWND hwnd = nullptr;
    Notify() {
        // Posted messages wait in the queue of the thread that created the window, so the window
        // must be created and drained on the same thread.
        hwnd = CreateWindowEx(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    ~Notify() { DestroyWindow(hwnd); }
    // PeekMessage does not block, so this returns what is queued now and removes it; a second call
    // would give only later messages. Both range ends are included, and a message above WM_USER +
    // 400 would go unnoticed.
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> Drain() {
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
        MSG msg;
        while (PeekMessage(&msg, hwnd, WM_USER, WM_USER + 400, PM_REMOVE)) got.emplace_back(msg.message, msg.wParam, msg.lParam);
        return got;
    }
};

struct DownloadCase {
    const char* what;
    const char* plan;            // the peer's plan for /pkg.zip
    // The marker keeps "no file" apart from an existing empty file.
    std::string localBefore;     // bytes of the local file; "<none>" for no file
    int result;
    std::string after;           // the local file afterwards
    // Null skips the check; it does not assert that no Range was sent.
    const char* rangeAsked;      // the Range of the last request, or null
};

TEST(HttpDownFile, WritesOnlyWhatBelongsToTheFile) {
    const std::string full = PeerBytes(3000);
    // A complete local file of 3000 bytes asks from offset 3000, one past the last byte 2999, and
    // the resulting 416 must count as success. With 3005 local bytes the same status must lead to
    // a new download.
    const DownloadCase cases[] = {
        {"fresh", R"({"size": 3000})", "<none>", 0, full, nullptr},
        {"dropped, then resumed by range", R"([{"size": 3000, "dropAfter": 1000}, {"size": 3000}])", "<none>", 0,
         full, "bytes=1000-"},
        {"partial file continued", R"({"size": 3000})", full.substr(0, 1200), 0, full, "bytes=1200-"},
        {"a 200 to a resume starts over", R"({"size": 3000, "ignoreRange": true})", std::string(700, 'x'), 0, full,
         "bytes=700-"},
        {"416 with the whole file is complete", R"({"size": 3000})", full, 0, full, "bytes=3000-"},
        {"416 for a longer local file starts over", R"({"size": 3000})", full + "extra", 0, full, nullptr},
        {"an error page is never written", R"({"status": 404, "body": "<html>gone</html>"})", "<none>", -1, "",
         nullptr},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::BackendPeer peer(std::string(R"({"files": {"/pkg.zip": )") + c.plan + "}}");
        const std::wstring local = L"\\ZRPda\\DownLoad\\ZRPdaClient.zip";
        // The cases share one local path, so the file left by the previous case would otherwise be
        // resumed here.
        std::filesystem::remove(HostFile(local));
        if (c.localBefore != "<none>") testsupport::WriteHostFile(HostFile(local), c.localBefore);
        std::filesystem::create_directories(HostFile(L"\\ZRPda\\DownLoad"));
        Notify notify;
        updater::CHttpDownFile down;
        down.SetNotifyWindow(notify.hwnd);
        down.SetAttempts(3);
        // Widening character by character is enough because the URL is plain ASCII.
        std::string url = peer.Url("/pkg.zip");
        EXPECT_EQ(down.StartDownloadSync(std::wstring(url.begin(), url.end()), local), c.result);
        EXPECT_EQ(testsupport::ReadHostFile(HostFile(local)), c.after);
        auto records = peer.Records();
        ASSERT_FALSE(records.empty());
        if (c.rangeAsked) {
            bool asked = false;
            for (const auto& r : records) asked |= r.find(c.rangeAsked) != std::string::npos;
            EXPECT_TRUE(asked) << records.back();
        }
        auto posted = notify.Drain();
        bool complete = false;
        // A progress message with wParam 1 reports completion and carries the total size. The last
        // such message decides, so a wrong size there fails the case.
        for (auto [msg, w, l] : posted)
            if (msg == updater::WM_DOWN_PROGRESS && w == 1) complete = (DWORD)l == 3000;
        EXPECT_EQ(complete, c.result == 0);
    }
}

TEST(HttpDownFile, ALocalFileThatCannotBeWrittenIsAFailure) {
    testsupport::BackendPeer peer(R"({"files": {"/pkg.zip": {"size": 3000}}})");
    std::filesystem::create_directories(HostFile(L"\\ZRPda\\DownLoad\\ZRPdaClient.zip"));  // a folder in the way
    Notify notify;
    updater::CHttpDownFile down;
    down.SetNotifyWindow(notify.hwnd);
    down.SetAttempts(3);
    std::string url = peer.Url("/pkg.zip");
    EXPECT_EQ(down.StartDownloadSync(std::wstring(url.begin(), url.end()), L"\\ZRPda\\DownLoad\\ZRPdaClient.zip"), -1);
    bool failed = false;
    for (auto [msg, w, l] : notify.Drain()) {
        EXPECT_FALSE(msg == updater::WM_DOWN_PROGRESS && w == 1) << "never reported as complete";
        failed |= msg == updater::WM_DOWN_FAILED;
    }
    EXPECT_TRUE(failed);
}

TEST(HttpDownFile, OnlyHttpAndHttpsAreFetched) {
    updater::CHttpDownFile down;
    down.SetAttempts(3);
    // A refused scheme gives -2, distinct from the -1 of a failed transfer.
    EXPECT_EQ(down.StartDownloadSync(L"ftp://127.0.0.1/pkg.zip", L"\\ZRPda\\x.zip"), -2);
}

}  // namespace
