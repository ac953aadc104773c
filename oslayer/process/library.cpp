// Libraries over dlopen, under the terminal's file names and search order.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/process.h"
#include "oslayer/text.h"
#include "process/modules_internal.h"

namespace fs = std::filesystem;

namespace oslayer::process {
namespace {

// Module handles are small numbers of their own range, like the terminal's
// load addresses; they never meet CloseHandle.
constexpr uintptr_t kExecutableModule = 0x00400000u;
// Handles count up from here by kLibraryStep: the first library gets 0x10000000, the second
// 0x10010000. Numbers are not handed out again after a library is freed, so an old handle misses
// the table instead of meeting another library.
constexpr uintptr_t kFirstLibrary = 0x10000000u;
constexpr uintptr_t kLibraryStep = 0x10000u;

// One entry per library file. However often LoadLibrary is called for it, the entry owns a single
// dlopen reference; `references` counts the callers, and dlclose follows when it reaches zero.
struct Library {
    void* dl = nullptr;
    // In the form Canonical gives, since entries are matched by comparing this string.
    std::string hostPath;
    int references = 0;
};

// The mutex guards the map, the next handle and the executable's dlopen handle.
struct Libraries {
    std::mutex mutex;
    std::map<uintptr_t, Library> byHandle;
    uintptr_t next = kFirstLibrary;
    // Opened by the first GetProcAddress on the executable and then kept for the life of the
    // process.
    void* executable = nullptr;
};

// Built on first use, so a static initialiser in another unit can call in before this file's own
// globals are set up.
Libraries& Table() {
    static Libraries* table = new Libraries;  // outlives static destructors that free libraries
    return *table;
}

std::string ExecutableHostPath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// stat follows links, so a link to a regular file counts, while a folder with a library's name
// does not.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of `dir` named `name` without regard to case.
std::string FindInFolder(const std::string& dir, const std::wstring& name) {
    // The exact spelling is tried first: it saves reading the folder and wins over entries that
    // differ only in case.
    std::string exact = dir + "/" + oslayer::files::ToHostName(name);
    if (IsFile(exact)) return exact;
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        // When several entries differ only in case, the first in folder order is taken, and that
        // order is not defined.
        while (dirent* e = readdir(d)) {
            if (oslayer::files::NamesEqual(oslayer::files::FromHostName(e->d_name), name) && IsFile(dir + "/" + e->d_name)) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

bool HasFolder(const std::wstring& name) { return name.find_first_of(L"\\/") != std::wstring::npos; }

// A dot counts only after the last separator: "foo" becomes "foo.dll", "a.b\foo" becomes
// "a.b\foo.dll", and "foo.bar" stays as it is.
std::wstring WithExtension(std::wstring name) {
    size_t slash = name.find_last_of(L"\\/");
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) name += L".dll";
    return name;
}

std::wstring FileNameOf(const std::wstring& name) {
    size_t slash = name.find_last_of(L"\\/");
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// A name with a folder is looked for at that path only, first under the device root and then in
// the image. A bare name goes through the search folders. An empty result means not found.
std::string Resolve(const std::wstring& requested) {
    std::wstring name = WithExtension(requested);
    if (HasFolder(name)) {
        std::string host = oslayer::files::HostPath(name);
        if (IsFile(host)) return host;
        // A terminal path of the image reaches the build's image when the device root lacks it.
        std::string imageRoot = fs::path(oslayer::files::ImageProgramDir()).parent_path().string();
        host = oslayer::files::MapUnder(imageRoot, name);
        if (IsFile(host)) return host;
        return "";
    }
    std::string exeDir = fs::path(ExecutableHostPath()).parent_path().string();
    // The order is the rule for equal names: the executable's own folder wins, then the program
    // folder, then the image.
    const std::string folders[] = {exeDir, oslayer::files::HostPath(oslayer::files::ProgramFolder()),
                                   oslayer::files::ImageProgramDir()};
    for (const std::string& dir : folders) {
        // The executable's folder is empty when its link cannot be read; searching it anyway would
        // look in the host's root folder.
        if (dir.empty()) continue;
        std::string found = FindInFolder(dir, name);
        if (!found.empty()) return found;
    }
    return "";
}

// Resolves links and ".." so that two spellings of one file give the same string and share a table
// entry. When that fails, the path is used as given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// Address of the layer library itself: the terminal's "Coredll.dll" is the layer.
void LayerAnchor() {}

}  // namespace

HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(kExecutableModule); }

// The executable is answered without the table, as it has no entry there. For an unknown handle
// hostPath is left unchanged.
bool ModuleHostPath(HMODULE module, std::string& hostPath) {
    uintptr_t id = reinterpret_cast<uintptr_t>(module);
    if (module == nullptr || id == kExecutableModule) {
        hostPath = ExecutableHostPath();
        return !hostPath.empty();
    }
    Libraries& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byHandle.find(id);
    if (it == t.byHandle.end()) return false;
    hostPath = it->second.hostPath;
    return true;
}

HMODULE AdoptLoadedLibrary(const std::string& hostPath) {
    std::string host = Canonical(hostPath);
    Libraries& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto& [id, lib] : t.byHandle) {
        // The count is not raised here, so the caller gains no reference that it would have to
        // free.
        if (lib.hostPath == host) return reinterpret_cast<HMODULE>(id);
    }
    // RTLD_NOLOAD: only a library that is already in the process.
    void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // No last error is set for a library that is not loaded; GetModuleHandle sets its own.
    if (!dl) return nullptr;
    uintptr_t id = t.next;
    t.next += kLibraryStep;
    t.byHandle[id] = Library{dl, host, 1};
    return reinterpret_cast<HMODULE>(id);
}

}  // namespace oslayer::process

using namespace oslayer::process;

// Turns the name into one canonical host path and looks that up in the table, so different
// spellings of a file yield the same handle. Each success adds a reference that a FreeLibrary call
// has to give back.
HMODULE LoadLibrary(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The core library is always the layer itself, never a file planted
    // under that name.
    std::string host;
    // Only the file name is compared, so a folder or a left-out extension still leads to the
    // layer.
    if (oslayer::files::NamesEqual(WithExtension(FileNameOf(name)), L"coredll.dll")) {
        Dl_info info{};
        // dladdr names the shared object that contains LayerAnchor. If it fails, host stays empty
        // and the call ends as module not found.
        if (dladdr(reinterpret_cast<void*>(&LayerAnchor), &info) && info.dli_fname) host = info.dli_fname;
    } else {
        host = Resolve(name);
    }
    if (host.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    host = Canonical(host);
    Libraries& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto& [id, lib] : t.byHandle) {
        if (lib.hostPath == host) {
            ++lib.references;
            return reinterpret_cast<HMODULE>(id);
        }
    }
    // The table's lock is held while the library's initialisers run, so they must not call
    // functions that take it. RTLD_NOW makes unresolved symbols fail here and not at a later call.
    void* dl = dlopen(host.c_str(), RTLD_NOW);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    uintptr_t id = t.next;
    t.next += kLibraryStep;
    t.byHandle[id] = Library{dl, host, 1};
    return reinterpret_cast<HMODULE>(id);
}

// Gives back one reference. The executable's handle is not in the table, so it is refused like an
// unknown one.
BOOL FreeLibrary(HMODULE module) {
    Libraries& t = Table();
    void* toClose = nullptr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.byHandle.find(reinterpret_cast<uintptr_t>(module));
        if (it == t.byHandle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second.references == 0) {
            toClose = it->second.dl;
            // Removed while the lock is held, so no one can find an entry that is about to be
            // closed. A LoadLibrary for the same file in between makes a new entry with its own
            // dlopen reference.
            t.byHandle.erase(it);
        }
    }
    // Outside the lock: the library's destructors may load or free others.
    if (toClose) dlclose(toClose);
    return TRUE;
}

// Looks at the executable, then the table, then everything the dynamic linker has loaded,
// comparing file names without their folders. No reference is added for a library found in the
// table.
HMODULE GetModuleHandle(LPCWSTR name) {
    if (!name) return ExecutableModule();
    std::wstring wanted = WithExtension(FileNameOf(name));
    std::string exe = ExecutableHostPath();
    // The default extension applies here too: "app.exe" finds the executable, but "app" is looked
    // for as "app.dll".
    if (!exe.empty() && oslayer::files::NamesEqual(oslayer::files::FromHostName(fs::path(exe).filename().string()), wanted))
        return ExecutableModule();
    Libraries& t = Table();
    {
        // Released at the end of this block, because AdoptLoadedLibrary below takes the same
        // mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto& [id, lib] : t.byHandle) {
            if (oslayer::files::NamesEqual(oslayer::files::FromHostName(fs::path(lib.hostPath).filename().string()),
                                           wanted))
                return reinterpret_cast<HMODULE>(id);
        }
    }
    // A library linked in directly never went through LoadLibrary.
    struct Search {
        const std::wstring* wanted;
        std::string found;
    } search{&wanted, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // Entries without a name, such as the main program's, cannot match a file name.
            if (!info->dlpi_name || !*info->dlpi_name) return 0;
            std::string name = fs::path(info->dlpi_name).filename().string();
            if (!oslayer::files::NamesEqual(oslayer::files::FromHostName(name), *s->wanted)) return 0;
            s->found = info->dlpi_name;
            // A value other than zero ends the walk at the first match.
            return 1;
        },
        &search);
    if (!search.found.empty()) {
        if (HMODULE adopted = AdoptLoadedLibrary(search.found)) return adopted;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // Ordinals (values below 0x10000) are not kept by ELF libraries.
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl = nullptr;
    uintptr_t id = reinterpret_cast<uintptr_t>(module);
    Libraries& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (module == nullptr || id == kExecutableModule) {
            // A null name opens the program's global scope: the executable together with the
            // libraries it was linked with.
            if (!t.executable) t.executable = dlopen(nullptr, RTLD_NOW);
            dl = t.executable;
        } else {
            auto it = t.byHandle.find(id);
            if (it == t.byHandle.end()) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // dlsym runs after the lock is released, so the caller must keep its reference to the
            // module until this call returns.
            dl = it->second.dl;
        }
    }
    void* sym = dl ? dlsym(dl, procName) : nullptr;
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// The ordinal check has to come before the conversion, which would otherwise read the small number
// as a pointer to text.
FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) {
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string narrow = oslayer::text::FromWide(procName, CP_UTF8);
    return GetProcAddress(module, narrow.c_str());
}
