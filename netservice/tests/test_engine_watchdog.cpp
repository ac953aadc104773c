// The watchdog that cuts off a hung request, and the process-wide lock that
// sends one request at a time. The clock is manual: the 120 s pass by
// Advance, the peer's delays are real but short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CNetService.h"
#include "test_engine_support.h"

namespace {

using nettest::Action;
using nettest::TakeStatusNotices;
using oslayer::clock::Advance;
using oslayer::clock::NowMs;

// Waits real time for a flag, at most `ms`.
bool WaitFor(const std::atomic<bool>& flag, int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!flag) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One PostData on a thread of its own, with what that thread saw.
struct Poster {
    CNetService& net;
    WebActInfo act;
    std::atomic<bool> done{false};
    bool result = false;
    uint64_t endedAt = 0;
    std::vector<LPARAM> notices;
    std::thread thread;

    Poster(CNetService& n, WebActInfo a) : net(n), act(std::move(a)) {
        thread = std::thread([this] {
            result = net.PostData("", act);
            endedAt = NowMs();
            notices = TakeStatusNotices();
            done = true;
        });
    }
    ~Poster() {
        if (thread.joinable()) thread.join();
    }
};

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override { oslayer::clock::SetManual(true); }
    void TearDown() override { oslayer::clock::SetManual(false); }
};

TEST_F(Watchdog, CutsOffARequestAfter120SecondsWithTimeout) {
    testsupport::BackendPeer peer(R"({"routes": {"/hang": [{"hang": true}, {"body": "next"}]}})");
    CNetService net;
    // The action's own time-outs lie beyond the watchdog's limit.
    WebActInfo act = Action(peer.HostPort(), 600, L"X", L"hang");
    uint64_t start = NowMs();
    Poster poster(net, act);
    ASSERT_TRUE(nettest::WaitForRecords(peer, 1));

    Advance(119000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(poster.done) << "cut off before 120 s";

    Advance(1001);
    ASSERT_TRUE(WaitFor(poster.done));
    poster.thread.join();
    EXPECT_FALSE(poster.result);
    // The cancelled call does not overwrite what the watchdog recorded.
    EXPECT_EQ(net.GetErrorNo(), 12002u);
    EXPECT_GE(poster.endedAt - start, 120000u);
    EXPECT_EQ(poster.notices, (std::vector<LPARAM>{1, 0}));

    // The next request of the same object is not touched by the cut-off.
    EXPECT_TRUE(net.PostData("", act));
    EXPECT_EQ(net.GetErrorNo(), 0u);
    EXPECT_EQ(net.ReadString(), "next");
}

// The watchdog stays armed across quick requests: a request that hangs
// long after an earlier one still gets its own 120 s, counted from its start.
TEST_F(Watchdog, EachRequestGetsItsOwnLimit) {
    testsupport::BackendPeer peer(R"({"routes": {"/q": {"body": "ok"}, "/hang": {"hang": true}}})");
    CNetService net;
    ASSERT_TRUE(net.PostData("", Action(peer.HostPort(), 600, L"X", L"q")));
    Advance(100000);
    uint64_t start = NowMs();
    Poster poster(net, Action(peer.HostPort(), 600, L"X", L"hang"));
    ASSERT_TRUE(nettest::WaitForRecords(peer, 2));

    Advance(21000);  // 121 s after the first request, 21 s into this one
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(poster.done) << "cut off by the first request's deadline";

    Advance(99000);
    ASSERT_TRUE(WaitFor(poster.done));
    poster.thread.join();
    EXPECT_FALSE(poster.result);
    EXPECT_EQ(net.GetErrorNo(), 12002u);
    EXPECT_GE(poster.endedAt - start, 120000u);
}

TEST_F(Watchdog, ARequestOf119SecondsCompletes) {
    testsupport::BackendPeer peer(R"({"routes": {"/slow": {"delay": 1.0, "body": "late"}}})");
    CNetService net;
    uint64_t start = NowMs();
    Poster poster(net, Action(peer.HostPort(), 600, L"X", L"slow"));
    ASSERT_TRUE(nettest::WaitForRecords(peer, 1));
    Advance(119000);
    ASSERT_TRUE(WaitFor(poster.done));
    poster.thread.join();
    ASSERT_GE(poster.endedAt - start, 119000u) << "the answer came before the clock moved";
    EXPECT_TRUE(poster.result);
    EXPECT_EQ(net.GetErrorNo(), 0u);
    EXPECT_EQ(net.ReadString(), "late");
    EXPECT_EQ(poster.notices, (std::vector<LPARAM>{1, 2}));
}

TEST_F(Watchdog, QuickRequestsNeverArmIt) {
    testsupport::BackendPeer peer(R"({"routes": {"/q": {"body": "ok"}}})");
    CNetService net;
    WebActInfo act = Action(peer.HostPort(), 600, L"X", L"q");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(net.PostData("", act));
        Advance(130000);  // long after each request: nothing may be cut
        EXPECT_EQ(net.GetHttpStatusCode(), 200u);
        EXPECT_EQ(net.ReadString(), "ok");
    }
}

TEST_F(Watchdog, DestructionEndsTheWatchdogPromptly) {
    auto real = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        CNetService net;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(2));
}

TEST_F(Watchdog, TwoThreadsSendOneAtATime) {
    testsupport::BackendPeer peer(R"({"routes": {"/first": {"hang": true}, "/second": {"body": "second"}}})");
    CNetService a;
    CNetService b;
    Poster first(a, Action(peer.HostPort(), 600, L"X", L"first"));
    ASSERT_TRUE(nettest::WaitForRecords(peer, 1));
    Poster second(b, Action(peer.HostPort(), 600, L"X", L"second"));
    // The second object's request waits for the first one's send.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.Records().size(), 1u);
    EXPECT_FALSE(second.done);

    a.Terminate();  // releases the first request's blocked send
    ASSERT_TRUE(WaitFor(first.done));
    ASSERT_TRUE(WaitFor(second.done));
    EXPECT_FALSE(first.result);
    EXPECT_TRUE(second.result);
    EXPECT_EQ(b.ReadString(), "second");
    ASSERT_EQ(peer.Records().size(), 2u);
}

TEST_F(Watchdog, RecoverySleepHoldsBackOtherRequests) {
    testsupport::BackendPeer peer(R"({"routes": {"/after": {"body": "after"}}})");
    CNetService a;
    CNetService b;
    // 12029 makes the first request check the network and sleep 10 s inside the lock.
    Poster first(a, Action("127.0.0.1:" + std::to_string(nettest::ClosedPort()), 600));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Poster second(b, Action(peer.HostPort(), 600, L"X", L"after"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(second.done);
    EXPECT_TRUE(peer.Records().empty());

    // Enough virtual time for any ping and the recovery sleep.
    for (int i = 0; i < 60 && !first.done; ++i) {
        Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitFor(first.done));
    ASSERT_TRUE(WaitFor(second.done));
    EXPECT_FALSE(first.result);
    EXPECT_EQ(a.GetErrorNo(), 12029u);
    EXPECT_TRUE(second.result);
}

}  // namespace
