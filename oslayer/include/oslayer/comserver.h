// In-process COM servers: the object and class-factory plumbing, the four
// Dll* entry points' insides and the registry entries of a server library.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "oslayer/com.h"

namespace oslayer::comserver {

// Live objects and LockServer locks of ONE library. Each library keeps its
// own instance behind a function of internal linkage, so that two libraries
// never end up sharing one through symbol interposition.
class ServerModule {
public:
    void Lock() { ++m_locks; }
    void Unlock() { --m_locks; }
    long LockCount() const { return m_locks.load(); }
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> m_locks{0};
};

// The terminal path of the library (or program) that contains
// `addressInLibrary`, e.g. L"\\ZRPda\\MenuRoute.dll"; empty when unknown.
std::wstring LibraryPathOf(const void* addressInLibrary);

// IDispatch for a dual interface without a binary type library: callers bind
// through the vtable only.
template <class I>
class DispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) override {
        if (rgDispId)
            for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// A COM object around T. T provides
//   static ServerModule& Server();
//   void* FindInterface(REFIID riid);  // static_cast'ed pointer for IID_IUnknown,
//                                      // IID_IDispatch and T's interfaces, else nullptr
// and optionally (public or protected)
//   HRESULT FinalConstruct();  void FinalRelease();
// One reference count serves every interface of the object. A new Object
// starts at count 0; Create and CreateInstance hand out the first reference.
// The server stays locked while the object lives.
template <class T>
class Object final : public T {
public:
    template <class... A>
    explicit Object(A&&... args) : T(std::forward<A>(args)...) {
        T::Server().Lock();
    }
    ~Object() { T::Server().Unlock(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        void* p = this->FindInterface(riid);
        if (!p) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppv = p;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG n = --m_refs;
        if (n == 0) {
            // References taken and dropped inside FinalRelease must not
            // delete the object a second time.
            m_refs = 0x40000000u;
            if constexpr (requires(Object& o) { o.FinalRelease(); }) this->FinalRelease();
            delete this;
        }
        return n;
    }

    // Runs FinalConstruct; on success the caller holds the only reference.
    static HRESULT CreateInstance(REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        Object* object = nullptr;
        HRESULT hr = Create(&object);
        if (FAILED(hr)) return hr;
        hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    // A new object with one reference, for use inside the library.
    static HRESULT Create(Object** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        Object* object = new (std::nothrow) Object();
        if (!object) return E_OUTOFMEMORY;
        // Held during FinalConstruct, so an AddRef/Release pair inside it
        // cannot end the object.
        object->AddRef();
        HRESULT hr = S_OK;
        if constexpr (requires(Object& o) { o.FinalConstruct(); }) hr = object->FinalConstruct();
        if (FAILED(hr)) {
            object->Release();
            return hr;
        }
        *out = object;
        return S_OK;
    }

    ULONG RefCount() const { return m_refs.load(); }

private:
    std::atomic<ULONG> m_refs{0};
};

// Class factory for T. Aggregation is refused; LockServer counts on
// T::Server(). A live factory counts as a lock too, so DllCanUnloadNow stays
// S_FALSE while one is held.
template <class T>
class ClassFactory final : public IClassFactory {
public:
    ClassFactory() { T::Server().Lock(); }
    ~ClassFactory() { T::Server().Unlock(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return Object<T>::CreateInstance(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            T::Server().Lock();
        else
            T::Server().Unlock();
        return S_OK;
    }

    ULONG RefCount() const { return m_refs.load(); }

private:
    std::atomic<ULONG> m_refs{0};
};

// DllGetClassObject over a table of classes.
struct ClassEntry {
    const CLSID* clsid;
    HRESULT (*createFactory)(REFIID riid, void** ppv);
};

template <class T>
HRESULT MakeFactory(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ClassFactory<T>* factory = new (std::nothrow) ClassFactory<T>();
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

// CLASS_E_CLASSNOTAVAILABLE for a CLSID not in the table.
HRESULT GetClassObject(const ClassEntry* entries, size_t count, REFCLSID clsid, REFIID riid, void** ppv);

// Registration of a server library, as data.
struct ClassRegistration {
    const CLSID* clsid;
    const wchar_t* description;               // "ZrModule Class"
    const wchar_t* progId;                    // "TarnIf.ZrModule.1"
    const wchar_t* versionIndependentProgId;  // "TarnIf.ZrModule"
    const wchar_t* threadingModel;            // L"Free"
    const GUID* typeLib;                      // nullptr or GUID_NULL: no TypeLib entry
};
// A dual interface of the type library.
struct InterfaceRegistration {
    const IID* iid;
    const wchar_t* name;
};
struct TypeLibRegistration {
    const GUID* libid;
    const wchar_t* name;
    const wchar_t* version;  // "1.0"
    LCID lcid;               // 0x409
    const InterfaceRegistration* interfaces;
    size_t interfaceCount;
};
struct ServerRegistration {
    std::wstring libraryPath;  // LibraryPathOf(...)
    const GUID* appId;         // nullable
    const wchar_t* appName;
    const ClassRegistration* classes;
    size_t classCount;
    const TypeLibRegistration* typeLib;  // nullable
};

// Writes the entries under HKEY_CLASSES_ROOT: S_OK, or the registry error as
// an HRESULT.
HRESULT RegisterServer(const ServerRegistration& registration);
// Removes what RegisterServer wrote; entries that are gone already are fine.
// A ProgID or interface entry that now belongs to another server is left.
HRESULT UnregisterServer(const ServerRegistration& registration);

// A library serving one class, with at most one dual interface in its own
// type library (libid nullptr: no type library, no interface entry).
struct SingleClassServer {
    ClassEntry entry;
    const wchar_t* description;               // "ZrMenuDisp Class"
    const wchar_t* progId;                    // "MenuRoute.ZrMenuDisp.1"
    const wchar_t* versionIndependentProgId;  // "MenuRoute.ZrMenuDisp"
    const wchar_t* threadingModel;            // L"Free"
    const GUID* libid;
    const wchar_t* typeLibName;  // "MenuRouteLib"
    const IID* iid;
    const wchar_t* interfaceName;  // "IZrMenuDisp"
    const GUID* appId;             // nullable
    const wchar_t* appName;
};

HRESULT GetClassObject(const SingleClassServer& server, REFCLSID clsid, REFIID riid, void** ppv);
// The library registered is the one holding `server`, so it must be an object
// of that library, not a copy.
HRESULT RegisterServer(const SingleClassServer& server);
HRESULT UnregisterServer(const SingleClassServer& server);

}  // namespace oslayer::comserver

// The four exported entry points of a library over its SingleClassServer and
// its own ServerModule.
#define OSLAYER_SINGLE_CLASS_SERVER_ENTRY_POINTS(server, module)                                            \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, \
                                                                                void** ppv) {                \
        return ::oslayer::comserver::GetClassObject(server, rclsid, riid, ppv);                              \
    }                                                                                                         \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                            \
        return (module).CanUnloadNow();                                                                       \
    }                                                                                                         \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                          \
        return ::oslayer::comserver::RegisterServer(server);                                                  \
    }                                                                                                         \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                        \
        return ::oslayer::comserver::UnregisterServer(server);                                                \
    }
