// The device manager: stream drivers opened by name, their control codes,
// module power, device registration and device searches.
#include <cstring>
#include <cwctype>

#include "devices/controls.h"
#include "devices/device_files.h"
#include "devices/device_handle.h"
#include "devices/serial.h"
#include "kernel/handle_table.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"

namespace oslayer::devices {
namespace {

// Either right is enough. An open with neither is a query open, which OpenDevice lets through
// without a serial session or a link check.
bool HasReadWrite(DWORD access) { return (access & (GENERIC_READ | GENERIC_WRITE)) != 0; }

// Power codes are answered here for every module. Only then does the scanner get a chance at its
// own codes, so it can't override the power ones.
BOOL ModuleControl(Driver& driver, const ControlCall& call) {
    if (call.code == IOCTL_MODULE_GET_POWER) {
        if (!OutputDword(call, driver.power ? 1 : 0)) return FALSE;
        return TRUE;
    }
    if (call.code == IOCTL_MODULE_SET_POWER) {
        DWORD on = 0;
        // Only 0 and 1 are power states. A value such as 2 is refused before the stored state is
        // touched.
        if (!InputDword(call, on) || on > 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (call.returned) *call.returned = 0;
        // The exchange returns the old state, so the change is announced only when the state
        // really flips. Switching on a module that is already on gives true != true, which is
        // false, and nobody is woken. Two threads racing to switch it on announce it once.
        if (driver.power.exchange(on == 1) != (on == 1)) ModulePowerChanged(driver.name, on == 1);
        return TRUE;
    }
    if (driver.name == L"SCA1:") return ScannerControl(call);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// A device search: the drivers that matched, one per FindNextDevice.
class DeviceSearch : public KernelObject {
public:
    const char* Kind() const override { return "DeviceSearch"; }
    // Filled once by FindFirstDevice. The shared pointers keep each driver object alive, so a
    // device deregistered during the search is still listed from this snapshot.
    std::vector<std::shared_ptr<Driver>> found;
    // Index of the entry the next FindNextDevice returns. It equals found.size() when the search
    // is used up.
    size_t next = 0;
};

// Matches the whole text without regard to case: '?' takes exactly one character and '*' any run,
// even an empty one. "bsp?:" matches "BSP8:", but "BSP" does not, because the pattern runs out
// while "8:" is left.
bool Matches(std::wstring_view pattern, std::wstring_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == L'*') {
        // The bound includes text.size() so that the star can swallow everything that is left. For
        // "BSP*" against "BSP" the remaining text is empty, and the single pass with skip 0 makes
        // the match.
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (Matches(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    if (text.empty()) return false;
    if (pattern.front() != L'?' && std::towupper(pattern.front()) != std::towupper(text.front())) return false;
    return Matches(pattern.substr(1), text.substr(1));
}

// Services take part in readiness checks but are not devices, so searches leave them out, as
// OpenDevice does.
bool Listed(const Driver& d) { return d.kind != DriverKind::Service && d.Exists(); }

bool FillInfo(const Driver& d, PDEVMGR_DEVICE_INFORMATION info) {
    // The caller must set dwSize before the call. The structure is cleared below, so the size is
    // written back for the next call.
    if (!info || info->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *info = DEVMGR_DEVICE_INFORMATION{};
    info->dwSize = sizeof(DEVMGR_DEVICE_INFORMATION);
    // This is the driver's id, not an entry of the handle table. It can be given to
    // DeregisterDevice, but DeviceIoControl needs a handle from an open.
    info->hDevice = reinterpret_cast<HANDLE>(d.id);
    // A name longer than DEVICENAMESIZE is reported as empty rather than cut to a name that would
    // open something else.
    std::wstring legacy = d.name.size() <= DEVICENAMESIZE ? d.name : std::wstring();
    wcsncpy(info->szLegacyName, legacy.c_str(), DEVICENAMESIZE);
    // Device names drop the colon: "BSP8:" becomes "$device\BSP8", while "SMFLASH" has none to
    // drop.
    std::wstring bare = d.name.back() == L':' ? d.name.substr(0, d.name.size() - 1) : d.name;
    wcsncpy(info->szDeviceName, (L"$device\\" + bare).c_str(), MAX_PATH - 1);
    // The key number comes from bits 4 to 11 of the id. An id of 0x120 gives 0x12, so the key is
    // "Drivers\Active\18".
    wcsncpy(info->szDeviceKey, (L"Drivers\\Active\\" + std::to_wstring((d.id >> 4) & 0xFF)).c_str(), MAX_PATH - 1);
    return true;
}

}  // namespace

DeviceHandle::~DeviceHandle() {
    // The session belongs to this object and ends when the last reference goes. A query open has
    // session 0 and so closes nothing.
    if (port_ && session_) ClosePort(*port_, session_);
}

std::shared_ptr<DeviceHandle> LookupDevice(HANDLE h) {
    auto device = h == INVALID_HANDLE_VALUE ? nullptr : kernel::LookupAs<DeviceHandle>(h);
    if (!device) SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

// Checked on each read, write and control call, because a driver can vanish or start failing while
// handles to it are open. A missing driver is reported ahead of a failing one.
bool DeviceUsable(const Driver& driver) {
    if (!driver.Exists()) {
        SetLastError(ERROR_DEV_NOT_EXIST);
        return false;
    }
    if (driver.state == DriverState::Failing) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

bool InputDword(const ControlCall& call, DWORD& value) {
    if (!call.in || call.inSize < sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Copied bytewise because the caller's buffer need not be aligned. Bytes beyond the first
    // DWORD are ignored.
    memcpy(&value, call.in, sizeof value);
    return true;
}

bool OutputDword(const ControlCall& call, DWORD value) {
    if (!call.out || call.outSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    memcpy(call.out, &value, sizeof value);
    if (call.returned) *call.returned = sizeof value;
    return true;
}

void ModulePowerChanged(const std::wstring& name, bool on) {
    // Dial-ups are dropped before the waiters are woken, so a woken thread already sees the
    // connections gone.
    if (name == L"GPR1:" && !on) DropAllDialUps();
    kernel::NotifyAll();  // serial lines whose peer just woke or slept
}

// Tests only the form of a name, not whether such a driver exists. After one optional leading
// backslash it takes SMFLASH, or three ASCII letters, a digit and a colon. "COM1:" passes, while
// "COM10:" has six characters and fails.
bool IsDeviceName(const wchar_t* path) {
    std::wstring_view p(path);
    if (!p.empty() && p.front() == L'\\') p.remove_prefix(1);
    if (p.size() == 7) return CanonicalName(p) == L"SMFLASH";
    if (p.size() != 5 || p[4] != L':' || !std::iswdigit(p[3])) return false;
    for (int i = 0; i < 3; ++i)
        if (!((p[i] >= L'A' && p[i] <= L'Z') || (p[i] >= L'a' && p[i] <= L'z'))) return false;
    return true;
}

HANDLE OpenDevice(const wchar_t* name, DWORD access, DWORD shareMode) {
    (void)shareMode;
    devicesim::Boot();
    auto driver = FindDriver(name);
    if (!driver || !driver->Exists() || driver->kind == DriverKind::Service) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<SerialPort> port;
    uint64_t session = 0;
    if (driver->kind == DriverKind::Serial) {
        // The port is attached for query opens too, so that DeviceIoControl can ask for its
        // Bluetooth peer without a connection.
        port = PortOf(driver);
        if (HasReadWrite(access)) {
            BT_ADDR peer = 0;
            if (BluetoothPeer(*port, peer)) {
                // The link is tested before the port is opened, so a refusal here leaves no
                // session that would need closing.
                if (DWORD error = BluetoothLinkError(peer)) {
                    SetLastError(error);
                    return INVALID_HANDLE_VALUE;
                }
            }
            DWORD error = ERROR_SUCCESS;
            if (!OpenPort(*port, session, error)) {
                SetLastError(error);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    // From here the handle object owns the session, and its destructor closes the port.
    HANDLE h = kernel::Insert(std::make_shared<DeviceHandle>(driver, port, session, access));
    SetLastError(ERROR_SUCCESS);
    return h;
}

// The return value says whether the handle is a device at all; the outcome of the read goes into
// result. On false, neither result nor the count has been touched, so the caller can try the
// handle as something else.
bool ReadDevice(HANDLE h, void* buffer, DWORD toRead, DWORD* read, BOOL& result) {
    auto device = h == INVALID_HANDLE_VALUE ? nullptr : kernel::LookupAs<DeviceHandle>(h);
    if (!device) return false;
    if (read) *read = 0;
    result = FALSE;
    if (!DeviceUsable(*device->GetDriver())) return true;
    if (!device->Port() || !(device->Access() & GENERIC_READ)) {
        // A serial port opened without read access gives access denied; a driver with no port
        // can't be read at all.
        SetLastError(device->Port() ? ERROR_ACCESS_DENIED : ERROR_INVALID_FUNCTION);
        return true;
    }
    std::shared_ptr<SerialPort> port = device->Port();
    uint64_t session = device->Session();
    // Holding the reference through a blocking read would keep the destructor from closing the
    // session. The local port pointer keeps the port itself alive meanwhile.
    device.reset();  // a close from another thread ends the read
    result = ReadPort(*port, session, buffer, toRead, read);
    return true;
}

bool WriteDevice(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written, BOOL& result) {
    auto device = h == INVALID_HANDLE_VALUE ? nullptr : kernel::LookupAs<DeviceHandle>(h);
    if (!device) return false;
    if (written) *written = 0;
    result = FALSE;
    if (!DeviceUsable(*device->GetDriver())) return true;
    if (!device->Port() || !(device->Access() & GENERIC_WRITE)) {
        SetLastError(device->Port() ? ERROR_ACCESS_DENIED : ERROR_INVALID_FUNCTION);
        return true;
    }
    result = WritePort(*device->Port(), device->Session(), buffer, toWrite, written);
    return true;
}

bool CloseDeviceSearch(HANDLE h, BOOL& result) {
    // The lookup checks the type, so a handle of another kind is left for its own close routine.
    if (!kernel::LookupAs<DeviceSearch>(h)) return false;
    result = kernel::Remove(h) ? TRUE : FALSE;
    if (!result) SetLastError(ERROR_INVALID_HANDLE);
    return true;
}

}  // namespace oslayer::devices

using namespace oslayer::devices;

BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED overlapped) {
    (void)overlapped;
    oslayer::devicesim::Boot();
    if (returned) *returned = 0;
    auto device = LookupDevice(h);
    if (!device) return FALSE;
    Driver& driver = *device->GetDriver();
    if (!DeviceUsable(driver)) return FALSE;
    ControlCall call{code, in, inSize, out, outSize, returned};
    // The module test goes first, so a module is handled by its kind whatever its name. The other
    // built-in drivers are picked out by name.
    if (driver.kind == DriverKind::Module) return ModuleControl(driver, call);
    if (driver.name == L"BKL1:") return BacklightControl(call);
    if (driver.name == L"SMFLASH") return DeviceIdControl(call);
    if (driver.name == L"UIO1:") return NdisControl(call);
    BT_ADDR peer = 0;
    // Only a port bound to a Bluetooth peer takes control codes here. No open session is needed,
    // so a query open can reach it.
    if (device->Port() && BluetoothPeer(*device->Port(), peer)) return BluetoothPortControl(*device->Port(), call);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

HANDLE RegisterDevice(LPCWSTR prefix, DWORD index, LPCWSTR library, DWORD_PTR info) {
    oslayer::devicesim::Boot();
    std::wstring p = prefix ? prefix : L"";
    // The prefix must be exactly three letters and the index one digit, which gives names like
    // "BSP8:". A null prefix becomes an empty string and fails this test.
    bool letters = p.size() == 3;
    for (wchar_t c : p) letters = letters && std::iswalpha(c);
    if (!letters || index > 9 || !library) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring name = CanonicalName(p + std::to_wstring(index) + L":");
    // A name is taken only while its driver exists, so a deregistered port's name can be used
    // again.
    if (auto existing = FindDriver(name); existing && existing->Exists()) {
        SetLastError(ERROR_DEVICE_IN_USE);
        return nullptr;
    }
    // For this library the info argument carries a pointer to the port parameters.
    if (CanonicalName(library) == L"BTD.DLL") return RegisterBluetoothPort(name, reinterpret_cast<const void*>(info));
    SetLastError(ERROR_FILE_NOT_FOUND);  // no such driver library on the terminal
    return nullptr;
}

BOOL DeregisterDevice(HANDLE device) {
    auto driver = FindDriverById(reinterpret_cast<uintptr_t>(device));
    // Only drivers marked as registered can be removed. The flag is cleared below, so a second
    // call with the same id fails.
    if (!driver || !driver->registered) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    driver->registered = false;
    if (driver->kind == DriverKind::Serial) BluetoothPortGone(driver->name);
    return TRUE;
}

BOOL DeactivateDevice(HANDLE device) { return DeregisterDevice(device); }

HANDLE FindFirstDevice(DeviceSearchType type, LPCVOID searchParam, PDEVMGR_DEVICE_INFORMATION info) {
    oslayer::devicesim::Boot();
    if (!searchParam || !info || info->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (type != DeviceSearchByLegacyName && type != DeviceSearchByDeviceName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring pattern = static_cast<const wchar_t*>(searchParam);
    auto search = std::make_shared<DeviceSearch>();
    for (auto& d : AllDrivers()) {
        if (!Listed(*d)) continue;
        std::wstring bare = d->name.back() == L':' ? d->name.substr(0, d->name.size() - 1) : d->name;
        // A legacy search compares "BSP8:" and a device name search "$device\BSP8", so the pattern
        // must be written in the matching form.
        std::wstring key = type == DeviceSearchByLegacyName ? d->name : L"$device\\" + bare;
        if (Matches(pattern, key)) search->found.push_back(d);
    }
    if (search->found.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return INVALID_HANDLE_VALUE;
    }
    // The first entry is filled in before the handle is made, so a failure leaves no search open.
    // Index 0 is then used up and next starts at 1.
    if (!FillInfo(*search->found[0], info)) return INVALID_HANDLE_VALUE;
    search->next = 1;
    return oslayer::kernel::Insert(search);
}

BOOL FindNextDevice(HANDLE h, PDEVMGR_DEVICE_INFORMATION info) {
    auto search = oslayer::kernel::LookupAs<DeviceSearch>(h);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->found.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    if (!FillInfo(*search->found[search->next], info)) return FALSE;
    // Advances only after the entry was delivered, so a call refused for a wrong dwSize can be
    // repeated without skipping a device.
    ++search->next;
    return TRUE;
}
