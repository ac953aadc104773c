// Where a server library lives on the terminal, and DllGetClassObject over a
// table of classes.
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

#include "files/paths_internal.h"
#include "oslayer/comserver.h"
#include "oslayer/files.h"

namespace oslayer::comserver {
namespace {

// True when `address` lies in a loaded segment of the main program, whose
// name dladdr does not report reliably.
bool InExecutable(const void* address) {
    struct Search {
        uintptr_t address;
        bool first = true;
        bool found = false;
    } search{reinterpret_cast<uintptr_t>(address)};
    // The main program is visited first, and the callback returns 1 to end the walk after that
    // visit, so shared libraries are not examined.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!s->first) return 1;
            s->first = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                // Segment addresses are relative to the load base. With base 0x1000, p_vaddr 0x200
                // and p_memsz 0x100, the segment covers 0x1200 up to but not including 0x1300.
                uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (s->address >= start && s->address < start + ph.p_memsz) s->found = true;
            }
            return 1;
        },
        &search);
    return search.found;
}

}  // namespace

// Gives an empty string when the address is null or belongs to no known module, which
// RegisterServer then refuses as an invalid argument.
std::wstring LibraryPathOf(const void* addressInLibrary) {
    if (!addressInLibrary) return {};
    if (InExecutable(addressInLibrary)) {
        wchar_t buffer[1024];
        DWORD n = GetModuleFileName(nullptr, buffer, 1024);
        // A result equal to the buffer size means the path was cut off, so it is dropped rather
        // than returned incomplete.
        return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
    }
    Dl_info info{};
    if (!dladdr(addressInLibrary, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path host = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return files::TerminalPathOrProgram(ec ? std::string(info.dli_fname) : host.string());
}

HRESULT GetClassObject(const ClassEntry* entries, size_t count, REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // Entries lacking a class id or a factory function are passed over, and the first complete
        // match decides the result.
        if (entries[i].clsid && *entries[i].clsid == clsid && entries[i].createFactory)
            return entries[i].createFactory(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace oslayer::comserver
