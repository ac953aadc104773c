// Terminal paths as the system's code uses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "testsupport/device_root.h"

using oslayer::files::HostPath;
using oslayer::files::TerminalPath;

namespace {

// The expected host paths are built from this text and not from HostPath, so the mapping is not
// checked against itself.
std::string Root() { return testsupport::DeviceRoot(); }

TEST(TerminalPaths, MapUnderTheDeviceRoot) {
    // The layer gives its root in normal form; the expected value is normalised the same way
    // before comparing.
    EXPECT_EQ(oslayer::files::DeviceRoot(), std::filesystem::path(Root()).lexically_normal().string());
    // Both kinds of slash separate, repeated separators and "." drop out, and ".." at the root
    // stays at the root: \..\..\etc\passwd becomes <root>/etc/passwd. None of these files has to
    // exist.
    struct Case {
        const wchar_t* terminal;
        std::string host;
    } cases[] = {
        {L"\\Windows\\x.tmp", Root() + "/Windows/x.tmp"},
        {L"/Windows/x.tmp", Root() + "/Windows/x.tmp"},
        {L".\\Windows\\x.tmp", Root() + "/Windows/x.tmp"},  // no current folder: ".\X" is "\X"
        {L"Windows\\x.tmp", Root() + "/Windows/x.tmp"},
        {L"\\\\Windows\\\\.\\x.tmp", Root() + "/Windows/x.tmp"},
        {L"\\..\\..\\etc\\passwd", Root() + "/etc/passwd"},  // never above the root
        {L"\\", Root()},
        {L"\\新建\\文件.txt", Root() + "/新建/文件.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostPath(c.terminal), c.host) << c.host;
}

// Each component of a path is compared with what is on disk and takes the spelling found there.
TEST(TerminalPaths, ExistingComponentsMatchWithoutRegardToCase) {
    testsupport::WriteHostFile(Root() + "/ZRPda/MCConfig.ini", "x");
    std::filesystem::create_directories(Root() + "/ZRPda/Modules/Sub");
    EXPECT_EQ(HostPath(L"\\zrpda\\McConfig.ini"), Root() + "/ZRPda/MCConfig.ini");
    // Three folders are found in their own spelling; New.txt does not exist and is appended as
    // given.
    EXPECT_EQ(HostPath(L"\\ZRPDA\\modules\\SUB\\New.txt"), Root() + "/ZRPda/Modules/Sub/New.txt");
    // Missing components keep the spelling they were given.
    EXPECT_EQ(HostPath(L"\\zrpda\\NewDir\\A.b"), Root() + "/ZRPda/NewDir/A.b");

    // The file opens under either spelling, and is one file.
    HANDLE h = CreateFile(L"\\ZRPDA\\mcconfig.INI", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // OPEN_ALWAYS would create a second file if the lookup missed the first. ERROR_ALREADY_EXISTS
    // shows that it opened MCConfig.ini.
    h = CreateFile(L"\\ZRPda\\McConfig.ini", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    // Asks the host directly, because HostPath would lead this spelling to the existing file.
    EXPECT_FALSE(std::filesystem::exists(Root() + "/ZRPda/McConfig.ini"));
}

// The path is 8 + 12 * 31 + 9 = 389 characters long, well over MAX_PATH (260). Folders and file
// must still be created, and the path must survive the way to the host and back unchanged.
TEST(TerminalPaths, LongPathsAreNotCut) {
    std::wstring path = L"\\Windows";
    for (int i = 0; i < 12; ++i) {
        path += L"\\" + std::wstring(30, (wchar_t)(L'a' + i));
        ASSERT_TRUE(CreateDirectory(path.c_str(), nullptr));
    }
    path += L"\\file.txt";
    ASSERT_GT(path.size(), 300u);
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(TerminalPath(HostPath(path)), path);
}

// The reverse of HostPath: the root itself becomes "\", with or without a closing slash, and a
// path outside it becomes empty.
TEST(TerminalPaths, HostPathsBackToTerminalPaths) {
    EXPECT_EQ(TerminalPath(Root() + "/ZRPda/Telvane.exe"), L"\\ZRPda\\Telvane.exe");
    EXPECT_EQ(TerminalPath(Root()), L"\\");
    EXPECT_EQ(TerminalPath(Root() + "/"), L"\\");
    EXPECT_EQ(TerminalPath("/somewhere/else"), L"");
    EXPECT_EQ(TerminalPath(Root() + "-other/x"), L"");  // a sibling with the root as prefix is outside
    EXPECT_EQ(oslayer::files::ProgramFolder(), L"\\ZRPda");
}

// With no module set, only the file name of the running program is kept and placed in the program
// folder.
TEST(ModuleFileName, ExecutableOutsideTheRootAppearsInTheProgramFolder) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, buf, MAX_PATH);
    std::wstring exe = std::filesystem::read_symlink("/proc/self/exe").filename().wstring();
    // Built from the returned count, so a wrong count fails here as well as a wrong text.
    EXPECT_EQ(std::wstring(buf, n), L"\\ZRPda\\" + exe);

    // Comes after the check of the default, since the path set here takes its place.
    oslayer::files::SetModulePath(L"\\ZRPda\\Telvane.exe");
    n = GetModuleFileName(nullptr, buf, MAX_PATH);
    EXPECT_STREQ(buf, L"\\ZRPda\\Telvane.exe");
    // 6 for "\ZRPda", 1 for the separator and 11 for "Telvane.exe"; the NUL is not counted.
    EXPECT_EQ(n, 18u);

    // A short buffer gets a cut, terminated text and the buffer size.
    wchar_t small[6];
    // Six places hold five characters and the NUL. The count is the buffer size 6, not the text
    // length 5, so together with the error it signals a cut name.
    EXPECT_EQ(GetModuleFileName(nullptr, small, 6), 6u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, L"\\ZRPd");
}

// The path of a running program can't be changed from inside, so the test copies its own
// executable under the root, runs only ProbeChild in it and reads what that prints.
TEST(ModuleFileName, ExecutableUnderTheRootGivesItsTerminalPath) {
    // A program started from the device root reports where it lies there.
    std::filesystem::create_directories(Root() + "/Other");
    std::string exe = Root() + "/Other/Probe.exe";
    std::filesystem::copy_file("/proc/self/exe", exe);
    // The child's test main makes a root of its own: it is told ours.
    std::string cmd = "TERMINAL_FILES_PROBE='" + Root() + "' '" + exe + "' --gtest_filter=ModuleFileName.ProbeChild > '" + Root() +
                      "/probe.txt' 2>/dev/null";
    // The exit status is 0 only if the child's test did not fail; the printed path is checked
    // separately.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string out = testsupport::ReadHostFile(Root() + "/probe.txt");
    // The output also holds the test framework's lines, so the text is searched for. The ";" marks
    // where the path ends, so a longer path would not pass.
    EXPECT_NE(out.find("PATH=\\Other\\Probe.exe;"), std::string::npos) << out;
}

// The child's half of the test above. In an ordinary run the variable is not set and the test is
// skipped.
TEST(ModuleFileName, ProbeChild) {
    const char* root = getenv("TERMINAL_FILES_PROBE");
    if (!root) GTEST_SKIP() << "runs as the child of the test above";
    // Has to come before GetModuleFileName, which decides by the root whether the executable lies
    // under it.
    setenv("TERMINAL_ROOT", root, 1);
    wchar_t buf[MAX_PATH];
    GetModuleFileName(nullptr, buf, MAX_PATH);
    std::printf("PATH=%ls;\n", buf);
}

}  // namespace
