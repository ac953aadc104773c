// RAS dial-up over the GSM modem: a phone book, dials that connect or fail
// after a delay on the virtual clock, and hung-up connections that linger
// before their handles go invalid.
#include <cstring>
#include <map>
#include <mutex>

#include "devices/sim.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/message.h"

namespace oslayer::devices {
namespace {

// Moves each dial through its phases in a table keyed by handle, shared by the RAS calls and the
// devicesim controls under one mutex. RasDial adds a connection as Dialing, and Finish turns it
// into Connected or Failed, either from a timeline task or directly in a synchronous dial.
// RasHangUp marks it HungUp, and ForgetGoneLocked erases it once its linger time has passed.
// Window messages go out after the mutex is released.
enum class Phase { Dialing, Connected, Failed, HungUp };

struct Connection {
    std::wstring entry;
    Phase phase = Phase::Dialing;
    DWORD error = 0;
    // Null for a synchronous dial, which gets no messages.
    HWND notify = nullptr;
    // The timeline task that will end the dial, or 0 when there is none to cancel.
    uint64_t task = 0;
    uint64_t goneAtMs = 0;  // for HungUp; UINT64_MAX: never
};

struct Ras {
    std::mutex mutex;
    std::map<std::wstring, devicesim::DialEntry> entries;
    std::map<uintptr_t, Connection> connections;
    // Grows by 4 with each dial, so an old handle does not come to mean a newer connection.
    uintptr_t nextHandle = 0x00A50000u;
    DWORD outcomeError = 0;
    DWORD outcomeDelay = 3000;
    DWORD linger = 300;
    int dials = 0;
};

Ras& R() {
    // The initializer runs once, on first use, so the GPRS entry exists before any caller sees the
    // phone book.
    static Ras* ras = [] {
        auto* r = new Ras;
        devicesim::DialEntry gprs;
        gprs.name = L"GPRS";
        r->entries[gprs.name] = gprs;
        return r;
    }();
    return *ras;
}

uintptr_t Key(HRASCONN h) { return reinterpret_cast<uintptr_t>(h); }

// The room includes the terminator. wcsncpy writes none when the text is too long, so the last
// place is set by hand and the name is cut.
void CopyName(WCHAR* to, const std::wstring& from, size_t room) {
    wcsncpy(to, from.c_str(), room - 1);
    to[room - 1] = 0;
}

// With the lock held: drops hung-up connections whose time has come.
void ForgetGoneLocked(Ras& r) {
    // There is no timer for this: entries expire only when a call that runs this sweep comes
    // along.
    uint64_t now = clock::NowMs();
    for (auto it = r.connections.begin(); it != r.connections.end();) {
        if (it->second.phase == Phase::HungUp && now >= it->second.goneAtMs)
            it = r.connections.erase(it);
        else
            ++it;
    }
}

// Posting only queues the message, so the window's handler does not run inside this call.
void Notify(HWND window, RASCONNSTATE state, DWORD error) {
    if (window) PostMessage(window, WM_RASDIALEVENT, state, static_cast<LPARAM>(error));
}

// The dial's end, at its time on the timeline (or in a synchronous dial).
void Finish(uintptr_t key, DWORD error) {
    HWND window = nullptr;
    {
        Ras& r = R();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.connections.find(key);
        // A dial that was hung up or dropped in the meantime is left alone, even if its task had
        // already started when it was cancelled.
        if (it == r.connections.end() || it->second.phase != Phase::Dialing) return;
        Connection& c = it->second;
        c.task = 0;
        // The modem may have lost power while dialling.
        if (error == 0 && !ModuleOn(L"GPR1:")) error = ERROR_PORT_NOT_AVAILABLE;
        c.phase = error ? Phase::Failed : Phase::Connected;
        c.error = error;
        window = c.notify;
    }
    // A failure posts two messages, first the stage that failed and then the disconnect, both with
    // the error.
    if (error) {
        Notify(window, RASCS_ConnectDevice, error);
        Notify(window, RASCS_Disconnected, error);
    } else {
        Notify(window, RASCS_Connected, 0);
    }
}

}  // namespace

// Ends dialing and connected entries and erases them at once, without linger, so their handles are
// invalid immediately. Failed and hung-up entries stay.
void DropAllDialUps() {
    std::vector<HWND> windows;
    {
        Ras& r = R();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.connections.begin(); it != r.connections.end();) {
            if (it->second.phase == Phase::Connected || it->second.phase == Phase::Dialing) {
                // A dial still under way has a pending task, which would otherwise stay on the
                // timeline for a connection that no longer exists.
                if (it->second.task) Cancel(it->second.task);
                windows.push_back(it->second.notify);
                it = r.connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HWND w : windows) Notify(w, RASCS_Disconnected, ERROR_NO_CARRIER);
}

// DefaultRouteExists uses this to decide whether a route exists without the WLAN. Dials in
// progress do not count.
bool AnyDialUpConnected() {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [key, c] : r.connections)
        if (c.phase == Phase::Connected) return true;
    return false;
}

}  // namespace oslayer::devices

using namespace oslayer::devices;

DWORD RasDial(LPRASDIALEXTENSIONS extensions, LPCWSTR phoneBook, LPRASDIALPARAMS params, DWORD notifierType,
              LPVOID notifier, LPHRASCONN connection) {
    (void)extensions;
    (void)phoneBook;
    if (!ServiceReady(L"RAS", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    if (!params || !connection) return ERROR_INVALID_PARAMETER;
    if (params->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    // A window is the only kind of notifier accepted; a null notifier selects the synchronous dial
    // whatever the type says.
    if (notifier && notifierType != RASDIAL_NOTIFIER_HWND) return ERROR_NOT_SUPPORTED;
    HWND window = static_cast<HWND>(notifier);
    // The bounded length keeps the read inside the field even if the caller left out the
    // terminator.
    std::wstring entry(params->szEntryName, wcsnlen(params->szEntryName, RAS_MaxEntryName + 1));
    uintptr_t key;
    DWORD error, delay;
    {
        Ras& r = R();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.entries.count(entry)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        ForgetGoneLocked(r);
        // An entry can have one live connection at a time. Failed or lingering ones do not block a
        // redial, which gets a handle of its own.
        for (auto& [k, c] : r.connections)
            if (c.entry == entry && (c.phase == Phase::Dialing || c.phase == Phase::Connected))
                return ERROR_PORT_ALREADY_OPEN;
        ++r.dials;
        key = r.nextHandle;
        r.nextHandle += 4;
        bool modem = ModuleOn(L"GPR1:");
        error = modem ? r.outcomeError : ERROR_PORT_NOT_AVAILABLE;
        // Without modem power the dial still starts and counts, then fails after 100 ms. With the
        // default settings it connects after 3000 ms.
        delay = modem ? r.outcomeDelay : 100;
        Connection c;
        c.entry = entry;
        c.notify = window;
        // Even with a delay of 0 the task cannot miss its connection: Finish waits for the mutex,
        // which is held until the entry is stored below.
        if (window) c.task = After(delay, [key, error] { Finish(key, error); });
        r.connections[key] = c;
    }
    *connection = reinterpret_cast<HRASCONN>(key);
    if (window) {
        Notify(window, RASCS_OpenPort, 0);
        return 0;
    }
    // The mutex is free during the wait, so other threads can query or hang up this connection
    // while it dials.
    Sleep(delay);
    Finish(key, error);
    return error;
}

// Also needed for failed dials, which keep their handle and entry until they are hung up.
DWORD RasHangUp(HRASCONN h) {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    ForgetGoneLocked(r);
    auto it = r.connections.find(Key(h));
    if (it == r.connections.end()) return ERROR_INVALID_HANDLE;
    Connection& c = it->second;
    // Cancel takes the kernel's wait lock while this mutex is held. That order works because the
    // timeline releases the wait lock before it runs Finish.
    if (c.task) Cancel(c.task);
    c.task = 0;
    // A second hang-up during the linger succeeds but does not extend it.
    if (c.phase != Phase::HungUp) {
        c.phase = Phase::HungUp;
        // The deadline is fixed now: hung up at 1000 with a linger of 300, the handle stops
        // working at 1300. INFINITE keeps it for good.
        c.goneAtMs = r.linger == INFINITE ? UINT64_MAX : oslayer::clock::NowMs() + r.linger;
    }
    return 0;
}

DWORD RasGetConnectStatus(HRASCONN h, LPRASCONNSTATUS status) {
    if (!status) return ERROR_INVALID_PARAMETER;
    if (status->dwSize != sizeof(RASCONNSTATUS)) return ERROR_INVALID_SIZE;
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Sweeping first makes an expired handle fail as invalid, while one still lingering reports
    // Disconnected.
    ForgetGoneLocked(r);
    auto it = r.connections.find(Key(h));
    if (it == r.connections.end()) return ERROR_INVALID_HANDLE;
    const Connection& c = it->second;
    *status = RASCONNSTATUS{};
    status->dwSize = sizeof(RASCONNSTATUS);
    switch (c.phase) {
        case Phase::Dialing: status->rasconnstate = RASCS_ConnectDevice; break;
        case Phase::Connected: status->rasconnstate = RASCS_Connected; break;
        case Phase::Failed:
        case Phase::HungUp: status->rasconnstate = RASCS_Disconnected; break;
    }
    // The error of a failed dial remains readable here until its entry is gone.
    status->dwError = c.error;
    CopyName(status->szDeviceType, L"modem", RAS_MaxDeviceType + 1);
    CopyName(status->szDeviceName, L"GSM Modem", RAS_MaxDeviceName + 1);
    return 0;
}

DWORD RasEnumConnections(LPRASCONN connections, LPDWORD cb, LPDWORD count) {
    if (!cb || !count) return ERROR_INVALID_PARAMETER;
    // Only the first element's dwSize is checked, and the caller must set it before the call.
    if (connections && connections->dwSize != sizeof(RASCONN)) return ERROR_INVALID_SIZE;
    if (!ServiceReady(L"RAS", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    ForgetGoneLocked(r);
    std::vector<std::pair<uintptr_t, std::wstring>> active;
    // Only connected entries are listed, so dials in progress, failures and lingering handles are
    // left out.
    for (auto& [key, c] : r.connections)
        if (c.phase == Phase::Connected) active.emplace_back(key, c.entry);
    DWORD needed = static_cast<DWORD>(active.size() * sizeof(RASCONN));
    *count = static_cast<DWORD>(active.size());
    // A null array is the sizing call and returns ERROR_BUFFER_TOO_SMALL with the size and count
    // filled in, even when no connection exists.
    if (!connections || *cb < needed) {
        *cb = needed;
        return active.empty() && connections ? 0 : ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < active.size(); ++i) {
        // Clearing the element also wipes dwSize, so it is set again.
        connections[i] = RASCONN{};
        connections[i].dwSize = sizeof(RASCONN);
        connections[i].hrasconn = reinterpret_cast<HRASCONN>(active[i].first);
        CopyName(connections[i].szEntryName, active[i].second, RAS_MaxEntryName + 1);
    }
    *cb = needed;
    return 0;
}

DWORD RasEnumEntries(LPWSTR reserved, LPWSTR phoneBook, LPRASENTRYNAME entries, LPDWORD cb, LPDWORD count) {
    (void)reserved;
    (void)phoneBook;
    if (!cb || !count) return ERROR_INVALID_PARAMETER;
    if (entries && entries->dwSize != sizeof(RASENTRYNAME)) return ERROR_INVALID_SIZE;
    if (!ServiceReady(L"RAS", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    DWORD needed = static_cast<DWORD>(r.entries.size() * sizeof(RASENTRYNAME));
    *count = static_cast<DWORD>(r.entries.size());
    if (!entries || *cb < needed) {
        *cb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    size_t i = 0;
    // The map keeps the names sorted, so entries come out in that order, not in the order they
    // were added.
    for (auto& [name, entry] : r.entries) {
        entries[i] = RASENTRYNAME{};
        entries[i].dwSize = sizeof(RASENTRYNAME);
        CopyName(entries[i].szEntryName, name, RAS_MaxEntryName + 1);
        ++i;
    }
    *cb = needed;
    return 0;
}

DWORD RasGetEntryDialParams(LPCWSTR phoneBook, LPRASDIALPARAMS params, LPBOOL passwordStored) {
    (void)phoneBook;
    if (!params) return ERROR_INVALID_PARAMETER;
    if (params->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    if (!ServiceReady(L"RAS", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The name is input and the other fields are output; an unknown name leaves the structure
    // unchanged.
    std::wstring name(params->szEntryName, wcsnlen(params->szEntryName, RAS_MaxEntryName + 1));
    auto it = r.entries.find(name);
    if (it == r.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    const oslayer::devicesim::DialEntry& e = it->second;
    CopyName(params->szPhoneNumber, e.phoneNumber, RAS_MaxPhoneNumber + 1);
    params->szCallbackNumber[0] = 0;
    CopyName(params->szUserName, e.userName, UNLEN + 1);
    CopyName(params->szPassword, e.password, PWLEN + 1);
    params->szDomain[0] = 0;
    // An empty password is reported as not stored.
    if (passwordStored) *passwordStored = e.password.empty() ? FALSE : TRUE;
    return 0;
}

namespace oslayer::devicesim {

void SetDialEntry(const DialEntry& entry) {
    Boot();
    // Names that would not fit the RAS structures are ignored without an error. A known name
    // replaces its entry.
    if (entry.name.empty() || entry.name.size() > RAS_MaxEntryName) return;
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries[entry.name] = entry;
}

// A connection already made through the entry carries on, since it holds its own copy of the name.
void RemoveDialEntry(const std::wstring& name) {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.erase(name);
}

// RasDial reads both values when it starts, so dials already under way keep their old outcome.
void SetDialOutcome(DWORD error, DWORD delayMs) {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.outcomeError = error;
    r.outcomeDelay = delayMs;
}

void SetHangUpLinger(DWORD milliseconds) {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.linger = milliseconds;
}

// Simulates a lost carrier on one entry. A dial still in progress is not touched, and a connected
// one has no task left to cancel, because Finish cleared it.
void DropDialUp(const std::wstring& entry) {
    std::vector<HWND> windows;
    {
        Ras& r = R();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.connections.begin(); it != r.connections.end();) {
            if (it->second.entry == entry && it->second.phase == Phase::Connected) {
                windows.push_back(it->second.notify);
                it = r.connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HWND w : windows) Notify(w, RASCS_Disconnected, ERROR_NO_CARRIER);
}

std::vector<std::wstring> ActiveDialUps() {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::wstring> names;
    for (auto& [key, c] : r.connections)
        if (c.phase == Phase::Connected) names.push_back(c.entry);
    return names;
}

// Counts dials that got past the parameter, phone book and already-open checks, whether or not
// they connected.
int DialCount() {
    Ras& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.dials;
}

}  // namespace oslayer::devicesim
