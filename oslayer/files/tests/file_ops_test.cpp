// File handles and whole-file operations with the errors CE callers test for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "testsupport/device_root.h"

namespace {

// Turns a terminal path into the host path behind it, so a check can look at the disk beside the
// API under test. HostPath matches existing names without regard to case, so this helper can't
// tell which spelling a file has on disk.
std::string Host(const wchar_t* p) { return oslayer::files::HostPath(p); }

// Writes straight to the host file, so the setup of a test does not depend on CreateFile or
// WriteFile, which are under test themselves.
void Put(const wchar_t* path, const std::string& bytes) { testsupport::WriteHostFile(Host(path), bytes); }
std::string Get(const wchar_t* path) { return testsupport::ReadHostFile(Host(path)); }

// Expects failure with the given error.
#define EXPECT_FAILS_WITH(call, error)                 \
    do {                                               \
        SetLastError(0);                               \
        EXPECT_FALSE(call);                            \
        EXPECT_EQ(GetLastError(), (DWORD)(error)) << #call; \
    } while (0)

// Runs each creation disposition once without and once with an existing file, and checks the
// handle, the last error and what the file holds afterwards.
TEST(CreateFile, DispositionsAndTheirErrors) {
    struct Case {
        DWORD creation;
        bool existing;
        bool opens;
        // Success does not mean 0 here: CREATE_ALWAYS and OPEN_ALWAYS open an existing file and
        // still report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there.
        DWORD error;  // last error after the call
        // A null pointer means the file must not exist after the call; "" means it exists and is
        // empty.
        const char* content;  // content afterwards
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "creation " << c.creation << " existing " << c.existing);
        // The row before may have left the file behind, so each row starts from a removed file and
        // then creates "old" only if it asks for it.
        std::filesystem::remove(Host(L"\\Windows\\f.txt"));
        if (c.existing) Put(L"\\Windows\\f.txt", "old");
        // A value that no row expects: the rows with error 0 pass only if a successful CreateFile
        // clears the last error instead of leaving 12345 in place.
        SetLastError(12345);
        HANDLE h = CreateFile(L"\\Windows\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (c.content) EXPECT_EQ(Get(L"\\Windows\\f.txt"), c.content);
        else EXPECT_FALSE(std::filesystem::exists(Host(L"\\Windows\\f.txt")));
    }
}

// Keeps apart the reasons for a refused open: a missing parent folder gives "path not found",
// while a folder opened as a file or a write to a read-only file gives "access denied".
TEST(CreateFile, MissingFolderAndDeniedAccess) {
    EXPECT_EQ(CreateFile(L"\\NoSuchDir\\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateFile(L"\\Windows", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

    Put(L"\\Windows\\ro.txt", "keep");
    // The read-only attribute blocks opening for writing and deleting, but reading still works, as
    // the GENERIC_READ open further down shows.
    ASSERT_TRUE(SetFileAttributes(L"\\Windows\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CreateFile(L"\\Windows\\ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_FAILS_WITH(DeleteFile(L"\\Windows\\ro.txt"), ERROR_ACCESS_DENIED);
    HANDLE h = CreateFile(L"\\Windows\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A handle opened for reading cannot write.
    DWORD n = 0;
    EXPECT_FAILS_WITH(WriteFile(h, "x", 1, &n, nullptr), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    EXPECT_EQ(Get(L"\\Windows\\ro.txt"), "keep");
    // The attribute must go before the delete: the same DeleteFile call failed above while it was
    // set.
    EXPECT_TRUE(SetFileAttributes(L"\\Windows\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(L"\\Windows\\ro.txt"));
}

// Follows one file pointer through writes, reads and seeks. The steps build on each other, so a
// changed offset or length shifts the numbers expected after it.
TEST(FileHandle, ReadWriteSeekTruncate) {
    HANDLE h = CreateFile(L"\\Windows\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);

    // Offset 6 is the "w" of "hello world", so 11 - 6 = 5 bytes are left to read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    // ReadFile adds no terminator; the zeroed buffer supplies the NUL that EXPECT_STREQ needs
    // after the five bytes.
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "world");
    // At the end, a read succeeds with nothing read.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);

    // Counted from the end, 11 - 5 = 6; the next step goes back from there to 5.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
    // 5 - 100 would lie before the start, so the seek fails. The pointer has to stay at 5, because
    // SetEndOfFile below cuts the file where the pointer stands.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);

    // Past the end and with a high part: the file grows on write.
    LONG high = 0;
    // With a high part the two halves form one 64-bit offset, here 0 and 10. The seek alone does
    // not change the size; the one-byte write at offset 10 makes it 11.
    EXPECT_EQ(SetFilePointer(h, 10, &high, FILE_BEGIN), 10u);
    EXPECT_EQ(high, 0);
    ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
    // Starts at 99 so that the 0 checked below must have been stored by GetFileSize.
    DWORD sizeHigh = 99;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 11u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // The length 11 is given because the text holds NULs: "hello", five zero bytes for the gap
    // from 5 to 10, then "!".
    EXPECT_EQ(Get(L"\\Windows\\data.bin"), std::string("hello\0\0\0\0\0!", 11));

    // Uses the closed handle on purpose: a handle value must stop working once CloseHandle has
    // taken it.
    EXPECT_FAILS_WITH(ReadFile(h, buf, 1, &n, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_FAILS_WITH(ReadFile(INVALID_HANDLE_VALUE, buf, 1, &n, nullptr), ERROR_INVALID_HANDLE);
}

// Reads the times and size of a new file through its handle, then sets the write time and expects
// both query functions to give back exactly that time.
TEST(FileHandle, TimesAndInformation) {
    HANDLE h = CreateFile(L"\\Windows\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(h, "abc", 3, &n, nullptr);
    FILETIME created, accessed, written;
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    // FILETIME counts from 1601: a file made now lies after 2020.
    ULONGLONG ticks = (ULONGLONG)written.dwHighDateTime << 32 | written.dwLowDateTime;
    // The bound is 1 January 2020: 1577836800 seconds since 1970 plus 11644473600 seconds from
    // 1601 to 1970, times 10,000,000 ticks of 100 ns.
    EXPECT_GT(ticks, 132223104000000000ULL);
    ULONGLONG born = (ULONGLONG)created.dwHighDateTime << 32 | created.dwLowDateTime;
    // Creation may lie up to one second (10,000,000 ticks) after the last write, so small
    // differences between the two time sources do not fail the test.
    EXPECT_LE(born, ticks + 10000000ULL);

    // The fields are year, month, day of week, day, hour, minute, second, millisecond: 1 March
    // 2014, 08:30:15. SystemTimeToFileTime ignores the day of week, so 0 will do.
    SYSTEMTIME st = {2014, 3, 0, 1, 8, 30, 15, 0};
    FILETIME set;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &set));
    // A null pointer leaves that time as it is; only the last write time changes.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(CompareFileTime(&written, &set), 0);

    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nFileSizeLow, 3u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &set), 0);
    EXPECT_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    CloseHandle(h);
}

// A file whose attributes were not set reads as ARCHIVE and a folder as DIRECTORY. Once set, the
// flags come back exactly as given.
TEST(Attributes, FilesFoldersAndKeptFlags) {
    Put(L"\\Windows\\a.txt", "a");
    EXPECT_EQ(GetFileAttributes(L"\\Windows\\a.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes(L"\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes(L"\\"), FILE_ATTRIBUTE_DIRECTORY);
    // Both lookups return the same invalid value; just the last error tells a missing file from a
    // missing folder.
    EXPECT_EQ(GetFileAttributes(L"\\Windows\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(L"\\NoDir\\none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(SetFileAttributes(L"\\Windows\\a.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(L"\\Windows\\a.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    // NORMAL replaces the earlier flags and is read back as NORMAL, not as the ARCHIVE of an
    // untouched file, so the layer has to remember that it was set.
    ASSERT_TRUE(SetFileAttributes(L"\\Windows\\a.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(L"\\Windows\\a.txt"), FILE_ATTRIBUTE_NORMAL);

    // Attributes passed at creation are kept too, and ARCHIVE is not added to them.
    HANDLE h = CreateFile(L"\\Windows\\h.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributes(L"\\Windows\\h.txt"), FILE_ATTRIBUTE_HIDDEN);
}

TEST(CopyFile, OverwriteRulesAndKeptContent) {
    Put(L"\\Windows\\src.txt", "source");
    // TRUE as the last argument means "fail if the target exists"; there is no target yet. The
    // source is found although its name is spelled in another case.
    EXPECT_TRUE(CopyFile(L"\\Windows\\SRC.TXT", L"\\Windows\\dst.txt", TRUE));
    EXPECT_EQ(Get(L"\\Windows\\dst.txt"), "source");

    Put(L"\\Windows\\dst.txt", "other");
    // The refused copy must leave the target as it was, which is why the content is compared again
    // before the overwriting copy.
    EXPECT_FAILS_WITH(CopyFile(L"\\Windows\\src.txt", L"\\Windows\\dst.txt", TRUE), ERROR_FILE_EXISTS);
    EXPECT_EQ(Get(L"\\Windows\\dst.txt"), "other");
    EXPECT_TRUE(CopyFile(L"\\Windows\\src.txt", L"\\Windows\\dst.txt", FALSE));
    EXPECT_EQ(Get(L"\\Windows\\dst.txt"), "source");

    EXPECT_FAILS_WITH(CopyFile(L"\\Windows\\none.txt", L"\\Windows\\x.txt", FALSE), ERROR_FILE_NOT_FOUND);
    EXPECT_FAILS_WITH(CopyFile(L"\\Windows\\src.txt", L"\\NoDir\\x.txt", FALSE), ERROR_PATH_NOT_FOUND);
    // Source and target differ only in case and so name one file. Even with overwriting allowed,
    // the copy is refused before the source could be lost.
    EXPECT_FAILS_WITH(CopyFile(L"\\Windows\\src.txt", L"\\Windows\\SRC.txt", FALSE), ERROR_SHARING_VIOLATION);
    // The failed copies left no temporary files behind.
    for (auto& e : std::filesystem::directory_iterator(Host(L"\\Windows")))
        EXPECT_EQ(e.path().filename().string().find("oslayer-copy"), std::string::npos) << e.path();
}

// Covers moves within one file system: onto an existing name, onto the same name in another case,
// with missing ends, and of a whole folder.
TEST(MoveFile, RenamesReplacesAndRefuses) {
    Put(L"\\Windows\\a.txt", "A");
    Put(L"\\Windows\\b.txt", "B");
    EXPECT_FAILS_WITH(MoveFile(L"\\Windows\\a.txt", L"\\Windows\\b.txt"), ERROR_ALREADY_EXISTS);
    // "B.TXT" names the existing b.txt, so without the replace flag it counts as an existing
    // target.
    EXPECT_FAILS_WITH(MoveFileEx(L"\\Windows\\a.txt", L"\\Windows\\B.TXT", 0), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileEx(L"\\Windows\\a.txt", L"\\Windows\\B.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get(L"\\Windows\\b.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(Host(L"\\Windows\\a.txt")));

    // A rename that changes only case keeps the new spelling.
    EXPECT_TRUE(MoveFile(L"\\Windows\\b.txt", L"\\Windows\\B.txt"));
    // Builds the path from the device root by hand. Host() would find the file under either
    // spelling and could not show which one is on disk.
    EXPECT_TRUE(std::filesystem::exists(testsupport::DeviceRoot() + "/Windows/B.txt"));
    EXPECT_FALSE(std::filesystem::exists(testsupport::DeviceRoot() + "/Windows/b.txt"));

    EXPECT_FAILS_WITH(MoveFile(L"\\Windows\\none", L"\\Windows\\x"), ERROR_FILE_NOT_FOUND);
    EXPECT_FAILS_WITH(MoveFile(L"\\Windows\\B.txt", L"\\NoDir\\x"), ERROR_PATH_NOT_FOUND);

    // Folders move too.
    ASSERT_TRUE(CreateDirectory(L"\\Windows\\d1", nullptr));
    // The file inside shows that the content travels with the folder, here up to the root under a
    // new name.
    Put(L"\\Windows\\d1\\in.txt", "in");
    EXPECT_TRUE(MoveFile(L"\\Windows\\d1", L"\\d2"));
    EXPECT_EQ(Get(L"\\d2\\in.txt"), "in");
}

TEST(MoveFile, AcrossFileSystemsOnlyWithCopyAllowed) {
    // /dev/shm is another file system on most hosts: link a folder of the root there.
    std::string other = "/dev/shm/oslayer-move-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::create_directories(other, ec);
    struct stat a, b;
    // Equal device numbers mean a plain rename would work and the case can't arise, so the test is
    // skipped, as it is when the folder can't be made.
    if (ec || stat(other.c_str(), &a) != 0 || stat(testsupport::DeviceRoot().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    // Through the link, \Storage is a path under the device root whose files lie on the other file
    // system.
    std::filesystem::create_directory_symlink(other, testsupport::DeviceRoot() + "/Storage");
    Put(L"\\Windows\\m.txt", "moved");
    // The refused move must leave the source in place: the next call moves the same file.
    EXPECT_FAILS_WITH(MoveFileEx(L"\\Windows\\m.txt", L"\\Storage\\m.txt", 0), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(MoveFileEx(L"\\Windows\\m.txt", L"\\Storage\\m.txt", MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(Get(L"\\Storage\\m.txt"), "moved");
    EXPECT_FALSE(std::filesystem::exists(Host(L"\\Windows\\m.txt")));
    // The folder lies outside the device root, so the test removes it itself.
    std::filesystem::remove_all(other, ec);
}

// One folder goes from creation to removal, with the wrong call tried at each stage. The order
// matters: RemoveDirectory succeeds only after the file inside is deleted.
TEST(Folders, CreateAndRemove) {
    EXPECT_TRUE(CreateDirectory(L"\\Data", nullptr));
    EXPECT_FAILS_WITH(CreateDirectory(L"\\DATA", nullptr), ERROR_ALREADY_EXISTS);
    EXPECT_FAILS_WITH(CreateDirectory(L"\\No\\Such", nullptr), ERROR_PATH_NOT_FOUND);
    Put(L"\\Data\\f.txt", "x");
    EXPECT_FAILS_WITH(RemoveDirectory(L"\\Data"), ERROR_DIR_NOT_EMPTY);
    // Each call refuses the other's kind: DeleteFile on a folder gives "access denied",
    // RemoveDirectory on a file gives ERROR_DIRECTORY.
    EXPECT_FAILS_WITH(DeleteFile(L"\\Data"), ERROR_ACCESS_DENIED);
    EXPECT_FAILS_WITH(RemoveDirectory(L"\\Data\\f.txt"), ERROR_DIRECTORY);
    EXPECT_TRUE(DeleteFile(L"\\data\\F.TXT"));
    EXPECT_FAILS_WITH(DeleteFile(L"\\Data\\f.txt"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectory(L"\\data"));
    EXPECT_FAILS_WITH(RemoveDirectory(L"\\Data"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
