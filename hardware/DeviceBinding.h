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
// Under the exclusive lock: loads what is not loaded yet.
void LoadLibrariesLocked();
HMODULE HandleLocked(BoundLibrary library);

// Holds the binding shared while the caller uses what it resolved; loads the
// libraries first when they are not there.
class LibraryHold {
public:
    explicit LibraryHold(BoundLibrary library);
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    template <class Fn>
    typename Export<Fn>::Pointer Find(const Export<Fn>& row) const {
        if (!module_) return nullptr;
        return reinterpret_cast<typename Export<Fn>::Pointer>(GetProcAddress(module_, row.name));
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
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
