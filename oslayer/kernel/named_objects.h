// Internal to the kernel area: the process's namespace of named events,
// semaphores and mutexes (one namespace, as on the terminal).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "oslayer/kernel.h"

namespace oslayer::kernel {

// Finds the live object of that name or makes one with `make` (under the
// namespace lock). `existed` tells which happened. A live object of another
// kind gives nullptr.
template <class T>
std::shared_ptr<T> FindOrCreateNamed(const std::wstring& name, bool& existed,
                                     const std::function<std::shared_ptr<T>()>& make);

std::shared_ptr<KernelObject> FindNamedObject(const std::wstring& name);

// Untyped core of FindOrCreateNamed.
std::shared_ptr<KernelObject> FindOrCreateNamedObject(const std::wstring& name, bool& existed,
                                                      const std::function<std::shared_ptr<KernelObject>()>& make,
                                                      const std::function<bool(KernelObject&)>& sameKind);

}  // namespace oslayer::kernel

template <class T>
std::shared_ptr<T> oslayer::kernel::FindOrCreateNamed(const std::wstring& name, bool& existed,
                                                      const std::function<std::shared_ptr<T>()>& make) {
    auto object = FindOrCreateNamedObject(
        name, existed, [&]() -> std::shared_ptr<KernelObject> { return make(); },
        [](KernelObject& o) { return dynamic_cast<T*>(&o) != nullptr; });
    return std::dynamic_pointer_cast<T>(object);
}
