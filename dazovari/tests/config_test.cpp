// CZrMcConfig of the older library: its three tables over McConfig.ini and
// the service URLs. Row caches live for the process; each case runs alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CDazovari.h"
#include "CZrMcConfig.h"
#include "ini_text.h"

using namespace dazovari_tests;

namespace {

// What one text row should hold, written out apart from the library's own table so that a slip in
// either one shows as a difference. Section and key are narrow because the tests also use them to
// build and search the file's bytes.
struct StrRow {
    enumStrType row;
    const char* section;
    const char* key;
    const wchar_t* byDefault;  // null: the host default
    int length;
};

// Holds each enumerator below STR_KEY_COUNT once. The tests reach the library's row through the
// row member, so this order does not decide which row is checked.
const StrRow kStrRows[] = {
    {STR_KARNIP, "SERVER_ADDRESS", "KARNIP", nullptr, 256},
    {STR_KARNPORT, "SERVER_ADDRESS", "KARNPORT", L"8080", 16},
    {STR_PDAIP, "SERVER_ADDRESS", "PDAIP", nullptr, 256},
    {STR_PDAPORT, "SERVER_ADDRESS", "PDAPORT", L"8380", 16},
    {STR_SPAREKARNIP, "SERVER_ADDRESS", "SPAREKARNIP", nullptr, 256},
    {STR_SPAREKARNPORT, "SERVER_ADDRESS", "SPAREKARNPORT", L"80", 16},
    {STR_SPAREPDAIP, "SERVER_ADDRESS", "SPAREPDAIP", nullptr, 256},
    {STR_SPAREPDAPORT, "SERVER_ADDRESS", "SPAREPDAPORT", L"8080", 16},
    {STR_DEVICE_DEPTID, "DEVICE_INFO", "DEVICE_DEPTID", L"", 64},
    {STR_ACCEPTANDDELIVERYPATH, "REQUEST_PATH", "ACCEPTANDDELIVERYPATH", L"jvt-pda-itf", 64},
    {STR_TRANSITPATH, "REQUEST_PATH", "TRANSITPATH", L"jvt-pda-itf", 64},
    {STR_COMMPATH, "REQUEST_PATH", "COMMPATH", L"MXB", 64},
    {STR_SELECTDEPARTURES, "SYNCINFO", "SelectDepartureS", L"", 1024},
    {STR_CARNO, "NATIVEMESSAGE", "CARNO", L"", 16},
    {STR_USERNAME, "NATIVEMESSAGE", "USERNAME", L"865089", 12},
    {STR_USERDEPTID, "NATIVEMESSAGE", "USERDEPTID", L"1111111", 64},
    {STR_DEVICE_ID, "DEVICE_INFO", "DEVICE_ID", L"", 64},
    {STR_DEVICE_TYPE, "DEVICE_INFO", "DEVICE_TYPE", L"", 64},
    {STR_DEVICE_SCANKEY, "DEVICE_INFO", "DEVICE_SCANKEY", L"133,134,135,153", 256},
    {STR_DEVICE_BLUETOOTHPORTNUM, "DEVICE_INFO", "DEVICE_BLUETOOTHPORTNUM", L"NULL", 64},
    {STR_DEVICE_BLUETOOTHADDRESS, "DEVICE_INFO", "DEVICE_BLUETOOTHADDRESS", L"NULL", 64},
    {STR_SOFT_VERSION, "SOFT_INFO", "SOFT_VERSION", L"0.0.0.1", 64},
    {STR_DATA_VERSION, "DATA_INFO", "DATA_VERSION", L"", 64},
    {STR_ADMIN_USERNAME, "ADMIN_INFO", "ADMIN_USERNAME", L"Admin", 64},
    {STR_ADMIN_USERPSW, "ADMIN_INFO", "ADMIN_USERPSW", L"681", 64},
    {STR_USER_STATION, "USER_INFO", "USER_STATION", L"NULL", 64},
    {STR_SOFT_URL, "SOFT_INFO", "Url", L"", 256},
    {STR_SOFT_ACTIVETIME, "SOFT_INFO", "ActiveTime", L"", 256},
    {STR_SOFT_NEWVER, "SOFT_INFO", "NewVer", L"", 256},
    {STR_SOFT_PRGPATH, "SOFT_INFO", "PrgPath", L"", 256},
    {STR_SOFT_EXCUTEPATH, "SOFT_INFO", "ExcutePath", L"", 256},
    {STR_SOFT_DOWNLOADPATH, "SOFT_INFO", "DownloadPath", L"", 256},
    {STR_REPAIRDBTIME, "DATA_INFO", "RepairDbTime", L"1997-12-13 9:10:11", 256},
};

// What one integer row should hold, with inclusive bounds. As with StrRow, the numbers are
// repeated here rather than taken from the library.
struct IntRow {
    enumIntType row;
    const char* section;
    const char* key;
    int byDefault, min, max;
};

// ListRefreshTime is the one row whose default, 2, lies outside its own range of 100 to 600.
const IntRow kIntRows[] = {
    {INT_SERVERINDEX, "SERVER_ADDRESS", "SERVERINDEX", 0, 0, 2},
    {INT_DEVICE_NETTYPE, "DEVICE_INFO", "DEVICE_NETTYPE", 1, 0, 2},
    {INT_DEVICE_VOLUMELEVEL, "DEVICE_INFO", "DEVICE_VOLUMELEVEL", 1, 0, 5},
    {INT_DEVICE_LIGHTLEVEL, "DEVICE_INFO", "DEVICE_LIGHTLEVEL", 1, 0, 5},
    {INT_DEVICE_SCREENLOCLTIME, "DEVICE_INFO", "DEVICE_SCREENLOCLTIME", 1, 0, 5},
    {INT_DEVICE_SCREENLOCLENABLE, "DEVICE_INFO", "DEVICE_SCREENLOCLENABLE", 1, 0, 1},
    {INT_RCVORDERREFRESH, "SYNCINFO", "RcvOrderRefresh", 60, 20, 300},
    {INT_RCVORDEROPERSEND, "SYNCINFO", "RcvOrderOperSend", 30, 20, 120},
    {INT_RCVORDERBILLINGSEND, "SYNCINFO", "RcvOrderBillingSend", 20, 10, 120},
    {INT_RCVORDERREMINDER, "SYNCINFO", "RcvOrderReminder", 50, 10, 120},
    {INT_DERYREFRESHLIST, "SYNCINFO", "DeryRefreshList", 45, 10, 300},
    {INT_RCVORDERPREPRINTLABEL, "SYNCINFO", "RcvOrderPrePrintLabel", 25, 10, 120},
    {INT_SENDSCANDATATASK, "SYNCINFO", "SendScanDataTask", 11, 10, 60},
    {INT_QUERYDATASENDSTATUS, "SYNCINFO", "QueryDataSendStatus", 15, 10, 60},
    {INT_SENDSIGNDATATASK, "SYNCINFO", "SendSignDataTask", 20, 10, 60},
    {INT_LISTREFRESHTIME, "SYNCINFO", "ListRefreshTime", 2, 100, 600},
    {INT_UPDATESTATE, "SOFT_INFO", "UpdateState", 0, 0, 12},
};

// Widens char by char without decoding, which is right for the plain ASCII section and key names
// used here but not for multibyte text.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One section per row, in the table's order: the file a terminal would carry.
std::string FileOf(const std::vector<std::pair<std::string, std::string>>& lines,
                   const std::map<std::string, std::string>& sectionOf) {
    // Gathers the keys of a section under a single heading. The map sorts sections by name, while
    // keys inside a section keep the order they have in lines.
    std::map<std::string, std::string> bodies;
    // The section is found by key name alone, so a key name can belong to just one section. A key
    // absent from sectionOf makes at() throw. For example, CARNO with v13 adds "CARNO=v13" to the
    // body of NATIVEMESSAGE.
    for (const auto& [key, value] : lines) bodies[sectionOf.at(key)] += key + "=" + value + "\r\n";
    std::string text;
    for (const auto& [section, body] : bodies) text += "[" + section + "]\r\n" + body;
    return text;
}

}  // namespace

// Checks the built-in rows and then reads each through GetStrValue with no file put in place, so
// the defaults have to come back.
TEST(OlderConfig, TextRowsCarryTheirKeysAndDefaultsWithoutAFile) {
    // Compares counts only, but it catches an enumerator added without a matching expectation
    // here.
    ASSERT_EQ(std::size(kStrRows), static_cast<size_t>(STR_KEY_COUNT));
    for (const StrRow& r : kStrRows) {
        const CONFIGSTRINFO& info = CZrMcConfig::m_ConfigStrDatas[r.row];
        EXPECT_EQ(info.id, r.row);
        EXPECT_EQ(info.section, Wide(r.section)) << r.key;
        EXPECT_EQ(info.key, Wide(r.key));
        EXPECT_EQ(info.length, r.length) << r.key;
        std::wstring expected = r.byDefault ? r.byDefault : CZrMcConfig::m_ConfigStrDatas[STR_KARNIP].strDefault;
        // The host expectation is taken from the table itself, so an empty default would agree
        // with itself and pass unnoticed without this check.
        EXPECT_FALSE(expected.empty() && !r.byDefault) << "host rows need a default host";
        EXPECT_EQ(CZrMcConfig::GetStrValue(r.row), expected) << r.key;
    }
    // The rows from 33 to 99 have no key. They still carry their index as id, with everything else
    // blank.
    for (int i = STR_KEY_COUNT; i < STR_TABLE_ROWS; ++i) {
        const CONFIGSTRINFO& empty = CZrMcConfig::m_ConfigStrDatas[i];
        EXPECT_EQ(empty.id, i);
        EXPECT_TRUE(empty.section.empty() && empty.key.empty() && empty.strDefault.empty() && empty.length == 0);
    }
    EXPECT_FALSE(std::filesystem::exists(ConfigHost()));  // reading never makes the file
}

TEST(OlderConfig, TextRowsReadTheirOwnKeyFromTheFile) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::string> sectionOf;
    for (const StrRow& r : kStrRows) {
        // Each value ends in its row number, so two rows with swapped keys would show up. The
        // longest, such as v32, has three characters and fits even the shortest row, USERNAME with
        // 12.
        std::string value = "v";
        value += std::to_string(r.row);
        lines.emplace_back(r.key, value);
        sectionOf[r.key] = r.section;
    }
    // A longer key that begins with a shorter one must not be taken for it.
    lines.insert(lines.begin(), {"KARNIPX", "wrong"});
    // FileOf needs a section for this key too. Sharing SERVER_ADDRESS places KARNIPX directly
    // ahead of KARNIP, where a lookup that compares only the beginning would stop at it.
    sectionOf["KARNIPX"] = "SERVER_ADDRESS";
    // Has to come before the first GetStrValue of a row: once a row is cached, a changed file is
    // no longer noticed.
    PutConfig(FileOf(lines, sectionOf));
    for (const StrRow& r : kStrRows) EXPECT_EQ(CZrMcConfig::GetStrValue(r.row), L"v" + std::to_wstring(r.row)) << r.key;
}

TEST(OlderConfig, TextRowsWriteTheirOwnKeyToTheFile) {
    for (const StrRow& r : kStrRows)
        ASSERT_EQ(CZrMcConfig::SetStrValue(r.row, (L"w" + std::to_wstring(r.row)).c_str()), 1) << r.key;
    // Checking starts after the last write, so a write that damaged a key stored earlier is found
    // as well. The file and the cache are compared separately.
    for (const StrRow& r : kStrRows) {
        EXPECT_EQ(ConfigValue(r.section, r.key), "w" + std::to_string(r.row)) << r.key;
        EXPECT_EQ(CZrMcConfig::GetStrValue(r.row), L"w" + std::to_wstring(r.row));
    }
}

TEST(OlderConfig, IntegerRowsReadInRangeValuesAndFallBackOtherwise) {
    ASSERT_EQ(std::size(kIntRows), static_cast<size_t>(INT_KEY_COUNT));
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::string> sectionOf;
    // Odd rows hold their maximum, even rows one above it.
    for (const IntRow& r : kIntRows) {
        // Tests the upper bound from both sides. Row 1, DEVICE_NETTYPE, gets 2 and must read 2;
        // row 0, SERVERINDEX, gets 3 and must fall back to 0.
        lines.emplace_back(r.key, std::to_string(r.row % 2 ? r.max : r.max + 1));
        sectionOf[r.key] = r.section;
    }
    PutConfig(FileOf(lines, sectionOf));
    for (const IntRow& r : kIntRows) {
        const CONFIGINTINFO& info = CZrMcConfig::m_ConfigIntDatas[r.row];
        EXPECT_EQ(info.section, Wide(r.section));
        EXPECT_EQ(info.key, Wide(r.key));
        EXPECT_EQ(info.intDefault, r.byDefault) << r.key;
        EXPECT_EQ(CZrMcConfig::GetIntMin(r.row), r.min) << r.key;
        EXPECT_EQ(CZrMcConfig::GetIntMax(r.row), r.max) << r.key;
        EXPECT_EQ(CZrMcConfig::GetIntValue(r.row), r.row % 2 ? r.max : r.byDefault) << r.key;
    }
    for (int i = INT_KEY_COUNT; i < INT_TABLE_ROWS; ++i) {
        const CONFIGINTINFO& empty = CZrMcConfig::m_ConfigIntDatas[i];
        EXPECT_TRUE(empty.id == i && empty.key.empty() && empty.intDefault == 0 && empty.intMax == 0);
        // A blank row has default, minimum and maximum 0, so 0 is the only possible answer. The
        // cast is well defined because INT_TABLE_ROWS = 100 widens the range of values the
        // enumeration can hold.
        EXPECT_EQ(CZrMcConfig::GetIntValue(static_cast<enumIntType>(i)), 0);
    }
}

// Writes a value 7 above the maximum to each row, for example 9 to SERVERINDEX. Range checking
// belongs to reading the file; a value that was set is returned from the cache as it is.
TEST(OlderConfig, IntegerRowsWriteDecimalTextAndCacheWithoutRangeCheck) {
    for (const IntRow& r : kIntRows) ASSERT_EQ(CZrMcConfig::SetIntValue(r.row, r.max + 7), 1) << r.key;
    for (const IntRow& r : kIntRows) {
        EXPECT_EQ(ConfigValue(r.section, r.key), std::to_string(r.max + 7)) << r.key;
        EXPECT_EQ(CZrMcConfig::GetIntValue(r.row), r.max + 7);
    }
}

TEST(OlderConfig, NetTypeOutOfRangeReadsAsDefaultUntilSet) {
    // The maximum is 2, so the 7 is refused on reading.
    PutConfig("[DEVICE_INFO]\r\nDEVICE_NETTYPE=7\r\n");
    EXPECT_EQ(CZrMcConfig::GetIntValue(INT_DEVICE_NETTYPE), 1);
    // The fallback itself is cached, so later reads neither look at the file again nor see the
    // refused 7.
    EXPECT_EQ(CZrMcConfig::m_ConfigIntDatas[INT_DEVICE_NETTYPE].value, 1);
    // The 1 expected here reports a successful write and has nothing to do with the default of 1
    // above. The same 7 that was refused from the file is now accepted, because setting skips the
    // range check.
    EXPECT_EQ(CZrMcConfig::SetIntValue(INT_DEVICE_NETTYPE, 7), 1);
    EXPECT_EQ(CZrMcConfig::GetIntValue(INT_DEVICE_NETTYPE), 7);
}

// One file content and the value ListRefreshTime should give for it. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct RefreshCase {
    const char* name;
    const char* file;
    int expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefreshCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }
class ListRefreshTime : public ::testing::TestWithParam<RefreshCase> {};
// A refused value gives the default as it stands, without raising it to the minimum: 50 is below
// 100 and yields 2, not 100.
TEST_P(ListRefreshTime, DefaultBelowTheMinimumStillWins) {
    PutConfig(GetParam().file);
    EXPECT_EQ(CZrMcConfig::GetIntValue(INT_LISTREFRESHTIME), GetParam().expected);
}
// An empty value after the equals sign counts as refused and gives the default as well. The last
// argument names the cases from RefreshCase::name instead of by number.
INSTANTIATE_TEST_SUITE_P(OlderConfig, ListRefreshTime,
                         ::testing::Values(RefreshCase{"InRange", "[SYNCINFO]\r\nListRefreshTime=300\r\n", 300},
                                           RefreshCase{"BelowMinimum", "[SYNCINFO]\r\nListRefreshTime=50\r\n", 2},
                                           RefreshCase{"Empty", "[SYNCINFO]\r\nListRefreshTime=\r\n", 2},
                                           RefreshCase{"NoFile", "", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OlderConfig, TextIsCutToTheRowLength) {
    // Twenty letters go into a row of length 16, so fifteen, A to O, remain beside the terminator.
    // The result is still 1: cutting the cached text is not a failure.
    EXPECT_EQ(CZrMcConfig::SetStrValue(STR_CARNO, L"ABCDEFGHIJKLMNOPQRST"), 1);
    EXPECT_STREQ(CZrMcConfig::GetStrValue(STR_CARNO), L"ABCDEFGHIJKLMNO");
    // The file keeps the whole text; a later run reads it cut the same way.
    EXPECT_EQ(ConfigValue("NATIVEMESSAGE", "CARNO"), "ABCDEFGHIJKLMNOPQRST");
}

TEST(OlderConfig, AValueWithALineBreakChangesNeitherFileNorCache) {
    // Puts a known value in both the file and the cache, so that the refused write below has
    // something to leave unchanged.
    ASSERT_EQ(CZrMcConfig::SetStrValue(STR_USER_STATION, L"A1"), 1);
    std::string before = testsupport::ReadHostFile(ConfigHost());
    // An ini value ends at its line break. Written out as it stands, this text would open another
    // section and set a second key there, so the whole value is refused rather than cut.
    EXPECT_EQ(CZrMcConfig::SetStrValue(STR_USER_STATION, L"B2\r\n[ADMIN_INFO]\r\nADMIN_USERPSW=0"), 0);
    EXPECT_EQ(testsupport::ReadHostFile(ConfigHost()), before);
    EXPECT_STREQ(CZrMcConfig::GetStrValue(STR_USER_STATION), L"A1");
    // This row is first read after the refused write, so the answer comes from the file and the
    // built-in default, not from an older cached value.
    EXPECT_STREQ(CZrMcConfig::GetStrValue(STR_ADMIN_USERPSW), L"681");
}

TEST(OlderConfig, ServiceUrlsFollowTheServerIndex) {
    PutConfig(
        "[SERVER_ADDRESS]\r\nKARNIP=10.0.0.1\r\nKARNPORT=81\r\nPDAIP=10.0.0.2\r\nPDAPORT=82\r\n"
        "SPAREKARNIP=10.0.0.3\r\nSPAREPDAIP=10.0.0.4\r\nSPAREPDAPORT=84\r\n");
    // SERVERINDEX is not in the file, so its default 0 selects the main server.
    EXPECT_STREQ(CZrMcConfig::GetKarnServiceHostURL(), L"http://10.0.0.1:81");
    EXPECT_STREQ(CZrMcConfig::GetPdaServiceHostURL(), L"http://10.0.0.2:82");
    // The PDA address joins the PDA host, the default COMMPATH and a fixed ending; the driver
    // address below starts from the Karn host instead.
    EXPECT_EQ(CZrMcConfig::GetPDAWebURL(), L"http://10.0.0.2:82/MXB/pdahttpservice");
    EXPECT_EQ(CZrMcConfig::GetWebURLDriver(), L"http://10.0.0.1:81/jvt-pda-itf/pdahttpservice");

    // Built once: a new index shows only after ResertURL.
    ASSERT_EQ(CZrMcConfig::SetIntValue(INT_SERVERINDEX, 1), 1);
    ASSERT_EQ(CZrMcConfig::SetStrValue(STR_SPAREKARNPORT, L""), 1);
    EXPECT_STREQ(CZrMcConfig::GetKarnServiceHostURL(), L"http://10.0.0.1:81");
    CZrMcConfig::ResertURL();
    // The reset only clears the cached address; the next getter builds it from the current rows. A
    // pointer obtained before ResertURL should not be kept beyond it.
    EXPECT_EQ(CZrMcConfig::KarnServiceURL, nullptr);
    EXPECT_STREQ(CZrMcConfig::GetKarnServiceHostURL(), L"http://10.0.0.3");
    EXPECT_STREQ(CZrMcConfig::GetPdaServiceHostURL(), L"http://10.0.0.4:84");
    // The web addresses are put together from the host address, so they move to the spare server
    // along with it.
    EXPECT_EQ(CZrMcConfig::GetWebURLTransitPath(), L"http://10.0.0.3/jvt-pda-itf/pdahttpservice");
}

TEST(OlderConfig, TransitPathUrlWithTheDefaults) {
    std::wstring url = CZrMcConfig::GetWebURLTransitPath();
    // The host is read back from its row, so the test holds whatever the default host is. The 8080
    // is the default of KARNPORT.
    EXPECT_EQ(url, std::wstring(L"http://") + CZrMcConfig::GetStrValue(STR_KARNIP) + L":8080/jvt-pda-itf/pdahttpservice");
}

TEST(OlderConfig, OperationCodesAndTheirTimeouts) {
    // A code prefix and the numbers in use with it. Expanding these gives the expected codes
    // without copying them from the table.
    struct Family {
        const char* prefix;
        std::vector<int> numbers;
    };
    std::vector<int> oneTo12{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<int> acct = oneTo12;
    acct.insert(acct.end(), {15, 16});
    // The families must stand in table order, because the resulting codes are compared with
    // m_WbType index by index.
    const Family families[] = {
        {"ACCT", acct},
        {"DERY", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"LOAD", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"UNLD", oneTo12},
        {"WRAP", {1, 2, 3, 4}},
        {"CLEAR", {1, 2, 3, 4, 5, 6, 7}},
        {"REG", {1, 2, 3, 4, 5}},
        {"DERT", {1}},
        {"ARR", {1}},
        {"AID", {1}},
        {"SYS", {1, 2, 3, 4, 5}},
    };
    std::vector<std::string> codes;
    char code[16];
    for (const Family& f : families)
        for (int n : f.numbers) {
            // Two padded digits give the codes of a family equal length, which the text comparison
            // of ranges below relies on. The longest, such as CLEAR_07, needs 9 of the 16 bytes.
            std::snprintf(code, sizeof code, "%s_%02d", f.prefix, n);
            codes.push_back(code);
        }
    ASSERT_EQ(codes.size(), 71u);

    // Send and receive time-outs by value, as ranges of codes.
    const std::pair<int, std::vector<std::string>> transfer[] = {
        {100, {"ACCT_01-ACCT_16", "DERY_01-DERY_06", "DERY_08", "CLEAR_01-CLEAR_03", "CLEAR_05", "SYS_03"}},
        {50, {"DERY_07", "LOAD_01", "LOAD_02", "LOAD_05", "WRAP_02", "CLEAR_06", "CLEAR_07", "REG_01-REG_05", "ARR_01"}},
        {180, {"LOAD_03", "UNLD_04"}},
        {45, {"LOAD_04", "WRAP_03", "WRAP_04", "CLEAR_04", "SYS_05"}},
        {300, {"LOAD_06"}},
        {80, {"LOAD_07-LOAD_12", "UNLD_02", "UNLD_06-UNLD_11", "WRAP_01", "DERT_01", "AID_01"}},
        {20, {"LOAD_13", "UNLD_05", "UNLD_12"}},
        {60, {"UNLD_01", "UNLD_03", "SYS_01", "SYS_02"}},
        {150, {"SYS_04"}},
    };
    std::map<std::string, int> expected;
    for (const auto& [seconds, ranges] : transfer)
        for (const std::string& range : ranges) {
            size_t dash = range.find('-');
            // An entry without a dash is a range of one: substr with npos takes the whole text as
            // first, and last is set equal to it.
            std::string first = range.substr(0, dash), last = dash == std::string::npos ? first : range.substr(dash + 1);
            // A code belongs to a range when its prefix, without the two digits, is the same and
            // it sorts between both ends. LOAD_09 thus falls in LOAD_07-LOAD_12. Only codes listed
            // above are tried, so ACCT_01-ACCT_16 does not bring in ACCT_13 or ACCT_14.
            for (const std::string& c : codes)
                if (c.substr(0, c.size() - 2) == first.substr(0, first.size() - 2) && c >= first && c <= last)
                    expected[c] = seconds;
        }
    // Shows that the ranges cover each code. A gap would otherwise go unnoticed here, since
    // expected[...] below silently inserts 0 for an unknown code.
    ASSERT_EQ(expected.size(), codes.size());

    for (size_t i = 0; i < codes.size(); ++i) {
        const OPERTYPE& row = CZrMcConfig::m_WbType[i];
        EXPECT_EQ(row.id, static_cast<int>(i));
        EXPECT_EQ(row.code, codes[i]);
        // LOAD_13 is the single code with a shorter connect time-out.
        EXPECT_EQ(row.connectTimeout, codes[i] == "LOAD_13" ? 20 : 60) << codes[i];
        EXPECT_EQ(row.sendTimeout, expected[codes[i]]) << codes[i];
        EXPECT_EQ(row.receiveTimeout, expected[codes[i]]) << codes[i];
    }
    // The 71 codes leave 29 rows at the end, which keep their index as id and are otherwise blank.
    for (int i = 71; i < 100; ++i) {
        const OPERTYPE& row = CZrMcConfig::m_WbType[i];
        EXPECT_TRUE(row.id == i && row.code.empty() && row.connectTimeout == 0 && row.sendTimeout == 0);
    }
    EXPECT_EQ(CZrMcConfig::dwUpdateDataCount, 20u);
    EXPECT_EQ(CZrMcConfig::dwUpperCritical, 25u);
}

TEST(OlderConfig, ScanKeysComeFromTheirKey) {
    // Uses the default list 133,134,135,153, as no file is put in place.
    EXPECT_EQ(CDazovari::isScanKey(134), 1);
    EXPECT_EQ(CDazovari::isScanKey(136), 0);
    EXPECT_EQ(CDazovari::isScanKey(13), 0);  // a part of a number is no number
}

TEST(OlderConfig, ScanKeysReadFromTheFile) {
    // A list in the file replaces the default instead of adding to it, so 134 no longer counts.
    // The blank after the comma must not keep 200 from being recognised.
    PutConfig("[DEVICE_INFO]\r\nDEVICE_SCANKEY=136, 200\r\n");
    EXPECT_EQ(CDazovari::isScanKey(134), 0);
    EXPECT_EQ(CDazovari::isScanKey(136), 1);
    EXPECT_EQ(CDazovari::isScanKey(200), 1);
}

TEST(OlderConfig, EndAndRestartKeepsWorking) {
    EXPECT_EQ(CZrMcConfig::SetStrValue(STR_DEVICE_ID, L"T1"), 1);
    // Removes the lock, as the null pointer below shows. The next GetStrValue has to create it
    // again by itself, without a call to InitMcConfig here.
    CZrMcConfig::EndMcConfig();
    EXPECT_EQ(CZrMcConfig::m_critConfig, nullptr);
    EXPECT_STREQ(CZrMcConfig::GetStrValue(STR_DEVICE_ID), L"T1");
    EXPECT_NE(CZrMcConfig::m_critConfig, nullptr);
}

TEST(OlderConfig, LongLinesAreReadWholeAndWritesLeaveNoTemporaryFile) {
    // Close to the limit of the row: 1024 wide characters leave room for 1023 of text, so nothing
    // is cut.
    std::string departures(1020, 'd');
    // The comment line of 5000 characters stands before the key, so a reader that splits long
    // lines would lose its place ahead of the value.
    PutConfig("[SYNCINFO]\r\n;" + std::string(5000, 'c') + "\r\nSelectDepartureS=" + departures + "\r\n");
    EXPECT_EQ(CZrMcConfig::GetStrValue(STR_SELECTDEPARTURES), std::wstring(1020, L'd'));
    ASSERT_EQ(CZrMcConfig::SetStrValue(STR_SELECTDEPARTURES, std::wstring(1000, L'e').c_str()), 1);
    EXPECT_EQ(ConfigValue("SYNCINFO", "SelectDepartureS"), std::string(1000, 'e'));
    // Writing one key must carry the other lines over unchanged, the long comment included.
    EXPECT_NE(testsupport::ReadHostFile(ConfigHost()).find(std::string(5000, 'c')), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::HostFile(L"\\Windows")))
        EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

TEST(OlderConfig, WritersOnSeveralThreadsLoseNoKey) {
    // One row for each thread. As no other thread writes that row, its value can be read back and
    // compared while the others are running.
    const enumStrType rows[] = {STR_DEVICE_ID, STR_DEVICE_TYPE, STR_DATA_VERSION, STR_USER_STATION};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, &rows] {
            for (int i = 0; i < 25; ++i) {
                std::wstring value = L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i);
                CZrMcConfig::SetStrValue(rows[t], value.c_str());
                // All four threads write this same row to add contention. Which value remains
                // depends on timing, so it is not checked afterwards.
                CZrMcConfig::SetIntValue(INT_DEVICE_VOLUMELEVEL, t);
                // Compares the text right away, before this thread's next SetStrValue overwrites
                // the row's buffer in place.
                EXPECT_EQ(CZrMcConfig::GetStrValue(rows[t]), value);
            }
        });
    // Must come before the file is checked and before rows, which the threads use by reference,
    // goes out of scope. Destroying a thread that was not joined would end the process.
    for (std::thread& w : writers) w.join();
    const char* keys[] = {"DEVICE_ID", "DEVICE_TYPE", "DATA_VERSION", "USER_STATION"};
    const char* sections[] = {"DEVICE_INFO", "DEVICE_INFO", "DATA_INFO", "USER_INFO"};
    // The two arrays follow the order of rows, so index t is also the thread number. The last pass
    // has i = 24, which makes "t2-24" the final value of DATA_VERSION. Overlapping rewrites of the
    // file would show as a missing or older value.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(ConfigValue(sections[t], keys[t]), "t" + std::to_string(t) + "-24");
}
