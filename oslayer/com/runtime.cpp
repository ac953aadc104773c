// Apartments (a per-thread count), built-in classes and classes registered
// under HKCR\CLSID\{clsid}\InprocServer32.
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com/error_records.h"
#include "com/object.h"
#include "oslayer/process.h"
#include "oslayer/registry.h"

namespace oslayer::com {
namespace {

// Turns a class id into a class object or an instance for threads that have initialized COM.
// CoInitializeEx and CoUninitialize keep a count per thread, and both creation calls refuse while
// it is zero. A lookup tries the built-in table first and then the registry, whose library is
// loaded once and its entry point cached by path. The table and the cache each have their own
// mutex; the apartment is thread-local and needs none.
struct Apartment {
    int count = 0;
    DWORD model = COINIT_MULTITHREADED;
};
thread_local Apartment t_apartment;

struct Builtin {
    CLSID clsid;
    CreateFunction create;
};

// Function-local statics are constructed on first use, so a BuiltinClass object in another source
// file can register during static initialization, whatever order the files are initialized in.
std::mutex& BuiltinLock() {
    static std::mutex lock;
    return lock;
}
std::vector<Builtin>& Builtins() {
    static std::vector<Builtin> classes;
    return classes;
}

// Libraries stay loaded for the life of the process: objects they made may
// outlive any one caller.
std::mutex g_libraryLock;
std::map<std::wstring, LPFNGETCLASSOBJECT>& LoadedLibraries() {
    static std::map<std::wstring, LPFNGETCLASSOBJECT> libraries;
    return libraries;
}

// Wraps a create function as a class factory. The count starts at 1, which belongs to whoever
// calls new.
class BuiltinFactory : public IClassFactory, RefCounted {
public:
    explicit BuiltinFactory(CreateFunction create) : m_create(create) {}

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
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return m_create(outer, riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    CreateFunction m_create;
};

// The InprocServer32 default value of the class, or empty.
std::wstring RegisteredLibrary(REFCLSID clsid) {
    wchar_t guidText[40];
    StringFromGUID2(clsid, guidText, 40);
    std::wstring keyPath = std::wstring(L"CLSID\\") + guidText + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::wstring path;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
        // One unit more than the stored value, and the second query is offered only the original
        // size. A value of 5 units stored without a terminator gets a buffer of 6, and the last
        // unit stays zero to end the string.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS)
            path = buffer.data();
    }
    RegCloseKey(key);
    return path;
}

HRESULT RegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    std::wstring path = RegisteredLibrary(clsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    // Paths that differ only in case share one cache entry; LoadLibrary still gets the path as
    // registered.
    std::wstring cacheKey = path;
    for (wchar_t& c : cacheKey) c = static_cast<wchar_t>(std::towlower(c));
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    {
        // Held across the load, so two threads asking for the same library cannot both load it and
        // add it.
        std::lock_guard<std::mutex> lock(g_libraryLock);
        auto it = LoadedLibraries().find(cacheKey);
        if (it != LoadedLibraries().end()) {
            getClassObject = it->second;
        } else {
            HMODULE module = LoadLibrary(path.c_str());
            if (!module) return CO_E_DLLNOTFOUND;
            FARPROC entry = GetProcAddress(module, "DllGetClassObject");
            getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(entry));
            if (!getClassObject) {
                // Nothing from this library has been handed out yet, so it can be unloaded here.
                // Failures are not cached, and the next call tries again.
                FreeLibrary(module);
                return CO_E_ERRORINDLL;
            }
            LoadedLibraries()[cacheKey] = getClassObject;
        }
    }
    // Called after the lock is released, because a server may create other registered classes from
    // here and std::mutex is not recursive.
    return getClassObject(clsid, riid, ppv);
}

}  // namespace

void RegisterBuiltinClass(REFCLSID clsid, CreateFunction create) {
    std::lock_guard<std::mutex> lock(BuiltinLock());
    Builtins().push_back({clsid, create});
}

// The first registration of a class id wins, since later duplicates are appended behind it.
CreateFunction FindBuiltinClass(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(BuiltinLock());
    for (const Builtin& b : Builtins())
        if (b.clsid == clsid) return b.create;
    return nullptr;
}

}  // namespace oslayer::com

using namespace oslayer::com;

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
    if (reserved) return E_INVALIDARG;
    // Keeps only the threading bit, so other flags neither count as a change of mode nor get
    // stored.
    DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_apartment.count > 0) {
        // A refused call leaves the count alone, so it must not be paired with CoUninitialize. The
        // S_FALSE below did count and must be.
        if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
        ++t_apartment.count;
        return S_FALSE;
    }
    t_apartment.model = model;
    t_apartment.count = 1;
    return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    if (t_apartment.count == 0) return;
    // Only the outermost call drops the thread's error object; an unmatched call has already
    // returned above.
    if (--t_apartment.count == 0) ClearThreadErrorInfo();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* serverInfo, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (serverInfo) return E_INVALIDARG;
    if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
    if (!(clsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
    if (CreateFunction create = FindBuiltinClass(clsid)) {
        // The ComPtr holds the initial reference. On success QueryInterface adds the caller's,
        // which remains when the ComPtr goes; on failure the factory is deleted here.
        ComPtr<BuiltinFactory> factory(new BuiltinFactory(create));
        return factory->QueryInterface(riid, ppv);
    }
    return RegisteredClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
    if (!(clsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
    // Built-in classes skip the factory object and go straight to their create function.
    if (CreateFunction create = FindBuiltinClass(clsid)) return create(outer, riid, ppv);
    ComPtr<IClassFactory> factory;
    HRESULT hr = RegisteredClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Out()));
    if (FAILED(hr)) return hr;
    // A server may report success and still leave the pointer null; without this check the next
    // line would dereference it.
    if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
    hr = factory->CreateInstance(outer, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() {}
