// Registry functions over the shared store. A key handle names a path, so a
// key that another process deletes reads as deleted, never as stale data.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/registry.h"
#include "registry/store.h"

using oslayer::registry::Fold;
using oslayer::registry::Key;
using oslayer::registry::SplitPath;
using oslayer::registry::Store;
using oslayer::registry::Value;

namespace {

using Path = std::vector<std::wstring>;

// Key handles are small numbers far from the predefined roots (0x8000000x).
constexpr uintptr_t kFirstKeyHandle = 0x1000;

struct OpenKey {
    Path path;
    bool written = false;  // closing it then makes the changes durable
};

struct Handles {
    std::mutex mutex;
    std::map<uintptr_t, OpenKey> open;
    uintptr_t next = kFirstKeyHandle;
};

Handles& Table() {
    static Handles* h = new Handles;
    return *h;
}

bool RootPath(HKEY key, Path& path) {
    if (key == HKEY_CLASSES_ROOT) path = {L"HKEY_CLASSES_ROOT"};
    else if (key == HKEY_CURRENT_USER) path = {L"HKEY_CURRENT_USER"};
    else if (key == HKEY_LOCAL_MACHINE) path = {L"HKEY_LOCAL_MACHINE"};
    else return false;
    return true;
}

bool PathOf(HKEY key, Path& path) {
    if (RootPath(key, path)) return true;
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.open.find(reinterpret_cast<uintptr_t>(key));
    if (it == t.open.end()) return false;
    path = it->second.path;
    return true;
}

void MarkWritten(HKEY key) {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.open.find(reinterpret_cast<uintptr_t>(key));
    if (it != t.open.end()) it->second.written = true;
}

HKEY NewHandle(const Path& path) {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t id = t.next;
    t.next += 4;
    t.open[id] = OpenKey{path};
    return reinterpret_cast<HKEY>(id);
}

Key* Find(Key& top, const Path& path) {
    Key* k = &top;
    for (const auto& part : path) {
        k = k->Child(part);
        if (!k) return nullptr;
    }
    return k;
}

// The root keys exist whether or not anything was stored under them yet.
Key* RootKey(Key& top, const std::wstring& name) {
    auto& slot = top.keys[Fold(name)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = name;
    }
    return slot.get();
}

Path Join(const Path& base, const std::wstring* subKey) {
    Path full = base;
    if (subKey)
        for (auto& part : SplitPath(*subKey)) full.push_back(part);
    return full;
}

// Names without a trailing NUL count as given; copies name + terminator.
LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD cch) {
    if (!cch) return ERROR_INVALID_PARAMETER;
    if (!buffer || *cch < name.size() + 1) return ERROR_MORE_DATA;
    std::wmemcpy(buffer, name.c_str(), name.size() + 1);
    *cch = (DWORD)name.size();
    return ERROR_SUCCESS;
}

LONG CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (type) *type = v.type;
    if (!cbData) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = (DWORD)v.data.size();
    if (!data) {
        *cbData = needed;
        return ERROR_SUCCESS;
    }
    if (*cbData < needed) {
        *cbData = needed;
        return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, v.data.data(), needed);
    *cbData = needed;
    return ERROR_SUCCESS;
}

// Runs `entry` on the open key under the store's read lock: a root with
// nothing in it has no items, a key deleted since it was opened is reported.
template <class F>
LONG Enumerate(HKEY key, F entry) {
    Path path;
    if (!PathOf(key, path)) return ERROR_INVALID_HANDLE;
    LONG rc = ERROR_NO_MORE_ITEMS;
    Store::Instance().Read([&](Key& top) {
        Key* k = Find(top, path);
        if (!k) {
            rc = path.size() == 1 ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
            return;
        }
        rc = entry(*k);
    });
    return rc;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                    LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    (void)reserved;
    (void)cls;
    (void)options;
    (void)sam;
    (void)sa;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Path base;
    if (!PathOf(key, base)) return ERROR_INVALID_HANDLE;
    std::wstring sub = subKey ? subKey : L"";
    Path full = Join(base, &sub);
    bool created = false;
    bool stored = Store::Instance().Write([&](Key& top) {
        Key* k = RootKey(top, full[0]);
        for (size_t i = 1; i < full.size(); ++i) {
            auto& slot = k->keys[Fold(full[i])];
            if (!slot) {
                slot = std::make_unique<Key>();
                slot->name = full[i];
                created = true;
            }
            k = slot.get();
        }
        return created;
    });
    if (!stored) return ERROR_CANTWRITE;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(full);
    if (created) MarkWritten(*result);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
    (void)options;
    (void)sam;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Path base;
    if (!PathOf(key, base)) return ERROR_INVALID_HANDLE;
    std::wstring sub = subKey ? subKey : L"";
    Path full = Join(base, &sub);
    bool exists = false;
    Store::Instance().Read([&](Key& top) { exists = Find(top, full) != nullptr || full.size() == 1; });
    if (!exists) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(full);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    Path root;
    if (RootPath(key, root)) return ERROR_SUCCESS;
    bool written = false;
    {
        Handles& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.open.find(reinterpret_cast<uintptr_t>(key));
        if (it == t.open.end()) return ERROR_INVALID_HANDLE;
        written = it->second.written;
        t.open.erase(it);
    }
    if (written && !oslayer::registry::DurableBatch::Active()) Store::Instance().Sync();
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    (void)reserved;
    Path path;
    if (!PathOf(key, path)) return ERROR_INVALID_HANDLE;
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    std::wstring name = valueName ? valueName : L"";
    LONG rc = ERROR_FILE_NOT_FOUND;
    Store::Instance().Read([&](Key& top) {
        Key* k = Find(top, path);
        if (!k) {
            rc = path.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            return;
        }
        if (Value* v = k->FindValue(name)) rc = CopyData(*v, type, data, cbData);
    });
    return rc;
}

LONG RegSetValueEx(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
    (void)reserved;
    Path path;
    if (!PathOf(key, path)) return ERROR_INVALID_HANDLE;
    if (!data && cbData) return ERROR_INVALID_PARAMETER;
    std::wstring name = valueName ? valueName : L"";
    LONG rc = ERROR_SUCCESS;
    bool stored = Store::Instance().Write([&](Key& top) {
        Key* k = path.size() == 1 ? RootKey(top, path[0]) : Find(top, path);
        if (!k) {
            rc = ERROR_KEY_DELETED;
            return false;
        }
        Value v;
        v.name = name;
        v.type = type;
        v.data.assign(data, data + cbData);
        if (Value* existing = k->FindValue(name)) {
            existing->type = type;
            existing->data = std::move(v.data);
            existing->record.clear();
        } else {
            k->values.push_back(std::move(v));
        }
        return true;
    });
    if (!stored) return ERROR_CANTWRITE;
    if (rc == ERROR_SUCCESS) MarkWritten(key);
    return rc;
}

LONG RegDeleteValue(HKEY key, LPCWSTR valueName) {
    Path path;
    if (!PathOf(key, path)) return ERROR_INVALID_HANDLE;
    std::wstring folded = Fold(valueName ? valueName : L"");
    LONG rc = ERROR_FILE_NOT_FOUND;
    bool stored = Store::Instance().Write([&](Key& top) {
        Key* k = Find(top, path);
        if (!k) {
            if (path.size() > 1) rc = ERROR_KEY_DELETED;
            return false;
        }
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (Fold(it->name) == folded) {
                k->values.erase(it);
                rc = ERROR_SUCCESS;
                return true;
            }
        }
        return false;
    });
    if (!stored) return ERROR_CANTWRITE;
    if (rc == ERROR_SUCCESS) MarkWritten(key);
    return rc;
}

LONG RegDeleteKey(HKEY key, LPCWSTR subKey) {
    Path base;
    if (!PathOf(key, base)) return ERROR_INVALID_HANDLE;
    std::wstring sub = subKey ? subKey : L"";
    Path full = Join(base, &sub);
    // The roots themselves stay.
    if (full.size() <= 1) return ERROR_ACCESS_DENIED;
    LONG rc = ERROR_FILE_NOT_FOUND;
    bool stored = Store::Instance().Write([&](Key& top) {
        Path parentPath(full.begin(), full.end() - 1);
        Key* parent = Find(top, parentPath);
        if (!parent || !parent->keys.erase(Fold(full.back()))) return false;
        rc = ERROR_SUCCESS;
        return true;
    });
    if (!stored) return ERROR_CANTWRITE;
    if (rc == ERROR_SUCCESS) MarkWritten(key);
    return rc;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR cls,
                  LPDWORD cchClass, LPFILETIME lastWrite) {
    (void)reserved;
    LONG rc = Enumerate(key, [&](Key& k) -> LONG {
        if (index >= k.keys.size()) return ERROR_NO_MORE_ITEMS;
        auto it = k.keys.begin();
        std::advance(it, index);
        return CopyName(it->second->name, name, cchName);
    });
    if (rc == ERROR_SUCCESS) {
        if (cls && cchClass && *cchClass) cls[0] = 0;
        if (cchClass) *cchClass = 0;
        if (lastWrite) *lastWrite = FILETIME{};
    }
    return rc;
}

LONG RegEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD cbData) {
    (void)reserved;
    return Enumerate(key, [&](Key& k) -> LONG {
        if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = k.values[index];
        LONG rc = CopyName(v.name, name, cchName);
        if (rc != ERROR_SUCCESS) return rc;
        return CopyData(v, type, data, cbData);
    });
}

LONG RegFlushKey(HKEY key) {
    Path path;
    if (!PathOf(key, path)) return ERROR_INVALID_HANDLE;
    // Every change is in the file for other processes already; this puts it on disk.
    return Store::Instance().Sync() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
