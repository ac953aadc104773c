// The registry as the device library and COM registration use it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "oslayer/registry.h"
#include "testsupport/device_root.h"

namespace {

// Test children of this program run with this set to the parent's device root.
constexpr const char* kChildRoot = "OSLAYER_REGISTRY_CHILD_ROOT";

// In a normal run the variable is unset and this returns false, so the child tests skip. In a
// child it also copies the parent's root into TERMINAL_ROOT, so a child test has to call it before
// its first registry call.
bool IsChild() {
    const char* root = std::getenv(kChildRoot);
    if (!root) return false;
    setenv("TERMINAL_ROOT", root, 1);
    return true;
}

// The pid is filled in here, in the calling process: /proc/self/exe would be resolved by the shell
// and run the shell again. For pid 1234 the program becomes /proc/1234/exe. The quotes let the
// root hold blanks, but not a single quote. Output is discarded, which leaves the exit status as
// the child's only answer.
std::string ChildCommand(const char* test) {
    return std::string(kChildRoot) + "='" + testsupport::DeviceRoot() +
           "' /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + test + " > /dev/null 2>&1";
}

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the test then goes on with whatever key holds. The caller closes the handle.
HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition), ERROR_SUCCESS);
    return key;
}

void SetDword(HKEY key, const wchar_t* name, DWORD v) {
    EXPECT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), ERROR_SUCCESS);
}

// The byte count includes the terminator that c_str() supplies: "abcdef" is stored as 7
// characters, 28 bytes with the 4-byte wchar_t of Linux.
void SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
    EXPECT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            (DWORD)((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Opens and closes its own handle on every call, so the answer does not depend on a handle the
// test still holds. A failed open or query leaves 0xDEADBEEF in place; callers that must tell this
// from a stored number pass rc.
DWORD GetDword(HKEY root, const wchar_t* path, const wchar_t* name, LONG* rc = nullptr) {
    HKEY key;
    DWORD v = 0xDEADBEEF, size = sizeof v, type = 0;
    LONG r = RegOpenKeyEx(root, path, 0, KEY_READ, &key);
    if (r == ERROR_SUCCESS) {
        r = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
        RegCloseKey(key);
    }
    if (rc) *rc = r;
    return v;
}

TEST(Registry, CreateOpenAndDisposition) {
    DWORD disposition = 0;
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Handles never look like the predefined roots.
    EXPECT_LT(reinterpret_cast<uintptr_t>(key), 0x80000000u);
    RegCloseKey(key);
    // The first handle is closed by now, so the key has to be found in the tree, under its
    // case-folded name.
    key = Create(HKEY_LOCAL_MACHINE, L"modulemgr\\CURSTATE", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"MODULEMGR\\curstate", 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    // An existing key only: opening does not create.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Backlight", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    // Asked a second time on purpose: had the failed open above created the key, this one would
    // succeed.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Backlight", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    // The same path under another root is another key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"ModuleMgr", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    // Counts on 0x7777 not being a handle that is open at this point.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x7777})), ERROR_INVALID_HANDLE);
}

TEST(Registry, ValueTypesRoundTrip) {
    HKEY key = Create(HKEY_CURRENT_USER, L"ControlPanel\\Volume");
    SetDword(key, L"Volume", 0xFFFFFFFFu);
    // The blanks, the tab and the percent sign are bytes that Escape writes as %20, %09 and %25,
    // and the stored terminator becomes %00. The Chinese characters stay plain UTF-8 in the file.
    SetString(key, L"Name", L"中文 with spaces\tand % signs");
    const BYTE bin[] = {0, 1, 2, 0xFE, 0xFF};
    EXPECT_EQ(RegSetValueEx(key, L"Blob", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
    // The literal adds its own terminator after the written one, so the array holds 9 characters
    // and ends in the double null that closes a REG_MULTI_SZ list. sizeof covers both nulls.
    const wchar_t multi[] = L"one\0two\0";
    EXPECT_EQ(RegSetValueEx(key, L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi), ERROR_SUCCESS);
    // Three bytes are not a whole number of wchar_t, so AsText refuses them and ValueLine falls
    // back to an X line with the hex 000102, still under the string type.
    EXPECT_EQ(RegSetValueEx(key, L"Odd", 0, REG_SZ, bin, 3), ERROR_SUCCESS);  // kept as given
    // A null name sets the key's default value; the query further down reaches it with an empty
    // name.
    SetString(key, nullptr, L"default");
    RegCloseKey(key);

    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"VOLUME"), 0xFFFFFFFFu);

    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Volume", 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t text[64];
    DWORD type = 0, size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, L"name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, L"中文 with spaces\tand % signs");
    EXPECT_EQ(size, (wcslen(text) + 1) * sizeof(wchar_t));

    BYTE got[16];
    // The size goes in as the buffer's capacity and comes back as the stored length, so it is set
    // again before each query.
    size = sizeof got;
    ASSERT_EQ(RegQueryValueEx(key, L"Blob", nullptr, &type, got, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, sizeof bin);
    EXPECT_EQ(std::memcmp(got, bin, sizeof bin), 0);

    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, L"Multi", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, sizeof multi);
    EXPECT_EQ(std::memcmp(text, multi, sizeof multi), 0);

    size = sizeof got;
    ASSERT_EQ(RegQueryValueEx(key, L"Odd", nullptr, &type, got, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);

    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, L"default");

    size = sizeof got;
    EXPECT_EQ(RegQueryValueEx(key, L"Missing", nullptr, &type, got, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(Registry, SizeQueriesAndMoreData) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"PDA");
    SetString(key, L"Text", L"abcdef");
    DWORD needed = 7 * sizeof(wchar_t);

    DWORD type = 0, size = 0;
    // Without a buffer the call only reports the length, which is a success even with a size of 0.
    EXPECT_EQ(RegQueryValueEx(key, L"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(type, REG_SZ);

    wchar_t small[3];
    size = sizeof small;
    // Room for 3 characters against the 7 stored: the call fails but still reports the full
    // length, so a caller can allocate and retry.
    EXPECT_EQ(RegQueryValueEx(key, L"Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);

    EXPECT_EQ(RegQueryValueEx(key, L"Text", nullptr, &type, reinterpret_cast<BYTE*>(small), nullptr), ERROR_INVALID_PARAMETER);

    // Enumeration reports the same way.
    wchar_t name[8];
    DWORD cch = 8;
    // The name buffer is large enough for "Text" here, so the 2-byte data buffer alone causes the
    // error.
    size = 2;
    BYTE data[2];
    EXPECT_EQ(RegEnumValue(key, 0, name, &cch, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    // Now the name is what does not fit: "Text" needs 4 characters and a terminator. No data is
    // asked for.
    cch = 3;
    EXPECT_EQ(RegEnumValue(key, 0, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST(Registry, EnumeratesKeysAndValues) {
    HKEY key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{X}");
    for (const wchar_t* sub : {L"ProgID", L"InprocServer32", L"Version"}) RegCloseKey(Create(key, sub));
    SetDword(key, L"b", 2);
    SetDword(key, L"a", 1);
    SetDword(key, L"B", 3);  // same value, other case: replaced, not added

    std::vector<std::wstring> keys;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        // Reset on each turn, because the call replaces the capacity with the name's length,
        // terminator not counted.
        DWORD cch = 64;
        LONG rc = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(cch, wcslen(name));
        keys.push_back(name);
    }
    // Subkeys come back in the order of their folded names, not in the order of creation, which
    // began with ProgID.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"InprocServer32", L"ProgID", L"Version"}));

    std::vector<std::pair<std::wstring, DWORD>> values;
    for (DWORD i = 0;; ++i) {
        DWORD cch = 64, type, v, size = sizeof v;
        LONG rc = RegEnumValue(key, i, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        values.emplace_back(name, v);
    }
    // Values keep the order in which they were first set. Setting "B" changed the number in the
    // first slot, but neither its place nor its spelling.
    EXPECT_EQ(values, (std::vector<std::pair<std::wstring, DWORD>>{{L"b", 3}, {L"a", 1}}));
    RegCloseKey(key);
}

TEST(Registry, DeletesValuesAndKeysRecursively) {
    HKEY key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{Y}\\InprocServer32\\Deep");
    SetDword(key, L"v", 1);
    RegCloseKey(key);
    key = Create(HKEY_CLASSES_ROOT, L"CLSID\\{Y}");
    SetDword(key, L"x", 1);
    EXPECT_EQ(RegDeleteValue(key, L"X"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, L"x"), ERROR_FILE_NOT_FOUND);

    HKEY deep;
    // Opened before the delete, so that a live handle points into the subtree about to go.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{Y}\\InprocServer32\\Deep", 0, KEY_READ, &deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, L"clsid\\{y}"), ERROR_SUCCESS);
    HKEY gone;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{Y}\\InprocServer32", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{Y}", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key reads as deleted and does not bring it back.
    DWORD v, size = sizeof v;
    EXPECT_EQ(RegQueryValueEx(deep, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueEx(deep, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{Y}", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, L"CLSID\\{Y}"), ERROR_FILE_NOT_FOUND);
    // The delete takes the named key and what is below it; the parent key stays.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
    RegCloseKey(deep);
    RegCloseKey(key);
}

TEST(Registry, KeptInAFileUnderTheDeviceRoot) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"PDA");
    SetDword(key, L"3GModule", 5);
    RegCloseKey(key);
    std::string file = testsupport::ReadHostFile(testsupport::DeviceRoot() + "/.oslayer/registry.txt");
    EXPECT_NE(file.find("3GModule"), std::string::npos);

    // A line this version cannot read is kept aside when the file is next written.
    testsupport::WriteHostFile(testsupport::DeviceRoot() + "/.oslayer/registry.txt", file + "Q garbage line\n");
    // The added line changes the file's size and so its stamp, which makes the store read the file
    // again. ParseLine rejects the kind "Q" and marks the tree damaged, while the lines before it
    // still load, hence the 5.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule"), 5u);
    key = Create(HKEY_LOCAL_MACHINE, L"PDA");
    // Reading alone sets nothing aside. It is this write that makes SaveLocked copy the whole old
    // file to the .damaged name before replacing it.
    SetDword(key, L"Other", 1);
    RegCloseKey(key);
    std::string kept = testsupport::ReadHostFile(testsupport::DeviceRoot() + "/.oslayer/registry.txt.damaged");
    EXPECT_NE(kept.find("Q garbage line"), std::string::npos);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule"), 5u);
}

TEST(Registry, ASecondProcessSeesWritesBothWays) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Shared");
    SetDword(key, L"FromParent", 11);
    // The parent's cache must notice what the child writes.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"Shared", L"FromChild"), 0xDEADBEEFu);
    // Blocks until the child has ended, and returns non-zero if the child left with a code such as
    // 3.
    ASSERT_EQ(std::system(ChildCommand("Registry.ChildReadsAndWrites").c_str()), 0);
    // The child's save counted up the generation in the lock file, so the parent's stamp no longer
    // matches and its tree is reloaded.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"Shared", L"FromChild"), 22u);
    RegCloseKey(key);
}

TEST(Registry, ChildReadsAndWrites) {
    if (!IsChild()) GTEST_SKIP() << "child of ASecondProcessSeesWritesBothWays";
    LONG rc;
    // Leaves with a code the parent can see, and before writing anything. The names differ in case
    // from the parent's, so folding is checked across processes too.
    if (GetDword(HKEY_LOCAL_MACHINE, L"shared", L"fromparent", &rc) != 11u) std::exit(3);
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Shared");
    SetDword(key, L"FromChild", 22);
    RegCloseKey(key);
}

TEST(Registry, ConcurrentWritersLoseNothing) {
    std::string cmd = ChildCommand("Registry.ChildWritesMany");
    // std::system blocks, so it runs on a thread of its own while this one writes at the same
    // time.
    std::thread child([&] { EXPECT_EQ(std::system(cmd.c_str()), 0); });
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Race");
    // Both processes rewrite the whole file for each value. Nothing is lost only because Write
    // reloads the tree under the exclusive lock before changing it; a save from an older tree
    // would drop the other side's values.
    for (DWORD i = 0; i < 40; ++i) SetDword(key, (L"p" + std::to_wstring(i)).c_str(), i);
    // The child's values are complete only once it has ended, so the checks wait for it.
    child.join();
    for (DWORD i = 0; i < 40; ++i) {
        EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"Race", (L"p" + std::to_wstring(i)).c_str()), i);
        EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"Race", (L"c" + std::to_wstring(i)).c_str()), i);
    }
    RegCloseKey(key);
}

TEST(Registry, ChildWritesMany) {
    if (!IsChild()) GTEST_SKIP() << "child of ConcurrentWritersLoseNothing";
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Race");
    for (DWORD i = 0; i < 40; ++i) SetDword(key, (L"c" + std::to_wstring(i)).c_str(), i);
    RegCloseKey(key);
}

// A writer killed at any moment leaves the file whole: every value it stored
// before the kill is there and nothing is set aside as unreadable.
TEST(Registry, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    for (DWORD round = 0; round < 3; ++round) {
        // With exec the shell turns into env and env into the test program, so the forked pid is
        // the writer itself. Otherwise the kill could hit the shell and leave the writer running.
        // env is there because exec takes no variable assignment before the command.
        std::string cmd = "exec env " + ChildCommand("Registry.ChildWritesUntilKilled");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
            // Reached only if execl fails. _exit keeps the forked copy from running the test
            // program's exit handlers.
            _exit(127);
        }
        // Kill it at a different point of its work each round.
        LONG rc;
        DWORD seen = 0;
        int status = 0;
        // The rounds wait for a count of 20, 57 and 94. The count carries over from one round to
        // the next, since the writer resumes where the last one stopped.
        while (seen < 20 + 37 * round) {
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the writer ended by itself";
            DWORD n = GetDword(HKEY_LOCAL_MACHINE, L"Killed", L"count", &rc);
            if (rc == ERROR_SUCCESS) seen = n;
        }
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        DWORD count = GetDword(HKEY_LOCAL_MACHINE, L"Killed", L"count", &rc);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // The writer may have stored more between the last poll and the kill, so the count can be
        // higher than the one seen, but not lower.
        ASSERT_GE(count, seen);
        for (DWORD i = 0; i < count; ++i)
            ASSERT_EQ(GetDword(HKEY_LOCAL_MACHINE, L"Killed", (L"v" + std::to_wstring(i)).c_str()), i);
        // This write is what would produce a .damaged file if the reload had met an unreadable
        // line, so it has to come before the check.
        HKEY key = Create(HKEY_LOCAL_MACHINE, L"Killed");
        SetDword(key, L"after", round);
        RegCloseKey(key);
        EXPECT_FALSE(std::filesystem::exists(testsupport::DeviceRoot() + "/.oslayer/registry.txt.damaged"));
    }
}

TEST(Registry, ChildWritesUntilKilled) {
    if (!IsChild()) GTEST_SKIP() << "child of AWriterKilledAtAnyMomentLeavesAWholeFile";
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Killed");
    LONG rc;
    // Goes on from the stored count; starting at 0 again would set the count back below the values
    // already there.
    DWORD i = GetDword(HKEY_LOCAL_MACHINE, L"Killed", L"count", &rc);
    if (rc != ERROR_SUCCESS) i = 0;
    for (;; ++i) {
        // The value is stored before the count that covers it. A kill between the two leaves one
        // value too many, never a count without its value, and the parent's check relies on this.
        SetDword(key, (L"v" + std::to_wstring(i)).c_str(), i);
        SetDword(key, L"count", i + 1);
    }
}

// A flush and the close of a written key report success; the file then holds
// what was written.
TEST(Registry, FlushAndCloseOfAWrittenKey) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, L"Durable");
    SetString(key, L"Name", L"终端");
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    // Written after the flush, so the close has a change of its own to deal with.
    SetDword(key, L"Later", 7);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);
    // Reads the file directly instead of through the registry calls, so the store's tree in memory
    // cannot supply the answer.
    std::string file = testsupport::ReadHostFile(testsupport::DeviceRoot() + "/.oslayer/registry.txt");
    EXPECT_NE(file.find("Later"), std::string::npos);
}

}  // namespace
