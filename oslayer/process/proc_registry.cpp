// Every process that loads the layer lists itself under its device root, so
// programs of one terminal find each other by name and never a stranger.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/process.h"
#include "oslayer/text.h"
#include "process/process_internal.h"

namespace oslayer::process {
namespace {

// Keeps one small file per process in this folder, named by pid and holding the start time and the
// terminal path of the executable. EnsureRegistered writes it at load and renews it when the root
// or the path has changed; List, FindByExeName and FindRegistered read the entries of others. A
// pid counts only together with its start time, so a reused number is not taken for the earlier
// process. Exit codes lie beside the entries in ".exit" files, marked with the start time in the
// same way.
std::string ProcDir() { return oslayer::files::StateDir() + "/proc"; }

// A result that fills the buffer may be cut off, so it is dropped and the path left empty.
std::wstring OwnTerminalPath() {
    wchar_t buf[4096];
    DWORD n = GetModuleFileName(nullptr, buf, 4096);
    return std::wstring(buf, n < 4096 ? n : 0);
}

// Readers see either the old file or the complete new one, because rename replaces it in a single
// step. The temporary file lies in the same folder since rename cannot cross file systems, and its
// ".tmp" ending keeps List from taking it for an entry.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // Write errors have to show before the rename; on failure the existing file stays
        // untouched.
        if (!out.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// This process's own entry, with the root and path it was written for, so that EnsureRegistered
// can tell when it is out of date.
struct Registration {
    std::mutex mutex;
    std::string file;  // empty: not registered
    std::string root;
    std::wstring exePath;

    // Runs at a normal exit only. The file of a killed process stays until List comes across it.
    ~Registration() {
        if (!file.empty()) ::unlink(file.c_str());
    }
};

Registration& Self() {
    static Registration registration;
    return registration;
}

// Loading the layer is enough to be found.
struct RegisterAtLoad {
    RegisterAtLoad() { EnsureRegistered(); }
} g_registerAtLoad;

// Expects two lines, such as "start 12345" and "exe \App\a.exe"; 6 and 4 are the lengths of the
// two prefixes. A start time of zero stands for unknown and makes the entry invalid.
bool ParseEntry(const std::string& file, Registered& entry) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string startLine, exeLine;
    if (!std::getline(in, startLine) || !std::getline(in, exeLine)) return false;
    if (startLine.rfind("start ", 0) != 0 || exeLine.rfind("exe ", 0) != 0) return false;
    entry.startTime = std::strtoull(startLine.c_str() + 6, nullptr, 10);
    entry.exePath = oslayer::text::ToWide(exeLine.substr(4), CP_UTF8);
    return entry.startTime != 0;
}

}  // namespace

uint64_t StartTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 0;
    // The name in parentheses may hold blanks: fields are counted after its end.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the blank after it, so the first field read is the state, field 3
    // of the line.
    std::istringstream fields(stat.substr(close + 2));
    std::string field, state;
    fields >> state;
    if (state == "Z" || state == "X") return 0;  // ended, only not yet reaped
    // After the last round `field` holds field 22, the start time in clock ticks since boot.
    for (int i = 4; i <= 22; ++i) {
        if (!(fields >> field)) return 0;
    }
    return std::strtoull(field.c_str(), nullptr, 10);
}

// StartTimeOf gives 0 for a process that is gone, so without the check for zero an unknown start
// time would match a missing process.
bool IsRunning(pid_t pid, uint64_t startTime) { return startTime != 0 && StartTimeOf(pid) == startTime; }

// Cheap to repeat: when root and path are unchanged it returns at once. Otherwise the old file is
// removed before the new one is written, so the process is not listed under two roots.
void EnsureRegistered() {
    Registration& self = Self();
    std::string root = oslayer::files::DeviceRoot();
    std::wstring exe = OwnTerminalPath();
    std::lock_guard<std::mutex> lock(self.mutex);
    if (!self.file.empty() && self.root == root && self.exePath == exe) return;
    if (!self.file.empty()) ::unlink(self.file.c_str());
    self.file.clear();
    std::string dir = ProcDir();
    ::mkdir(oslayer::files::StateDir().c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    pid_t pid = getpid();
    std::string file = dir + "/" + std::to_string(pid);
    std::string text = "start " + std::to_string(StartTimeOf(pid)) + "\nexe " + oslayer::text::FromWide(exe, CP_UTF8) + "\n";
    // The name is kept only after a successful write; while it is empty, the next call tries
    // again.
    if (WriteFileAtomically(file, text)) self.file = file;
    self.root = root;
    self.exePath = exe;
}

// An entry whose process has ended, or whose pid now belongs to another process, gives no result,
// but its file is left for List to remove.
std::optional<Registered> FindRegistered(pid_t pid) {
    Registered entry;
    entry.pid = pid;
    if (!ParseEntry(ProcDir() + "/" + std::to_string(pid), entry) || !IsRunning(pid, entry.startTime)) return std::nullopt;
    return entry;
}

void WriteExitCode(pid_t pid, uint64_t startTime, DWORD code) {
    ::mkdir(oslayer::files::StateDir().c_str(), 0755);
    ::mkdir(ProcDir().c_str(), 0755);
    WriteFileAtomically(ProcDir() + "/" + std::to_string(pid) + ".exit",
                        std::to_string(startTime) + " " + std::to_string(code) + "\n");
}

// With `consume` the file is removed once read; without it, the file stays for other watchers. A
// file with another start time belongs to an earlier owner of the pid and is removed in both
// cases.
std::optional<DWORD> ReadExitCode(pid_t pid, uint64_t startTime, bool consume) {
    std::string file = ProcDir() + "/" + std::to_string(pid) + ".exit";
    std::ifstream in(file);
    unsigned long long start = 0, code = 0;
    if (!(in >> start >> code)) return std::nullopt;
    in.close();
    if (consume || start != startTime) ::unlink(file.c_str());
    if (start != startTime) return std::nullopt;
    return (DWORD)code;
}

std::vector<ProcessEntry> List() {
    // The caller's own process belongs in the list too, even if its root has changed since load.
    EnsureRegistered();
    std::vector<ProcessEntry> out;
    std::string dir = ProcDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are a positive number throughout are entries; this passes over ".",
        // "123.exit" and "123.tmp".
        if (pid <= 0 || !end || *end) continue;
        Registered entry;
        entry.pid = (pid_t)pid;
        if (!ParseEntry(dir + "/" + e->d_name, entry)) continue;
        if (!IsRunning(entry.pid, entry.startTime)) {
            // Left behind by a process that was killed: tidied up by whoever sees it.
            if (StartTimeOf(entry.pid) != entry.startTime) ::unlink((dir + "/" + e->d_name).c_str());
            continue;
        }
        std::wstring exePath = entry.exePath;
        size_t cut = exePath.find_last_of(L'\\');
        out.push_back(ProcessEntry{(DWORD)pid, cut == std::wstring::npos ? exePath : exePath.substr(cut + 1), exePath});
    }
    closedir(d);
    return out;
}

// A name with a separator is compared with the whole terminal path, after turning "/" into "\"; a
// bare name is compared with the file name alone. Several processes may match, and an empty result
// means none.
std::vector<DWORD> FindByExeName(const std::wstring& exeName) {
    bool byPath = exeName.find_first_of(L"\\/") != std::wstring::npos;
    std::wstring wanted = exeName;
    for (auto& c : wanted)
        if (c == L'/') c = L'\\';
    std::vector<DWORD> pids;
    for (const ProcessEntry& p : List())
        if (oslayer::files::NamesEqual(byPath ? p.exePath : p.exeName, wanted)) pids.push_back(p.pid);
    return pids;
}

}  // namespace oslayer::process
