/*
 * Loads, queries and frees the device and core libraries through one shared binding. Loading and
 * freeing take the binding lock exclusively, while handle queries and the optional start and end
 * calls go through a LibraryHold.
 */
#include "CHardware.h"

#include "DeviceBinding.h"
#include "DeviceExports.h"

using hardware::BoundLibrary;
using hardware::LibraryHold;

HWND CHardware::m_hPostWnd = nullptr;

CHardware::CHardware() {}
CHardware::~CHardware() {}
CHardware& CHardware::operator=(const CHardware&) { return *this; }

namespace {

HINSTANCE HandleOf(BoundLibrary library) {
    LibraryHold hold(library);
    return hardware::HandleLocked(library);
}

}  // namespace

HINSTANCE CHardware::GetDllHinstance() { return HandleOf(BoundLibrary::Device); }

HINSTANCE CHardware::GetCoreDllHinstance() { return HandleOf(BoundLibrary::Core); }

void CHardware::InitHardware() {
    std::unique_lock<std::shared_mutex> exclusive(hardware::BindingLock());
    hardware::LoadLibrariesLocked();
}

void CHardware::InitZRDevice() {
    // Load::Never keeps this optional call from loading the library just to look for the export.
    LibraryHold hold(BoundLibrary::Device, LibraryHold::Load::Never);
    if (auto start = hold.Find(hardware::exports::InitZRDevice)) start();
}

void CHardware::EndZRDevice() {
    LibraryHold hold(BoundLibrary::Device, LibraryHold::Load::Never);
    if (auto end = hold.Find(hardware::exports::EndZRDevice)) end();
}

void CHardware::EndHardware() {
    std::unique_lock<std::shared_mutex> exclusive(hardware::BindingLock());
    // Both frees run under one exclusive lock, so no thread taking that lock finds only one
    // library freed.
    hardware::FreeDeviceLocked();
    hardware::FreeCoreLocked();
}

void CHardware::InitHwnd(HWND hwnd) { m_hPostWnd = hwnd; }
