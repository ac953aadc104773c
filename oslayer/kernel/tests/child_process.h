// A second process for cross-process tests: this test program again, run
// with one test case and a role in the environment; it answers by exit code.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kerneltest {

// The child sees the parent's device root (its own test main makes another).
inline pid_t SpawnSelf(const std::string& testCase, const std::string& role,
                       const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env{"OSLAYER_TEST_CHILD=" + role,
                                 std::string("OSLAYER_TEST_ROOT=") + getenv("TERMINAL_ROOT")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Ours first: getenv answers with the first of equal names.
    const size_t ours = env.size();
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('=') + 1);
        bool overridden = false;
        for (size_t i = 0; i < ours && !overridden; ++i) overridden = env[i].compare(0, key.size(), key) == 0;
        if (!overridden) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=" + testCase;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

inline int Reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int RunSelf(const std::string& testCase, const std::string& role,
                   const std::vector<std::string>& extraEnv = {}) {
    pid_t pid = SpawnSelf(testCase, role, extraEnv);
    return pid < 0 ? -1 : Reap(pid);
}

// In the child: the role, with the parent's root in place; null in a normal run.
inline const char* ChildRole() {
    const char* role = getenv("OSLAYER_TEST_CHILD");
    if (role) setenv("TERMINAL_ROOT", getenv("OSLAYER_TEST_ROOT"), 1);
    return role;
}

}  // namespace kerneltest
