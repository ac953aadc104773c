// Run-time binding of ZRDevice and the core library: every call looks its
// export up by name and goes through a pointer of the export's own type.
// A call holds the binding shared, so no library is freed under it.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include <windows.h>

namespace hardware {

enum class BoundLibrary { Device, Core };

// One row of the export table: the library, the export's name and the
// result a wrapper gives when it cannot call it.
template <class Fn>
struct Export;
template <class R, class... A>
struct Export<R(A...)> {
    BoundLibrary library;
    const char* name;
    R fallback{};
    using Pointer = R (*)(A...);
};
template <class... A>
struct Export<void(A...)> {
    BoundLibrary library;
    const char* name;
    using Pointer = void (*)(A...);
};

// The lock of the bound handles. Loading and freeing take it exclusively.
std::shared_mutex& BindingLock();
// With the lock held in either mode.
HMODULE HandleLocked(BoundLibrary library);
template <class Fn>
typename Export<Fn>::Pointer FindLocked(const Export<Fn>& row) {
    HMODULE module = HandleLocked(row.library);
    if (!module) return nullptr;
    // Through void(*)(): the one generic function type the compiler lets a
    // resolved address pass to its true type without complaint.
    auto generic = reinterpret_cast<void (*)()>(GetProcAddress(module, row.name));
    return reinterpret_cast<typename Export<Fn>::Pointer>(generic);
}

// Under the exclusive lock. Loads ZRDevice (calling its optional start) and
// the core library, each only when not held yet.
void LoadLibrariesLocked();
// Calls ZRDevice's optional end, frees it and forgets the handle.
void FreeDeviceLocked();
// Frees the core library and forgets the handle and everything resolved
// from it beforehand.
void FreeCoreLocked();

// GetSystemPowerStatusEx as resolved by CZrSIP::InitSip; null before and
// after the core library goes. Read and written under the lock.
using PowerStatusFn = Export<decltype(::GetSystemPowerStatusEx)>::Pointer;
PowerStatusFn& ResolvedPowerStatusLocked();

// Holds the binding shared while the caller uses what it resolved; loads the
// libraries first when they are not there.
class LibraryHold {
public:
    enum class Load { WhenMissing, Never };
    explicit LibraryHold(BoundLibrary library, Load load = Load::WhenMissing);
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    template <class Fn>
    typename Export<Fn>::Pointer Find(const Export<Fn>& row) const {
        return module_ && row.library == library_ ? FindLocked(row) : nullptr;
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
    BoundLibrary library_;
    HMODULE module_ = nullptr;
};

// The wrappers' one way of calling: the export's result, or the row's
// fallback when the library or the export is missing.
template <class R, class... A, class... P>
R Call(const Export<R(A...)>& row, P&&... args) {
    LibraryHold hold(row.library);
    if (auto fn = hold.Find(row)) return fn(std::forward<P>(args)...);
    if constexpr (!std::is_void_v<R>) return row.fallback;
}

}  // namespace hardware
