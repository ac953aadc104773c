// The terminal's IP side: the wireless configuration service, the NDIS
// query of the WLAN's signal, the routing table and ping. Nothing here
// sends a packet: only loopback targets can answer a ping.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "devices/controls.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"

namespace oslayer::devices {
namespace {

// Answers the terminal's network calls from one shared record that the devicesim setters change
// and the API functions read. Association depends on the WLAN module and the range flag, the
// default route on association or a connected dial-up unless overridden, and the routing table and
// ping build on that route. The record's mutex is not recursive, so code that holds it must
// release it before calling InterfaceName, WlanAssociated or DefaultRouteExists, which lock it
// themselves.
struct Network {
    std::mutex mutex;
    std::wstring interfaceName = L"WLAN1";
    // An empty value makes the signal query fail although the WLAN may still be associated.
    std::optional<int> rssi = -60;
    bool inRange = true;
    int refreshes = 0;
    // While empty, the route follows the links; a value wins over them in both directions.
    std::optional<bool> routeOverride;
    devicesim::PingMode pingMode = devicesim::PingMode::FollowRoute;
    int pings = 0;
};

// Created on first use and not deleted, so threads can still reach it while static destructors
// run.
Network& N() {
    static auto* network = new Network;
    return *network;
}

std::wstring InterfaceName() {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.interfaceName;
}

// The interface exists while the WLAN module runs.
bool WlanUp() { return ModuleOn(L"HSC1:"); }

class IcmpObject : public KernelObject {
public:
    const char* Kind() const override { return "Icmp"; }
};

constexpr DWORD Address(BYTE a, BYTE b, BYTE c, BYTE d) {
    // Network byte order as it lies in memory on the terminal.
    return DWORD{a} | DWORD{b} << 8 | DWORD{c} << 16 | DWORD{d} << 24;
}

MIB_IPFORWARDROW Route(DWORD dest, DWORD mask, DWORD nextHop, DWORD ifIndex) {
    MIB_IPFORWARDROW row{};
    row.dwForwardDest = dest;
    row.dwForwardMask = mask;
    row.dwForwardNextHop = nextHop;
    row.dwForwardIfIndex = ifIndex;
    row.dwForwardType = 4;   // indirect
    row.dwForwardProto = 3;  // static
    row.dwForwardMetric1 = 1;
    return row;
}

}  // namespace

bool WlanAssociated() {
    if (!WlanUp()) return false;
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.inRange;
}

bool DefaultRouteExists() {
    {
        // The inner scope frees the mutex before WlanAssociated locks it again; holding it across
        // that call would deadlock.
        Network& n = N();
        std::lock_guard<std::mutex> lock(n.mutex);
        if (n.routeOverride) return *n.routeOverride;
    }
    return WlanAssociated() || AnyDialUpConnected();
}

BOOL NdisControl(const ControlCall& call) {
    if (call.code != IOCTL_NDISUIO_QUERY_OID_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Both buffers must hold a whole query, because the answer is the same structure with its Data
    // filled in.
    if (!call.in || call.inSize < sizeof(NDISUIO_QUERY_OID) || !call.out || call.outSize < sizeof(NDISUIO_QUERY_OID)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    NDISUIO_QUERY_OID query;
    // Working on a local copy lets the caller pass one buffer as both input and output.
    memcpy(&query, call.in, sizeof query);
    if (query.Oid != OID_802_11_RSSI) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The name must match exactly, case included, and a WLAN module that is off counts as a
    // missing adapter.
    if (!query.ptcDeviceName || !WlanUp() || InterfaceName() != query.ptcDeviceName) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // no such adapter bound
        return FALSE;
    }
    std::optional<int> rssi;
    {
        Network& n = N();
        std::lock_guard<std::mutex> lock(n.mutex);
        // Out of range leaves the local value empty, so it ends in the same failure as an RSSI
        // that was set to empty.
        if (n.inRange) rssi = n.rssi;
    }
    if (!rssi) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    NDIS_802_11_RSSI value = *rssi;
    memcpy(query.Data, &value, sizeof value);
    memcpy(call.out, &query, sizeof query);
    if (call.returned) *call.returned = sizeof query;
    return TRUE;
}

}  // namespace oslayer::devices

using namespace oslayer::devices;

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    // A request for 0 bytes allocates 1, so a null result means only that memory ran out.
    void* p = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL memory) {
    free(memory);
    return nullptr;
}

DWORD WZCEnumInterfaces(LPWSTR server, PINTFS_KEY_TABLE interfaces) {
    (void)server;
    if (!ServiceReady(L"WZC", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    if (!interfaces) return ERROR_INVALID_PARAMETER;
    // The table is emptied first, so with the WLAN module off the caller gets success and zero
    // interfaces, not stale fields.
    interfaces->dwNumIntfs = 0;
    interfaces->pIntfs = nullptr;
    if (!WlanUp()) return ERROR_SUCCESS;
    std::wstring name = InterfaceName();
    // Entry and name share one block, so a single LocalFree of pIntfs releases both. For "WLAN1"
    // the text part takes 6 wide characters, the terminator included.
    size_t bytes = sizeof(INTF_KEY_ENTRY) + (name.size() + 1) * sizeof(wchar_t);
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, bytes));
    if (!block) return ERROR_NOT_ENOUGH_MEMORY;
    auto* entry = reinterpret_cast<INTF_KEY_ENTRY*>(block);
    auto* text = reinterpret_cast<wchar_t*>(block + sizeof(INTF_KEY_ENTRY));
    wcscpy(text, name.c_str());
    entry->wszGuid = text;
    interfaces->dwNumIntfs = 1;
    interfaces->pIntfs = entry;
    return ERROR_SUCCESS;
}

DWORD WZCRefreshInterface(LPWSTR server, DWORD inFlags, PINTF_ENTRY entry, LPDWORD outFlags) {
    (void)server;
    if (!ServiceReady(L"WZC", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    if (!entry || !entry->wszGuid) return ERROR_INVALID_PARAMETER;
    if (!WlanUp() || InterfaceName() != entry->wszGuid) return ERROR_FILE_NOT_FOUND;
    {
        Network& n = N();
        std::lock_guard<std::mutex> lock(n.mutex);
        // Only a refresh of the existing interface counts; the earlier returns leave the counter
        // alone.
        ++n.refreshes;
    }
    // Every requested flag is reported back as done.
    if (outFlags) *outFlags = inFlags;
    return ERROR_SUCCESS;
}

DWORD GetIpForwardTable(PMIB_IPFORWARDTABLE table, PULONG size, BOOL order) {
    (void)order;  // the rows are made in order
    if (!ServiceReady(L"IPHLPAPI", ERROR_NOT_SUPPORTED)) return GetLastError();
    if (!size) return ERROR_INVALID_PARAMETER;
    std::vector<MIB_IPFORWARDROW> rows;
    // With the WLAN associated the table normally has three rows: default, loopback and local
    // subnet. Over dial-up it has two, and without any link just loopback. A route override of
    // false drops the default row but keeps the subnet row.
    if (DefaultRouteExists()) {
        bool wlan = WlanAssociated();
        // The WLAN takes precedence over dial-up when both are up. A route forced on with no link
        // also gets the dial-up gateway and interface 3.
        DWORD gateway = wlan ? Address(192, 168, 1, 1) : Address(10, 64, 64, 64);
        rows.push_back(Route(0, 0, gateway, wlan ? 2 : 3));
    }
    rows.push_back(Route(Address(127, 0, 0, 0), Address(255, 0, 0, 0), Address(127, 0, 0, 1), 1));
    if (WlanAssociated()) rows.push_back(Route(Address(192, 168, 1, 0), Address(255, 255, 255, 0), Address(192, 168, 1, 20), 2));
    ULONG needed = static_cast<ULONG>(offsetof(MIB_IPFORWARDTABLE, table) + rows.size() * sizeof(MIB_IPFORWARDROW));
    // A null table or short buffer is the sizing call: the needed size goes out and no row is
    // written, so the caller can allocate and call again.
    if (!table || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    memcpy(reinterpret_cast<BYTE*>(table) + offsetof(MIB_IPFORWARDTABLE, table), rows.data(),
           rows.size() * sizeof(MIB_IPFORWARDROW));
    *size = needed;
    return NO_ERROR;
}

HANDLE IcmpCreateFile() {
    if (!ServiceReady(L"IPHLPAPI", ERROR_NOT_SUPPORTED)) return INVALID_HANDLE_VALUE;
    return oslayer::kernel::Insert(std::make_shared<IcmpObject>());
}

BOOL IcmpCloseHandle(HANDLE icmp) {
    // The typed lookup comes first so that a handle of another kind is refused and not removed
    // from the table.
    if (!oslayer::kernel::LookupAs<IcmpObject>(icmp) || !oslayer::kernel::Remove(icmp)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
    (void)options;
    if (!oslayer::kernel::LookupAs<IcmpObject>(icmp)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The echoed data is stored behind the reply structure, so a 32-byte request needs room for
    // the structure plus 32 bytes.
    if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY) + requestSize || (requestSize && !requestData)) {
        SetLastError(replyBuffer ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!ServiceReady(L"IPHLPAPI", ERROR_NOT_SUPPORTED)) return 0;
    oslayer::devicesim::PingMode mode;
    {
        Network& n = N();
        std::lock_guard<std::mutex> lock(n.mutex);
        // Pings that will time out are counted too, but calls refused by the checks above are not.
        ++n.pings;
        mode = n.pingMode;
    }
    // The low byte is the first octet, so the whole 127.x.x.x range matches.
    bool loopback = (destination & 0xFF) == 127;
    // Even Always answers loopback targets only. FollowRoute also needs a default route, which is
    // looked up here after the mutex was released.
    bool answers = loopback && (mode == oslayer::devicesim::PingMode::Always ||
                                (mode == oslayer::devicesim::PingMode::FollowRoute && DefaultRouteExists()));
    auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    memset(replyBuffer, 0, replySize);
    if (!answers) {
        // An unanswered ping takes its full timeout before it returns 0 replies.
        Sleep(timeout);
        reply->Address = destination;
        reply->Status = IP_REQ_TIMED_OUT;
        SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }
    BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    if (requestSize) memcpy(data, requestData, requestSize);
    reply->Address = destination;
    reply->Status = IP_SUCCESS;
    reply->RoundTripTime = 0;
    reply->DataSize = requestSize;
    // Data points into the caller's own buffer, so it is valid only as long as that buffer.
    reply->Data = data;
    reply->Options.Ttl = 128;
    return 1;
}

namespace oslayer::devicesim {

void SetAvailableNetworkTypes(DWORD types) {
    Boot();
    WriteRegistryDword(HKEY_LOCAL_MACHINE, L"PDA", L"NetworkTypes", types, false);
}

// From here on, queries and refreshes that use the old name fail with ERROR_FILE_NOT_FOUND.
void SetWlanInterface(const std::wstring& name) {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.interfaceName = name;
}

void SetWlanRssi(std::optional<int> dbm) {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.rssi = dbm;
}

void SetWlanInRange(bool inRange) {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.inRange = inRange;
}

int WlanRefreshCount() {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.refreshes;
}

// Passing an empty value hands the decision back to the WLAN and dial-up state.
void SetDefaultRoute(std::optional<bool> present) {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.routeOverride = present;
}

void SetPingMode(PingMode mode) {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.pingMode = mode;
}

int PingCount() {
    Network& n = N();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.pings;
}

}  // namespace oslayer::devicesim
