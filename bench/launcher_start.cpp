// Start of the real Telvane.exe to its login view (docked and shown), warm
// (registration done) and first (fresh device root, registration included),
// and its resident memory there; each beside the floor of starting a bare
// host process in the same run. Clock scale 1.
// Usage: bench_launcher_start [rounds]. Needs the built image beside it.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Starts the terminal program from a temporary copy of its image, polls it until the login view
// shows, then kills it, and reports the best times over the rounds. Each round uses one new root
// for two starts, and their order matters: the first one registers, the second finds that work
// done. The root folder ties the helpers together, as the child's environment, the program path
// and the socket path all derive from it. StartToLogin launches through Spawn and polls through
// LoginViewUp, which asks over the socket. A start that shows no login view within 30 seconds ends
// the benchmark with an error.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Drops every inherited TERMINAL_ variable before adding its own two, so settings in the caller's
// shell can't change the measured process. Returns -1 when the program can't be started.
pid_t Spawn(const std::string& exe, const std::string& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TERMINAL_", 9) != 0) env.emplace_back(*e);
    env.push_back("TERMINAL_ROOT=" + root);
    env.push_back("TERMINAL_CLOCK_SCALE=1");
    std::vector<char*> envp;
    // The pointers are taken only once env is complete, because a growing vector moves its strings
    // and would leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

// One request on the terminal's automation socket; empty when it is not up.
std::string Ask(const std::string& root, const std::string& request) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = root + "/.oslayer/automation.sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::string reply;
    // Fails until the child listens on its socket. The reply then stays empty and the poll in
    // StartToLogin tries again.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string line = request + "\n";
        if (write(fd, line.data(), line.size()) == (ssize_t)line.size()) {
            char buf[8192];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) {
                reply.append(buf, (size_t)n);
                // A stream may deliver the answer in pieces, so the test looks at all the text so
                // far. The OK line ends a listing, or stands alone at the very start when there is
                // nothing to list.
                if (reply.find("\nOK\n") != std::string::npos || reply.rfind("OK\n", 0) == 0 ||
                    reply.find("ERROR") != std::string::npos)
                    break;
            }
        }
    }
    close(fd);
    return reply;
}

// The login view is docked and shown: its user field is visible.
bool LoginViewUp(const std::string& root) {
    std::string windows = Ask(root, "windows");
    // The space at the end keeps id=204 from matching a longer id such as 2041.
    size_t at = windows.find("class=Edit id=204 ");
    if (at == std::string::npos) return false;
    size_t end = windows.find('\n', at);
    // Looks only at this window's own line, so the visible=1 of another window doesn't count.
    return windows.substr(at, end - at).find("visible=1") != std::string::npos;
}

// Hands the process id back through pid so the caller can measure and stop the process. Returns -1
// when the start fails or the time runs out; after a timeout the process is still running.
double StartToLogin(const std::string& root, pid_t& pid) {
    auto start = Clock::now();
    pid = Spawn(root + "/ZRPda/Telvane.exe", root);
    if (pid < 0) return -1;
    while (Ms(start) < 30000) {
        if (LoginViewUp(root)) {
            // Let the view's first paint go through before the clock stops.
            Ask(root, "screenshot " + root + "/shot.png");
            // The time therefore includes the screenshot request and up to one polling pause.
            return Ms(start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// waitpid returns only when the process is gone, so the next start from the same root doesn't
// overlap with it.
void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
}

// The kernel gives VmRSS in kB, so a line with 51200 kB yields 50. Returns -1 if there is no such
// line.
double ResidentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1;
}

// Covers start, exit and reaping of a program that does nothing.
double BareProcessMs() {
    auto start = Clock::now();
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    return Ms(start);
}

// Returns an empty string when no folder can be made. A folder missing from the image is skipped.
std::string FreshRoot(const fs::path& image) {
    char tmpl[] = "/tmp/bench-launcher-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    for (const char* folder : {"ZRPda", "Windows"})
        if (fs::exists(image / folder)) fs::copy(image / folder, fs::path(tmpl) / folder, fs::copy_options::recursive);
    return tmpl;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // The image of the build this benchmark belongs to (<build>/bench/..).
    const fs::path image = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "image";
    // Times keep their minimum, so they start high; resident memory keeps its maximum, so it
    // starts at 0.
    double first = 1e9, warm = 1e9, floor = 1e9, resident = 0;
    std::vector<std::string> roots;
    for (int r = 0; r < rounds; ++r) {
        std::string root = FreshRoot(image);
        if (root.empty()) return 1;
        roots.push_back(root);
        pid_t pid = -1;
        double t = StartToLogin(root, pid);
        Stop(pid);
        if (t < 0) {
            std::fprintf(stderr, "no login view in %s\n", root.c_str());
            return 1;
        }
        first = std::min(first, t);
        t = StartToLogin(root, pid);
        if (t < 0) return 1;
        warm = std::min(warm, t);
        // Read while the process still runs, because its memory figures are gone once it is
        // stopped.
        resident = std::max(resident, ResidentMb(pid));
        Stop(pid);
        floor = std::min(floor, BareProcessMs());
    }
    for (const auto& root : roots) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::printf("start to login view: %.0f ms\n", warm);
    std::printf("first start with registration: %.0f ms\n", first);
    std::printf("resident after login: %.1f MB (at the login view)\n", resident);
    std::printf("floor (a bare host process): %.2f ms\n", floor);
    std::printf("ratio (start to login view / floor): %.0f\n", warm / floor);
    std::printf("ratio (first start / floor): %.0f\n", first / floor);
    return 0;
}
