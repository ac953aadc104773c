// FindFirstFile patterns as the updater and the upload use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "testsupport/device_root.h"

namespace {

// Gives each test a folder \Pkg with seven files and one subfolder. The names mix upper and lower
// case, and README has no extension, so the patterns have something to tell apart.
class Find : public testing::Test {
protected:
    void SetUp() override {
        // The names are widened character by character, which is right for ASCII names only. Each
        // file holds the five bytes whose size a test below checks.
        for (const char* name : {"Telvane.exe", "General.dll", "ZRDevice.DLL", "McConfig.ini", "README", "a1.log", "a22.log"})
            testsupport::WriteHostFile(oslayer::files::HostPath(std::wstring(L"\\Pkg\\") + std::wstring(name, name + strlen(name))), "12345");
        std::filesystem::create_directories(oslayer::files::HostPath(L"\\Pkg\\Modules"));
    }

    // Runs a whole search and returns the names found, or an empty set if the search did not
    // start. A set makes the order of the host's listing irrelevant.
    static std::set<std::wstring> Names(const wchar_t* pattern) {
        std::set<std::wstring> names;
        WIN32_FIND_DATA data;
        HANDLE h = FindFirstFile(pattern, &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        // FindFirstFile has already filled in the first match, so a name is stored before the next
        // one is asked for.
        do names.insert(data.cFileName);
        while (FindNextFile(h, &data));
        // Read before FindClose, so the error is the one that ended the loop: the listing ran out
        // and did not break off.
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

TEST_F(Find, PatternsMatchWithoutRegardToCase) {
    using S = std::set<std::wstring>;
    // "*.*" also matches names without a dot, such as README and Modules. "?" takes one character,
    // so a?.log finds a1.log but not a22.log. "*e*e*" needs two e's in either case: README has
    // them, Modules has just one.
    struct Case {
        const wchar_t* pattern;
        S names;
    } cases[] = {
        {L"\\Pkg\\*.dll", S{L"General.dll", L"ZRDevice.DLL"}},
        {L"\\pkg\\*.DLL", S{L"General.dll", L"ZRDevice.DLL"}},
        {L"\\Pkg\\*.*", S{L"Telvane.exe", L"General.dll", L"ZRDevice.DLL", L"McConfig.ini", L"README", L"a1.log", L"a22.log", L"Modules"}},
        {L"\\Pkg\\*", S{L"Telvane.exe", L"General.dll", L"ZRDevice.DLL", L"McConfig.ini", L"README", L"a1.log", L"a22.log", L"Modules"}},
        {L"\\Pkg\\a?.log", S{L"a1.log"}},
        {L"\\Pkg\\a*.log", S{L"a1.log", L"a22.log"}},
        {L"\\Pkg\\*e*e*", S{L"Telvane.exe", L"General.dll", L"ZRDevice.DLL", L"README"}},
        {L"\\Pkg\\mcconfig.INI", S{L"McConfig.ini"}},
        {L"/Pkg/Tel*", S{L"Telvane.exe"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.pattern), c.names) << testing::PrintToString(std::wstring(c.pattern));
}

// A pattern without wildcards finds the entry itself, so \Pkg\Modules describes the folder and not
// what is in it.
TEST_F(Find, ReportsSizesAndFolders) {
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile(L"\\Pkg\\Modules", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFile(L"\\Pkg\\README", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

// An existing folder without a match and a missing folder both give an invalid handle; callers
// tell them apart by the last error.
TEST_F(Find, NothingFoundAndMissingFolders) {
    WIN32_FIND_DATA data;
    EXPECT_EQ(FindFirstFile(L"\\Pkg\\*.zip", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFile(L"\\NoDir\\*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(Find, RootListingHidesTheLayersOwnState) {
    // Made here on purpose, so that its absence from the listing shows it is hidden and not merely
    // absent.
    std::filesystem::create_directories(testsupport::DeviceRoot() + "/.oslayer");
    std::set<std::wstring> names = Names(L"\\*");
    EXPECT_TRUE(names.count(L"Pkg"));
    EXPECT_FALSE(names.count(L".oslayer"));
    EXPECT_FALSE(names.count(L"."));
    EXPECT_FALSE(names.count(L".."));
}

// The name is 200 a's and the pattern is "*a" thirty times and then "b". Nothing ends in b, so the
// search must fail, but a matcher that tries each way to place the stars would not finish in a
// useful time.
TEST_F(Find, BacktrackingPatternEndsQuickly) {
    std::wstring name(200, L'a');
    testsupport::WriteHostFile(oslayer::files::HostPath(L"\\Pkg\\" + name), "");
    std::wstring pattern = L"\\Pkg\\";
    for (int i = 0; i < 30; ++i) pattern += L"*a";
    pattern += L"b";
    WIN32_FIND_DATA data;
    EXPECT_EQ(FindFirstFile(pattern.c_str(), &data), INVALID_HANDLE_VALUE);
}

}  // namespace
