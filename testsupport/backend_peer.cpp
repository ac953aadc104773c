/*
 * Runs a Python HTTP peer as a child process for one test. The constructor writes the peer's input
 * files, spawns it with its standard output on a pipe, and takes the port from the first line
 * printed there. That port feeds the address methods, while Records reads back the record file
 * named on the command line. Stop ends the process and is shared by the destructor and the
 * failed-start path.
 */
#include "testsupport/backend_peer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testsupport/device_root.h"

extern char** environ;

namespace testsupport {
namespace {

std::atomic<int> g_count{0};

// Reads the first line the peer prints (its port), waiting at most `ms` real ms.
std::string ReadLine(int fd, int ms) {
    std::string line;
    // The deadline is fixed once, so output that trickles in without a newline cannot stretch the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check instead of ending the
        // read.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    // Without a newline, find gives npos and the whole partial text is returned, which the
    // constructor quotes in its error.
    return line.substr(0, line.find('\n'));
}

}  // namespace

BackendPeer::BackendPeer(const std::string& scenarioJson, const std::vector<std::string>& extraArgs) {
    dir_ = DeviceRoot() + "/backend-peer-" + std::to_string(++g_count);
    WriteHostFile(dir_ + "/scenario.json", scenarioJson);
    WriteHostFile(dir_ + "/record.jsonl", "");

    std::vector<std::string> args = {TERMINAL_PYTHON3, TERMINAL_BACKEND_PEER, "--port", "0",
                                     "--scenario", dir_ + "/scenario.json", "--record", dir_ + "/record.jsonl",
                                     "--store", StoreFolder(), "--idle", "300"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers refer into the strings of args, so args must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("backend peer: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, or a peer that dies early would never give end of file and
    // ReadLine would wait its full 20 seconds.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("backend peer: cannot start " + args[0]);
    }
    std::string line = ReadLine(out[0], 20000);
    close(out[0]);
    try {
        port_ = std::stoi(line);
    } catch (...) {
        port_ = 0;
    }
    if (port_ <= 0) {
        // The destructor does not run when a constructor throws, so the child is stopped here.
        Stop();
        throw std::runtime_error("backend peer did not report its port: '" + line + "'");
    }
}

BackendPeer::~BackendPeer() { Stop(); }

void BackendPeer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means still running; any other result ends the loop, and success also reaps the child.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Makes a second Stop return at once rather than signal a process id that may have been
    // reused.
    pid_ = -1;
}

std::string BackendPeer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string BackendPeer::Url(const std::string& path) const { return "http://" + HostPort() + path; }

std::vector<std::string> BackendPeer::Records() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/record.jsonl", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
