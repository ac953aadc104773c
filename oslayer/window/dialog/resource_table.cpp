// The per-module resource tables and the resource-handle API over them.
#include "window/dialog/resource_table.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "oslayer/kernel.h"
#include "process/modules_internal.h"

namespace fs = std::filesystem;

namespace oslayer::resource {
namespace {

// A type or name: a number (MAKEINTRESOURCE or "#123") or an upper-cased text.
struct NameKey {
    // The part that does not apply keeps its default (id 0, or empty text), so comparing all three
    // fields is enough to tell a number from a text.
    bool number = false;
    WORD id = 0;
    std::wstring text;
    bool operator==(const NameKey& o) const { return number == o.number && id == o.id && text == o.text; }
};

// Turns a Win32 name argument into a comparable key. Registration and lookup both go through here,
// so MAKEINTRESOURCE(123) and L"#123" meet as the same number, and L"Logo" and L"LOGO" as the same
// text. A null pointer would pass for the number 0, so callers reject null first.
NameKey KeyOfName(LPCWSTR name) {
    NameKey key;
    if (IS_INTRESOURCE(name)) {
        key.number = true;
        key.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        return key;
    }
    if (name[0] == L'#' && name[1]) {
        unsigned value = 0;
        bool digits = true;
        for (const wchar_t* p = name + 1; *p && digits; ++p) {
            digits = *p >= L'0' && *p <= L'9';
            value = value * 10 + static_cast<unsigned>(*p - L'0');
            // Checked after each digit, so value stays far below the range of unsigned. "#65535"
            // is a number, while "#65536" and "#12a" fall through and become ordinary text keys
            // with the '#' kept.
            if (value > 0xFFFF) digits = false;
        }
        if (digits) {
            key.number = true;
            key.id = static_cast<WORD>(value);
            return key;
        }
    }
    for (const wchar_t* p = name; *p; ++p) key.text.push_back(static_cast<wchar_t>(std::towupper(*p)));
    return key;
}

// One registered binary resource. Only the address and size of the bytes are held, so the
// registering module must keep the data alive for as long as the record exists.
struct Record {
    std::string module;
    NameKey type;
    NameKey name;
    const void* data = nullptr;
    size_t size = 0;
};

// What one module registered. Strings and messages map an id to the caller's own text pointer,
// with no copy made. Binary resources are listed here only by record id; the records themselves
// sit in Registry::records.
struct ModuleTables {
    std::map<UINT, LPCWSTR> strings;
    std::map<DWORD, LPCWSTR> messages;
    std::vector<uintptr_t> records;  // registration order
};

// The state shared by the whole resource API, guarded by the one mutex. Each id in a
// ModuleTables::records list has its entry in the records map, because both are added and removed
// under the same lock.
struct Registry {
    std::mutex mutex;
    std::map<std::string, ModuleTables> modules;
    std::map<uintptr_t, Record> records;  // by HRSRC value
    // Starts at 1 so that an id cast to HRSRC is never null for a real record. Ids only count up,
    // so a handle from a removed module finds nothing rather than another module's data.
    uintptr_t nextRecord = 1;
    std::map<HMODULE, std::string> keyCache;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // used by static destructors of unloading libraries
    return *registry;
}

// Resolves links and dot segments, so that a path from the loader and a path from a module handle
// give the same key. If the path cannot be resolved, it is used as given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// Finds the load address of the executable from its program headers, whose address the kernel
// passes in the auxiliary vector. Comparing bases avoids relying on the name dladdr gives for the
// main program.
const void* MainProgramBase() {
    Dl_info info{};
    const void* phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    return phdr && dladdr(phdr, &info) ? info.dli_fbase : nullptr;
}

}  // namespace

// The mutex is not recursive and this function takes it, so callers must work out the key before
// they lock the registry. The path lookup runs between two short locks; two threads may both do it
// for one handle, and then simply store the same key.
std::string KeyOfModule(HMODULE module) {
    Registry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.keyCache.find(module);
        if (it != r.keyCache.end()) return it->second;
    }
    std::string host;
    // A failure is not cached, so a handle that is unknown now is looked up afresh next time.
    if (!oslayer::process::ModuleHostPath(module, host)) return {};
    std::string key = Canonical(host);
    std::lock_guard<std::mutex> lock(r.mutex);
    // Handles are never reused, so what a handle stands for never changes.
    r.keyCache[module] = key;
    return key;
}

std::string KeyOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return {};
    // Code in the executable, or an address without a file name, gets the key of the null handle,
    // so rows added by address and by handle land in the same table.
    if (info.dli_fbase == MainProgramBase() || !info.dli_fname || !*info.dli_fname) return KeyOfModule(nullptr);
    return Canonical(info.dli_fname);
}

HMODULE ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return nullptr;
    if (info.dli_fbase == MainProgramBase() || !info.dli_fname || !*info.dli_fname)
        return oslayer::process::ExecutableModule();
    return oslayer::process::AdoptLoadedLibrary(info.dli_fname);
}

void AddStringsByKey(const std::string& key, const StringEntry* rows, size_t count) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& tables = r.modules[key];
    for (size_t i = 0; i < count; ++i) {
        // A later row with the same id replaces the earlier one, and a row with null text is
        // skipped. The pointer is stored as it is, so the text must outlive the registration.
        if (rows[i].text) tables.strings[rows[i].id] = rows[i].text;
    }
}

void AddMessagesByKey(const std::string& key, const MessageEntry* rows, size_t count) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& tables = r.modules[key];
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].text) tables.messages[rows[i].id] = rows[i].text;
    }
}

void AddDataByKey(const std::string& key, const DataEntry* rows, size_t count) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto& tables = r.modules[key];
    for (size_t i = 0; i < count; ++i) {
        if (!rows[i].type || !rows[i].name || !rows[i].data) continue;
        // Unlike strings, duplicates are all kept, each under its own id. A lookup walks them from
        // the newest, so a later registration hides an earlier one, yet an HRSRC already handed
        // out for the older one still works.
        uintptr_t id = r.nextRecord++;
        r.records[id] = Record{key, KeyOfName(rows[i].type), KeyOfName(rows[i].name), rows[i].data, rows[i].size};
        tables.records.push_back(id);
    }
}

void RemoveByKey(const std::string& key) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.modules.find(key);
    if (it == r.modules.end()) return;
    // The records go before the module entry, since the list of their ids is part of that entry.
    // Afterwards an HRSRC from this module is refused by LoadResource and SizeofResource.
    for (uintptr_t id : it->second.records) r.records.erase(id);
    r.modules.erase(it);
}

void AddStrings(HMODULE module, const StringEntry* rows, size_t count) {
    AddStringsByKey(KeyOfModule(module), rows, count);
}
void AddMessages(HMODULE module, const MessageEntry* rows, size_t count) {
    AddMessagesByKey(KeyOfModule(module), rows, count);
}
void AddData(HMODULE module, const DataEntry* rows, size_t count) { AddDataByKey(KeyOfModule(module), rows, count); }
void RemoveModule(HMODULE module) { RemoveByKey(KeyOfModule(module)); }

// The anchor is an address inside the registering library; its module is found from that, so no
// handle is needed yet. The key is kept so that the destructor can remove the tables without
// asking the loader again.
ModuleResources::ModuleResources(const void* anchor, const StringEntry* strings, size_t stringCount,
                                 const DataEntry* data, size_t dataCount)
    : anchor_(anchor), key_(KeyOfAddress(anchor)) {
    if (strings) AddStringsByKey(key_, strings, stringCount);
    if (data) AddDataByKey(key_, data, dataCount);
}

ModuleResources::~ModuleResources() { RemoveByKey(key_); }

LPCWSTR FindString(HMODULE module, UINT id) {
    std::string key = KeyOfModule(module);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto m = r.modules.find(key);
    if (m == r.modules.end()) return nullptr;
    auto s = m->second.strings.find(id);
    return s == m->second.strings.end() ? nullptr : s->second;
}

LPCWSTR FindMessage(HMODULE module, DWORD id) {
    std::string key = KeyOfModule(module);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto m = r.modules.find(key);
    if (m == r.modules.end()) return nullptr;
    auto s = m->second.messages.find(id);
    return s == m->second.messages.end() ? nullptr : s->second;
}

namespace {

// With the registry locked: the newest record of the module for the type and
// name, 0 when there is none (the error is set).
uintptr_t FindRecordLocked(Registry& r, const std::string& key, LPCWSTR name, LPCWSTR type) {
    auto m = r.modules.find(key);
    if (m == r.modules.end() || m->second.records.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    NameKey typeKey = KeyOfName(type);
    NameKey nameKey = KeyOfName(name);
    bool typeSeen = false;
    // Goes backwards through the registration order so that the newest match wins. Passing a
    // record of the right type on the way decides which error is reported: name not found if there
    // was one, type not found if there was none.
    for (auto it = m->second.records.rbegin(); it != m->second.records.rend(); ++it) {
        const Record& rec = r.records[*it];
        if (!(rec.type == typeKey)) continue;
        typeSeen = true;
        if (rec.name == nameKey) return *it;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

}  // namespace

// Fills found with the registered address and size, not with a copy of the bytes. On failure found
// is left as it was.
bool FindData(HMODULE module, LPCWSTR name, LPCWSTR type, Found* found) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string key = KeyOfModule(module);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    uintptr_t id = FindRecordLocked(r, key, name, type);
    if (!id) return false;
    const Record& rec = r.records[id];
    found->data = rec.data;
    found->size = rec.size;
    return true;
}

}  // namespace oslayer::resource

using namespace oslayer::resource;

HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string key = KeyOfModule(module);
    if (key.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return reinterpret_cast<HRSRC>(FindRecordLocked(r, key, name, type));
}

// The record id alone identifies the resource, so the module argument is ignored. The returned
// handle is the address of the data itself, which is why LockResource can hand it back unchanged.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.records.find(reinterpret_cast<uintptr_t>(resource));
    if (it == r.records.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<void*>(it->second.data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.records.find(reinterpret_cast<uintptr_t>(resource));
    if (it == r.records.end()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(it->second.size);
}

// Resources live as long as their module; there is nothing to free.
BOOL FreeResource(HGLOBAL) { return FALSE; }
