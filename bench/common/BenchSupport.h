// What the benchmarks share: a scratch device root, wall-clock seconds and
// a peer program on loopback that reports its port on its first line.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Without TERMINAL_ROOT, runs this program again in a new scratch root that
// holds `folders` (e.g. "ZRPda/Modules"): the layer reads the root when it
// loads. Returns true once the root is set, false when none could be made.
inline bool EnterScratchRoot(char** argv, const char* folders) {
    if (getenv("TERMINAL_ROOT")) return true;
    char tmpl[] = "/tmp/bench-root-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    std::filesystem::create_directories(std::filesystem::path(tmpl) / folders);
    setenv("TERMINAL_ROOT", tmpl, 1);
    setenv("BENCH_SCRATCH_ROOT", tmpl, 1);
    execv("/proc/self/exe", argv);
    return false;
}

// Removes the scratch root EnterScratchRoot made, if it made one.
inline void RemoveScratchRoot() {
    if (const char* scratch = getenv("BENCH_SCRATCH_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
}

struct Peer {
    pid_t pid = -1;
    int port = 0;
};

// Starts `python3 script args...`; its port is the first line it prints
// (0 when it did not start).
inline Peer StartPeer(const char* script, const std::vector<std::string>& args) {
    Peer peer;
    std::vector<std::string> words = {"python3", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return peer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawnp(&peer.pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        peer.pid = -1;
        return peer;
    }
    std::string line;
    char c;
    while (line.size() < 16 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    peer.port = atoi(line.c_str());
    return peer;
}

inline void StopPeer(const Peer& peer) {
    if (peer.pid <= 0) return;
    kill(peer.pid, SIGTERM);
    waitpid(peer.pid, nullptr, 0);
}

}  // namespace bench
