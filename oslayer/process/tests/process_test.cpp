// Processes of the terminal: started by terminal path, waited for, found by
// name and ended, as the launcher, the updater and the payment driver do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/process.h"
#include "oslayer/text.h"
#include "testsupport/device_root.h"

namespace {

// Children are this test program under another name; this tells them the
// parent's device root (their own test main would make a fresh one).
constexpr const char* kChildRoot = "OSLAYER_PROCESS_CHILD_ROOT";

// Taken at start: the parent sets the variable later for its children.
const bool kStartedAsChild = std::getenv(kChildRoot) != nullptr;

bool BecomeChild() {
    if (!kStartedAsChild) return false;
    // A child ends by ExitProcess or is killed, so its test main never removes its own root.
    std::error_code ec;
    std::filesystem::remove_all(testsupport::DeviceRoot(), ec);
    setenv("TERMINAL_ROOT", std::getenv(kChildRoot), 1);
    return true;
}

class Processes : public testing::Test {
protected:
    void SetUp() override {
        if (kStartedAsChild) return;  // a child keeps what its parent set
        parent_ = true;
        setenv(kChildRoot, testsupport::DeviceRoot().c_str(), 1);
        std::filesystem::copy_file("/proc/self/exe", testsupport::DeviceRoot() + "/ZRPda/Child.exe",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (parent_) unsetenv(kChildRoot);
    }
    bool parent_ = false;

    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Waits (real time, bounded) until the child has listed itself.
    static std::vector<DWORD> WaitForListed(const wchar_t* name) {
        for (int i = 0; i < 2000; ++i) {
            auto pids = oslayer::process::FindByExeName(name);
            if (!pids.empty()) return pids;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }
};

TEST_F(Processes, CommandLineReachesTheChildWholeAndExitCodeComesBack) {
    struct Case {
        const wchar_t* application;
        std::wstring commandLine;
        std::wstring seen;
    } cases[] = {
        // With an application the command line is the child's as given.
        {L"\\zrpda\\CHILD.EXE", L"--gtest_filter=Processes.ChildReportsCommandLine 1@100.50@WB123@  \"two  spaces\"",
         L"--gtest_filter=Processes.ChildReportsCommandLine 1@100.50@WB123@  \"two  spaces\""},
        // Without one, the first token is the program and the rest the command line.
        {nullptr, L"\\ZRPda\\Child.exe   --gtest_filter=Processes.ChildReportsCommandLine 中文",
         L"--gtest_filter=Processes.ChildReportsCommandLine 中文"},
        {nullptr, L"\"\\ZRPda\\Child\" --gtest_filter=Processes.ChildReportsCommandLine", L"--gtest_filter=Processes.ChildReportsCommandLine"},
    };
    for (auto& c : cases) {
        std::filesystem::remove(testsupport::DeviceRoot() + "/cmdline.txt");
        PROCESS_INFORMATION pi{};
        std::wstring line = c.commandLine;
        ASSERT_TRUE(CreateProcess(c.application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
            << GetLastError();
        EXPECT_NE(pi.dwProcessId, 0u);
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, 0x12345u);  // all 32 bits, not just the host's 8
        EXPECT_EQ(oslayer::text::ToWide(Read(testsupport::DeviceRoot() + "/cmdline.txt"), CP_UTF8), c.seen);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

TEST_F(Processes, ChildReportsCommandLine) {
    if (!BecomeChild()) GTEST_SKIP() << "child of the test above";
    std::ofstream(testsupport::HostFile(L"\\cmdline.txt"), std::ios::binary)
        << oslayer::text::FromWide(GetCommandLine(), CP_UTF8);
    ExitProcess(0x12345);
}

TEST_F(Processes, RunningChildIsFoundByNameAndTerminated) {
    PROCESS_INFORMATION pi{};
    wchar_t line[] = L"--gtest_filter=Processes.ChildWaitsForever";
    ASSERT_TRUE(CreateProcess(L"\\ZRPda\\Child.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    auto pids = WaitForListed(L"child.exe");
    ASSERT_EQ(pids, std::vector<DWORD>{pi.dwProcessId});
    EXPECT_EQ(oslayer::process::FindByExeName(L"\\ZRPda\\Child.exe"), pids);
    EXPECT_TRUE(oslayer::process::FindByExeName(L"Telvane.exe").empty());

    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);

    // The tool-help snapshot lists it, and this process too.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    bool sawChild = false, sawSelf = false;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
        if (e.th32ProcessID == pi.dwProcessId) {
            sawChild = true;
            EXPECT_STREQ(e.szExeFile, L"Child.exe");
            EXPECT_EQ(e.th32ParentProcessID, (DWORD)getpid());
        }
        if (e.th32ProcessID == (DWORD)getpid()) sawSelf = true;
    }
    EXPECT_TRUE(sawChild);
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(CloseToolhelp32Snapshot(snap));

    // A second handle by pid shares what the first sees.
    HANDLE other = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pi.dwProcessId);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 77));
    ASSERT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(other, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
    EXPECT_TRUE(oslayer::process::FindByExeName(L"Child.exe").empty());
    CloseHandle(other);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(Processes, ChildWaitsForever) {
    if (!BecomeChild()) GTEST_SKIP() << "child of the tests around";
    GetCommandLine();  // lists this process under the parent's root
    for (;;) pause();
}

TEST_F(Processes, ProcessStartedElsewhereIsOpenedByPidAndEnded) {
    // Started through a shell that exits at once: not a child of this process.
    std::string cmd = "'" + testsupport::DeviceRoot() + "/ZRPda/Child.exe' --gtest_filter=Processes.ChildWaitsForever "
                      ">/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto pids = WaitForListed(L"Child.exe");
    ASSERT_EQ(pids.size(), 1u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pids[0]);
    ASSERT_NE(h, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    ASSERT_TRUE(TerminateProcess(h, 0xC0DE));
    ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 0xC0DEu);
    CloseHandle(h);
}

TEST_F(Processes, OnlyProcessesOfThisTerminalOpen) {
    SetLastError(0);
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 1), nullptr);  // the host's init is no program of ours
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Processes, HostProgramUnderTheRootGetsItsArguments) {
    std::filesystem::create_symlink("/bin/sh", testsupport::DeviceRoot() + "/Windows/sh.exe");
    PROCESS_INFORMATION pi{};
    wchar_t line[] = L"-c \"exit 3\"";
    ASSERT_TRUE(CreateProcess(L"\\Windows\\sh.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(Processes, MissingProgramFails) {
    PROCESS_INFORMATION pi{};
    wchar_t line[] = L"";
    EXPECT_FALSE(CreateProcess(L"\\ZRPda\\Nothing.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(OwnProcess, ListedUnderItsTerminalName) {
    oslayer::files::SetModulePath(L"\\ZRPda\\Telvane.exe");
    EXPECT_EQ(oslayer::process::FindByExeName(L"telvane.exe"), std::vector<DWORD>{(DWORD)getpid()});
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
}

}  // namespace
