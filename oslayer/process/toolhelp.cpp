// Tool-help snapshots: the processes of this device root.
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/handle_table.h"
#include "process/process_internal.h"
#include "oslayer/process.h"

namespace {

class Snapshot : public oslayer::KernelObject {
public:
    const char* Kind() const override { return "Toolhelp"; }
    std::vector<PROCESSENTRY32> entries;
    size_t next = 0;
};

// Parent pid and thread count from /proc, as the snapshot reports them.
void HostDetails(DWORD pid, DWORD& parent, DWORD& threads) {
    parent = 0;
    threads = 1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PPid:", 0) == 0) parent = (DWORD)std::strtoul(line.c_str() + 5, nullptr, 10);
        else if (line.rfind("Threads:", 0) == 0) threads = (DWORD)std::strtoul(line.c_str() + 8, nullptr, 10);
    }
}

BOOL Next(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    auto snap = oslayer::kernel::LookupAs<Snapshot>(snapshot);
    if (!snap || !entry) {
        SetLastError(snap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (snap->next >= snap->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *entry = snap->entries[snap->next++];
    return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
    (void)processId;
    auto snap = std::make_shared<Snapshot>();
    if (flags & TH32CS_SNAPPROCESS) {
        for (const auto& p : oslayer::process::List()) {
            PROCESSENTRY32 e;
            std::memset(&e, 0, sizeof e);
            e.dwSize = sizeof e;
            e.cntUsage = 1;
            e.th32ProcessID = p.pid;
            HostDetails(p.pid, e.th32ParentProcessID, e.cntThreads);
            std::wstring name = p.exeName.substr(0, MAX_PATH - 1);
            std::wmemcpy(e.szExeFile, name.c_str(), name.size() + 1);
            snap->entries.push_back(e);
        }
    }
    return oslayer::kernel::Insert(snap);
}

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    auto snap = oslayer::kernel::LookupAs<Snapshot>(snapshot);
    if (snap) snap->next = 0;
    return Next(snapshot, entry);
}

BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Next(snapshot, entry); }

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
    if (!oslayer::kernel::LookupAs<Snapshot>(snapshot) || !oslayer::kernel::Remove(snapshot)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

std::wstring oslayer::process::ExecutablePath(DWORD processId) {
    auto entry = FindRegistered((pid_t)processId);
    return entry ? entry->exePath : std::wstring();
}
