#include <gtest/gtest.h>

#include <filesystem>

#include "FolderUtils.h"
#include "SystemTestSupport.h"

using systest::Exists;
using systest::WriteFile;

TEST(FolderUtils, RemoveFolderTakesNestedContentsAndAnEmptyPathIsANoOp) {
    WriteFile(L"\\T\\a.txt", "a");
    WriteFile(L"\\T\\sub\\b.txt", "b");
    WriteFile(L"\\T\\sub\\deeper\\c.txt", "c");
    EXPECT_TRUE(RemoveFolder(L""));
    EXPECT_TRUE(Exists(L"\\T\\a.txt"));
    EXPECT_TRUE(RemoveFolder(L"\\T\\"));
    EXPECT_FALSE(Exists(L"\\T"));
    EXPECT_FALSE(RemoveFolder(L"\\T"));
}

TEST(FolderUtils, DeleteFolderKeepsTheFolderItself) {
    WriteFile(L"\\T\\a.txt", "a");
    WriteFile(L"\\T\\sub\\b.txt", "b");
    DeleteFolder(L"\\T");
    EXPECT_TRUE(Exists(L"\\T"));
    EXPECT_FALSE(Exists(L"\\T\\a.txt"));
    EXPECT_FALSE(Exists(L"\\T\\sub"));
}

TEST(FolderUtils, ListFilesSkipsFoldersAndAppends) {
    std::filesystem::create_directories(systest::Host(L"\\T\\only\\x"));
    std::vector<std::wstring> names{L"kept"};
    EXPECT_EQ(ListFiles(L"\\T\\only", names), 0);
    EXPECT_EQ(ListFiles(L"\\T\\missing", names), -1);
    WriteFile(L"\\T\\only\\f.bin", "f");
    EXPECT_EQ(ListFiles(L"\\T\\only\\", names), 1);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"f.bin"}));
    EXPECT_TRUE(FileExists(L"\\T\\only\\f.bin"));
    EXPECT_TRUE(FileExists(L"\\T\\only\\*.bin"));
    EXPECT_FALSE(FileExists(L"\\T\\only\\g.bin"));
}

TEST(FolderUtils, CopyFolderFilesIsFlatAndStopsAtTheFirstFailure) {
    EXPECT_TRUE(CopyFolderFiles(L"\\missing", L"\\dst"));
    WriteFile(L"\\src\\one.txt", "1");
    WriteFile(L"\\src\\sub\\two.txt", "2");
    WriteFile(L"\\dst\\one.txt", "old");
    EXPECT_TRUE(CopyFolderFiles(L"\\src", L"\\dst\\"));
    EXPECT_EQ(systest::ReadFile(L"\\dst\\one.txt"), "1");
    EXPECT_FALSE(Exists(L"\\dst\\sub"));
    EXPECT_FALSE(CopyFolderFiles(L"\\src", L"\\nowhere"));
}

#include "Sha256.h"

TEST(PackageDigest, Sha256OfAFile) {
    WriteFile(L"\\T\\abc", "abc");
    EXPECT_EQ(Sha256OfFile(L"\\T\\abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    WriteFile(L"\\T\\long", std::string(1000, 'a'));
    EXPECT_EQ(Sha256OfFile(L"\\T\\long"), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    EXPECT_EQ(Sha256OfFile(L"\\T\\missing"), "");
}
