// Test entry: a fresh device root per test process, removed afterwards.
// Run with more than one case selected (the whole binary, "Suite.*"), it
// runs each selected case in a child process of its own, as CTest does, so
// process-wide state of one case never reaches the next.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {
void SetDeviceRootForMain(const std::string& root);
}

namespace {

constexpr const char* kChildMark = "TERMINAL_TEST_CASE_CHILD";

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// One named case, or a flag that asks for no run at all: no children needed.
bool RunsInThisProcess(int argc, char** argv) {
    if (getenv(kChildMark)) return true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (StartsWith(a, "--gtest_list_tests") || StartsWith(a, "--help") || StartsWith(a, "-h") ||
            StartsWith(a, "--gtest_repeat") || StartsWith(a, "--gtest_shuffle"))
            return true;
        if (StartsWith(a, "--gtest_filter=")) {
            std::string filter = a + std::strlen("--gtest_filter=");
            if (filter.find_first_of("*?:-") == std::string::npos && filter.find('.') != std::string::npos)
                return true;
        }
    }
    return false;
}

int Spawn(const std::vector<std::string>& args, int outFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The cases the given arguments select, as "Suite.Case", from the binary's own listing.
std::vector<std::string> SelectedCases(const std::vector<std::string>& args) {
    std::vector<std::string> listArgs = args;
    listArgs.push_back("--gtest_list_tests");
    FILE* out = tmpfile();
    if (!out) return {};
    std::vector<std::string> cases;
    if (Spawn(listArgs, fileno(out)) == 0) {
        rewind(out);
        char line[4096];
        std::string suite;
        while (fgets(line, sizeof line, out)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.empty()) continue;
            size_t comment = text.find("  #");
            if (comment != std::string::npos) text.resize(comment);
            if (text[0] != ' ') {
                suite = text;  // "Suite." as listed
                continue;
            }
            size_t start = text.find_first_not_of(' ');
            if (start != std::string::npos && !suite.empty()) cases.push_back(suite + text.substr(start));
        }
    }
    fclose(out);
    return cases;
}

int RunEachCaseInAChild(int argc, char** argv) {
    std::vector<std::string> args{argv[0]};
    std::vector<std::string> passOn;
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
        if (!StartsWith(argv[i], "--gtest_filter=")) passOn.push_back(argv[i]);
    }
    setenv(kChildMark, "1", 1);
    std::vector<std::string> cases = SelectedCases(args);
    std::vector<std::string> failed;
    for (const auto& name : cases) {
        std::vector<std::string> child{argv[0], "--gtest_filter=" + name};
        child.insert(child.end(), passOn.begin(), passOn.end());
        std::fflush(stdout);
        if (Spawn(child, -1) != 0) failed.push_back(name);
    }
    std::printf("\n[==========] %zu cases, each in its own process.\n", cases.size());
    std::printf("[  PASSED  ] %zu\n", cases.size() - failed.size());
    for (const auto& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!RunsInThisProcess(argc, argv)) {
        // The layer takes its device root when it loads: the dispatcher, too,
        // gets a scratch one rather than the build's image.
        const char* scratch = getenv("TERMINAL_TEST_DISPATCH_ROOT");
        if (!scratch) {
            char dispatchTmpl[] = "/tmp/terminal-root-XXXXXX";
            if (!mkdtemp(dispatchTmpl)) return 99;
            setenv("TERMINAL_TEST_DISPATCH_ROOT", dispatchTmpl, 1);
            setenv("TERMINAL_ROOT", dispatchTmpl, 1);
            execv("/proc/self/exe", argv);
            return 99;
        }
        std::string dispatchRoot = scratch;
        unsetenv("TERMINAL_TEST_DISPATCH_ROOT");
        int rc = RunEachCaseInAChild(argc, argv);
        std::error_code ec;
        std::filesystem::remove_all(dispatchRoot, ec);
        return rc;
    }
    char tmpl[] = "/tmp/terminal-root-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) return 99;
    std::string root = made;
    std::filesystem::create_directories(root + "/ZRPda/Modules");
    std::filesystem::create_directories(root + "/Windows");
    setenv("TERMINAL_ROOT", root.c_str(), 1);
    // The child processes a test starts find the image's programs here.
    setenv("TERMINAL_IMAGE", TERMINAL_PROGRAM_DIR_HOST, 0);
    testsupport::SetDeviceRootForMain(root);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!getenv("TERMINAL_KEEP_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
