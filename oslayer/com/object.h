// Internal to the layer: the pieces every COM object of the layer is made of.
#pragma once

#include <atomic>
#include <utility>

#include "oslayer/com.h"

namespace oslayer::com {

// One reference count for every interface of an object; the last Release
// deletes it.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    virtual ~RefCounted() = default;
    ULONG AddRefImpl() { return ++m_refs; }
    ULONG ReleaseImpl() {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// Owning interface pointer for the layer's own code.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the reference.
    explicit ComPtr(T* p) : m_p(p) {}
    ComPtr(const ComPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    static ComPtr AddRefed(T* p) {
        if (p) p->AddRef();
        return ComPtr(p);
    }
    void Reset() {
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    T** Out() {
        Reset();
        return &m_p;
    }

private:
    T* m_p = nullptr;
};

// QueryInterface on `object` into a ComPtr.
template <class T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
    ComPtr<T> out;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(out.Out()));
    return out;
}

// Built-in classes: created without a library or a registry entry.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
void RegisterBuiltinClass(REFCLSID clsid, CreateFunction create);
CreateFunction FindBuiltinClass(REFCLSID clsid);

struct BuiltinClass {
    BuiltinClass(REFCLSID clsid, CreateFunction create) { RegisterBuiltinClass(clsid, create); }
};

}  // namespace oslayer::com
