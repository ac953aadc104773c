/*
 * Feeds BaseDataUpdate real text files in a work folder and checks what arrives in the base data
 * file, which Q reads through Sqlite3 rather than through the importer. A test writes its files,
 * sets the update type or table versions in the reply held by SystemState, calls FindFile and then
 * queries. Files stay in the folder after FindFile, so tests with several rounds empty it or
 * overwrite the file before the next call.
 */
#include <gtest/gtest.h>

#include "BaseDataUpdate.h"
#include "CSystemBaseDataDA.h"
#include "SystemState.h"
#include "SystemTestSupport.h"

using systest::WriteFile;

namespace {

const std::wstring kFolder = L"\\ZRPda\\BaseDataSource\\";

class Importer : public systest::SystemTest {
protected:
    void SetUp() override {
        systest::SystemTest::SetUp();
        OpenDatabases();
        schema = std::make_unique<CSystemBaseDataDA>();
        // The reply is shared through a static accessor, so an update type or version left by an
        // earlier test could otherwise choose the load mode here.
        SystemState::GetBaseDataReply().Clear();
        importer.SetWorkFolder(kFolder);
    }
    void File(const std::wstring& name, const std::string& text) { WriteFile(kFolder + name, text); }
    std::string Q(const std::string& sql) { return systest::Sqlite3(systest::BaseDataFile(), sql); }
    // Fills T_PDA_DEPT by a full load: the file has a header line, a version line and one line per
    // row. Afterwards the file is removed and the update type cleared, because a full load skips
    // delete lists and the calling test's own list would then have no effect.
    void Depts(int from, int to) {
        std::string rows = "ID|DEPTCODE|DEPTNAME\n1\n";
        for (int i = from; i <= to; ++i) rows += "D" + std::to_string(i) + "|C" + std::to_string(i) + "|n\n";
        File(L"T_PDA_DEPT.txt", rows);
        SystemState::GetBaseDataReply().updType = L"All";
        ASSERT_EQ(importer.FindFile(), 1);
        importer.DeleteFilesInFolder();
        SystemState::GetBaseDataReply().updType.clear();
    }
    void Version(const wchar_t* table, const wchar_t* local, const wchar_t* offered) {
        SystemState::GetBaseDataReply().tableVersions.versions[table] = {table, local, offered};
    }

    std::unique_ptr<CSystemBaseDataDA> schema;
    BaseDataUpdate importer;
};

}  // namespace

TEST_F(Importer, DeleteListOf1203IdsGoesInBatchesAndStripsCarriageReturns) {
    Depts(1, 1300);
    std::string ids;
    for (int i = 1; i <= 1203; ++i) ids += "D" + std::to_string(i) + "\r\n";
    File(L"__T_PDA_DEPT.txt", ids);
    EXPECT_EQ(importer.FindFile(), 1);
    // 1300 rows less the 1203 listed leave 97, beginning at D1204. An ID that kept its carriage
    // return would match no row and raise the count.
    EXPECT_EQ(Q("select count(*), min(cast(substr(ID,2) as int)) from T_PDA_DEPT"), "97|1204\n");
}

TEST_F(Importer, DeleteListsOfEmptyTablesQuotesAndTheBlackList) {
    File(L"__T_PDA_ROUTE.txt", "R1\nR2\n");
    EXPECT_EQ(importer.FindFile(), 1);  // empty table: nothing to run
    importer.DeleteFilesInFolder();

    Depts(1, 3);
    ASSERT_TRUE(schema->Execute(L"INSERT INTO T_PDA_DEPT (ID, DEPTCODE) VALUES ('x''1', 'q')"));
    // The stored ID is x'1 and the list carries it with its single quote, so the importer has to
    // escape it when it builds the SQL.
    File(L"__T_PDA_DEPT.txt", "x'1\nD2\n");
    EXPECT_EQ(importer.FindFile(), 1);
    EXPECT_EQ(Q("select group_concat(ID) from (select ID from T_PDA_DEPT order by ID)"), "D1,D3\n");
    importer.DeleteFilesInFolder();

    ASSERT_TRUE(schema->Execute(L"INSERT INTO T_PDA_BLACKCUSTOMER (ID, CODE) VALUES ('1', 'a'), ('2', 'b')"));
    File(L"__T_PDA_BLACKCUSTOMER.txt", "1\nALL\n");
    // ALL behind another ID deletes nothing, not even row 1, yet the call succeeds. Alone in the
    // list, as in the next round, it empties the table.
    EXPECT_EQ(importer.FindFile(), 1);
    EXPECT_EQ(Q("select count(*) from T_PDA_BLACKCUSTOMER"), "2\n");
    File(L"__T_PDA_BLACKCUSTOMER.txt", "ALL\r\n");
    EXPECT_EQ(importer.FindFile(), 1);
    EXPECT_EQ(Q("select count(*) from T_PDA_BLACKCUSTOMER"), "0\n");
}

TEST_F(Importer, VersionsDecideBetweenSkipMergeAndFullLoad) {
    struct Case {
        const wchar_t* local;
        const wchar_t* offered;
        const char* rowsAfter;  // C1 was there before; the file brings C2
    } cases[] = {
        {L"5", L"5", "C1\n"},      // unchanged: skipped
        {L"5", L"6", "C1,C2\n"},   // merged
        {L"", L"6", "C2\n"},       // full load
        {L"0", L"6", "C2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(systest::U8(c.local));
        // Back to C1 alone for each case, or the rows left by one load would decide the result of
        // the next.
        ASSERT_TRUE(schema->Execute(L"DELETE FROM T_PDA_CITY"));
        ASSERT_TRUE(schema->Execute(L"INSERT INTO T_PDA_CITY (ID, CITY) VALUES ('C1', 'one')"));
        Version(L"T_PDA_CITY", c.local, c.offered);
        File(L"T_PDA_CITY.TXT", "ID|CITY\n6\nC2|two\n");
        EXPECT_EQ(importer.FindFile(), 1);
        EXPECT_EQ(Q("select group_concat(ID) from (select ID from T_PDA_CITY order by ID)"), c.rowsAfter);
    }
}

TEST_F(Importer, FullLoadSkipsDeleteListsAndOnlyTxtFilesCount) {
    Depts(1, 2);
    SystemState::GetBaseDataReply().updType = L"All";
    File(L"__T_PDA_DEPT.txt", "D1\n");
    File(L"T_PDA_CODE.txt", "ID|CODEVALUE\n1\nK1|v\n");
    File(L"T_PDA_ROUTE.txt.old", "ID\n1\nR1\n");
    File(L"T_PDA_STORE.b.txt", "ID\n1\nS1\n");
    EXPECT_EQ(importer.FindFile(), 1);
    // D1 is still there although the delete list names it, because the update type is All.
    EXPECT_EQ(Q("select count(*) from T_PDA_DEPT"), "2\n");
    EXPECT_EQ(Q("select count(*) from T_PDA_CODE"), "1\n");
    EXPECT_EQ(Q("select count(*) from T_PDA_ROUTE"), "0\n");
    EXPECT_EQ(Q("select count(*) from T_PDA_STORE"), "0\n");
    EXPECT_TRUE(BaseDataUpdate::IsTxtFile(L"a.TxT"));
    EXPECT_FALSE(BaseDataUpdate::IsTxtFile(L"readme.txt.old"));
    EXPECT_FALSE(BaseDataUpdate::IsTxtFile(L"txt"));
}

TEST_F(Importer, AnyFailedFileFailsTheFolderAndKeepsThatTablesVersion) {
    SystemState::GetBaseDataReply().updType = L"All";
    Version(L"T_PDA_CITY", L"5", L"6");
    Version(L"T_PDA_CODE", L"5", L"6");
    // One file names a column the table lacks; the other one is sound.
    File(L"T_PDA_CITY.txt", "ID|NOSUCHCOLUMN\n6\nC1|x\n");
    File(L"T_PDA_CODE.txt", "ID|CODEVALUE\n6\nK1|v\n");
    EXPECT_LT(importer.FindFile(), 1);
    EXPECT_EQ(Q("select count(*) from T_PDA_CODE"), "1\n");
    auto& versions = SystemState::GetBaseDataReply().tableVersions.versions;
    // The failed table falls back to its local version 5, so storing the versions afterwards does
    // not mark it as current. The table that loaded keeps the offered 6.
    EXPECT_EQ(versions[L"T_PDA_CITY"].newVersion, L"5");
    EXPECT_EQ(versions[L"T_PDA_CODE"].newVersion, L"6");
    importer.DeleteFilesInFolder();

    // Names from a package that are no table of the schema never reach SQL.
    File(L"sqlite_master.txt", "name\n1\nx\n");
    EXPECT_LT(importer.FindFile(), 1);
    importer.DeleteFilesInFolder();
    // Delete lists are looked at only outside a full load; with All still set, the bad table name
    // below would not be put to the test.
    SystemState::GetBaseDataReply().updType.clear();
    File(L"__T_PDA_DEPT;DROP TABLE T_PDA_USER.txt", "1\n");
    EXPECT_LT(importer.FindFile(), 1);
    EXPECT_EQ(Q("select count(*) from sqlite_master where name='T_PDA_USER'"), "1\n");

    BaseDataUpdate nowhere;
    nowhere.SetWorkFolder(L"\\ZRPda\\missing\\");
    EXPECT_EQ(nowhere.FindFile(), -1);
    EXPECT_EQ(nowhere.SetWorkFolder(L""), -1);
}
