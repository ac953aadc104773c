// Bluetooth: radio power, device search as a text listing, and the serial
// port BSP8: bound to one paired remote device.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceInternal.h"
#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace zrdevice {
namespace {

// Switches the Bluetooth radio, lists nearby devices as text and ties one serial port to a remote
// device. BTSearch and BTConnect need the radio on and return -2 otherwise. The search writes each
// address as the twelve digits that ParseAddress accepts, so a listed address can be handed to
// BTConnect. That call reuses or replaces the active port, pairs, and stores the address in
// g_remembered, from which BTDisconnect later revokes the link key and PIN.
constexpr const wchar_t* kPortPrefix = L"BSP";
constexpr DWORD kPortIndex = 8;
// Must spell prefix, index and colon: the port is registered by the first two but found and opened
// by this name.
constexpr const wchar_t* kPortName = L"BSP8:";
constexpr const wchar_t* kPortDriver = L"btd.dll";
constexpr int kReportedPort = 18;
constexpr int kRfcommChannel = 1;
// Five characters of "BSP8:" and the terminator.
constexpr unsigned kPortNameRoom = 6;
constexpr DWORD kRestartSettleMs = 5000;
constexpr size_t kListingRoom = 1024;  // what every caller provides, terminator included
constexpr size_t kAddressDigits = 12;
constexpr size_t kMaxPinBytes = 31;
// Upper limit for growing the lookup buffer, whatever size the lookup asks for.
constexpr DWORD kMaxResultBytes = 64 * 1024;

// The last device paired, or 0 for none. It is atomic so that of two simultaneous disconnects only
// one takes the address.
std::atomic<BT_ADDR> g_remembered{0};

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// Twelve hexadecimal digits (16 high bits, then 32 low bits), followed by a
// blank or the end.
bool ParseAddress(const wchar_t* text, BT_ADDR& address) {
    // Built up separately, so the caller's address stays unchanged when the text is refused.
    BT_ADDR value = 0;
    for (size_t i = 0; i < kAddressDigits; ++i) {
        int digit = HexDigit(text[i]);  // stops at the terminator, never reads past it
        if (digit < 0) return false;
        value = value << 4 | static_cast<BT_ADDR>(digit);
    }
    const wchar_t after = text[kAddressDigits];
    if (after != L'\0' && after != L' ') return false;
    address = value;
    return true;
}

// A device's name comes from the air: it must not break the one-line-per-
// device listing.
std::wstring ListingName(const wchar_t* name) {
    std::wstring clean(name);
    for (wchar_t& c : clean)
        if (c < L' ') c = L' ';
    return clean;
}

// The device serving BSP8:, or null.
HANDLE ActivePort() {
    DEVMGR_DEVICE_INFORMATION info{};
    // The call checks the structure's size, so it must be set beforehand.
    info.dwSize = sizeof info;
    HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, kPortName, &info);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    // One match is enough, and info is already filled, so the search can be closed before the
    // handle is returned.
    FindClose(search);
    return info.hDevice;
}

bool PortServes(BT_ADDR address) {
    // No read or write access: asking the port needs no link to the device.
    HANDLE port = CreateFile(kPortName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return false;
    BT_ADDR peer = 0;
    DWORD returned = 0;
    bool asked = DeviceIoControl(port, IOCTL_BLUETOOTH_GET_PEER_DEVICE, nullptr, 0, &peer, sizeof peer, &returned,
                                 nullptr) != FALSE;
    CloseHandle(port);
    // A port that cannot be opened or asked counts as serving another device, which makes
    // BTConnect replace it.
    return asked && peer == address;
}

}  // namespace
}  // namespace zrdevice

using namespace zrdevice;

ZRDEVICE_API int BthPowerOn() {
    Trace(L"BthPowerOn ++\r\n");
    return SetModulePower(Module::Bluetooth, true);
}

ZRDEVICE_API int BthPowerOff() {
    Trace(L"BthPowerOff ++\r\n");
    return SetModulePower(Module::Bluetooth, false);
}

ZRDEVICE_API int GetBthCom() {
    Trace(L"GetBthCom ++\r\n");
    return kReportedPort;
}

ZRDEVICE_API wchar_t* GetBthComName(wchar_t* out, unsigned room) {
    Trace(L"GetBthComName ++\r\n");
    if (!out || room < kPortNameRoom) return nullptr;
    wsprintf(out, L"%s%d:", kPortPrefix, static_cast<int>(kPortIndex));
    return out;
}

ZRDEVICE_API int BTSearch(wchar_t* out) {
    Trace(L"BTSearch ++\r\n");
    if (GetModulePower(Module::Bluetooth) != 1) return -2;
    // A fresh radio finds devices that went quiet toward an old inquiry.
    if (SetModulePower(Module::Bluetooth, false)) {
        // If switching off fails, the search goes on with the radio as it is; if switching back on
        // fails, there is nothing to search with.
        if (!SetModulePower(Module::Bluetooth, true)) return -2;
        // Blocks the caller for five seconds, but only after a restart.
        Sleep(kRestartSettleMs);
    }

    WSAQUERYSET restrictions{};
    restrictions.dwSize = sizeof restrictions;
    restrictions.dwNameSpace = NS_BTH;
    HANDLE lookup = nullptr;
    // -1 means the search could not start; finding no device gives 0.
    if (WSALookupServiceBegin(&restrictions, LUP_CONTAINERS, &lookup) != 0) return -1;

    std::wstring listing;
    int count = 0;
    // Elements of the strictest alignment, because the bytes are read as a structure holding
    // pointers.
    std::vector<std::max_align_t> buffer(4096 / sizeof(std::max_align_t));
    for (;;) {
        // Set anew each round, since the call overwrites it.
        DWORD length = static_cast<DWORD>(buffer.size() * sizeof(std::max_align_t));
        auto* result = reinterpret_cast<LPWSAQUERYSET>(buffer.data());
        if (WSALookupServiceNext(lookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &length, result) != 0) {
            // WSAEFAULT means the buffer is too small and length holds the size needed. Retrying
            // only when that exceeds the present size keeps the loop from spinning; any other
            // error, including the normal end of the results, leaves it.
            if (WSAGetLastError() == WSAEFAULT && length <= kMaxResultBytes &&
                length > buffer.size() * sizeof(std::max_align_t)) {
                // The extra element rounds up: with 16-byte elements, 5000 bytes need 313, not
                // 312.
                buffer.resize(length / sizeof(std::max_align_t) + 1);
                continue;
            }
            break;
        }
        // Devices without a name or an address are neither listed nor counted.
        if (!result->lpszServiceInstanceName || !result->lpszServiceInstanceName[0]) continue;
        if (!result->lpcsaBuffer || !result->lpcsaBuffer->RemoteAddr.lpSockaddr) continue;
        SOCKADDR_BTH remote{};
        // Copied out because the pointer need not be aligned for this type.
        memcpy(&remote, result->lpcsaBuffer->RemoteAddr.lpSockaddr, sizeof remote);
        // Four digits for the high 16 bits and eight for the low 32, zero-filled: 0x001122334455
        // gives 0011 and 22334455.
        std::wstring line = L"(" + ListingName(result->lpszServiceInstanceName) + L")" +
                            oslayer::text::Format(L"%04x%08x", static_cast<unsigned>((remote.btAddr >> 32) & 0xFFFF),
                                                  static_cast<unsigned>(remote.btAddr & 0xFFFFFFFFu)) +
                            L"\n";
        // Only whole lines that fit the caller's text.
        if (listing.size() + line.size() >= kListingRoom) continue;
        // The listing stays at 1023 characters or fewer, which leaves room for the terminator. A
        // line too long is skipped, yet a shorter one after it may still fit, and the count covers
        // listed lines only.
        listing += line;
        ++count;
    }
    WSALookupServiceEnd(lookup);
    if (out) wcscpy(out, listing.c_str());
    return count;
}

ZRDEVICE_API int BTConnect(const wchar_t* address, const wchar_t* pin) {
    Trace(L"BTConnect ++\r\n");
    if (GetModulePower(Module::Bluetooth) != 1) return -2;
    if (!address || !pin) return -1;
    BT_ADDR device = 0;
    if (!ParseAddress(address, device)) return -1;

    std::string pinBytes = oslayer::text::FromWide(pin, CP_ACP);
    // Cut after conversion, since the limit is in bytes and a character may take more than one.
    if (pinBytes.size() > kMaxPinBytes) pinBytes.resize(kMaxPinBytes);

    bool kept = false;
    // A port already serving this device is kept. One serving another must go first, because the
    // new registration uses the same prefix and index.
    if (HANDLE active = ActivePort()) {
        if (PortServes(device))
            kept = true;
        else
            DeactivateDevice(active);
    }
    int result = 0;
    if (!kept) {
        PORTEMUPortParams params{};
        params.channel = kRfcommChannel;
        params.flocal = 0;
        params.device = device;
        if (!RegisterDevice(kPortPrefix, kPortIndex, kPortDriver, reinterpret_cast<DWORD_PTR>(&params))) result = -1;
    }
    if (result == 0) {
        auto* bytes = reinterpret_cast<unsigned char*>(pinBytes.data());
        // A failed pairing leaves the port registered and g_remembered as it was. A later
        // BTConnect to the same device can find that port and keep it.
        if (BthPairRequest(&device, static_cast<int>(pinBytes.size()), bytes) != ERROR_SUCCESS)
            result = -1;
        else
            g_remembered = device;
    }
    // Failures above set result instead of returning, so that this line is reached. A plain memset
    // just before destruction could be optimised away.
    explicit_bzero(pinBytes.data(), pinBytes.size());
    return result;
}

ZRDEVICE_API int BTDisconnect() {
    Trace(L"BTDisconnect ++\r\n");
    if (HANDLE active = ActivePort()) DeactivateDevice(active);
    // Takes the address and clears it in one step, so a second disconnect revokes nothing and
    // still returns 0.
    BT_ADDR device = g_remembered.exchange(0);
    if (device) {
        BthRevokeLinkKey(&device);
        BthRevokePIN(&device);
    }
    return 0;
}
