// The resumable downloader against the back-end peer's file modes; every
// successful case ends in a file equal to the source byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>
#include <windows.h>

#include "CHttpDownloader.h"
#include "HttpErrorText.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace {

using testsupport::BackendPeer;

const wchar_t kLocal[] = L"\\Windows\\base.zip";

// Byte i is i*131 + i/512 + seed, cut to 8 bits. The first term repeats after 256 bytes; the
// second moves the pattern on by one per 512-byte block. With seed 3, offset 0 holds 3, offset 1
// holds 134 and offset 512 holds 4, so a resume that writes a block at the wrong place shows up in
// the byte comparison.
std::string Source(size_t n, int seed = 3) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + (i >> 9) + seed) & 0xFF);
    return s;
}

// Widens byte by byte without a code page, which is right for ASCII text such as the peer's URLs.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Measures its deadline on the host's steady clock, not on oslayer's, so it still runs out when a
// test has scaled or stopped the simulated time. False means the condition did not hold within
// realMs.
bool WaitFor(const std::function<bool()>& cond, int realMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Fixture for one source file, one local file and one peer. Serve or ServeInTurn has to come
// before Url and Ranges, which dereference the peer, and before SameAsSource, which needs
// sourcePath.
class Download : public ::testing::Test {
protected:
    // The clock settings outlive a test object, so they are put back here, where a test that
    // stopped at a failed ASSERT also passes.
    void TearDown() override {
        oslayer::clock::SetManual(false);
        oslayer::clock::SetScale(1.0);
    }

    // The source file and a peer that serves it under /pkg/base.zip with the plan's extra keys.
    void Serve(const std::string& source, const std::string& planKeys = "", const std::string& more = "") {
        // planKeys are joined to the path inside the plan: "dropAfter":1500 gives
        // {"path":"<source>","dropAfter":1500}. A non-empty more takes the place of that whole
        // plan. A second call replaces the peer, so the request records start again from none.
        sourcePath = testsupport::DeviceRoot() + "/source.bin";
        testsupport::WriteHostFile(sourcePath, source);
        std::string plan = "{\"path\":\"" + sourcePath + "\"" + (planKeys.empty() ? "" : "," + planKeys) + "}";
        peer = std::make_unique<BackendPeer>("{\"files\":{\"/pkg/base.zip\":" + (more.empty() ? plan : more) + "}}");
    }
    // A list of plans used in turn, each over the same source file.
    void ServeInTurn(const std::string& source, const std::vector<std::string>& plans) {
        sourcePath = testsupport::DeviceRoot() + "/source.bin";
        testsupport::WriteHostFile(sourcePath, source);
        std::string list = "[";
        for (size_t i = 0; i < plans.size(); ++i) {
            if (i) list += ",";
            list += "{\"path\":\"" + sourcePath + "\"" + (plans[i].empty() ? "" : "," + plans[i]) + "}";
        }
        list += "]";
        peer = std::make_unique<BackendPeer>("{\"files\":{\"/pkg/base.zip\":" + list + "}}");
    }

    // The port belongs to the current peer, so a URL taken before another Serve does not lead to
    // the new one.
    std::wstring Url(const std::string& path = "/pkg/base.zip") const { return Wide(peer->Url(path)); }
    std::string LocalHost() const { return testsupport::HostFile(kLocal); }
    std::string Local() const { return testsupport::ReadHostFile(LocalHost()); }
    void SetLocal(const std::string& bytes) { testsupport::WriteHostFile(LocalHost(), bytes); }

    // cmp says the local file is the source, byte for byte.
    bool SameAsSource() const {
        std::string cmd = "cmp -s '" + sourcePath + "' '" + LocalHost() + "'";
        return std::system(cmd.c_str()) == 0;
    }

    // Requests the peer saw for the file, with their Range headers.
    std::vector<std::string> Ranges() const {
        std::vector<std::string> out;
        // One entry per request in the order of arrival; "-" stands for a request without a Range
        // header, which keeps a fresh start apart from a resume in the comparisons.
        for (const std::string& rec : peer->Records()) {
            Json::Value v;
            Json::Reader().parse(rec, v);
            out.push_back(v["headers"].get("range", "-").asString());
        }
        return out;
    }

    // Runs the download on the calling thread. retries counts the attempts in total, the first
    // included: 1 means no second try. The result is 0 for success, otherwise an HTTP status or a
    // WinINet error. The downloader belongs to the caller, who can ask for its progress
    // afterwards.
    unsigned long RunSync(int retries, CHttpDownloader& d, const std::wstring& url) {
        d.m_nRetries = retries;
        EXPECT_EQ(d.InitDownloadInfo(url.c_str(), kLocal), 1);
        return d.DoDownload();
    }

    std::string sourcePath;
    std::unique_ptr<BackendPeer> peer;
};

// The callback gets no user pointer, so the log is static and keeps its contents from one test to
// the next; a test clears both fields before it starts a download.
struct ProgressLog {
    static inline std::vector<int> percent;
    static inline int calls = 0;
    static void OnProgress(CHttpDownloader* d, HWND) {
        ++calls;
        percent.push_back(d->GetProgress());
    }
};

TEST_F(Download, FreshFileInFourReads) {
    Serve(Source(3000));
    ProgressLog::percent.clear();
    ProgressLog::calls = 0;
    CHttpDownloader d;
    d.SetProgressCallback(ProgressLog::OnProgress);
    EXPECT_EQ(d.GetProgress(), 0);
    EXPECT_EQ(RunSync(1, d, Url()), 0u);
    EXPECT_EQ(ProgressLog::calls, 4);
    // The values fit reads of 1024 bytes: 1024*100/3000 = 34, 2048*100/3000 = 68, then 3000 bytes
    // make 100. The fourth call brings no new bytes and repeats 100.
    EXPECT_EQ(ProgressLog::percent, (std::vector<int>{34, 68, 100, 100}));
    int64_t done = 0, total = 0;
    EXPECT_EQ(d.GetProgress(done, total), 100);
    EXPECT_EQ(done, 3000);
    EXPECT_EQ(total, 3000);
    EXPECT_TRUE(SameAsSource());
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"-"}));
}

TEST_F(Download, PartialFileResumesWithARange) {
    const std::string source = Source(3000);
    Serve(source);
    SetLocal(source.substr(0, 1000));
    CHttpDownloader d;
    EXPECT_EQ(RunSync(1, d, Url()), 0u);
    int64_t done = 0, total = 0;
    d.GetProgress(done, total);
    // The total is that of the whole file, the 1000 bytes already there included, not the 2000
    // that the resumed answer carries.
    EXPECT_EQ(total, 3000);
    EXPECT_TRUE(SameAsSource());
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
}

// Each mode breaks the body off once; the next attempt resumes where the file ends.
TEST_F(Download, BrokenBodiesAreResumedByTheNextAttempt) {
    // At this scale the 30 s pass in about 300 real ms.
    oslayer::clock::SetScale(0.01);  // the stall waits out a 30 s receive time-out
    // range is what the second request has to ask for. "-" means nothing usable came, so it starts
    // from byte 0. The reset case leaves it empty, because a connection reset can discard bytes
    // that were sent but not yet read, and the resume point is then not fixed.
    const struct {
        const char* what;
        std::string firstPlan;
        std::string range;
    } cases[] = {
        {"drop", "\"dropAfter\":1500", "bytes=1500-"},
        {"reset", "\"dropAfter\":1500,\"reset\":true", ""},
        {"stall", "\"stallAfter\":2048", "bytes=2048-"},
        {"close without an answer", "\"close\":true", "-"},
        {"server error", "\"status\":500,\"body\":\"<html>busy</html>\"", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The seed is the first letter of the case's name, so the content changes between most
        // cases; the two names in "s" share one.
        const std::string source = Source(5000, static_cast<int>(c.what[0]));
        ServeInTurn(source, {c.firstPlan, ""});
        // Without this the finished file of the case before would be there, and the first request
        // would carry a Range.
        std::remove(LocalHost().c_str());
        CHttpDownloader d;
        EXPECT_EQ(RunSync(3, d, Url()), 0u);
        EXPECT_TRUE(SameAsSource());
        auto ranges = Ranges();
        // Three attempts are allowed and two are used: the first success ends the loop. ASSERT
        // rather than EXPECT, since both entries are indexed below.
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "-");
        if (!c.range.empty()) {
            EXPECT_EQ(ranges[1], c.range);
        }
        peer.reset();
    }
}

// Without a length the early close looks like the end of the body; the total
// of the Content-Range still tells that the file is not whole.
TEST_F(Download, ShortBodyWithTheTotalKnownIsResumed) {
    const std::string source = Source(5000);
    ServeInTurn(source, {"\"noContentLength\":true,\"dropAfter\":1500", ""});
    SetLocal(source.substr(0, 1000));
    {
        CHttpDownloader once;
        // One attempt adds 1500 bytes to the 1000 there, so the file ends at 2500 of 5000. The
        // total from the Content-Range turns what looks like a normal end into an error.
        EXPECT_EQ(RunSync(1, once, Url()), static_cast<unsigned long>(ERROR_INTERNET_CONNECTION_ABORTED));
        EXPECT_EQ(Local(), source.substr(0, 2500));
    }
    CHttpDownloader d;
    // The peer goes on to its second plan, since the turn counts requests and not downloaders. The
    // file left at 2500 bytes sets the new range, and the two recorded requests show that one
    // attempt was enough here.
    EXPECT_EQ(RunSync(2, d, Url()), 0u);
    EXPECT_TRUE(SameAsSource());
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-", "bytes=2500-"}));
}

TEST_F(Download, ShortBodyWithoutMoreAttemptsFails) {
    const std::string source = Source(5000);
    Serve(source, "\"dropAfter\":1500");
    CHttpDownloader d;
    unsigned long result = RunSync(1, d, Url());
    // Here the Content-Length promised 5000 bytes, so the end after 1500 is recognised as a broken
    // connection even on a fresh download.
    EXPECT_EQ(result, static_cast<unsigned long>(ERROR_INTERNET_CONNECTION_ABORTED));
    // What came stays for a later download to continue.
    EXPECT_EQ(Local(), source.substr(0, 1500));
}

TEST_F(Download, AResumeAnsweredWithTheWholeFileStartsOver) {
    const std::string source = Source(4000);
    Serve(source, "\"ignoreRange\":true");
    // The old bytes are all 'x' and not a prefix of the source: appending the full answer would
    // give 5000 bytes, and keeping the first 1000 would leave the wrong content. Just a truncated
    // and rewritten file passes.
    SetLocal(std::string(1000, 'x'));
    CHttpDownloader d;
    EXPECT_EQ(RunSync(1, d, Url()), 0u);
    EXPECT_TRUE(SameAsSource());
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=1000-"}));
}

TEST_F(Download, ErrorPagesNeverReachTheFile) {
    const std::string source = Source(3000);
    // result is the HTTP status itself, handed back by DoDownload. The 302 is reported like the
    // other failures and its Location is not followed.
    const struct {
        const char* what;
        std::string path;
        std::string plan;
        unsigned long result;
    } cases[] = {
        {"no such file", "/pkg/missing.zip", "", 404},
        {"not found page", "/pkg/base.zip", "\"status\":404,\"body\":\"<html>Not Found</html>\"", 404},
        {"server error", "/pkg/base.zip", "\"status\":500,\"body\":\"oops\"", 500},
        {"redirect", "/pkg/base.zip", "\"status\":302,\"headers\":{\"Location\":\"/x\"},\"body\":\"moved\"", 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(source, c.plan);
        SetLocal(source.substr(0, 700));
        CHttpDownloader d;
        EXPECT_EQ(RunSync(2, d, Url(c.path)), c.result);
        // The 700 bytes of an earlier download survive both attempts, so a later one can still
        // resume from them.
        EXPECT_EQ(Local(), source.substr(0, 700));
        // A bad status uses up the attempts: two allowed, two requests seen.
        EXPECT_EQ(peer->Records().size(), 2u);
        peer.reset();
    }
}

TEST_F(Download, RangesThatDoNotContinueTheFile) {
    const std::string source = Source(3000);
    // A 206 that starts elsewhere ends the download and leaves the file alone.
    Serve(source, "\"contentRange\":\"bytes 0-1999/3000\"");
    SetLocal(source.substr(0, 1000));
    {
        CHttpDownloader d;
        // The request asks for bytes from 1000 on and the answer begins at 0. Writing it at the
        // end of the file would corrupt it. Three attempts are allowed but one request is made, so
        // this error, unlike a bad status, is not retried.
        EXPECT_EQ(RunSync(3, d, Url()), static_cast<unsigned long>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
        EXPECT_EQ(Local(), source.substr(0, 1000));
        EXPECT_EQ(peer->Records().size(), 1u);
    }
    // A 206 without Content-Range likewise.
    Serve(source, "\"ignoreRange\":true,\"status\":206");
    {
        // The local file still holds the 1000 bytes from the block above, which is why this
        // request has a Range too. The count of 1 is that of the new peer.
        CHttpDownloader d;
        EXPECT_EQ(RunSync(3, d, Url()), static_cast<unsigned long>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
        EXPECT_EQ(Local(), source.substr(0, 1000));
        EXPECT_EQ(peer->Records().size(), 1u);
    }
}

TEST_F(Download, NothingLeftToFetch) {
    const std::string source = Source(3000);
    Serve(source);
    // Already whole: the server answers 416 and the download is done.
    SetLocal(source);
    {
        CHttpDownloader d;
        EXPECT_EQ(RunSync(1, d, Url()), 0u);
        // No body byte arrives in this run, yet the progress has to read 100.
        EXPECT_EQ(d.GetProgress(), 100);
        EXPECT_TRUE(SameAsSource());
    }
    // Longer than the server's file: it cannot be continued and starts over.
    SetLocal(source + "tail");
    {
        CHttpDownloader d;
        // The file has 3004 bytes against the server's 3000, so the answer to its range must not
        // be taken for "already whole". The comparison fails if the four extra bytes stay.
        EXPECT_EQ(RunSync(2, d, Url()), 0u);
        EXPECT_TRUE(SameAsSource());
    }
}

TEST_F(Download, ProgressPastTwoGigaPercentFitsIn64Bits) {
    // 24 << 20 is 25,165,824 bytes; times 100 that is 2,516,582,400, above the 2,147,483,647 a
    // signed 32-bit value holds. A 32-bit product would go negative near the end of the download.
    const size_t size = 24u << 20;  // bytes x 100 passes 2^31
    Serve(Source(size));
    static std::atomic<int> worst;
    static std::atomic<int> last;
    worst = 0;
    last = 0;
    CHttpDownloader d;
    // The lambda captures nothing and works on the two statics. A percentage that falls or passes
    // 100 sets worst to -1, and later good values do not clear it.
    d.SetProgressCallback([](CHttpDownloader* self, HWND) {
        int p = self->GetProgress();
        if (p < last || p > 100) worst = -1;
        last = p;
    });
    EXPECT_EQ(RunSync(1, d, Url()), 0u);
    EXPECT_EQ(worst.load(), 0);
    EXPECT_EQ(last.load(), 100);
    EXPECT_TRUE(SameAsSource());
}

TEST_F(Download, UnreachableServerAndBadAddress) {
    peer = std::make_unique<BackendPeer>();
    const int port = peer->Port();
    // The stopped peer leaves a port number on which nothing listens, so the connection is
    // refused.
    peer->Stop();
    CHttpDownloader d;
    EXPECT_EQ(RunSync(1, d, L"http://127.0.0.1:" + std::to_wstring(port) + L"/pkg/base.zip"),
              static_cast<unsigned long>(ERROR_INTERNET_CANNOT_CONNECT));

    CHttpDownloader bad;
    // InitDownloadInfo accepts this text, as RunSync expects 1 from it; the address is rejected in
    // DoDownload. Which error comes back is left open.
    EXPECT_NE(RunSync(3, bad, L"no address at all"), 0u);

    CHttpDownloader missingFolder;
    // The folder of the local path does not exist, so preparation already fails with 0, and Start
    // reports the same.
    EXPECT_EQ(missingFolder.InitDownloadInfo(L"http://127.0.0.1/x", L"\\NoSuchFolder\\x.zip"), 0);
    EXPECT_EQ(missingFolder.Start(L"http://127.0.0.1/x", L"\\NoSuchFolder\\x.zip", nullptr, nullptr), 0);
}

// Filled on the downloader's thread and read on the test's, hence the atomics. calls is raised
// last, so a reader who sees the new count also sees the result and thread of that call. Tests
// reset calls alone; the other two may hold an earlier test's values until OnDone runs.
struct DoneLog {
    static inline std::atomic<int> calls{0};
    static inline std::atomic<int> result{-1};
    static inline std::atomic<DWORD> thread{0};
    static void OnDone(CHttpDownloader*, int r, HWND wnd) {
        EXPECT_EQ(wnd, reinterpret_cast<HWND>(0x1234));
        result = r;
        thread = GetCurrentThreadId();
        ++calls;
        throw 1;  // dropped by the downloader
    }
};

TEST_F(Download, OnItsOwnThread) {
    Serve(Source(10000));
    DoneLog::calls = 0;
    CHttpDownloader d;
    // OnDone compares the window it is given with this value, so it has to be set before Start.
    d.m_hUserWnd = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(d.Start(Url().c_str(), kLocal, DoneLog::OnDone, nullptr), 1);
    // The log is complete once the thread has ended; reading it earlier would race with the
    // callback.
    d.WaitThreadEnd();
    EXPECT_EQ(DoneLog::calls.load(), 1);
    EXPECT_EQ(DoneLog::result.load(), 0);
    EXPECT_NE(DoneLog::thread.load(), GetCurrentThreadId());
    EXPECT_TRUE(SameAsSource());
}

TEST_F(Download, AbortCutsAStalledDownload) {
    Serve(Source(10000), "\"stallAfter\":3072");
    DoneLog::calls = 0;
    CHttpDownloader d;
    d.m_hUserWnd = reinterpret_cast<HWND>(0x1234);
    d.m_nRetries = 5;
    ASSERT_EQ(d.Start(Url().c_str(), kLocal, DoneLog::OnDone, nullptr), 1);
    // 3072*100/10000 is 30 in whole percent: the bytes before the stall are in, and the read is
    // now blocked.
    ASSERT_TRUE(WaitFor([&] { return d.GetProgress() == 30; }));
    // WaitQuit tells whether quitting was requested, not whether the thread has ended; nobody has
    // asked yet.
    EXPECT_EQ(d.WaitQuit(0), 0);
    // With time to wait, Abort breaks the blocked read, and the callback has come by the time it
    // returns. Four attempts remain, but the peer sees no second request, and the 3072 bytes stay
    // in the file.
    d.Abort(1000);
    EXPECT_EQ(DoneLog::calls.load(), 1);
    EXPECT_NE(DoneLog::result.load(), 0);
    EXPECT_EQ(peer->Records().size(), 1u);
    EXPECT_EQ(Local(), Source(10000).substr(0, 3072));
}

TEST_F(Download, AbortWithoutTimeOnlySignals) {
    Serve(Source(10000), "\"stallAfter\":3072");
    oslayer::clock::SetManual(true);  // the stalled read waits until the clock moves
    DoneLog::calls = 0;
    CHttpDownloader d;
    d.m_hUserWnd = reinterpret_cast<HWND>(0x1234);
    d.m_nRetries = 5;
    ASSERT_EQ(d.Start(Url().c_str(), kLocal, DoneLog::OnDone, nullptr), 1);
    ASSERT_TRUE(WaitFor([&] { return d.GetProgress() == 30; }));
    d.Abort(0);
    // The request to quit is set while the thread is still in its read, as the missing callback on
    // the next line shows.
    EXPECT_EQ(d.WaitQuit(0), 1);
    EXPECT_EQ(DoneLog::calls.load(), 0);
    // The blocked read ends with the receive time-out; no further attempt follows.
    oslayer::clock::Advance(60000);
    d.WaitThreadEnd();
    oslayer::clock::SetManual(false);
    EXPECT_EQ(DoneLog::calls.load(), 1);
    EXPECT_NE(DoneLog::result.load(), 0);
    EXPECT_EQ(peer->Records().size(), 1u);
}

struct Probe : CHttpDownloader {
    static inline std::atomic<int> destroyed{0};
    // The base destructor is virtual, so a delete through a CHttpDownloader pointer is counted
    // here too.
    ~Probe() override { ++destroyed; }
};

TEST_F(Download, AutoDeleteEndsWithTheObjectGone) {
    Serve(Source(3000));
    Probe::destroyed = 0;
    auto* sync = new Probe;
    // The downloader deletes itself at the end, so it has to come from new, and the pointer is
    // dead once DoDownload returns; the test uses just the returned value.
    sync->m_bAutoDelete = 1;
    sync->m_nRetries = 6;
    ASSERT_EQ(sync->InitDownloadInfo(Url().c_str(), kLocal), 1);
    EXPECT_EQ(sync->DoDownload(), 0u);
    EXPECT_EQ(Probe::destroyed.load(), 1);
    EXPECT_TRUE(SameAsSource());

    // Removed so that the second run transfers the file again instead of finding it whole.
    std::remove(LocalHost().c_str());
    DoneLog::calls = 0;
    auto* async = new Probe;
    async->m_bAutoDelete = 1;
    async->m_hUserWnd = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(async->Start(Url().c_str(), kLocal, DoneLog::OnDone, nullptr), 1);
    // The object may be gone at any moment after Start, so WaitThreadEnd cannot be called on it.
    // The static counter is watched instead: one from the synchronous run and one from this run
    // make 2.
    EXPECT_TRUE(WaitFor([] { return Probe::destroyed.load() == 2; }));
    EXPECT_EQ(DoneLog::result.load(), 0);
    EXPECT_TRUE(SameAsSource());
}

TEST_F(Download, FailureTextsForTheResult) {
    // The results of a failed download read as the error texts the task shows.
    EXPECT_EQ(LookupHttpErrorText(ERROR_INTERNET_CONNECTION_ABORTED), L"Connection Aborted");
    EXPECT_EQ(LookupHttpErrorText(ERROR_HTTP_INVALID_SERVER_RESPONSE), L"Invalid Server Response");
}

}  // namespace
