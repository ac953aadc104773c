// Network control: WLAN or GPRS, never both; signal bars, the default route
// and a ping to the target address.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceInternal.h"
#include "DialUp.h"
#include "SignalTables.h"
#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"
#include "oslayer/text.h"

namespace zrdevice {
namespace {

constexpr int kTypeWlan = 1;
constexpr int kTypeGprs = 2;
// Only an answer of GetAvailableNetworkType; OpenNetwork has no case for it and returns -1.
constexpr int kTypeBoth = 3;
constexpr DWORD kGsmSettleMs = 5000;
constexpr DWORD kModemReplyMs = 100;
constexpr DWORD kModemReadBytes = 128;
constexpr DWORD kPingTimeoutMs = 1000;
constexpr size_t kInterfaceNameRoom = 256;

// 0 means that no network has been chosen yet. The three atomics are read and written without an
// area lock.
std::atomic<int> g_networkType{0};
std::atomic<bool> g_hasTarget{false};
std::atomic<IPAddr> g_target{0};

// Guarded by the WLAN lock; learnt once, then kept.
wchar_t g_wlanInterface[kInterfaceNameRoom + 1] = {};

HANDLE OpenStream(const wchar_t* name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                      nullptr);
}

// With the WLAN lock held: the first wireless interface's name.
bool KnowWlanInterface() {
    // An empty first character means not learnt yet, so a failed search is tried again on the next
    // call.
    if (g_wlanInterface[0]) return true;
    INTFS_KEY_TABLE table{};
    if (WZCEnumInterfaces(nullptr, &table) != ERROR_SUCCESS) return false;
    if (table.dwNumIntfs > 0 && table.pIntfs && table.pIntfs[0].wszGuid) {
        // wcsncpy writes no terminator when the source fills the room, hence the explicit zero in
        // the array's one extra element.
        wcsncpy(g_wlanInterface, table.pIntfs[0].wszGuid, kInterfaceNameRoom);
        g_wlanInterface[kInterfaceNameRoom] = 0;
    }
    if (table.pIntfs) LocalFree(table.pIntfs);
    return g_wlanInterface[0] != 0;
}

// The lock covers both learning the name and using it, since the entry points straight into
// g_wlanInterface.
int RefreshWlan() {
    AreaGuard guard(AreaLock(Area::Wlan));
    KnowWlanInterface();
    INTF_ENTRY entry{};
    entry.wszGuid = g_wlanInterface;
    DWORD outFlags = 0;
    return WZCRefreshInterface(nullptr, INTF_ALL, &entry, &outFlags) == ERROR_SUCCESS ? 1 : 0;
}

// Leaves dbm untouched on failure. Only a power state of 0 stops it early; an unreadable state
// (-1) still lets the query try.
bool ReadRssi(int& dbm) {
    AreaGuard guard(AreaLock(Area::Wlan));
    if (GetModulePower(Module::Wlan) == 0 || !KnowWlanInterface()) return false;
    HANDLE uio = OpenStream(NDISUIO_DEVICE_NAME);
    if (uio == INVALID_HANDLE_VALUE) return false;
    // The same structure serves as input and output: the driver puts its answer into Data, behind
    // the OID and the device name pointer.
    NDISUIO_QUERY_OID query{};
    query.Oid = OID_802_11_RSSI;
    query.ptcDeviceName = g_wlanInterface;
    DWORD returned = 0;
    bool ok = DeviceIoControl(uio, IOCTL_NDISUIO_QUERY_OID_VALUE, &query, sizeof query, &query, sizeof query, &returned,
                              nullptr) != FALSE;
    CloseHandle(uio);
    if (!ok) return false;
    NDIS_802_11_RSSI rssi = 0;
    // Data is a plain byte array, so the value is copied out rather than read through a cast
    // pointer.
    memcpy(&rssi, query.Data, sizeof rssi);
    dbm = rssi;
    return true;
}

// With the GSM lock held: the modem's command port, chosen once.
const wchar_t* ModemPort() {
    // The choice is kept for the life of the process; a later change of the registry value has no
    // effect. The unguarded static is why the caller must hold the GSM lock.
    static const wchar_t* port = nullptr;
    if (port) return port;
    DWORD model = 0;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"PDA", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof model;
        // A value of another type may already have put bytes into model, so it is set back to 0
        // and the default port follows.
        if (RegQueryValueEx(key, L"3GModule", nullptr, &type, reinterpret_cast<BYTE*>(&model), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            model = 0;
        RegCloseKey(key);
    }
    // Models 1 to 4 use COM3:, model 5 uses VCU2:, and anything else, including 0 for a missing
    // value, uses VCA2:.
    port = model >= 1 && model <= 4 ? L"COM3:" : model == 5 ? L"VCU2:" : L"VCA2:";
    return port;
}

bool SetUpModemPort(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Reading the current settings first keeps the driver's values in the fields not set below.
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // A read ends after a gap of 100 ms between bytes or after 1 ms per byte asked for plus 100
    // ms. For the 128 bytes ReadCsq wants, that is at most 228 ms. The two zeros mean that writes
    // have no time limit.
    COMMTIMEOUTS timeouts{100, 1, 100, 0, 0};
    // The chain stops at the first failure. The purge comes last and drops old input, so what is
    // read next belongs to the command about to be sent.
    return SetCommState(port, &dcb) && SetCommTimeouts(port, &timeouts) && SetupComm(port, 4096, 4096) &&
           PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// The raw value of a "+CSQ: <rssi>,<ber>" answer; -1 without one.
int RawCsq(const char* reply) {
    // For "+CSQ: 17,99" the search for the blank starts right after the colon, the digits 1 and 7
    // are taken, the comma ends the loop and the result is 17.
    const char* tag = strstr(reply, "+CSQ:");
    if (!tag) return -1;
    const char* blank = strchr(tag + 5, ' ');
    if (!blank) return -1;
    const char* p = blank + 1;
    int value = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 3) return -1;  // no modem reports such a value
        value = value * 10 + (*p - '0');
    }
    return digits ? value : -1;
}

int AdjustCsq(int raw) {
    // The first row whose limit lies above the raw value decides, so the order of the rows
    // matters. A value that reaches no row is returned as it is.
    for (const CsqAdjustRow& row : kCsqAdjust)
        if (raw < row.below) return raw + row.add;
    return raw;
}

// Returns the adjusted signal value, or -1 when the module is off, the port cannot be used or the
// answer holds no value. The GSM lock is held throughout, as ModemPort needs it and two commands
// must not mix on one port.
int ReadCsq() {
    AreaGuard guard(AreaLock(Area::Gsm));
    if (GetModulePower(Module::Gsm) == 0) return -1;
    // Share mode 0 asks for the port exclusively; if it is in use elsewhere the open fails and the
    // result is -1.
    HANDLE port = CreateFile(ModemPort(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return -1;
    int result = -1;
    if (SetUpModemPort(port)) {
        static const char command[] = "AT+CSQ\r";
        DWORD written = 0;
        // The size less one leaves out the terminating zero, so the command ends with its carriage
        // return.
        if (WriteFile(port, command, sizeof command - 1, &written, nullptr)) {
            // There is a single read, so the modem gets a moment to answer first.
            Sleep(kModemReplyMs);
            char reply[kModemReadBytes + 1] = {};
            DWORD read = 0;
            if (ReadFile(port, reply, kModemReadBytes, &read, nullptr)) {
                // The buffer has one byte more than is read, so the terminator fits even after a
                // full 128 bytes; RawCsq needs it for its string searches.
                reply[std::min(read, kModemReadBytes)] = 0;
                int raw = RawCsq(reply);
                if (raw >= 0) result = AdjustCsq(raw);
            }
        }
    }
    CloseHandle(port);
    return result;
}

int RssiBars(int dbm) {
    // The first row whose limit lies above the value wins, so rows must run from weak to strong; a
    // value below no limit gets the top bars.
    for (const RssiRow& row : kRssiBars)
        if (dbm < row.belowDbm) return row.bars;
    return kRssiTopBars;
}

int CsqBars(int csq) {
    // Here the first row that the value exceeds wins, so rows must run from strong to weak. The
    // comparison is strict: a value equal to a limit falls through to the next row.
    for (const CsqRow& row : kCsqBars)
        if (csq > row.above) return row.bars;
    return 0;
}

// Four decimal parts of at most three digits, each 0..255. The broadcast
// address is refused, as the terminal's own parser does.
bool ParseDotted(const std::string& text, IPAddr& address) {
    DWORD parts[4] = {};
    size_t i = 0;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        int digits = 0;
        DWORD value = 0;
        // A fourth digit is left unread and then fails as a missing dot or as text after the end,
        // so "1234.1.1.1" is refused.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<DWORD>(text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        parts[n] = value;
    }
    if (i != text.size()) return false;
    IPAddr a = parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24;  // network byte order in memory
    if (a == 0xFFFFFFFFu) return false;
    // Written only once the whole text has passed, so a refused text leaves the caller's address
    // alone.
    address = a;
    return true;
}

bool DefaultRouteExists() {
    AreaGuard guard(AreaLock(Area::Routing));
    // A vector of rows rather than bytes gives the table storage that is aligned for its rows.
    std::vector<MIB_IPFORWARDROW> storage(4);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG size = static_cast<ULONG>(storage.size() * sizeof(MIB_IPFORWARDROW));
        auto* table = reinterpret_cast<PMIB_IPFORWARDTABLE>(storage.data());
        DWORD result = GetIpForwardTable(table, &size, FALSE);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            // The division rounds down and the table can grow between two calls, so two rows are
            // added. After three attempts the answer is no route.
            storage.resize(size / sizeof(MIB_IPFORWARDROW) + 2);
            continue;
        }
        if (result != NO_ERROR) return false;
        // The header takes part of the storage: four rows of 56 bytes less the 4-byte count leave
        // room for three whole rows. The loop is capped at this figure, whatever count the table
        // reports.
        const size_t room = (storage.size() * sizeof(MIB_IPFORWARDROW) - offsetof(MIB_IPFORWARDTABLE, table)) /
                            sizeof(MIB_IPFORWARDROW);
        const MIB_IPFORWARDROW* rows = table->table;
        const size_t count = std::min<size_t>(table->dwNumEntries, room);
        for (size_t i = 0; i < count; ++i)
            if (rows[i].dwForwardDest == 0) return true;
        return false;
    }
    return false;
}

// GSM is switched off first so that the two networks do not run together. Returns 1, or -2 when
// the WLAN module would not switch on; the result of the refresh is not passed on.
int OpenWlan() {
    if (GetModulePower(Module::Gsm) == 1) SetModulePower(Module::Gsm, false);
    if (GetModulePower(Module::Wlan) != 0) {
        RefreshWlan();  // on already, or unreadable: a refresh is all it takes
        return 1;
    }
    return SetModulePower(Module::Wlan, true) ? 1 : -2;
}

// Returns 1 when the dial succeeds, -2 when the module does not switch on and -3 when dialling
// fails. Starting with WLAN on and GSM off, it waits 10000 + 3000 + 5000 ms before it dials.
int OpenGprs() {
    if (GetModulePower(Module::Wlan) == 1) SetModulePower(Module::Wlan, false);
    if (GetModulePower(Module::Gsm) == 0) {
        if (!SetModulePower(Module::Gsm, true)) return -2;
        Sleep(kGsmSettleMs);  // the modem registers with the network
    }
    // A connection left from earlier is ended first, so Dial starts from a closed entry.
    if (DialUpActive(kGprsEntry)) HangUp(kGprsEntry);
    return Dial(kGprsEntry, kDialLimitSeconds) ? 1 : -3;
}

}  // namespace
}  // namespace zrdevice

using namespace zrdevice;

// Stores the number unchecked and switches nothing. A value other than 1 or 2 shows up later:
// OpenNetwork then returns -1, CloseNetwork 0 and GetSignStrength kNoBars.
ZRDEVICE_API int SetNetworkType(int type) {
    Trace(L"SetNetworkType  \r\n");
    g_networkType = type;
    return 1;
}

// The simulation can report a terminal with one network only.
ZRDEVICE_API int GetAvailableNetworkType() {
    Trace(L"GetAvailableNetworkType  \r\n");
    DWORD types = kTypeBoth;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"PDA", 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof types;
        // A value that is missing, of another type or outside 1 to 3 counts as both networks.
        if (RegQueryValueEx(key, L"NetworkTypes", nullptr, &type, reinterpret_cast<BYTE*>(&types), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || types < kTypeWlan || types > kTypeBoth)
            types = kTypeBoth;
        RegCloseKey(key);
    }
    return static_cast<int>(types);
}

ZRDEVICE_API int OpenNetwork() {
    Trace(L"OpenNetwork  \r\n");
    switch (g_networkType.load()) {
        case kTypeWlan: return OpenWlan();
        case kTypeGprs: return OpenGprs();
        default: return -1;
    }
}

ZRDEVICE_API int CloseNetwork() {
    Trace(L"CloseNetwork  \r\n");
    switch (g_networkType.load()) {
        case kTypeWlan:
            // A module that is not reported as on needs no switching, so this counts as success.
            return GetModulePower(Module::Wlan) == 1 ? SetModulePower(Module::Wlan, false) : 1;
        case kTypeGprs:
            // The connection is hung up while the modem still has power.
            if (DialUpActive(kGprsEntry)) HangUp(kGprsEntry);
            return GetModulePower(Module::Gsm) == 1 ? SetModulePower(Module::Gsm, false) : 1;
        default:
            return 0;
    }
}

ZRDEVICE_API int ConnectWlan() {
    Trace(L"ConnectWlan  \r\n");
    return RefreshWlan();
}

ZRDEVICE_API int GetWlanSignalStrength() {
    Trace(L"GetWlanSignalStrength  \r\n");
    int dbm = 0;
    // 0 stands for no reading.
    return ReadRssi(dbm) ? dbm : 0;
}

ZRDEVICE_API int GetGsmSignalStrength() {
    Trace(L"GetGsmSignalStrength  \r\n");
    return ReadCsq();
}

ZRDEVICE_API int GetSignStrength() {
    Trace(L"GetSignStrength  \r\n");
    switch (g_networkType.load()) {
        case kTypeWlan: {
            int dbm = 0;
            // Asks for exactly 1, so an unreadable power state shows no bars, although ReadRssi
            // alone would still try.
            if (GetModulePower(Module::Wlan) == 1 && ReadRssi(dbm)) return RssiBars(dbm);
            return kNoBars;
        }
        case kTypeGprs: {
            if (GetModulePower(Module::Gsm) != 1) return kNoBars;
            int csq = ReadCsq();
            // The unknown mark is sorted out before the table, which would rate it like any other
            // number.
            return csq >= 0 && csq != kCsqUnknown ? CsqBars(csq) : kNoBars;
        }
        default:
            return kNoBars;
    }
}

ZRDEVICE_API int CheckNetworkStat() {
    Trace(L"CheckNetworkStat  \r\n");
    // Looks at the routing table only and sends nothing; IsNetworkAlive is the call that tests the
    // connection itself.
    return DefaultRouteExists() ? 1 : 0;
}

ZRDEVICE_API int SetTargetIP(const wchar_t* address) {
    Trace(L"SetTargetIP  \r\n");
    if (!address) return 0;
    IPAddr target = 0;
    if (!ParseDotted(oslayer::text::FromWide(address, CP_ACP), target)) return 0;
    // The address is stored before the flag, so a thread that sees the flag also finds a target. A
    // refused text returns earlier and keeps the former target.
    g_target = target;
    g_hasTarget = true;
    return 1;
}

ZRDEVICE_API int IsNetworkAlive() {
    Trace(L"IsNetworkAlive  \r\n");
    if (!g_hasTarget) return 0;
    HANDLE icmp = IcmpCreateFile();
    if (!icmp || icmp == INVALID_HANDLE_VALUE) return 0;
    char data[] = "Echo";
    // The reply holds the echo record and the five bytes sent.
    struct {
        ICMP_ECHO_REPLY header;
        char data[sizeof "Echo"];
    } reply{};
    // Blocks for up to 1000 ms. The size of data counts the terminating zero, which makes the five
    // bytes.
    DWORD replies = IcmpSendEcho(icmp, g_target, data, sizeof data, nullptr, &reply, sizeof reply, kPingTimeoutMs);
    IcmpCloseHandle(icmp);
    return replies > 0 ? 1 : 0;
}
