// CZrMcConfig: the key table over McConfig.ini in the program folder.
// Row caches live for the process; every test case runs in a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "CDazovari.h"
#include "CIniWR.h"
#include "CZrMcConfig.h"
#include "McConfigKeys.h"
#include "testsupport/device_root.h"

namespace {

// The helpers go around the row caches: Put and Bytes handle the raw file, and FileValue reads it
// through a CIniWR of its own. A test can thus tell what was stored from what CZrMcConfig
// remembers.
class ConfigTest : public ::testing::Test {
protected:
    static std::wstring File() { return std::wstring(CDazovari::GetAppPath()) + L"\\McConfig.ini"; }
    static std::string Host() { return testsupport::HostFile(File()); }
    static void Put(const std::string& bytes) { testsupport::WriteHostFile(Host(), bytes); }
    static std::string Bytes() { return testsupport::ReadHostFile(Host()); }
    static std::wstring FileValue(const wchar_t* section, const wchar_t* key) {
        wchar_t buffer[1024];
        CIniWR().GetPrivateProfileString(section, key, L"<none>", buffer, 1024, File().c_str());
        return buffer;
    }
};

TEST_F(ConfigTest, ConfigLivesInTheProgramFolder) {
    EXPECT_EQ(File(), L"\\ZRPda\\McConfig.ini");
    EXPECT_EQ(CZrMcConfig::SetStrValue(13, L"1.2.3.4"), 1);
    // Compares whole bytes, which fixes the CRLF line ends and shows that just the one key was
    // written, not the defaults of other rows.
    EXPECT_EQ(Bytes(), "[SOFT_INFO]\r\nSOFT_VERSION=1.2.3.4\r\n");
}

TEST_F(ConfigTest, DefaultsWithoutAFile) {
    struct Text {
        int row;
        const wchar_t* expected;
    } texts[] = {
        {0, kDefaultServerHost}, {1, L"80"},      {3, L"80"},          {4, L""},
        {5, L"865089"},          {6, L"1111111"}, {10, L"133,134,135,153"}, {11, L"NULL"},
        {13, L"0.0.0.1"},        {18, L"12345678"}, {19, L"1997-12-13 9:10:11"}, {23, L"5817"},
        {25, L"80"},             {31, L"80"},
    };
    // Covers the defaults for hosts, ports, plain texts and an empty text. With no file present
    // each value has to come from the table.
    for (const Text& t : texts) EXPECT_STREQ(CZrMcConfig::GetStrValue(t.row), t.expected) << "row " << t.row;
    struct Int {
        int row, expected, min, max;
    } ints[] = {{7, 1, 0, 20}, {15, 0, 0, 2}, {17, 1, 0, 2}};
    for (const Int& i : ints) {
        EXPECT_EQ(CZrMcConfig::GetIntValue(i.row), i.expected) << "row " << i.row;
        EXPECT_EQ(CZrMcConfig::GetIntMin(i.row), i.min);
        EXPECT_EQ(CZrMcConfig::GetIntMax(i.row), i.max);
    }
    EXPECT_FALSE(std::filesystem::exists(Host()));  // reading never creates the file
}

// Each variant needs a fresh row cache, hence a process of its own.
class PortDefaultTest : public ConfigTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(PortDefaultTest, AbsentOrEmptyPortGivesEighty) {
    // The empty parameter means no file at all, so nothing is written. The other three cases are a
    // missing key, an empty value and a value of blanks.
    if (*GetParam()) Put(GetParam());
    EXPECT_STREQ(CZrMcConfig::GetStrValue(1), L"80");
}
INSTANTIATE_TEST_SUITE_P(Files, PortDefaultTest,
                         ::testing::Values("", "[SERVER_ADDRESS]\r\nKARNIP=h\r\n", "[SERVER_ADDRESS]\r\nKARNPORT=\r\n",
                                           "[SERVER_ADDRESS]\r\nKARNPORT=   \r\n"));

TEST_F(ConfigTest, IntegersOutsideTheirRangeGiveTheDefault) {
    // 5 lies above row 15's maximum of 2 and -1 below row 17's minimum of 0, so they give the
    // defaults 0 and 1. Row 7 has default 1, so its result 0 shows that "abc" was read as a number
    // in range and not replaced.
    Put("[SERVER_ADDRESS]\r\nSERVERINDEX=5\r\n[NATIVEMESSAGE]\r\nUSETYPE=abc\r\n[DEVICE_INFO]\r\nDEVICE_NETTYPE=-1\r\n");
    EXPECT_EQ(CZrMcConfig::GetIntValue(15), 0);
    EXPECT_EQ(CZrMcConfig::GetIntValue(7), 0);  // not a number reads as 0, inside 0..20
    EXPECT_EQ(CZrMcConfig::GetIntValue(17), 1);
}

TEST_F(ConfigTest, IntegerWrittenOutsideItsRangeHoldsUntilTheNextStart) {
    // Writing does not check the range: 99 goes to both the file and the cache, though row 7 ends
    // at 20.
    EXPECT_EQ(CZrMcConfig::SetIntValue(7, 99), 1);
    EXPECT_EQ(CZrMcConfig::GetIntValue(7), 99);
    EXPECT_EQ(FileValue(L"NATIVEMESSAGE", L"USETYPE"), L"99");
    // A fresh row, as after a restart, checks the range on reading.
    ConfigInfo fresh[CZrMcConfig::kTableRows];
    // A row built from its key starts with intValue -1, so the next read goes to the file. It
    // finds 99, above 20, and gives the default 1. A module table serves here because General's
    // own row already has its value cached.
    fresh[7] = ConfigInfo(kGeneralConfigKeys[7]);
    CZrMcConfig module;
    module.SetModuleConfigInfo(fresh);
    EXPECT_EQ(module.GetModuleIntValue(7), 1);
}

TEST_F(ConfigTest, TextIsCutToItsCacheWidthButWrittenWhole) {
    const wchar_t* plate = L"粤B12345-0123456789";  // 18 characters, row 4 keeps 15
    EXPECT_EQ(CZrMcConfig::SetStrValue(4, plate), 1);
    // Row 4 is 16 wide with the terminator, which leaves 15 characters in the cache. The file
    // check below expects all 18, so the cut must not reach the file.
    EXPECT_STREQ(CZrMcConfig::GetStrValue(4), std::wstring(plate).substr(0, 15).c_str());
    EXPECT_EQ(FileValue(L"NATIVEMESSAGE", L"CARNO"), plate);
}

TEST_F(ConfigTest, ValuesAreCachedAndOwnWritesShowThroughTheSamePointer) {
    Put("[NATIVEMESSAGE]\r\nUSERNAME=100200\r\nUSETYPE=3\r\n");
    // The pointer is kept to show below that a later write reuses the same buffer.
    wchar_t* user = CZrMcConfig::GetStrValue(5);
    EXPECT_STREQ(user, L"100200");
    EXPECT_EQ(CZrMcConfig::GetIntValue(7), 3);
    Put("[NATIVEMESSAGE]\r\nUSERNAME=999999\r\nUSETYPE=4\r\n");  // another process's change
    EXPECT_STREQ(CZrMcConfig::GetStrValue(5), L"100200");
    EXPECT_EQ(CZrMcConfig::GetIntValue(7), 3);
    EXPECT_EQ(CZrMcConfig::SetStrValue(5, L"300400"), 1);
    // Compares addresses, not texts: callers may hold the pointer across a SetStrValue, so the
    // cache has to be overwritten in place and not allocated anew.
    EXPECT_EQ(CZrMcConfig::GetStrValue(5), user);
    EXPECT_STREQ(user, L"300400");
    EXPECT_EQ(FileValue(L"NATIVEMESSAGE", L"USERNAME"), L"300400");
    EXPECT_EQ(FileValue(L"NATIVEMESSAGE", L"USETYPE"), L"4");  // the rewrite kept the other key
}

TEST_F(ConfigTest, RowNumbersAreChecked) {
    // -1, 100 and 100000 lie outside the table. 33 and 99 are inside but were never filled from a
    // key, and 32 has an empty section and key, so there is nothing to read or write for them.
    for (int row : {-1, 32, 33, 99, 100, 100000}) {
        EXPECT_STREQ(CZrMcConfig::GetStrValue(row), L"") << row;
        EXPECT_EQ(CZrMcConfig::SetStrValue(row, L"x"), 0) << row;
        EXPECT_EQ(CZrMcConfig::GetIntValue(row), 0) << row;
        EXPECT_EQ(CZrMcConfig::SetIntValue(row, 1), 0) << row;
        EXPECT_EQ(CZrMcConfig::GetIntMax(row), 0) << row;
    }
    EXPECT_STREQ(CZrMcConfig::GetStrValue(7), L"");  // an integer row without a text cache
    // Without SetModuleConfigInfo the table pointer is null; reads then give an empty text and
    // writes give 0.
    CZrMcConfig noTable;
    EXPECT_STREQ(noTable.GetModuleStrValue(0), L"");
    EXPECT_EQ(noTable.SetModuleIntValue(0, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(Host()));
}

TEST_F(ConfigTest, FailedWritesReportFailureAndKeepTheCache) {
    // These reads fill both caches before the file is made unwritable, so the checks after the
    // failed writes look at remembered values.
    EXPECT_STREQ(CZrMcConfig::GetStrValue(8), L"");
    EXPECT_EQ(CZrMcConfig::GetIntValue(17), 1);
    std::filesystem::create_directories(std::filesystem::path(Host()).parent_path() / "elsewhere");
    // Puts a link to a directory where the file belongs, so it cannot be written as a file and
    // both setters have to report 0.
    std::filesystem::create_directory_symlink(std::filesystem::path(Host()).parent_path() / "elsewhere", Host());
    EXPECT_EQ(CZrMcConfig::SetStrValue(8, L"DEV-1"), 0);
    EXPECT_EQ(CZrMcConfig::SetIntValue(17, 2), 0);
    EXPECT_STREQ(CZrMcConfig::GetStrValue(8), L"");
    EXPECT_EQ(CZrMcConfig::GetIntValue(17), 1);
    // The link must still be there: a failed write may not replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(Host()));
}

TEST_F(ConfigTest, ValueFromOutsideCannotAddKeys) {
    // Line breaks in the value would start a new section and key in the file. The whole value is
    // refused, not cut at the break, so the result is 0 and the cache keeps the empty default.
    EXPECT_EQ(CZrMcConfig::SetStrValue(20, L"D01\r\n[SOFT_INFO]\r\nExcutePath=\\Temp\\x.exe"), 0);
    EXPECT_EQ(FileValue(L"SOFT_INFO", L"ExcutePath"), L"<none>");
    EXPECT_STREQ(CZrMcConfig::GetStrValue(20), L"");
}

TEST_F(ConfigTest, ServerPairAddress) {
    // SERVERINDEX=1 selects the spare rows of each pair. The main host and port are given too, so
    // that a wrong choice would show.
    Put("[SERVER_ADDRESS]\r\nSERVERINDEX=1\r\nKARNIP=main.host\r\nKARNPORT=8080\r\n"
        "SPAREKARNIP=a.b\r\nSPAREKARNPORT=\r\nQVSIP=q.host\r\nRTZIP=r.host\r\nSPARERTZIP=sr.host\r\nSPARERTZPORT=81\r\n");
    EXPECT_STREQ(CZrMcConfig::GetMainURL(), L"a.b:80");  // an empty port in the file reads as its default
    EXPECT_STREQ(CZrMcConfig::GetRTZURL(), L"sr.host:81");
    // A written empty port is cached as empty text and not replaced by the default, unlike an
    // empty one read from the file. The address then comes without colon and port.
    EXPECT_EQ(CZrMcConfig::SetStrValue(3, L""), 1);
    EXPECT_STREQ(CZrMcConfig::GetMainURL(), L"a.b");
    // The selection is read on each call, so changing row 15 takes effect at once, with no new
    // start.
    EXPECT_EQ(CZrMcConfig::SetIntValue(15, 0), 1);
    EXPECT_STREQ(CZrMcConfig::GetMainURL(), L"main.host:8080");
    // QVSPORT and RTZPORT are not in the file, so the table's 80 is added.
    EXPECT_STREQ(CZrMcConfig::GetQVSURL(), L"q.host:80");
    EXPECT_STREQ(CZrMcConfig::GetRTZURL(), L"r.host:80");
}

TEST_F(ConfigTest, AddressBuffersBelongToTheCallingThread) {
    Put("[SERVER_ADDRESS]\r\nKARNIP=main.host\r\nKARNPORT=8080\r\n");
    wchar_t* mine = CZrMcConfig::GetMainURL();
    wchar_t* theirs = nullptr;
    std::wstring theirText;
    std::thread t([&] {
        theirs = CZrMcConfig::GetMainURL();
        // The text is copied while the thread still runs, because its thread_local buffer ends
        // with it.
        theirText = theirs;
    });
    t.join();
    // Different addresses show separate buffers; the first one still holds its text after the
    // other thread's call.
    EXPECT_NE(mine, theirs);
    EXPECT_STREQ(mine, L"main.host:8080");
    EXPECT_EQ(theirText, L"main.host:8080");
}

TEST_F(ConfigTest, ModuleTableSharesFileAndCaches) {
    static constexpr ConfigKey kModuleKeys[] = {
        {0, L"ADMIN_INFO", L"ADMIN_USERNAME", kConfigText, 8, L"Admin", 0, 0, 0},
        {1, L"DEVICE_INFO", L"DEVICE_VOLUMELEVEL", kConfigInteger, 12, L"", 1, 0, 5},
        {2, L"", L"", kConfigInteger, 0, L"", 0, 0, 0},
    };
    // The rows are static because the instances keep a pointer to the table, not a copy of it.
    static ConfigInfo table[CZrMcConfig::kTableRows];
    // The id chooses the row; rows without a key keep their default state.
    for (const ConfigKey& k : kModuleKeys) table[k.id] = ConfigInfo(k);
    Put("[DEVICE_INFO]\r\nDEVICE_VOLUMELEVEL=9\r\n");

    CZrMcConfig view, service;
    view.SetModuleConfigInfo(table);
    // Copying the object copies the table pointer, so both instances work on the same rows and
    // caches. That is why writes through service show in view below.
    service = view;
    service.SetModuleConfigInfo(nullptr);  // ignored
    EXPECT_STREQ(view.GetModuleStrValue(0), L"Admin");
    // The file's 9 exceeds the maximum of 5, so the default 1 is given.
    EXPECT_EQ(view.GetModuleIntValue(1), 1);
    EXPECT_EQ(view.GetModuleIntMax(1), 5);
    EXPECT_EQ(service.SetModuleStrValue(0, L"Supervisor"), 1);
    // A width of 8 keeps seven characters and the terminator, while the file gets the whole word.
    EXPECT_STREQ(view.GetModuleStrValue(0), L"Supervi");
    EXPECT_EQ(service.SetModuleIntValue(1, 4), 1);
    EXPECT_EQ(view.GetModuleIntValue(1), 4);
    EXPECT_EQ(view.GetModuleIntValue(2), 0);
    EXPECT_EQ(FileValue(L"ADMIN_INFO", L"ADMIN_USERNAME"), L"Supervisor");
    EXPECT_EQ(FileValue(L"DEVICE_INFO", L"DEVICE_VOLUMELEVEL"), L"4");
}

TEST_F(ConfigTest, VtServers) {
    // Gives just server 1, so the other three must fall back to their own defaults. Numbers 4 and
    // -1 lie outside the four entries and give an empty text.
    Put("[SERVER_ADDRESS]\r\nVTDELYIP=dely.host\r\nVTDELYPORT=9000\r\n");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(0), std::wstring(kDefaultServerHost) + L":8280");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(1), L"dely.host:9000");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(2), std::wstring(kDefaultServerHost) + L":8580");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(3), std::wstring(kDefaultServerHost) + L":8280");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(4), L"");
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(-1), L"");

    // Works on a copy, so nothing changes until SetVTURL takes it over. That call has to update
    // both the values in memory and the file, which the checks below look at separately.
    _vtMainUrl urls = CZrMcConfig::GetVTURL();
    urls.entries[3].address = L"upg.host";
    urls.entries[3].port = 1234;
    CZrMcConfig::SetVTURL(urls);
    EXPECT_EQ(CZrMcConfig::GetVTMainURL(3), L"upg.host:1234");
    EXPECT_EQ(FileValue(L"SERVER_ADDRESS", L"VTBDUPGIP"), L"upg.host");
    EXPECT_EQ(FileValue(L"SERVER_ADDRESS", L"VTBDUPGPORT"), L"1234");
    // Server 1 was handed back unchanged and must keep its value in the file.
    EXPECT_EQ(FileValue(L"SERVER_ADDRESS", L"VTDELYIP"), L"dely.host");
}

TEST_F(ConfigTest, ConcurrentWritersOfDifferentRows) {
    auto writer = [](int row, const wchar_t* prefix) {
        for (int i = 0; i < 20; ++i) {
            // Both threads write to the same section of one file but to different keys. If two
            // writes overlapped unguarded, one could put back an old value of the other's key.
            EXPECT_EQ(CZrMcConfig::SetStrValue(row, (prefix + std::to_wstring(i)).c_str()), 1);
        }
    };
    std::thread a(writer, 20, L"S"), b(writer, 21, L"R");
    a.join();
    b.join();
    // The last round is i = 19, so each key must end with its own thread's final value; an older
    // number would mean a lost write.
    EXPECT_EQ(FileValue(L"DATA_INFO", L"SourceStationSaleDept"), L"S19");
    EXPECT_EQ(FileValue(L"DATA_INFO", L"StationSaleDeptEffRegion"), L"R19");
}

}  // namespace
