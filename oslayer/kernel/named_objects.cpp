/*
 * Maps names to kernel objects through weak pointers, so a name does not keep its object alive and
 * can be used anew once that object has gone.
 */
#include "kernel/named_objects.h"

#include <map>
#include <mutex>

namespace oslayer::kernel {
namespace {

struct Names {
    std::mutex lock;
    std::map<std::wstring, std::weak_ptr<KernelObject>> objects;
};

Names& N() {
    static Names* names = new Names;
    return *names;
}

}  // namespace

std::shared_ptr<KernelObject> FindNamedObject(const std::wstring& name) {
    Names& n = N();
    std::lock_guard<std::mutex> guard(n.lock);
    auto it = n.objects.find(name);
    return it == n.objects.end() ? nullptr : it->second.lock();
}

std::shared_ptr<KernelObject> FindOrCreateNamedObject(const std::wstring& name, bool& existed,
                                                      const std::function<std::shared_ptr<KernelObject>()>& make,
                                                      const std::function<bool(KernelObject&)>& sameKind) {
    Names& n = N();
    // Declared before the guard so that it is destroyed after it: if this is the last reference,
    // the destructor runs outside the lock.
    std::shared_ptr<KernelObject> found;
    std::lock_guard<std::mutex> guard(n.lock);
    auto it = n.objects.find(name);
    if (it != n.objects.end()) found = it->second.lock();
    if (found) {
        existed = true;
        return sameKind(*found) ? found : nullptr;
    }
    existed = false;
    // Runs under the lock so that two creators of one name get one object; `make` must therefore
    // not look up names itself.
    auto made = make();
    if (made) n.objects[name] = made;
    return made;
}

}  // namespace oslayer::kernel
