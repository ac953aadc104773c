// The simulated terminal: its drivers and services, what it provisions at
// boot, the power manager's user-activity events and the hardware keys.
#include <cwctype>
#include <map>
#include <mutex>

#include "devices/sim.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/user.h"

// The window system's key injection; weak, so the simulation also stands
// without it.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo) __attribute__((weak));

namespace oslayer::devices {
namespace {

// Ids grow by 0x10 in the order of adding, so "GPR1:" gets 0x00D00000 and "HSC1:" 0x00D00010.
constexpr uintptr_t kFirstDeviceId = 0x00D00000u;

struct DriverTable {
    std::mutex mutex;
    std::map<std::wstring, std::shared_ptr<Driver>> byName;
    uintptr_t nextId = kFirstDeviceId;

    // Takes no lock: the caller holds `mutex`, or is building the table before anyone can see it.
    // An existing driver comes back with its own kind and `kind` is ignored, so callers that care
    // must check it.
    std::shared_ptr<Driver> Add(const std::wstring& name, DriverKind kind) {
        auto& slot = byName[name];
        if (!slot) {
            slot = std::make_shared<Driver>(name, kind, nextId);
            nextId += 0x10;
        }
        return slot;
    }
};

DriverTable& Table() {
    static DriverTable* table = [] {
        auto* t = new DriverTable;
        // These names bypass CanonicalName, so they must be written in upper case; FindDriver
        // would miss any other spelling.
        for (const wchar_t* name : {L"GPR1:", L"HSC1:", L"BCP1:", L"GPS1:", L"SCA1:"}) t->Add(name, DriverKind::Module);
        for (const wchar_t* name : {L"BKL1:", L"UIO1:", L"SMFLASH"}) t->Add(name, DriverKind::Stream);
        // The modem's command ports (one answers, by model) and the GPS receiver's line.
        for (const wchar_t* name : {L"VCA2:", L"COM3:", L"VCU2:", L"COM7:"}) t->Add(name, DriverKind::Serial);
        for (const wchar_t* name : {L"RAS", L"WZC", L"IPHLPAPI", L"BTSTACK", L"GPSID", L"POWER", L"WAVE", L"SIP",
                                    L"KEYBD", L"PLATFORM"})
            t->Add(name, DriverKind::Service);
        return t;
    }();
    return *table;
}

// The power manager's view of the user and the keyboard driver's event.
struct Activity {
    std::mutex mutex;
    HANDLE active = nullptr;
    HANDLE inactive = nullptr;
    HANDLE keyboardMode = nullptr;
    // Virtual milliseconds without activity before the user counts as idle; zero turns idling off.
    DWORD idleTimeout = 30000;
    // Zero means that no idle task is scheduled.
    uint64_t idleTask = 0;
    bool idle = false;
    devicesim::KeySink keySink;
};

Activity& A() {
    static auto* activity = new Activity;
    return *activity;
}

// The caller holds a.mutex. Cancelling first keeps one countdown at a time, so each activity
// restarts the full timeout. The task calls GoIdle, which takes the mutex itself on the
// simulation's thread.
void ArmIdleLocked(Activity& a) {
    if (a.idleTask) Cancel(a.idleTask);
    a.idleTask = 0;
    if (a.idleTimeout) a.idleTask = After(a.idleTimeout, [] { devicesim::GoIdle(); });
}

// Runs inside Boot's call_once, so nothing called directly from here may call Boot again: it would
// wait for itself.
void Provision() {
    const wchar_t* modules[] = {L"GSM", L"WLAN", L"BT", L"GPS", L"SCANNER"};
    // The last argument keeps values already in the registry; these are only first-time defaults.
    for (const wchar_t* value : modules)
        WriteRegistryDword(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", value, 0, true);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule", 0, true);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, L"PDA", L"NetworkTypes", 3, true);
    WriteRegistryDword(HKEY_CURRENT_USER, L"ControlPanel\\Backlight", L"Brightness", 5, true);
    WriteRegistryDword(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"Volume", 0x99999999u, true);

    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    // The two activity events are manual-reset because they describe a lasting state that any
    // number of waiters may see. The keyboard event is auto-reset, so each signal releases one
    // waiter.
    a.active = CreateEvent(nullptr, TRUE, TRUE, USER_ACTIVITY_ACTIVE_EVENT);
    a.inactive = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_INACTIVE_EVENT);
    a.keyboardMode = CreateEvent(nullptr, FALSE, FALSE, SET_KEYBOARD_MODE_EVENT);
    // Someone may have made the events first, without their states.
    SetEvent(a.active);
    ResetEvent(a.inactive);
    ArmIdleLocked(a);
}

}  // namespace

// One leading backslash is dropped and the rest upper-cased, so "\com7:" and "COM7:" find the same
// driver.
std::wstring CanonicalName(std::wstring_view name) {
    if (!name.empty() && name.front() == L'\\') name.remove_prefix(1);
    std::wstring upper(name);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    return upper;
}

std::shared_ptr<Driver> FindDriver(std::wstring_view name) {
    DriverTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byName.find(CanonicalName(name));
    return it == t.byName.end() ? nullptr : it->second;
}

// A linear search is enough for a short table, and ids are unique because nextId only grows.
// Whether the driver is registered or present is left to the caller.
std::shared_ptr<Driver> FindDriverById(uintptr_t id) {
    DriverTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto& [name, driver] : t.byName)
        if (driver->id == id) return driver;
    return nullptr;
}

std::shared_ptr<Driver> AddDriver(std::wstring_view name, DriverKind kind) {
    DriverTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.Add(CanonicalName(name), kind);
}

// A snapshot in name order, absent and unregistered drivers included, so the caller can walk it
// without holding the table's mutex.
std::vector<std::shared_ptr<Driver>> AllDrivers() {
    DriverTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::vector<std::shared_ptr<Driver>> all;
    for (auto& [name, driver] : t.byName) all.push_back(driver);
    return all;
}

bool ModuleOn(const wchar_t* name) {
    auto driver = FindDriver(name);
    return driver && driver->On();
}

// Boots first, so a service call made before anything else still finds the provisioned state.
// Absence is tested before failure, and success leaves the last error untouched.
bool ServiceReady(const wchar_t* name, DWORD absentError) {
    devicesim::Boot();
    auto driver = FindDriver(name);
    if (!driver || !driver->Exists()) {
        SetLastError(absentError);
        return false;
    }
    if (driver->state == DriverState::Failing) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

void WriteRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD data, bool onlyIfMissing) {
    HKEY k = nullptr;
    if (RegCreateKeyEx(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    // No data buffer is passed, as only existence matters: a value of another type also counts as
    // present and survives `onlyIfMissing`.
    bool missing = RegQueryValueEx(k, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS;
    if (missing || !onlyIfMissing)
        RegSetValueEx(k, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(k);
}

bool ReadRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD& data) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    // Reading into a local leaves `data` untouched on failure, so a caller can preset its default.
    // A value of another type or size is a failure too.
    DWORD type = 0, size = sizeof data, read = 0;
    bool ok = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && size == sizeof read;
    RegCloseKey(k);
    if (ok) data = read;
    return ok;
}

HANDLE KeyboardModeEvent() {
    devicesim::Boot();
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.keyboardMode;
}

}  // namespace oslayer::devices

namespace oslayer::devicesim {

using namespace oslayer::devices;

void Boot() {
    static std::once_flag once;
    // Threads that arrive while Provision runs wait for it, so none continues with half the events
    // made.
    std::call_once(once, Provision);
}

void SetDriverState(const std::wstring& name, DriverState state) {
    Boot();
    auto driver = FindDriver(name);
    // An unknown name is created so a state can be set before first use. Five characters ending in
    // a colon make it a serial port: "COM4:" is serial, "DISK" a stream. The length test comes
    // first, so back() is not reached on an empty name.
    if (!driver) driver = AddDriver(name, name.size() == 5 && name.back() == L':' ? DriverKind::Serial : DriverKind::Stream);
    driver->state = state;
}

// An unknown or unregistered driver reads as Absent, whatever state it stores.
DriverState GetDriverState(const std::wstring& name) {
    auto driver = FindDriver(name);
    return driver && driver->registered ? driver->state.load() : DriverState::Absent;
}

// Reads the power switch alone. A failing module left on is true here but false for ModuleOn,
// which also needs it to be working.
bool ModulePower(const std::wstring& name) {
    auto driver = FindDriver(name);
    return driver && driver->power;
}

void SetModulePower(const std::wstring& name, bool on) {
    Boot();
    auto driver = FindDriver(name);
    if (!driver || driver->kind != DriverKind::Module) return;
    // The exchange reports a change only when the value really flips, so switching on twice, even
    // from two threads, notifies once. The driver's own name is passed, in its canonical spelling.
    if (driver->power.exchange(on) != on) ModulePowerChanged(driver->name, on);
}

// An empty sink sends keys back to keybd_event, where that is linked.
void SetKeySink(KeySink sink) {
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.keySink = std::move(sink);
}

void ReportUserActivity() {
    Boot();
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    // The events change only on the way out of idle, the old one reset before the new one is set,
    // so both are not signalled together. The countdown restarts on every report.
    if (a.idle) {
        a.idle = false;
        ResetEvent(a.inactive);
        SetEvent(a.active);
    }
    ArmIdleLocked(a);
}

void GoIdle() {
    Boot();
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    // GoIdle can also be called directly, ahead of the timer, so a countdown still pending is
    // withdrawn.
    if (a.idleTask) Cancel(a.idleTask);
    a.idleTask = 0;
    if (a.idle) return;
    a.idle = true;
    ResetEvent(a.active);
    SetEvent(a.inactive);
}

void SetUserIdleTimeout(DWORD milliseconds) {
    Boot();
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.idleTimeout = milliseconds;
    // While active, the new timeout counts from now. While idle it is only stored, and the next
    // activity arms it.
    if (!a.idle) ArmIdleLocked(a);
}

bool UserIdle() {
    Boot();
    Activity& a = A();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.idle;
}

}  // namespace oslayer::devicesim

namespace oslayer::devices {

void PressHardwareKey(BYTE virtualKey, bool keyUp) {
    devicesim::KeySink sink;
    {
        Activity& a = A();
        std::lock_guard<std::mutex> lock(a.mutex);
        // The sink is copied and called without the mutex, so it may itself report activity or
        // replace the sink without deadlock.
        sink = a.keySink;
    }
    if (!keyUp) devicesim::ReportUserActivity();
    // A weak function that is not linked has a null address, so it is tested before the call; with
    // no sink either, the key is dropped.
    if (sink)
        sink(virtualKey, keyUp);
    else if (keybd_event)
        keybd_event(virtualKey, 0, keyUp ? KEYEVENTF_KEYUP : 0, 0);
}

}  // namespace oslayer::devices
