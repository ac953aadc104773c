// Archive reading, writing and whole-package extraction, with archives built
// byte by byte here so names, flags, CRCs and damage are exactly as meant.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "testsupport/device_root.h"
#include "oslayer/zip.h"
#include "windows.h"

namespace {

struct Entry {
    Entry(std::string n, std::string d, bool defl = false, uint16_t f = 0)
        : name(std::move(n)), data(std::move(d)), deflate(defl), flag(f) {}
    std::string name;  // bytes as stored
    std::string data;
    bool deflate = false;
    uint16_t flag = 0;
    uint16_t madeBy = 20;  // MS-DOS
    uint32_t externalAttr = 0;
    bool badCrc = false;
    std::string rawCompressed;  // replaces the compressed bytes when set
};

void Put16(std::string& s, uint32_t v) {
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string RawDeflate(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string BuildZip(const std::vector<Entry>& entries) {
    std::string file, central;
    for (const Entry& e : entries) {
        uint32_t crc = (uint32_t)crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
        if (e.badCrc) crc ^= 0x5A5A5A5A;
        std::string comp = !e.rawCompressed.empty() ? e.rawCompressed : e.deflate ? RawDeflate(e.data) : e.data;
        uint16_t method = e.deflate ? 8 : 0;
        uint32_t offset = (uint32_t)file.size();
        Put32(file, 0x04034b50);
        Put16(file, 20);
        Put16(file, e.flag);
        Put16(file, method);
        Put16(file, 0x6000);  // 12:00:00
        Put16(file, 0x5A21);  // 2025-01-01
        Put32(file, crc);
        Put32(file, (uint32_t)comp.size());
        Put32(file, (uint32_t)e.data.size());
        Put16(file, (uint32_t)e.name.size());
        Put16(file, 0);
        file += e.name;
        file += comp;
        Put32(central, 0x02014b50);
        Put16(central, e.madeBy);
        Put16(central, 20);
        Put16(central, e.flag);
        Put16(central, method);
        Put16(central, 0x6000);
        Put16(central, 0x5A21);
        Put32(central, crc);
        Put32(central, (uint32_t)comp.size());
        Put32(central, (uint32_t)e.data.size());
        Put16(central, (uint32_t)e.name.size());
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, e.externalAttr);
        Put32(central, offset);
        central += e.name;
    }
    std::string out = file + central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, (uint32_t)entries.size());
    Put16(out, (uint32_t)entries.size());
    Put32(out, (uint32_t)central.size());
    Put32(out, (uint32_t)file.size());
    Put16(out, 0);
    return out;
}

bool HostExists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

std::wstring WriteZip(const std::vector<Entry>& entries, const wchar_t* path = L"\\pkg.zip") {
    testsupport::WriteHostFile(testsupport::HostFile(path), BuildZip(entries));
    return path;
}

TEST(Unzip, ExtractsStoredAndDeflatedItemsWithTheirFolders) {
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = (char)('a' + i % 26);
    std::wstring pkg = WriteZip({{"ZRPda/", ""},
                                 {"ZRPda/Telvane.exe", "ELF-ish", false},
                                 {"ZRPda/Modules/big.dll", big, true},
                                 {"readme.txt", "", true}});
    std::vector<std::wstring> names;
    ASSERT_EQ(UnzipToFolder(pkg.c_str(), L"\\Temp\\Unzip", nullptr, nullptr, nullptr, &names), 1);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\Temp\\Unzip\\ZRPda\\Telvane.exe")), "ELF-ish");
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\Temp\\Unzip\\ZRPda\\Modules\\big.dll")), big);
    EXPECT_TRUE(HostExists(testsupport::HostFile(L"\\Temp\\Unzip\\readme.txt")));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"ZRPda/", L"ZRPda/Telvane.exe", L"ZRPda/Modules/big.dll",
                                                L"readme.txt"}));
    struct stat st;
    ASSERT_EQ(stat(testsupport::HostFile(L"\\Temp\\Unzip\\ZRPda\\Telvane.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "programs must stay runnable after an update";
}

TEST(Unzip, NamesLongerThanAnEntryHoldsAreExtractedWhole) {
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "folder" + std::to_string(i) + "/";
    deep += "file.txt";  // well over MAX_PATH characters
    std::wstring pkg = WriteZip({{deep, "deep"}});
    ASSERT_EQ(UnzipToFolder(pkg.c_str(), L"\\Long"), 1);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::DeviceRoot() + "/Long/" + deep), "deep");
}

TEST(Unzip, MatchesExistingFoldersWithoutRegardToCaseAndReplacesFiles) {
    ASSERT_TRUE(CreateDirectory(L"\\Target", nullptr));
    ASSERT_TRUE(CreateDirectory(L"\\Target\\Modules", nullptr));
    testsupport::WriteHostFile(testsupport::HostFile(L"\\Target\\Modules\\A.dll"), "old");
    std::wstring pkg = WriteZip({{"MODULES/a.DLL", "new", true}});
    ASSERT_EQ(UnzipToFolder(pkg.c_str(), L"\\Target"), 1);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::DeviceRoot() + "/Target/Modules/A.dll"), "new");
    EXPECT_FALSE(HostExists(testsupport::DeviceRoot() + "/Target/MODULES"));
}

TEST(Unzip, DecodesGbkNamesAndFlaggedUtf8Names) {
    // "更新" in GBK, and "更新" in UTF-8 with the UTF-8 flag set.
    std::wstring pkg = WriteZip({{"\xB8\xFC\xD0\xC2.txt", "g"}, {"\xE6\x9B\xB4\xE6\x96\xB0/u.txt", "u", false, 0x800}});
    HZIP hz = ZipOpen(pkg.c_str(), "");
    ASSERT_NE(hz, nullptr);
    ZIPENTRY ze{};
    ASSERT_EQ(ZipGetItem(hz, -1, &ze), ZR_OK);
    EXPECT_EQ(ze.index, 2);
    ASSERT_EQ(ZipGetItem(hz, 0, &ze), ZR_OK);
    EXPECT_STREQ(ze.name, L"\u66f4\u65b0.txt");
    EXPECT_EQ(ze.unc_size, 1);
    ASSERT_EQ(ZipGetItem(hz, 1, &ze), ZR_OK);
    EXPECT_STREQ(ze.name, L"\u66f4\u65b0/u.txt");
    EXPECT_EQ(ZipGetItem(hz, 2, &ze), ZR_NOTFOUND);
    EXPECT_EQ(ZipClose(hz), ZR_OK);
    EXPECT_EQ(ZipClose(hz), ZR_ARGS) << "a closed handle is refused, not followed";
}

TEST(Unzip, RefusesItemsThatLeaveTheFolder) {
    const char* hostile[] = {"../evil.txt", "a/../../evil.txt", "/evil.txt", "\\evil.txt",
                             "C:evil.txt",  "..\\evil.txt",     "a\\..\\..\\evil.txt"};
    ASSERT_TRUE(CreateDirectory(L"\\Box", nullptr));
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        std::wstring pkg = WriteZip({{"ok.txt", "1"}, {name, "pwned"}});
        EXPECT_EQ(UnzipToFolder(pkg.c_str(), L"\\Box\\In"), 0);
        EXPECT_EQ(CheckZipArchive(pkg.c_str()), 0);
        EXPECT_FALSE(HostExists(testsupport::DeviceRoot() + "/Box/evil.txt"));
        EXPECT_FALSE(HostExists(testsupport::DeviceRoot() + "/evil.txt"));
        HZIP hz = ZipOpen(pkg.c_str(), nullptr);
        ASSERT_NE(hz, nullptr);
        ZipSetBaseDir(hz, L"\\Box\\In");
        ZIPENTRY ze{};
        ZipGetItem(hz, 1, &ze);
        EXPECT_EQ(ZipExtractItem(hz, 1, ze.name), ZR_NOTALLOWED);
        int failed = -2;
        EXPECT_EQ(ZipCheckItems(hz, &failed), ZR_NOTALLOWED);
        EXPECT_EQ(failed, 1);
        ZipClose(hz);
    }
}

TEST(Unzip, CreatesNoLinksAndFollowsNoneOnTheWay) {
    Entry link{"link", "/etc"};
    link.madeBy = (3 << 8) | 20;  // Unix
    link.externalAttr = (uint32_t)(S_IFLNK | 0777) << 16;
    std::wstring pkg = WriteZip({link});
    EXPECT_EQ(UnzipToFolder(pkg.c_str(), L"\\Box"), 0);
    EXPECT_FALSE(HostExists(testsupport::DeviceRoot() + "/Box/link"));

    // A link already in the folder does not lead items outside it.
    ASSERT_TRUE(CreateDirectory(L"\\Box", nullptr));
    std::string outside = testsupport::DeviceRoot() + "/Outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(symlink(outside.c_str(), (testsupport::DeviceRoot() + "/Box/sub").c_str()), 0);
    pkg = WriteZip({{"sub/f.txt", "x"}});
    EXPECT_EQ(UnzipToFolder(pkg.c_str(), L"\\Box"), 0);
    EXPECT_FALSE(HostExists(outside + "/f.txt"));
}

struct DamageCase {
    const char* what;
    Entry bad;
    ZRESULT expected;
};

TEST(Unzip, DamagedItemsAreFailuresAndReplaceNothing) {
    Entry crc{"b.bin", "payload", false};
    crc.badCrc = true;
    Entry crcDeflated{"b.bin", std::string(5000, 'q'), true};
    crcDeflated.badCrc = true;
    Entry inflate{"b.bin", "payload", true};
    inflate.rawCompressed = std::string("\xff\xff\xff\xff\xff\xff\xff", 7);
    Entry encrypted{"b.bin", "payload"};
    encrypted.flag = 1;
    const DamageCase cases[] = {{"stored, bad CRC", crc, ZR_CORRUPT},
                                {"deflated, bad CRC", crcDeflated, ZR_CORRUPT},
                                {"undecodable deflate data", inflate, ZR_FLATE},
                                {"encrypted", encrypted, ZR_PASSWORD}};
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteHostFile(testsupport::HostFile(L"\\Out\\b.bin"), "old");
        std::wstring pkg = WriteZip({{"a.txt", "first", true}, c.bad, {"c.txt", "third"}});
        EXPECT_EQ(UnzipToFolder(pkg.c_str(), L"\\Out"), 0);
        EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\Out\\b.bin")), "old");
        EXPECT_TRUE(HostExists(testsupport::HostFile(L"\\Out\\a.txt"))) << "items before the failure stay";
        EXPECT_FALSE(HostExists(testsupport::HostFile(L"\\Out\\c.txt"))) << "items after it are not extracted";
        EXPECT_EQ(CheckZipArchive(pkg.c_str()), 0);

        HZIP hz = ZipOpen(pkg.c_str(), "");
        ASSERT_NE(hz, nullptr);
        ZipSetBaseDir(hz, L"\\Out");
        EXPECT_EQ(ZipExtractItem(hz, 1, L"b.bin"), c.expected);
        int failed = -2;
        EXPECT_EQ(ZipCheckItems(hz, &failed), c.expected);
        EXPECT_EQ(failed, 1);
        ZipClose(hz);
        DeleteFile(L"\\Out\\a.txt");
    }
    // No temporary file is left behind by the failures.
    WIN32_FIND_DATA fd{};
    HANDLE h = FindFirstFile(L"\\Out\\*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int count = 0;
    do ++count;
    while (FindNextFile(h, &fd));
    FindClose(h);
    EXPECT_EQ(count, 1);
}

TEST(Unzip, TruncatedOrMissingArchivesDoNotOpen) {
    std::string whole = BuildZip({{"a.txt", std::string(1000, 'a'), true}});
    for (size_t cut : {size_t(0), size_t(10), whole.size() / 2, whole.size() - 5}) {
        SCOPED_TRACE(cut);
        testsupport::WriteHostFile(testsupport::HostFile(L"\\cut.zip"), whole.substr(0, cut));
        EXPECT_EQ(ZipOpen(L"\\cut.zip", ""), nullptr);
        EXPECT_EQ(UnzipToFolder(L"\\cut.zip", L"\\Out"), 0);
    }
    EXPECT_EQ(UnzipToFolder(L"\\missing.zip", L"\\Out"), 0);
    EXPECT_EQ(UnzipToFolder(nullptr, L"\\Out"), 0);
    EXPECT_EQ(ZipOpen(L"\\cut.zip", "secret"), nullptr) << "only unprotected archives are opened";
}

int StopAtSecond(void* a1, void* a2, int index, int count) {
    auto* seen = static_cast<std::vector<int>*>(a1);
    seen->push_back(index);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(a2, (void*)seen);
    return index == 1;
}

TEST(Unzip, CallbackSeesEachItemAndCanStopAndPrefixGoesInFront) {
    std::wstring pkg = WriteZip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    std::vector<int> seen;
    std::vector<std::wstring> names;
    EXPECT_EQ(UnzipToFolder(pkg.c_str(), L"\\Out", StopAtSecond, &seen, &seen, &names, L"pre\\"), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"pre\\a", L"pre\\b"}));
    EXPECT_TRUE(HostExists(testsupport::HostFile(L"\\Out\\pre\\b")));
    EXPECT_FALSE(HostExists(testsupport::HostFile(L"\\Out\\pre\\c")));
}

TEST(Zip, PackedFilesComeBackWhole) {
    std::string log(200000, '\0');
    for (size_t i = 0; i < log.size(); ++i) log[i] = (char)(i * 31 % 251);
    testsupport::WriteHostFile(testsupport::HostFile(L"\\up\\1.log"), log);
    testsupport::WriteHostFile(testsupport::HostFile(L"\\up\\\u6570\u636e.sdf"), "db");
    HZIP hz = CreateZip(L"\\up\\pack.zip", nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_EQ(ZipAdd(hz, L"1.log", L"\\up\\1.log"), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"\u6570\u636e.sdf", L"\\up\\\u6570\u636e.sdf"), ZR_OK);
    EXPECT_EQ(ZipAdd(hz, L"gone.log", L"\\up\\gone.log"), ZR_NOFILE);
    EXPECT_FALSE(HostExists(testsupport::HostFile(L"\\up\\pack.zip"))) << "complete only once closed";
    EXPECT_EQ(CloseZip(hz), ZR_OK);

    ASSERT_EQ(CheckZipArchive(L"\\up\\pack.zip"), 1);
    std::vector<std::wstring> names;
    ASSERT_EQ(UnzipToFolder(L"\\up\\pack.zip", L"\\back", nullptr, nullptr, nullptr, &names), 1);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"1.log", L"\u6570\u636e.sdf"}));
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\back\\1.log")), log);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\back\\\u6570\u636e.sdf")), "db");
    EXPECT_EQ(CreateZip(L"\\up\\x.zip", "pw"), nullptr);
    EXPECT_EQ(ZipAdd(nullptr, L"a", L"\\up\\1.log"), ZR_ARGS);
}

TEST(Zip, MessagesAreCutSafely) {
    wchar_t buf[8];
    unsigned n = FormatZipMessage(ZR_FLATE, buf, 8);
    EXPECT_GT(n, 7u);
    EXPECT_EQ(wcslen(buf), 7u);
    EXPECT_EQ(FormatZipMessage(ZR_OK, nullptr, 0), 7u);
    wchar_t full[128];
    FormatZipMessage(0x12345678, full, 128);
    EXPECT_STREQ(full, L"unknown zip result code");
}

}  // namespace
