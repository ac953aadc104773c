// Network recovery after a failed connection, on the simulated terminal:
// Hardware binds ZRDevice, whose ping and WLAN power are the simulation's.
#include <gtest/gtest.h>

#include <string>

#include "CNetService.h"
#include "CZrNetControl.h"
#include "oslayer/devicesim.h"
#include "oslayer/inet.h"
#include "test_engine_support.h"

namespace {

namespace sim = oslayer::devicesim;
using nettest::Count;

// The log lines say "network abnormal, opening the network", "network abnormal, restarting the
// network" and "network normal, the failure lies with the back end". They are counted by exact
// match, so a changed wording in the log needs the same change here.
const std::string kOpening = "当前网络异常，正在打开网络！";
const std::string kRestarting = "当前网络异常，正在重启网络！";
const std::string kAlive = "当前正常，网络访问失败是由于后台原因导致！";

class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        nettest::UseFixedLog();
        // The 10 s recovery sleeps take 20 real ms; the watchdog's 120 s stay
        // far above what a refused connect takes.
        oslayer::clock::SetScale(0.002);
        ASSERT_EQ(CZrNetControl::SetNetworkType(1), 1) << "ZRDevice is not bound";
        // With no ping answered, a failed connection counts as a network that is down; tests
        // switch to Always for one that is up.
        sim::SetPingMode(sim::PingMode::Never);
        closed_ = "127.0.0.1:" + std::to_string(nettest::ClosedPort());
    }
    void TearDown() override { oslayer::clock::SetScale(1.0); }

    // One refused connection. The recovery has finished when PostData returns, so the log and the
    // ping count can be read straight after it.
    void FailToConnect(CNetService& net) {
        EXPECT_FALSE(net.PostData("jsonStr=", nettest::Action(closed_)));
        EXPECT_EQ(net.GetErrorNo(), 12029u);
    }

    std::string closed_;
};

TEST_F(Recovery, SixthFailureInARowRestartsTheNetwork) {
    CNetService net;
    // The simulation counts pings across tests, so the difference is what matters.
    int pings = sim::PingCount();
    for (int i = 0; i < 5; ++i) FailToConnect(net);
    std::string log = nettest::ReadFixedLog();
    EXPECT_EQ(Count(log, kOpening), 5u);
    EXPECT_EQ(Count(log, kRestarting), 0u);
    EXPECT_TRUE(sim::ModulePower(L"HSC1:")) << "opening the network powers the WLAN";

    FailToConnect(net);
    log = nettest::ReadFixedLog();
    EXPECT_EQ(Count(log, kRestarting), 1u);
    // The restart opens the network too: five openings and one restart make 6, with one ping per
    // failure.
    EXPECT_EQ(Count(log, "OpenNetwork() 1!"), 6u);
    EXPECT_EQ(sim::PingCount() - pings, 6);

    // The restart cleared the count: the next failure opens again.
    FailToConnect(net);
    log = nettest::ReadFixedLog();
    EXPECT_EQ(Count(log, kOpening), 6u);
    EXPECT_EQ(Count(log, kRestarting), 1u);
}

TEST_F(Recovery, AnAnsweringNetworkAndInitServiceClearTheCount) {
    CNetService net;
    for (int i = 0; i < 3; ++i) FailToConnect(net);
    sim::SetPingMode(sim::PingMode::Always);
    FailToConnect(net);
    sim::SetPingMode(sim::PingMode::Never);
    for (int i = 0; i < 4; ++i) FailToConnect(net);
    net.InitService();
    // The runs are 3, 4 and 4 failures, 11 openings in total. If the answered ping did not clear
    // the count, 3 + 4 would pass the limit of six, and without InitService so would 4 + 4; either
    // would log a restart.
    for (int i = 0; i < 4; ++i) FailToConnect(net);

    std::string log = nettest::ReadFixedLog();
    EXPECT_EQ(Count(log, kAlive), 1u);
    EXPECT_EQ(Count(log, kOpening), 11u);
    EXPECT_EQ(Count(log, kRestarting), 0u);
}

TEST_F(Recovery, OnlyConnectAndNameFailuresCheckTheNetwork) {
    CNetService net;
    int pings = sim::PingCount();
    // Timeouts, cancelled, aborted or reset connections and invalid answers do not suggest a lost
    // network, so CheckWeb returns true without a ping.
    for (DWORD error : {0u, 12002u, 12017u, 12030u, 12031u, 12152u}) EXPECT_TRUE(net.CheckWeb(error));
    EXPECT_EQ(sim::PingCount(), pings);
    EXPECT_EQ(Count(nettest::ReadFixedLog(), "开始判断网络状态"), 0u);

    // The table lacks "nowhere.test", so the lookup fails with 12007 without asking a real name
    // server. It is cleared at the end so that later tests resolve names as before.
    oslayer::inet::SetHostTable({{"backend.test", "127.0.0.1"}});
    EXPECT_FALSE(net.PostData("jsonStr=", nettest::Action("nowhere.test")));
    EXPECT_EQ(net.GetErrorNo(), 12007u);
    EXPECT_EQ(sim::PingCount(), pings + 1);
    oslayer::inet::ClearHostTable();
}

TEST_F(Recovery, TheProbeAddressIsASetting) {
    CNetService net;
    FailToConnect(net);
    EXPECT_EQ(Count(nettest::ReadFixedLog(), "SetTargetIP(127.0.0.1) 1!"), 1u);

    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini"),
                               "[DEVICE_INFO]\r\nDEVICE_NETCHECKIP=127.0.0.9\r\n");
    sim::SetPingMode(sim::PingMode::Always);
    // The same CNetService uses the new address, so the setting is read again for a later check
    // and not kept from the first one.
    FailToConnect(net);
    std::string log = nettest::ReadFixedLog();
    EXPECT_EQ(Count(log, "SetTargetIP(127.0.0.9) 1!"), 1u);
    EXPECT_EQ(Count(log, kAlive), 1u);
}

}  // namespace
