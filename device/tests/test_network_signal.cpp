// Signal readings and bars, the default route, the network types and the
// ping target, through the exports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"

namespace sim = oslayer::devicesim;

namespace {

struct FastClock {
    // Shortens the waits to a hundredth; the destructor restores the global scale for the next
    // test.
    FastClock() { oslayer::clock::SetScale(0.01); }
    ~FastClock() { oslayer::clock::SetScale(1.0); }
};

}  // namespace

TEST(NetControlSignal, ModemCsqToBars) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    // GetSignStrength picks its source by network type: 2 reads the modem and 1 the WLAN.
    SetNetworkType(2);
    struct Row {
        int raw;
        int adjusted;
        int bars;
    };
    // The correction shrinks as the reading grows: +3 up to 8, +2 from 9, +1 from 17 and none from
    // 25. Bars follow the corrected value, so raw 13 becomes 15 and 2 bars, while 14 becomes 16
    // and 3 bars. 99 passes through both steps unchanged.
    const Row rows[] = {
        {0, 3, 1},    {5, 8, 2},    {8, 11, 2},   {9, 11, 2},   {12, 14, 2},  {13, 15, 2},
        {14, 16, 3},  {16, 18, 3},  {17, 18, 3},  {20, 21, 3},  {21, 22, 4},  {24, 25, 4},
        {25, 25, 4},  {28, 28, 4},  {29, 29, 5},  {31, 31, 5},  {99, 99, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        sim::SetGsmCsq(row.raw);
        EXPECT_EQ(GetGsmSignalStrength(), row.adjusted);
        EXPECT_EQ(GetSignStrength(), row.bars);
    }
    // The readings must have been asked for over the modem port, with the command ended by a
    // carriage return.
    EXPECT_NE(sim::ModemReceived().find("AT+CSQ\r"), std::string::npos);
}

TEST(NetControlSignal, ModemAnswersThatAreNoReading) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    SetNetworkType(2);
    const std::vector<std::optional<std::string>> replies = {
        "\r\nOK\r\n",
        "\r\n+CSQ:20,99\r\n",               // no blank after the tag
        "\r\n+CSQ: ,99\r\n",                // no number
        "\r\n+CSQ: 1234567890123,99\r\n",  // no modem reports that
        "\r\nERROR\r\n",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(*reply);
        sim::SetModemCsqReply(reply);
        // A reply that cannot be read gives -1 as a strength but 99 as bars, so the two exports
        // report failure differently.
        EXPECT_EQ(GetGsmSignalStrength(), -1);
        EXPECT_EQ(GetSignStrength(), 99);
    }
    // Takes the bad reply away, so that the silence alone explains the next -1.
    sim::SetModemCsqReply(std::nullopt);
    sim::SetModemSilent(true);
    EXPECT_EQ(GetGsmSignalStrength(), -1);
    // The modem answers again before it is switched off, which leaves the missing power as the one
    // cause.
    sim::SetModemSilent(false);
    sim::SetModulePower(L"GPR1:", false);
    EXPECT_EQ(GetGsmSignalStrength(), -1) << "the modem is off";
    EXPECT_EQ(GetSignStrength(), 99);
}

TEST(NetControlSignal, TheModemPortFollowsTheModel) {
    FastClock fast;
    sim::SetModemModel(5);  // answers on "VCU2:"
    sim::SetModulePower(L"GPR1:", true);
    sim::SetGsmCsq(20);
    // The usual correction applies on this port as well: 20 + 1 = 21.
    EXPECT_EQ(GetGsmSignalStrength(), 21);
}

TEST(NetControlSignal, WlanRssiToBars) {
    FastClock fast;
    sim::SetModulePower(L"HSC1:", true);
    SetNetworkType(1);
    struct Row {
        int dbm;
        int bars;
    };
    // Except for the outermost values, the rows stand in pairs on both sides of a step: -91 gives
    // 0 bars and -90 gives 1, and so on up to -58 with 4 and -57 with 5.
    const Row rows[] = {{-95, 0}, {-91, 0}, {-90, 1}, {-82, 1}, {-81, 2}, {-73, 2}, {-72, 3},
                        {-66, 3}, {-65, 4}, {-58, 4}, {-57, 5}, {-30, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dbm);
        sim::SetWlanRssi(row.dbm);
        EXPECT_EQ(GetWlanSignalStrength(), row.dbm);
        EXPECT_EQ(GetSignStrength(), row.bars);
    }
    sim::SetWlanRssi(std::nullopt);
    EXPECT_EQ(GetWlanSignalStrength(), 0) << "the query fails";
    // 99 keeps a failed query apart from 0 bars, which is a valid but very weak signal.
    EXPECT_EQ(GetSignStrength(), 99);

    // -60 would give 4 bars, so the 99 below can only come from the missing type.
    sim::SetWlanRssi(-60);
    SetNetworkType(0);
    EXPECT_EQ(GetSignStrength(), 99) << "no type";
    // The type is valid again, so the next failure is down to the power.
    SetNetworkType(1);
    sim::SetModulePower(L"HSC1:", false);
    EXPECT_EQ(GetWlanSignalStrength(), 0) << "WLAN is off";
    EXPECT_EQ(GetSignStrength(), 99);
}

TEST(NetControlSignal, ConnectWlanRefreshesTheInterface) {
    FastClock fast;
    EXPECT_EQ(ConnectWlan(), 0) << "no interface while WLAN is off";
    sim::SetModulePower(L"HSC1:", true);
    // Read after the failed call above, so the difference belongs to the successful one alone.
    const int refreshes = sim::WlanRefreshCount();
    EXPECT_EQ(ConnectWlan(), 1);
    EXPECT_EQ(sim::WlanRefreshCount(), refreshes + 1);
}

TEST(NetControlSignal, DefaultRoute) {
    sim::SetDefaultRoute(true);
    EXPECT_EQ(CheckNetworkStat(), 1);
    sim::SetDefaultRoute(false);
    EXPECT_EQ(CheckNetworkStat(), 0);
    // Drops the forced answer, so the route now follows the simulated network.
    sim::SetDefaultRoute(std::nullopt);
    sim::SetModulePower(L"HSC1:", true);  // the WLAN associates
    EXPECT_EQ(CheckNetworkStat(), 1);
}

TEST(NetControlSignal, AvailableNetworkTypes) {
    // Nothing has been stored by this test yet; the default is both types.
    EXPECT_EQ(GetAvailableNetworkType(), 3);
    struct Row {
        DWORD stored;
        int reported;
    };
    // 1, 2 and 3 are reported as stored. Values outside that range, such as 0 and 7, fall back to
    // 3.
    const Row rows[] = {{1, 1}, {2, 2}, {3, 3}, {0, 3}, {7, 3}};
    for (const Row& row : rows) {
        sim::SetAvailableNetworkTypes(row.stored);
        EXPECT_EQ(GetAvailableNetworkType(), row.reported) << row.stored;
    }
}

TEST(NetControlSignal, TargetAddressAndPing) {
    FastClock fast;
    // Pings would be answered, so the 0 below comes from the missing target; the ping count
    // confirms that none was sent.
    sim::SetPingMode(sim::PingMode::Always);
    EXPECT_EQ(IsNetworkAlive(), 0) << "no target yet";
    EXPECT_EQ(sim::PingCount(), 0);

    EXPECT_EQ(SetTargetIP(L"127.0.0.1"), 1);
    EXPECT_EQ(IsNetworkAlive(), 1);

    // The text must be exactly four numbers from 0 to 255 with single dots and no blanks around
    // them. Host names and the broadcast address are refused although other functions may take
    // them.
    const wchar_t* refused[] = {L"127.0.0.256", L"localhost", L"127.0.0", L"127.0.0.1.5", L"255.255.255.255",
                                L"", L" 127.0.0.1", L"127.0.0.1 ", L"127..0.1", L"1270.0.0.1", nullptr};
    for (const wchar_t* text : refused) {
        SCOPED_TRACE(text ? text : L"(null)");
        EXPECT_EQ(SetTargetIP(text), 0);
    }
    EXPECT_EQ(IsNetworkAlive(), 1) << "the earlier target stays";

    // The target is still set, so this 0 reflects the unanswered ping.
    sim::SetPingMode(sim::PingMode::Never);
    EXPECT_EQ(IsNetworkAlive(), 0);
}
