// Inside the device simulation: the table of drivers and services, boot,
// the registry values the drivers keep, and the hooks between areas.
//
// Locking: each area keeps its own mutex and may call kernel functions
// while holding it; code that holds the kernel's wait lock (the serial
// ports) reads other areas only through atomics, so no area mutex is ever
// taken under the wait lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "oslayer/clock.h"
#include "oslayer/devicesim.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"
#include "oslayer/types.h"

namespace oslayer::devices {

using devicesim::DriverState;

enum class DriverKind {
    Module,   // a powered module: control codes 16 and 17
    Stream,   // another stream driver
    Serial,   // a serial port
    Service   // an operating-system service (no stream name)
};

struct Driver {
    Driver(std::wstring n, DriverKind k, uintptr_t i) : name(std::move(n)), kind(k), id(i) {}
    const std::wstring name;  // upper case, "COM7:"
    const DriverKind kind;
    const uintptr_t id;  // the device-manager handle value
    std::atomic<DriverState> state{DriverState::Present};
    std::atomic<bool> power{false};
    // Dynamic drivers (RegisterDevice) exist only while registered.
    std::atomic<bool> registered{true};

    bool Exists() const { return registered && state != DriverState::Absent; }
    bool Working() const { return registered && state == DriverState::Present; }
    bool On() const { return Working() && power; }
};

std::wstring CanonicalName(std::wstring_view name);
std::shared_ptr<Driver> FindDriver(std::wstring_view name);
std::shared_ptr<Driver> FindDriverById(uintptr_t id);
// The existing driver of that name, or a new one.
std::shared_ptr<Driver> AddDriver(std::wstring_view name, DriverKind kind);
std::vector<std::shared_ptr<Driver>> AllDrivers();

// True when the module driver is present, working and powered.
bool ModuleOn(const wchar_t* name);
// False, with the last error set, when the service is absent
// (`absentError`) or failing (ERROR_GEN_FAILURE).
bool ServiceReady(const wchar_t* name, DWORD absentError);

// Registry values of the drivers; failures are ignored as a driver would.
void WriteRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD data, bool onlyIfMissing);
bool ReadRegistryDword(HKEY root, const wchar_t* key, const wchar_t* value, DWORD& data);

// A module's power changed (after the change, no lock held).
void ModulePowerChanged(const std::wstring& name, bool on);

// Hooks between areas.
void DropAllDialUps();        // ras.cpp: the modem lost power
bool AnyDialUpConnected();    // ras.cpp
bool WlanAssociated();        // network.cpp
bool DefaultRouteExists();    // network.cpp

// The simulation's own timeline on the virtual clock: `task` runs on the
// simulation's thread once `milliseconds` of virtual time have passed.
uint64_t After(DWORD milliseconds, std::function<void()> task);
void Cancel(uint64_t id);

// The keyboard driver's event (SET_KEYBOARD_MODE_EVENT).
HANDLE KeyboardModeEvent();

// A hardware key goes to the window system's key sink; a press is user
// activity.
void PressHardwareKey(BYTE virtualKey, bool keyUp);

}  // namespace oslayer::devices
