// Processes of the terminal image: posix_spawn by terminal path, waitable
// handles with exit codes, and the command line handed over whole.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/paths_internal.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/process.h"
#include "oslayer/text.h"
#include "process/process_internal.h"

// Starts, opens, watches and ends processes of the terminal. CreateProcess finds the host file,
// passes the command line whole through the environment and wraps the new pid in handles;
// OpenProcess does the same for a registered process. Handles to one process share a ProcessState,
// which a detached watcher thread marks as exited and which waits and GetExitCodeProcess then
// read. Exit codes also travel through files, because the host's exit status keeps only eight
// bits.
extern char** environ;

namespace fs = std::filesystem;

namespace oslayer::process {
namespace {

constexpr const char* kCmdLineVar = "TERMINAL_CMDLINE";
// Names the program the command line is meant for, so a program further down
// (started by a shell, say) does not take it for its own.
constexpr const char* kCmdLineExeVar = "TERMINAL_CMDLINE_EXE";

// pid and startTime together identify the process and do not change once StateFor has set them;
// the fields from `exited` on change later, from several threads.
struct ProcessState {
    pid_t pid = 0;
    uint64_t startTime = 0;
    // Decides how the end is noticed: waitpid works only for the caller's own children, so others
    // are watched through a pidfd.
    bool child = false;
    // Guarded by the kernel's wait lock.
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    // The code a TerminateProcess call asked for; MarkExited prefers it to what the watcher found.
    std::optional<DWORD> terminatedWith;
};

// Serves as both process and thread handle. Both share the state, so they become signalled
// together, but TerminateProcess refuses the thread kind.
class ProcessObject : public KernelObject {
public:
    ProcessObject(std::shared_ptr<ProcessState> state, bool isThread) : state_(std::move(state)), isThread_(isThread) {}
    const char* Kind() const override { return isThread_ ? "ProcessThread" : "Process"; }
    bool Waitable() const override { return true; }
    // `exited` is not set back, so the handle stays signalled for every later wait.
    bool IsSignalled(DWORD) const override { return state_->exited; }
    const std::shared_ptr<ProcessState>& State() const { return state_; }
    bool IsThread() const { return isThread_; }

private:
    std::shared_ptr<ProcessState> state_;
    bool isThread_;
};

// Processes this one has handles to, by pid: every handle shares one state.
std::mutex& StatesMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Weak pointers, so the map does not keep states alive. A running watcher holds its own shared
// pointer, and so the state lives at least until the exit has been recorded, even when all handles
// are closed.
std::map<pid_t, std::weak_ptr<ProcessState>>& States() {
    static auto* states = new std::map<pid_t, std::weak_ptr<ProcessState>>;
    return *states;
}

// Flag and code are set in one change under the kernel's lock, so a waiter woken by the exit also
// finds the final code.
void MarkExited(const std::shared_ptr<ProcessState>& state, DWORD code) {
    oslayer::kernel::ChangeState([&] {
        if (state->terminatedWith) code = *state->terminatedWith;
        state->exited = true;
        state->exitCode = code;
    });
}

// Reaps the child on a thread of its own and works out its exit code from the host status and the
// file the child may have left.
void WatchChild(std::shared_ptr<ProcessState> state) {
    std::thread([state] {
        int status = 0;
        pid_t rc;
        do rc = waitpid(state->pid, &status, 0);
        while (rc < 0 && errno == EINTR);
        DWORD code = 0;
        // Read after waitpid, when the child can no longer write it, and consumed so that it does
        // not linger.
        std::optional<DWORD> full = ReadExitCode(state->pid, state->startTime, true);
        if (rc == state->pid && WIFEXITED(status)) {
            code = (DWORD)WEXITSTATUS(status);
            // The file counts only if its low byte agrees with the real status. After
            // ExitProcess(0x1234) the status is 0x34 and the file holds 0x1234, so the full code
            // is used; if the child ended another way, the status stands.
            if (full && (*full & 0xFFu) == code) code = *full;
        } else if (rc == state->pid && WIFSIGNALED(status)) {
            // A killed process has no exit status of its own: without a file, signal 9 gives 137.
            code = full ? *full : (DWORD)(128 + WTERMSIG(status));
        }
        MarkExited(state, code);
    }).detach();
}

// For processes started by someone else. The pidfd becomes readable when the process ends, which
// needs no parent relationship.
void WatchOther(std::shared_ptr<ProcessState> state) {
    std::thread([state] {
        int fd = (int)syscall(SYS_pidfd_open, state->pid, 0);
        if (fd >= 0) {
            // The pid may have been reused before the pidfd was taken.
            if (IsRunning(state->pid, state->startTime)) {
                pollfd p{fd, POLLIN, 0};
                // Waits without a time limit; an interrupted call is simply repeated.
                while (poll(&p, 1, -1) < 0 && errno == EINTR) {
                }
            }
            ::close(fd);
        }
        // The file is left in place because the parent or another watcher may still need it.
        // Without one the real code cannot be known here, and 0 is reported.
        MarkExited(state, ReadExitCode(state->pid, state->startTime, false).value_or(0));
    }).detach();
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dot in a folder name does not count: "\v1.2\app" has no extension.
bool HasExtension(const std::wstring& name) {
    size_t slash = name.find_last_of(L"\\/");
    size_t dot = name.find_last_of(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// Carries no trailing separator. For a program in the root the result is empty, and the caller's
// "\" then still forms a correct path.
std::wstring OwnFolder() {
    wchar_t buf[4096];
    DWORD n = GetModuleFileName(nullptr, buf, 4096);
    std::wstring path(buf, n < 4096 ? n : 0);
    size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? L"" : path.substr(0, cut);
}

// Host file of a program given by terminal path; a bare name is looked for in
// the caller's folder, then \Windows, then the root.
std::string ResolveProgram(const std::wstring& program) {
    std::vector<std::wstring> candidates;
    if (program.find_first_of(L"\\/") != std::wstring::npos) {
        candidates.push_back(program);
    } else {
        candidates = {OwnFolder() + L"\\" + program, L"\\Windows\\" + program, L"\\" + program};
    }
    std::string imageRoot = fs::path(oslayer::files::ImageProgramDir()).parent_path().string();
    for (std::wstring c : candidates) {
        // Each candidate is tried as given and then with ".exe" before the next folder: for
        // "tool", "tool.exe" in the caller's folder wins over "tool" in \Windows. A name that has
        // an extension gets only the first pass.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (HasExtension(c)) break;
                c += L".exe";
            }
            std::string host = oslayer::files::HostPath(c);
            if (IsFile(host)) return host;
            // The build's image stands in for programs the device root lacks.
            host = oslayer::files::MapUnder(imageRoot, c);
            if (IsFile(host)) return host;
        }
    }
    return "";
}

// Splits a command line as the terminal's C runtime does: blanks separate,
// double quotes group, \" is a quote.
std::vector<std::string> SplitArguments(const std::wstring& line) {
    std::vector<std::string> args;
    std::wstring current;
    // `any` tells an empty quoted argument from no argument at all: a "" b gives three arguments,
    // while several blanks in a row give none.
    bool inQuotes = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        wchar_t c = line[i];
        // A backslash is special only right before a quote, so the separators in paths pass
        // through unchanged.
        if (c == L'\\' && i + 1 < line.size() && line[i + 1] == L'"') {
            current.push_back(L'"');
            any = true;
            ++i;
        } else if (c == L'"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == L' ' || c == L'\t') && !inQuotes) {
            if (any) args.push_back(oslayer::text::FromWide(current, CP_UTF8));
            current.clear();
            any = false;
        } else {
            current.push_back(c);
            any = true;
        }
    }
    // The last argument has no blank after it; a quote left open ends with the line.
    if (any) args.push_back(oslayer::text::FromWide(current, CP_UTF8));
    return args;
}

// Gives the shared state of a process, creating it and starting its watcher when there is none.
// The lock covers the whole step, so two callers cannot start two watchers for the same process.
std::shared_ptr<ProcessState> StateFor(pid_t pid, uint64_t startTime, bool child) {
    std::lock_guard<std::mutex> lock(StatesMutex());
    auto& slot = States()[pid];
    // A live state with another start time belongs to an earlier process with this pid; its slot
    // is taken over, while older handles keep their own state.
    if (auto existing = slot.lock(); existing && existing->startTime == startTime) return existing;
    auto state = std::make_shared<ProcessState>();
    state->pid = pid;
    state->startTime = startTime;
    state->child = child;
    slot = state;
    if (child) WatchChild(state);
    else WatchOther(state);
    return state;
}

std::wstring ReadCommandLine() {
    const char* line = std::getenv(kCmdLineVar);
    const char* exe = std::getenv(kCmdLineExeVar);
    std::error_code ec;
    // Compares the files themselves, so links and different spellings do not matter. If either
    // path cannot be examined, the result is false and the arguments are used instead.
    if (line && exe && fs::equivalent(fs::path(exe), fs::path("/proc/self/exe"), ec))
        return oslayer::text::ToWide(line, CP_UTF8);
    // Started from outside the layer: the arguments as given.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring out;
    size_t start = all.find('\0');
    // Starts at the zero that ends the program name, so that name is left out. "prog", "a b" and
    // "c" give the text "a b" c, with quotes around the argument that holds a blank.
    while (start != std::string::npos && start + 1 < all.size()) {
        size_t end = all.find('\0', start + 1);
        std::string arg = all.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        if (!out.empty()) out += L' ';
        std::wstring wide = oslayer::text::ToWide(arg, CP_UTF8);
        out += wide.find_first_of(L" \t") == std::wstring::npos ? wide : L"\"" + wide + L"\"";
        start = end;
    }
    return out;
}

// Read at load, while the environment is as the parent left it.
std::wstring& CommandLineText() {
    // Read once and then kept, so later changes to the environment have no effect on it.
    static std::wstring text = ReadCommandLine();
    return text;
}
struct ReadAtLoad {
    ReadAtLoad() { CommandLineText(); }
} g_readAtLoad;

std::shared_ptr<ProcessObject> LookupProcess(HANDLE h) {
    auto object = oslayer::kernel::LookupAs<ProcessObject>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace
}  // namespace oslayer::process

using namespace oslayer::process;

// With an application the command line is passed on whole; without one its first token is cut off,
// so the child's GetCommandLine holds only the arguments. The child gets this process's
// environment, not the one passed in.
BOOL CreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFO startupInfo,
                   LPPROCESS_INFORMATION processInformation) {
    (void)processAttributes;
    (void)threadAttributes;
    (void)inheritHandles;
    (void)creationFlags;
    (void)environment;
    (void)currentDirectory;  // the terminal has no current folder
    (void)startupInfo;
    EnsureRegistered();
    std::wstring program, line = commandLine ? commandLine : L"";
    if (application && *application) {
        program = application;
    } else {
        // Without an application the first token is the program, the rest its command line.
        size_t i = line.find_first_not_of(L" \t");
        // A line of blanks names no program.
        if (i == std::wstring::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        size_t end;
        // Quotes allow blanks in the program path: "\My App\a.exe" /x 1 gives the program \My
        // App\a.exe and the line /x 1. Without a closing quote the whole rest is the program.
        if (line[i] == L'"') {
            end = line.find(L'"', i + 1);
            program = line.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
            end = end == std::wstring::npos ? line.size() : end + 1;
        } else {
            end = line.find_first_of(L" \t", i);
            if (end == std::wstring::npos) end = line.size();
            program = line.substr(i, end - i);
        }
        size_t rest = line.find_first_not_of(L" \t", end);
        line = rest == std::wstring::npos ? L"" : line.substr(rest);
    }
    std::string host = ResolveProgram(program);
    if (host.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    std::vector<std::string> args = SplitArguments(line);
    // argv[0] is the host path. The split arguments serve programs that read argv, while
    // GetCommandLine uses the unsplit line from the environment.
    args.insert(args.begin(), host);
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // Inherited values of these four are dropped because fresh ones are added below; otherwise
        // the child would find each name twice.
        if (name == kCmdLineVar || name == kCmdLineExeVar || name == "TERMINAL_ROOT" || name == "TERMINAL_CLOCK_SCALE")
            continue;
        env.push_back(entry);
    }
    char scale[64];
    // 17 significant digits carry a double over without loss, so parent and child run on exactly
    // the same scale.
    std::snprintf(scale, sizeof scale, "%.17g", oslayer::clock::Scale());
    std::error_code ec;
    env.push_back(std::string(kCmdLineVar) + "=" + oslayer::text::FromWide(line, CP_UTF8));
    env.push_back(std::string(kCmdLineExeVar) + "=" + fs::canonical(host, ec).string());
    env.push_back("TERMINAL_ROOT=" + oslayer::files::DeviceRoot());
    env.push_back(std::string("TERMINAL_CLOCK_SCALE=") + scale);
    std::vector<char*> envp;
    // Taken only after the last push_back to `env`, since growing the vector can move its strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) {
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A zombie still has its start time until it is reaped, and only our waiter reaps it.
    auto state = StateFor(pid, StartTimeOf(pid), true);
    // Without this structure no handles are made, but the child is still watched and reaped.
    if (processInformation) {
        processInformation->hProcess = oslayer::kernel::Insert(std::make_shared<ProcessObject>(state, false));
        processInformation->hThread = oslayer::kernel::Insert(std::make_shared<ProcessObject>(state, true));
        processInformation->dwProcessId = (DWORD)pid;
        processInformation->dwThreadId = (DWORD)pid;
    }
    return TRUE;
}

// A state this process already holds is used first; otherwise the process must be registered under
// this device root. The result is a handle of its own to the shared state.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId) {
    (void)access;
    (void)inherit;
    EnsureRegistered();
    pid_t pid = (pid_t)processId;
    std::shared_ptr<ProcessState> state;
    {
        std::lock_guard<std::mutex> lock(StatesMutex());
        auto it = States().find(pid);
        if (it != States().end()) state = it->second.lock();
    }
    if (!state) {
        // Only processes of this terminal: a pid of some other host process opens nothing.
        auto entry = FindRegistered(pid);
        if (!entry) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        state = StateFor(pid, entry->startTime, false);
    }
    return oslayer::kernel::Insert(std::make_shared<ProcessObject>(state, false));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    // The current process ends itself here, so ExitProcess can write the code and run the normal
    // clean-up; it does not return.
    if (process == GetCurrentProcess()) ExitProcess(exitCode);
    auto object = LookupProcess(process);
    if (!object || object->IsThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto& state = object->State();
    bool ended;
    {
        std::lock_guard<std::mutex> lock(oslayer::kernel::WaitLock());
        ended = state->exited;
        // Set before the kill and under the wait lock, so the watcher finds the code however
        // quickly the process ends.
        if (!ended) state->terminatedWith = exitCode;
    }
    // For a process that is not a child the start time is compared as well, so a reused pid does
    // not get the signal.
    if (ended || (!state->child && !IsRunning(state->pid, state->startTime))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Other watchers of the process learn the code from the file it would have written.
    WriteExitCode(state->pid, state->startTime, exitCode);
    // ESRCH means the process ended by itself in the meantime, which counts as success.
    if (kill(state->pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Returns without waiting for the end; the handle becomes signalled once the watcher has
    // noticed it.
    return TRUE;
}

// Takes process and thread handles alike. STILL_ACTIVE is an ordinary number, so a process that
// ends with that very code looks as if it were still running.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (process == GetCurrentProcess()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto object = LookupProcess(process);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> lock(oslayer::kernel::WaitLock());
    *exitCode = object->State()->exited ? object->State()->exitCode : STILL_ACTIVE;
    return TRUE;
}

// The full code is written before exiting, since watchers read the file as soon as the process is
// gone; the host status keeps only the low byte. std::exit runs static destructors, which also
// removes this process's registration.
void ExitProcess(UINT exitCode) {
    pid_t pid = getpid();
    WriteExitCode(pid, StartTimeOf(pid), exitCode);
    std::fflush(nullptr);
    std::exit((int)(exitCode & 0xFFu));
}

// Returns the one shared buffer, valid for the life of the process. The caller must not free it,
// and changes made through the pointer show in later calls.
LPWSTR GetCommandLine() {
    EnsureRegistered();
    return CommandLineText().data();
}
