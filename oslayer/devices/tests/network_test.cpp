// The WLAN interface, its signal through NDIS, the routing table and ping,
// as the device library's network control uses them.
#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "devices/tests/device_test_util.h"

using namespace devtest;
using oslayer::clock::NowMs;

namespace {

// A failed enumeration returns one marker name, so a test that expects an empty list does not pass
// by mistake when the call fails.
std::vector<std::wstring> Interfaces() {
    INTFS_KEY_TABLE table{};
    if (WZCEnumInterfaces(nullptr, &table) != ERROR_SUCCESS) return {L"<failed>"};
    std::vector<std::wstring> names;
    // Each name is copied into its own wstring here, because the table is released right after the
    // loop.
    for (DWORD i = 0; i < table.dwNumIntfs; ++i) names.push_back(table.pIntfs[i].wszGuid);
    // The enumeration allocates the entry array and the caller has to free it with LocalFree.
    LocalFree(table.pIntfs);
    return names;
}

// The device library's RSSI query on "UIO1:".
bool QueryRssi(const wchar_t* interfaceName, LONG& rssi) {
    Handle uio(OpenDriver(NDISUIO_DEVICE_NAME));
    if (!uio.valid()) return false;
    NDISUIO_QUERY_OID query{};
    query.Oid = OID_802_11_RSSI;
    // The structure's name field is not const, hence the cast.
    query.ptcDeviceName = const_cast<wchar_t*>(interfaceName);
    DWORD returned = 0;
    // One structure serves as input and output: the OID and the interface name go in, and the
    // reading comes back in its Data bytes.
    if (!DeviceIoControl(uio, IOCTL_NDISUIO_QUERY_OID_VALUE, &query, sizeof query, &query, sizeof query, &returned, nullptr))
        return false;
    // Data is a byte array, so the value is copied out instead of being read through a LONG
    // pointer.
    memcpy(&rssi, query.Data, sizeof rssi);
    return true;
}

bool HasDefaultRoute() {
    ULONG size = 0;
    // The first call passes no buffer and must fail with this error, because that is how the
    // needed size is obtained. Any other outcome counts as no route.
    if (GetIpForwardTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return false;
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<PMIB_IPFORWARDTABLE>(buffer.data());
    if (GetIpForwardTable(table, &size, TRUE) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        if (table->table[i].dwForwardDest == 0) return true;
    return false;
}

// One echo of "Echo" as the device library sends it.
DWORD Ping(const char* address, DWORD timeout = 1000) {
    Handle icmp(IcmpCreateFile());
    if (!icmp.valid()) return 0;
    char data[] = "Echo";
    // The reply holds the header followed by the echoed data, here 5 bytes because the terminating
    // zero is sent too.
    BYTE reply[sizeof(ICMP_ECHO_REPLY) + sizeof data];
    // Gives the number of replies, so 0 stands for no answer and, above, also for a handle that
    // could not be opened.
    return IcmpSendEcho(icmp, inet_addr(address), data, sizeof data, nullptr, reply, sizeof reply, timeout);
}

}  // namespace

TEST(DeviceNetwork, TheWirelessInterfaceExistsWhileTheWlanRuns) {
    EXPECT_TRUE(Interfaces().empty());
    sim::SetModulePower(L"HSC1:", true);
    EXPECT_EQ(Interfaces(), std::vector<std::wstring>{L"WLAN1"});

    INTF_ENTRY entry{};
    wchar_t name[] = L"WLAN1";
    entry.wszGuid = name;
    DWORD out = 0;
    EXPECT_EQ(WZCRefreshInterface(nullptr, INTF_ALL, &entry, &out), (DWORD)ERROR_SUCCESS);
    // On success the call reports which of the requested parts were refreshed, here all of them.
    EXPECT_EQ(out, INTF_ALL);
    EXPECT_EQ(sim::WlanRefreshCount(), 1);
    wchar_t other[] = L"WLAN2";
    entry.wszGuid = other;
    EXPECT_NE(WZCRefreshInterface(nullptr, INTF_ALL, &entry, &out), (DWORD)ERROR_SUCCESS);

    sim::SetDriverState(L"WZC", sim::DriverState::Failing);
    INTFS_KEY_TABLE table{};
    EXPECT_EQ(WZCEnumInterfaces(nullptr, &table), (DWORD)ERROR_GEN_FAILURE);
    // The module is switched off while the driver is still failing. Once the driver is back, the
    // empty list therefore means no interface and not a failed call.
    sim::SetModulePower(L"HSC1:", false);
    sim::SetDriverState(L"WZC", sim::DriverState::Present);
    EXPECT_TRUE(Interfaces().empty());
}

TEST(DeviceNetwork, TheRssiQueryAnswersOnlyForTheRunningInterface) {
    struct Row {
        const char* what;
        bool power;
        const wchar_t* name;
        std::optional<int> rssi;
        bool inRange;
        bool answers;
    };
    // The first row meets every condition, and each later row breaks just one of them, so a wrong
    // answer points at the condition that was missed.
    const Row rows[] = {
        {"running", true, L"WLAN1", -71, true, true},
        {"WLAN off", false, L"WLAN1", -71, true, false},
        {"another interface", true, L"WLAN9", -71, true, false},
        {"no reading", true, L"WLAN1", std::nullopt, true, false},
        {"no access point", true, L"WLAN1", -71, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All three settings are made for each row, so no row inherits the state of the one
        // before.
        sim::SetModulePower(L"HSC1:", row.power);
        sim::SetWlanRssi(row.rssi);
        sim::SetWlanInRange(row.inRange);
        LONG rssi = 0;
        EXPECT_EQ(QueryRssi(row.name, rssi), row.answers);
        // The out value is only meaningful after a successful query.
        if (row.answers) {
            EXPECT_EQ(rssi, -71);
        }
    }
    sim::SetModulePower(L"HSC1:", true);
    sim::SetWlanRssi(-60);
    sim::SetDriverState(L"UIO1:", sim::DriverState::Absent);
    LONG rssi = 0;
    EXPECT_FALSE(QueryRssi(L"WLAN1", rssi));
}

TEST(DeviceNetwork, TheDefaultRouteFollowsTheNetworks) {
    EXPECT_FALSE(HasDefaultRoute());
    sim::SetModulePower(L"HSC1:", true);
    EXPECT_TRUE(HasDefaultRoute()) << "the WLAN associated";
    // The module keeps its power here: losing the access point alone takes the route away.
    sim::SetWlanInRange(false);
    EXPECT_FALSE(HasDefaultRoute());

    sim::SetModulePower(L"GPR1:", true);
    // Success with no delay, and no notifier in the call below, so the connection is up when
    // RasDial returns.
    sim::SetDialOutcome(0, 0);
    RASDIALPARAMS p{};
    p.dwSize = sizeof p;
    wcscpy(p.szEntryName, L"GPRS");
    HRASCONN c = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &c), 0u);
    EXPECT_TRUE(HasDefaultRoute()) << "the dial-up connected";
    RasHangUp(c);
    EXPECT_FALSE(HasDefaultRoute());

    // This setting overrides what the networks say: the WLAN is out of range and the dial-up is
    // down, yet there is a route. Passing nullopt hands the decision back to the networks.
    sim::SetDefaultRoute(true);
    EXPECT_TRUE(HasDefaultRoute());
    sim::SetDefaultRoute(std::nullopt);
    // Four bytes are too few for the table, so the call fails and writes the size it needs back
    // into the same variable.
    ULONG tiny = 4;
    MIB_IPFORWARDTABLE table{};
    EXPECT_EQ(GetIpForwardTable(&table, &tiny, FALSE), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GE(tiny, sizeof(MIB_IPFORWARDTABLE));
}

TEST(DeviceNetwork, OnlyLoopbackAnswersAPing) {
    ScaledClock fast(0.01);
    sim::SetDefaultRoute(true);
    EXPECT_EQ(Ping("127.0.0.1"), 1u);
    // The scaled clock shortens the real wait, so the elapsed time is measured with NowMs and
    // compared with the full default of 1000 ms.
    uint64_t start = NowMs();
    EXPECT_EQ(Ping("10.1.2.3"), 0u);
    // Ping's handle has already gone out of scope here, so this relies on its clean-up leaving the
    // last error alone.
    EXPECT_EQ(GetLastError(), (DWORD)IP_REQ_TIMED_OUT);
    EXPECT_GE(NowMs() - start, 1000u) << "an unanswered echo waits its time-out";

    // The loopback target stands for the back-end: it answers while a route exists.
    sim::SetDefaultRoute(false);
    EXPECT_EQ(Ping("127.0.0.1", 10), 0u);
    // This mode answers even though the route is still forced off.
    sim::SetPingMode(sim::PingMode::Always);
    EXPECT_EQ(Ping("127.0.0.1"), 1u);
    sim::SetPingMode(sim::PingMode::Never);
    EXPECT_EQ(Ping("127.0.0.1", 10), 0u);
    // Five calls were made and three of them got an answer, so unanswered echoes count too.
    EXPECT_EQ(sim::PingCount(), 5);
}

TEST(DeviceNetwork, AnEchoReplyCarriesTheDataAndNeedsRoomForIt) {
    sim::SetDefaultRoute(true);
    Handle icmp(IcmpCreateFile());
    char data[] = "Echo";
    BYTE reply[sizeof(ICMP_ECHO_REPLY) + sizeof data];
    ASSERT_EQ(IcmpSendEcho(icmp, inet_addr("127.0.0.1"), data, sizeof data, nullptr, reply, sizeof reply, 1000), 1u);
    auto* r = reinterpret_cast<ICMP_ECHO_REPLY*>(reply);
    EXPECT_EQ(r->Status, IP_SUCCESS);
    // The count includes the terminating zero, which is what allows Data to be compared as a
    // string below.
    EXPECT_EQ(r->DataSize, sizeof data);
    EXPECT_STREQ(static_cast<const char*>(r->Data), "Echo");
    // The buffer is exactly the header plus the data, so one byte less makes the call fail rather
    // than return a cut reply.
    EXPECT_EQ(IcmpSendEcho(icmp, inet_addr("127.0.0.1"), data, sizeof data, nullptr, reply, sizeof reply - 1, 1000), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(IcmpCloseHandle(icmp.h));
    icmp.h = INVALID_HANDLE_VALUE;

    sim::SetDriverState(L"IPHLPAPI", sim::DriverState::Absent);
    EXPECT_EQ(IcmpCreateFile(), INVALID_HANDLE_VALUE);
}
