// The registry entries of an in-process server (classes, ProgIDs, AppID,
// type library and its interfaces), written from tables.
#include <cwchar>
#include <string>
#include <vector>

#include "oslayer/comserver.h"
#include "oslayer/registry.h"
#include "registry/store.h"

namespace oslayer::comserver {
namespace {

// The proxy/stub of dual interfaces (marshalled through their type library).
DEFINE_GUID(kDispatchProxyStub, 0x00020424, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The braced form takes 38 characters and a terminator, 39 in all, so 40 is enough.
std::wstring GuidText(REFGUID guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// A null pointer and GUID_NULL both mean that the optional id is absent, and its keys are then not
// written.
bool HasGuid(const GUID* guid) { return guid && *guid != GUID_NULL; }

std::wstring Text(const wchar_t* text) { return text ? text : L""; }

// Creates the key when it is missing and otherwise overwrites the value. A null valueName
// addresses the default value of the key.
LONG SetString(const std::wstring& keyPath, const wchar_t* valueName, const std::wstring& value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                             nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The size of a REG_SZ counts its terminator: "abc" is stored as 4 units, not 3.
    rc = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc;
}

// The REG_SZ value, or empty when the key or value is missing.
std::wstring GetString(const std::wstring& keyPath, const wchar_t* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::wstring out;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ &&
        bytes >= sizeof(wchar_t)) {
        // The extra zero unit terminates a value that was stored without its own terminator.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        if (RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS)
            out = buffer.data();
    }
    RegCloseKey(key);
    return out;
}

// A key that cannot be opened is reported as not empty, so the caller leaves it alone.
bool KeyIsEmpty(const std::wstring& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t name[256];
    DWORD cch = 256;
    // Only ERROR_NO_MORE_ITEMS at index 0 proves there are no subkeys. Any other result, including
    // a name too long for the buffer, counts as content and keeps the key.
    bool noKeys = RegEnumKeyEx(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    // The enumeration above may have overwritten the length, so it is set back to the full buffer
    // size.
    cch = 256;
    bool noValues = RegEnumValue(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(key);
    return noKeys && noValues;
}

// A key that is gone already counts as removed.
LONG DeleteTree(const std::wstring& keyPath) {
    LONG rc = RegDeleteKey(HKEY_CLASSES_ROOT, keyPath.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Accepts both separators: "C:\srv\a.dll" gives "C:\srv", and a bare file name gives an empty
// string. For "\a.dll" the root separator is kept, since cutting at position 0 would leave
// nothing.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return slash == 0 ? std::wstring(L"\\") : path.substr(0, slash);
}

// Type library keys name the locale in hexadecimal without prefix or padding: 1033 becomes "409"
// and 0 becomes "0".
std::wstring LcidText(LCID lcid) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", static_cast<unsigned>(lcid));
    return text;
}

// Runs the writes in order and keeps the first failure.
class Writer {
public:
    // After a failure this and Delete do nothing, so callers can issue a whole sequence and look
    // at Result once. Writes made before the failure are not undone here.
    void Set(const std::wstring& keyPath, const wchar_t* valueName, const std::wstring& value) {
        if (m_rc == ERROR_SUCCESS) m_rc = SetString(keyPath, valueName, value);
    }
    void Delete(const std::wstring& keyPath) {
        if (m_rc == ERROR_SUCCESS) m_rc = DeleteTree(keyPath);
    }
    // Wraps the Win32 code as a failed HRESULT: access denied, 5, becomes 0x80070005.
    HRESULT Result() const {
        return m_rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(m_rc));
    }

private:
    LONG m_rc = ERROR_SUCCESS;
};

// Compares parsed values, so the case of the hex digits does not matter. Text that does not parse
// matches no GUID, which makes the removal code treat the entry as someone else's.
bool SameGuid(const std::wstring& text, REFGUID guid) {
    GUID parsed{};
    return SUCCEEDED(CLSIDFromString(text.c_str(), &parsed)) && parsed == guid;
}

// A missing or empty ProgID writes nothing. The class id is dereferenced unchecked, which relies
// on Valid having run.
void WriteProgId(Writer& w, const wchar_t* progId, const ClassRegistration& c, const wchar_t* curVer) {
    if (!progId || !*progId) return;
    w.Set(progId, nullptr, Text(c.description));
    w.Set(std::wstring(progId) + L"\\CLSID", nullptr, GuidText(*c.clsid));
    // CurVer leads from the version-independent name to the versioned one, so only the call for
    // the former passes it.
    if (curVer && *curVer) w.Set(std::wstring(progId) + L"\\CurVer", nullptr, curVer);
}

// A ProgID that another server has taken over since is not ours to remove.
void RemoveProgId(Writer& w, const wchar_t* progId, REFCLSID clsid) {
    if (!progId || !*progId) return;
    // An entry without a CLSID value has no other owner to protect and is removed as well.
    std::wstring registered = GetString(std::wstring(progId) + L"\\CLSID", nullptr);
    if (registered.empty() || SameGuid(registered, clsid)) w.Delete(progId);
}

// Writes the ProgIDs, which point to the class, and then the class key, which points back to them.
// Optional parts are left out rather than written empty; values already in the registry for them
// are not cleared.
void WriteClass(Writer& w, const ServerRegistration& r, const ClassRegistration& c) {
    std::wstring key = L"CLSID\\" + GuidText(*c.clsid);
    WriteProgId(w, c.progId, c, nullptr);
    WriteProgId(w, c.versionIndependentProgId, c, c.progId);
    w.Set(key, nullptr, Text(c.description));
    if (HasGuid(r.appId)) w.Set(key, L"AppID", GuidText(*r.appId));
    if (c.progId && *c.progId) w.Set(key + L"\\ProgID", nullptr, c.progId);
    if (c.versionIndependentProgId && *c.versionIndependentProgId)
        w.Set(key + L"\\VersionIndependentProgID", nullptr, c.versionIndependentProgId);
    w.Set(key + L"\\InprocServer32", nullptr, r.libraryPath);
    if (c.threadingModel && *c.threadingModel) w.Set(key + L"\\InprocServer32", L"ThreadingModel", c.threadingModel);
    if (HasGuid(c.typeLib)) w.Set(key + L"\\TypeLib", nullptr, GuidText(*c.typeLib));
}

// The version is part of the key path, so several versions can stand side by side under one
// library id.
void WriteTypeLib(Writer& w, const ServerRegistration& r, const TypeLibRegistration& t) {
    std::wstring libid = GuidText(*t.libid);
    std::wstring version = Text(t.version);
    std::wstring key = L"TypeLib\\" + libid + L"\\" + version;
    w.Set(key, nullptr, Text(t.name));
    w.Set(key + L"\\FLAGS", nullptr, L"0");
    w.Set(key + L"\\" + LcidText(t.lcid) + L"\\win32", nullptr, r.libraryPath);
    w.Set(key + L"\\HELPDIR", nullptr, FolderOf(r.libraryPath));
    for (size_t i = 0; i < t.interfaceCount; ++i) {
        const InterfaceRegistration& itf = t.interfaces[i];
        if (!itf.iid) continue;
        std::wstring ikey = L"Interface\\" + GuidText(*itf.iid);
        w.Set(ikey, nullptr, Text(itf.name));
        w.Set(ikey + L"\\ProxyStubClsid32", nullptr, GuidText(kDispatchProxyStub));
        // Ties the interface to this library. RemoveTypeLib reads this value back to decide
        // whether the interface key may be deleted.
        w.Set(ikey + L"\\TypeLib", nullptr, libid);
        w.Set(ikey + L"\\TypeLib", L"Version", version);
    }
}

void RemoveTypeLib(Writer& w, const TypeLibRegistration& t) {
    std::wstring libKey = L"TypeLib\\" + GuidText(*t.libid);
    for (size_t i = 0; i < t.interfaceCount; ++i) {
        const InterfaceRegistration& itf = t.interfaces[i];
        if (!itf.iid) continue;
        std::wstring ikey = L"Interface\\" + GuidText(*itf.iid);
        // The interface may have been registered since by another library. Its key goes only when
        // the owner is this library or none is recorded.
        std::wstring owner = GetString(ikey + L"\\TypeLib", nullptr);
        if (owner.empty() || SameGuid(owner, *t.libid)) w.Delete(ikey);
    }
    // Must come before the emptiness test, or this version's own subkey would keep the library key
    // alive.
    w.Delete(libKey + L"\\" + Text(t.version));
    // Other versions of the library keep the LIBID key.
    if (KeyIsEmpty(libKey)) w.Delete(libKey);
}

// Checks the pointers that the later loops dereference without looking. A null array is accepted
// when its count is 0, and interfaces without an id are accepted because the loops skip them.
bool Valid(const ServerRegistration& r) {
    if (r.classCount && !r.classes) return false;
    for (size_t i = 0; i < r.classCount; ++i)
        if (!r.classes[i].clsid) return false;
    if (r.typeLib && (!r.typeLib->libid || (r.typeLib->interfaceCount && !r.typeLib->interfaces))) return false;
    return true;
}

}  // namespace

// An empty library path is refused before anything is written, because the class and type library
// entries would point nowhere.
HRESULT RegisterServer(const ServerRegistration& registration) {
    if (!Valid(registration) || registration.libraryPath.empty()) return E_INVALIDARG;
    oslayer::registry::DurableBatch durable;  // on disk as a whole when this returns
    Writer w;
    if (HasGuid(registration.appId))
        w.Set(L"AppID\\" + GuidText(*registration.appId), nullptr, Text(registration.appName));
    for (size_t i = 0; i < registration.classCount; ++i) WriteClass(w, registration, registration.classes[i]);
    if (registration.typeLib) WriteTypeLib(w, registration, *registration.typeLib);
    return w.Result();
}

// Needs no library path, since the keys are found by their ids and names alone. The first failed
// deletion stops those after it and becomes the result.
HRESULT UnregisterServer(const ServerRegistration& registration) {
    if (!Valid(registration)) return E_INVALIDARG;
    oslayer::registry::DurableBatch durable;
    Writer w;
    if (registration.typeLib) RemoveTypeLib(w, *registration.typeLib);
    for (size_t i = 0; i < registration.classCount; ++i) {
        const ClassRegistration& c = registration.classes[i];
        RemoveProgId(w, c.versionIndependentProgId, *c.clsid);
        RemoveProgId(w, c.progId, *c.clsid);
        w.Delete(L"CLSID\\" + GuidText(*c.clsid));
    }
    if (HasGuid(registration.appId)) w.Delete(L"AppID\\" + GuidText(*registration.appId));
    return w.Result();
}

}  // namespace oslayer::comserver
