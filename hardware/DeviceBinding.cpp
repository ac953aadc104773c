/*
 * Holds the handles of ZRDevice and the core library for the whole process behind one
 * reader-writer lock. Wrappers come in through LibraryHold, which loads what is missing and then
 * keeps the lock shared while the export runs. Functions ending in Locked take no lock and rely on
 * the caller's. A failed load leaves the handle null, so the next hold tries again.
 */
#include "DeviceBinding.h"

#include <string>
#include <vector>

#include "DeviceExports.h"

namespace hardware {
namespace {

struct Binding {
    std::shared_mutex lock;
    HMODULE device = nullptr;
    HMODULE core = nullptr;
    PowerStatusFn powerStatus = nullptr;
};

Binding& State() {
    static auto* binding = new Binding;  // wrappers may run from static destructors
    return *binding;
}

// Only its address matters: it lies inside this library and so leads to the library's own folder.
void AnchorOfHardware() {}

std::wstring FolderOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileName(module, path, MAX_PATH);
    // A result of 0 is a failure and MAX_PATH means a truncated path; neither can be cut to a
    // folder.
    if (n == 0 || n >= MAX_PATH) return oslayer::files::ProgramFolder();
    std::wstring text(path, n);
    size_t slash = text.find_last_of(L'\\');
    return slash == std::wstring::npos ? oslayer::files::ProgramFolder() : text.substr(0, slash);
}

// Full paths only: a library of that name elsewhere on the search path must
// not stand in for the device library.
HMODULE LoadDeviceLibrary() {
    std::vector<std::wstring> folders{FolderOf(nullptr)};
    std::wstring own = FolderOf(oslayer::resource::ModuleOfAddress(reinterpret_cast<const void*>(&AnchorOfHardware)));
    if (own != folders.front()) folders.push_back(own);
    for (const std::wstring& folder : folders) {
        if (HMODULE module = LoadLibrary((folder + L"\\ZRDevice.dll").c_str())) return module;
    }
    return nullptr;
}

}  // namespace

std::shared_mutex& BindingLock() { return State().lock; }

HMODULE HandleLocked(BoundLibrary library) {
    return library == BoundLibrary::Device ? State().device : State().core;
}

void LoadLibrariesLocked() {
    Binding& b = State();
    if (!b.device) {
        b.device = LoadDeviceLibrary();
        // The handle has to be stored first, since FindLocked reads it from the shared state.
        // After a failed load it finds nothing and the start is skipped.
        if (auto start = FindLocked(exports::InitZRDevice)) start();
    }
    if (!b.core) b.core = LoadLibrary(L"Coredll.dll");
}

void FreeDeviceLocked() {
    Binding& b = State();
    if (!b.device) return;
    if (auto end = FindLocked(exports::EndZRDevice)) end();
    FreeLibrary(b.device);
    b.device = nullptr;
}

void FreeCoreLocked() {
    Binding& b = State();
    // The resolved address dies with the library.
    b.powerStatus = nullptr;
    if (!b.core) return;
    FreeLibrary(b.core);
    b.core = nullptr;
}

PowerStatusFn& ResolvedPowerStatusLocked() { return State().powerStatus; }

LibraryHold::LibraryHold(BoundLibrary library, Load load) : lock_(BindingLock()), library_(library) {
    module_ = HandleLocked(library);
    if (module_ || load == Load::Never) return;
    // A shared lock cannot be upgraded, and waiting for the exclusive one while holding it would
    // block this thread for good. Others may load or free in the gaps, so LoadLibrariesLocked
    // checks each handle again and the handle is read anew afterwards.
    lock_.unlock();
    {
        std::unique_lock<std::shared_mutex> exclusive(BindingLock());
        LoadLibrariesLocked();
    }
    lock_.lock();
    module_ = HandleLocked(library);
}

}  // namespace hardware
