// The Bluetooth stack: devices in range found by inquiry, pairing by PIN
// with link keys kept until revoked, and serial ports ("btd.dll") bound to
// one remote device.
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>

#include "devices/controls.h"
#include "devices/serial.h"
#include "kernel/handle_table.h"
#include "oslayer/devices.h"

namespace oslayer::devices {
namespace {

constexpr BT_ADDR kLocalRadio = 0x00124B0A0B0CULL;
// A Bluetooth address has 48 bits; anything above them is cut off before an address is stored or
// looked up.
constexpr BT_ADDR kAddressMask = 0xFFFFFFFFFFFFULL;

// The mutex guards the fields below it. Link keys and PINs are kept apart from the devices, so
// removing a device or adding it again does not unpair it.
struct Bluetooth {
    std::mutex mutex;
    std::vector<devicesim::BluetoothDevice> devices;
    std::set<BT_ADDR> linkKeys;
    std::map<BT_ADDR, std::string> pins;
    DWORD inquiryMs = 0;
};

// The state is allocated once and not destroyed, so threads still running at exit can go on using
// it.
Bluetooth& B() {
    static auto* bluetooth = new Bluetooth;
    return *bluetooth;
}

// The caller must hold b.mutex and drop the pointer before releasing it: BtAdd and BtRemove can
// overwrite or move the elements.
const devicesim::BluetoothDevice* FindLocked(const Bluetooth& b, BT_ADDR address) {
    for (const auto& d : b.devices)
        if (d.address == address) return &d;
    return nullptr;
}

// One running lookup: a snapshot of the devices in range and a cursor into it. Devices that come
// or go later do not disturb the enumeration, and its own mutex keeps two callers from reading the
// same entry at once.
class Inquiry : public KernelObject {
public:
    const char* Kind() const override { return "BthInquiry"; }
    std::mutex mutex;
    std::vector<devicesim::BluetoothDevice> found;
    size_t next = 0;
};

// Rounds up to the strictest basic alignment, which is a power of two, so the mask works. With an
// alignment of 16, 1 becomes 16, 16 stays 16 and 17 becomes 32.
size_t AlignUp(size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

bool RadioOn() { return ModuleOn(L"BCP1:"); }

}  // namespace

// Returns 0 when the link can be used. Being out of range is reported before missing pairing, and
// a device with an empty PIN needs no link key. The address is compared as given, so it must
// already be cut to 48 bits, as btPeer is.
DWORD BluetoothLinkError(BT_ADDR address) {
    if (!RadioOn()) return ERROR_DEVICE_NOT_CONNECTED;
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    const auto* d = FindLocked(b, address);
    if (!d || !d->inRange) return ERROR_DEVICE_NOT_CONNECTED;
    if (!d->pin.empty() && !b.linkKeys.count(address)) return ERROR_NOT_AUTHENTICATED;
    return 0;
}

BOOL BluetoothPortControl(SerialPort& port, const ControlCall& call) {
    if (call.code != IOCTL_BLUETOOTH_GET_PEER_DEVICE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!call.out || call.outSize < sizeof(BT_ADDR)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    BT_ADDR peer = 0;
    BluetoothPeer(port, peer);
    // Copied as bytes because the caller's buffer need not be aligned for a BT_ADDR.
    memcpy(call.out, &peer, sizeof peer);
    if (call.returned) *call.returned = sizeof peer;
    return TRUE;
}

HANDLE RegisterBluetoothPort(const std::wstring& name, const void* params) {
    if (!ServiceReady(L"BTSTACK", ERROR_SERVICE_NOT_ACTIVE)) return nullptr;
    if (!params) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PORTEMUPortParams p;
    memcpy(&p, params, sizeof p);
    // With flocal zero the port must name a remote device: a nonzero address and a channel from 1
    // to 30, so 0 and 31 are both refused. With flocal set neither is checked, and the peer is
    // stored as 0.
    if (p.flocal == 0 && ((p.device & kAddressMask) == 0 || p.channel <= 0 || p.channel > 30)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto driver = AddDriver(name, DriverKind::Serial);
    // The name may already belong to a driver of another kind, which must not be turned into a
    // Bluetooth port.
    if (driver->kind != DriverKind::Serial) {
        SetLastError(ERROR_DEVICE_IN_USE);
        return nullptr;
    }
    auto port = PortOf(driver);
    kernel::ChangeState([&] {
        port->bluetooth = true;
        port->btPeer = p.flocal ? 0 : (p.device & kAddressMask);
    });
    driver->state = DriverState::Present;
    driver->registered = true;
    // This handle is the driver's id in the shape of a pointer, not an entry made by
    // kernel::Insert as the lookup handles are.
    return reinterpret_cast<HANDLE>(driver->id);
}

// Undoes only the Bluetooth binding; the driver and its port object stay. An unknown name is
// ignored.
void BluetoothPortGone(const std::wstring& name) {
    auto driver = FindDriver(name);
    if (!driver) return;
    auto port = PortOf(driver);
    kernel::ChangeState([&] {
        port->bluetooth = false;
        port->btPeer = 0;
    });
}

}  // namespace oslayer::devices

using namespace oslayer::devices;

// Socket errors share the ordinary last-error value, which is why the lookup calls report theirs
// through SetLastError.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

// The whole inquiry happens in this call, which blocks for the set inquiry time.
// WSALookupServiceNext then only walks the snapshot, and WSALookupServiceEnd drops it.
INT WSALookupServiceBegin(LPWSAQUERYSET restrictions, DWORD flags, LPHANDLE lookup) {
    if (!ServiceReady(L"BTSTACK", WSAENETDOWN)) return SOCKET_ERROR;
    if (!restrictions || !lookup) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (restrictions->dwNameSpace != NS_BTH) {
        SetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    if (!(flags & LUP_CONTAINERS)) {
        SetLastError(WSASERVICE_NOT_FOUND);  // service lookups on a device are not offered
        return SOCKET_ERROR;
    }
    if (!RadioOn()) {
        SetLastError(WSAENETDOWN);
        return SOCKET_ERROR;
    }
    DWORD inquiryMs;
    {
        Bluetooth& b = B();
        std::lock_guard<std::mutex> lock(b.mutex);
        inquiryMs = b.inquiryMs;
    }
    // Sleeping without the mutex leaves the other Bluetooth calls free to run. The devices are
    // read afterwards, so one added during the inquiry is still found.
    if (inquiryMs) Sleep(inquiryMs);
    auto inquiry = std::make_shared<Inquiry>();
    {
        Bluetooth& b = B();
        std::lock_guard<std::mutex> lock(b.mutex);
        for (const auto& d : b.devices)
            if (d.inRange) inquiry->found.push_back(d);
    }
    *lookup = oslayer::kernel::Insert(inquiry);
    return 0;
}

// Hands out one device per call, packed with what it points to into the caller's single buffer.
// The pointers in the result lead into that buffer, so they last only as long as it does.
INT WSALookupServiceNext(HANDLE lookup, DWORD flags, LPDWORD bufferLength, LPWSAQUERYSET results) {
    auto inquiry = oslayer::kernel::LookupAs<Inquiry>(lookup);
    if (!inquiry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SOCKET_ERROR;
    }
    if (!bufferLength) {
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::lock_guard<std::mutex> lock(inquiry->mutex);
    if (inquiry->next >= inquiry->found.size()) {
        SetLastError(WSA_E_NO_MORE);
        return SOCKET_ERROR;
    }
    const auto& device = inquiry->found[inquiry->next];
    bool name = flags & LUP_RETURN_NAME;
    bool address = flags & LUP_RETURN_ADDR;
    // The layout is the query set, the name, the CSADDR_INFO, then the remote and local addresses,
    // each at an aligned offset. A part not asked for takes no room. A two-letter name takes three
    // wchar_t, counting the terminator.
    size_t nameAt = AlignUp(sizeof(WSAQUERYSET));
    size_t csAt = AlignUp(nameAt + (name ? (device.name.size() + 1) * sizeof(wchar_t) : 0));
    size_t remoteAt = AlignUp(csAt + (address ? sizeof(CSADDR_INFO) : 0));
    size_t localAt = AlignUp(remoteAt + (address ? sizeof(SOCKADDR_BTH) : 0));
    size_t needed = localAt + (address ? sizeof(SOCKADDR_BTH) : 0);
    // The caller learns the size needed and the cursor stays put, so a retry with a larger buffer
    // gets the same device. Passing null results is thus a way to ask for the size.
    if (!results || *bufferLength < needed) {
        *bufferLength = static_cast<DWORD>(needed);
        SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    BYTE* base = reinterpret_cast<BYTE*>(results);
    // Zeroing leaves the name and address pointers null and the address count 0 when those parts
    // were not requested.
    memset(base, 0, needed);
    results->dwSize = sizeof(WSAQUERYSET);
    results->dwNameSpace = NS_BTH;
    if (name) {
        auto* text = reinterpret_cast<wchar_t*>(base + nameAt);
        wcscpy(text, device.name.c_str());
        results->lpszServiceInstanceName = text;
    }
    if (address) {
        auto* remote = reinterpret_cast<SOCKADDR_BTH*>(base + remoteAt);
        auto* local = reinterpret_cast<SOCKADDR_BTH*>(base + localAt);
        remote->addressFamily = AF_BTH;
        remote->btAddr = device.address;
        local->addressFamily = AF_BTH;
        local->btAddr = kLocalRadio;
        auto* cs = reinterpret_cast<CSADDR_INFO*>(base + csAt);
        cs->RemoteAddr.lpSockaddr = reinterpret_cast<LPSOCKADDR>(remote);
        cs->RemoteAddr.iSockaddrLength = sizeof(SOCKADDR_BTH);
        cs->LocalAddr.lpSockaddr = reinterpret_cast<LPSOCKADDR>(local);
        cs->LocalAddr.iSockaddrLength = sizeof(SOCKADDR_BTH);
        results->lpcsaBuffer = cs;
        results->dwNumberOfCsAddrs = 1;
    }
    ++inquiry->next;
    return 0;
}

INT WSALookupServiceEnd(HANDLE lookup) {
    // The type is checked first so that a handle to some other kind of object is not removed by
    // mistake.
    if (!oslayer::kernel::LookupAs<Inquiry>(lookup) || !oslayer::kernel::Remove(lookup)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SOCKET_ERROR;
    }
    return 0;
}

// The result is the error code itself. The PIN is 1 to 16 bytes taken by length, with no
// terminator needed.
int BthPairRequest(BT_ADDR* address, int pinLength, unsigned char* pin) {
    if (!ServiceReady(L"BTSTACK", ERROR_SERVICE_NOT_ACTIVE)) return static_cast<int>(GetLastError());
    if (!address || !pin || pinLength <= 0 || pinLength > 16) return ERROR_INVALID_PARAMETER;
    if (!RadioOn()) return ERROR_SERVICE_NOT_ACTIVE;
    BT_ADDR a = *address & kAddressMask;
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    const auto* d = FindLocked(b, a);
    if (!d || !d->inRange) return ERROR_DEVICE_NOT_CONNECTED;
    std::string given(reinterpret_cast<const char*>(pin), static_cast<size_t>(pinLength));
    // A device with an empty PIN always ends here, since the given PIN has at least one byte; such
    // a device works without pairing.
    if (given != d->pin) return ERROR_NOT_AUTHENTICATED;
    b.linkKeys.insert(a);
    b.pins[a] = given;
    return ERROR_SUCCESS;
}

// A device with a PIN fails BluetoothLinkError from now on. The PIN kept by BthPairRequest stays
// until BthRevokePIN.
int BthRevokeLinkKey(BT_ADDR* address) {
    if (!ServiceReady(L"BTSTACK", ERROR_SERVICE_NOT_ACTIVE)) return static_cast<int>(GetLastError());
    if (!address) return ERROR_INVALID_PARAMETER;
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.linkKeys.erase(*address & kAddressMask) ? ERROR_SUCCESS : ERROR_NOT_FOUND;
}

// Forgets the stored PIN only; the link key remains, so the device still counts as paired.
int BthRevokePIN(BT_ADDR* address) {
    if (!ServiceReady(L"BTSTACK", ERROR_SERVICE_NOT_ACTIVE)) return static_cast<int>(GetLastError());
    if (!address) return ERROR_INVALID_PARAMETER;
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.pins.erase(*address & kAddressMask) ? ERROR_SUCCESS : ERROR_NOT_FOUND;
}

namespace oslayer::devicesim {

void BtAdd(const BluetoothDevice& device) {
    Boot();
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    BluetoothDevice d = device;
    d.address &= kAddressMask;
    // A known address is updated in place, so addresses stay unique and the device keeps its place
    // in the inquiry order.
    for (auto& existing : b.devices) {
        if (existing.address == d.address) {
            existing = d;
            return;
        }
    }
    b.devices.push_back(d);
}

void BtRemove(ULONGLONG address) {
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::erase_if(b.devices, [&](const BluetoothDevice& d) { return d.address == (address & kAddressMask); });
}

// Accepts exactly twelve hex digits and skips colons and dashes wherever they stand, so
// "00:12:4B:0A:0B:0C" gives 0x00124B0A0B0C. On failure the output is left untouched.
bool ParseBtAddress(const std::wstring& text, ULONGLONG& address) {
    ULONGLONG value = 0;
    int digits = 0;
    for (wchar_t c : text) {
        if (c == L':' || c == L'-') continue;
        // A thirteenth digit is refused before it is shifted in, which keeps the value within 48
        // bits.
        if (!std::iswxdigit(c) || ++digits > 12) return false;
        value = value << 4 | static_cast<ULONGLONG>(std::iswdigit(c) ? c - L'0' : std::towlower(c) - L'a' + 10);
    }
    if (digits != 12) return false;
    address = value;
    return true;
}

// Tells whether a link key is held, not whether the link would work: a device without a PIN can be
// usable and still give false.
bool BtPaired(ULONGLONG address) {
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.linkKeys.count(address & kAddressMask) != 0;
}

void SetBtInquiryTime(DWORD milliseconds) {
    Bluetooth& b = B();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.inquiryMs = milliseconds;
}

}  // namespace oslayer::devicesim
