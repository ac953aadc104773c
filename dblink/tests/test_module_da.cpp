// CModuleDA on a handle of its own: statements with their failure lines,
// column readers, the queue tables, and the schema steps on both engines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CModuleDA.h"
#include "DbTestSupport.h"
#include "UpdateDBStruct.h"

namespace {

using dbtest::Host;

// Reaches the protected helpers.
class TestDA : public CModuleDA {
public:
    using CModuleDA::Format;
    using CModuleDA::VerifyOpen;
    using CModuleDA::VerifyUuid;
    using CModuleDA::DoubleToWstring;
    using CModuleDA::IntToWstring;
    // The name the base class last recorded. Lines logged for failed statements carry it in
    // brackets, so tests can see which call set it.
    const wchar_t* FuncName() const { return m_pszFuncName; }
};

// Runs each test on both engines. The parameter is the ending of the database path, .db3 or .sdf,
// and OpenHandle changes nothing else between them. db owns the connection that da works through.
class ModuleDATest : public dbtest::ComTest, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override {
        dbtest::ComTest::SetUp();
        OpenHandle();
    }
    void TearDown() override {
        db.reset();
        dbtest::ComTest::TearDown();
    }
    std::wstring Path() const { return std::wstring(L"\\ZRPda\\Modules\\da") + GetParam(); }
    // Can be called again within a test: the path is the same, so a second call reopens the same
    // database with its tables and rows.
    void OpenHandle() {
        db = std::make_unique<CDbLink>();
        db->SetDBPath(Path());
        db->SetDBPassword(L"zq");
        ASSERT_TRUE(da.OpenSqlCeDB(db.get()));
    }
    // Gives the first column of the first row as an integer, or -1 when the statement fails or has
    // no row. A missing table therefore never passes for an empty one.
    int Count(const wchar_t* sql) {
        CDataReader* r = nullptr;
        if (!da.ExecReader(sql, &r) || !r->Read()) return -1;
        return r->GetInt(0);
    }

    std::unique_ptr<CDbLink> db;
    TestDA da;
};

TEST_P(ModuleDATest, FailedStatementIsLoggedVerbatimTwice) {
    TestDA fresh;  // OpenSqlCeDB left "InitDBPerTable()" in da
    // Binds the link without opening anything, so no function name has been recorded and the log
    // shows the default one.
    fresh.InitModuleDA(db.get());
    // The percent signs would be taken as conversions if the statement were ever used as a format
    // string; the log must show them unchanged.
    EXPECT_FALSE(fresh.Execute(L"DELETE FROM NoSuchTable WHERE A LIKE '%d%s%n'"));
    std::string log = dbtest::LogText();
    EXPECT_NE(log.find("[ERROR][未定义函数名称] DELETE FROM NoSuchTable WHERE A LIKE '%d%s%n'\r\n"), std::string::npos)
        << log;
    // One failed statement writes two lines with this prefix.
    EXPECT_EQ(dbtest::Count(log, "[ERROR][未定义函数名称]"), 2u);
}

TEST_P(ModuleDATest, ReadersGiveTextsAndTrimmedCopies) {
    ASSERT_TRUE(da.Execute(L"CREATE TABLE S (A nvarchar(10), B nvarchar(10))"));
    // One value with trailing blanks and one NULL, the two cases in which GetStr and GetNChar
    // differ.
    ASSERT_TRUE(da.Execute(L"INSERT INTO S (A, B) VALUES ('ab  ', NULL)"));
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT A, B FROM S", &r));
    ASSERT_TRUE(r->Read());
    // GetStr keeps the trailing blanks and turns NULL into an empty text.
    EXPECT_EQ(da.GetStr(r, 0), L"ab  ");
    EXPECT_EQ(da.GetStr(r, 1), L"");
    // GetNChar returns a new array that the caller must release with delete[]. It cuts trailing
    // blanks and returns a null pointer for NULL.
    std::unique_ptr<wchar_t[]> trimmed(da.GetNChar(r, 0));
    ASSERT_TRUE(trimmed);
    EXPECT_STREQ(trimmed.get(), L"ab");
    EXPECT_EQ(da.GetNChar(r, 1), nullptr);
}

TEST_P(ModuleDATest, QueueTablesTakeQuotedValues) {
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T_PDA_UNSENDSCANDATA (uuid nvarchar(40), headinf nvarchar(100), "
                           L"bodyinf nvarchar(100), operType nvarchar(10), taskcode nvarchar(20), "
                           L"usercode nvarchar(20), submitNum int)"));
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T_PDA_TASK (taskCode nvarchar(20), taskStatus int)"));
    // The doubled quote is SQL's way to write one, so the stored code is a'b.
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_TASK (taskCode, taskStatus) VALUES ('a''b', 0)"));
    std::wstring empty, head = L"h'1", body = L"b";
    // An empty uuid is refused before anything reaches the queue table, as the count of 0
    // confirms.
    EXPECT_FALSE(da.InsertAsyncData(empty, head, body, L"1", L"t", L"u"));
    EXPECT_EQ(Count(L"SELECT COUNT(*) FROM T_PDA_UNSENDSCANDATA"), 0);
    std::wstring uuid = L"u-1";
    EXPECT_TRUE(da.InsertAsyncData(uuid, head, body, L"1", L"t", L"u"));
    EXPECT_STREQ(da.FuncName(), L"CModuleDA::InsertAsyncData()");
    // Finds the row only if the quote in h'1 was stored as a single character. A new entry starts
    // with submitNum 1.
    EXPECT_EQ(Count(L"SELECT COUNT(*) FROM T_PDA_UNSENDSCANDATA WHERE headinf = 'h''1' AND submitNum = 1"), 1);
    // The key holds a quote too; unescaped, it would end the SQL text early and the status would
    // stay 0.
    EXPECT_TRUE(da.UpdateTaskStatus(L"a'b", 5));
    EXPECT_EQ(Count(L"SELECT taskStatus FROM T_PDA_TASK"), 5);
}

TEST_P(ModuleDATest, SchemaStepsRunOnceAcrossTwoOpens) {
    // Each engine's database is tested with a module name of its own.
    std::wstring module = GetParam() == std::wstring(L".sdf") ? L"BusinessDB" : L"BaseDataDB";
    // The array is passed without a length, so the entry with -1 ends it and must stay last.
    UpdateDBStruct steps[] = {
        {1, L"A", L"CREATE TABLE A (ID int)", module, 1, 0},
        {2, L"B", L"CREATE TABLE B (ID int)", module, 2, 1},
        {3, L"坏", L"CREATE TABLE", L"O'Brien", 1, 1},  // fails; its module name carries a quote
        {-1, L"", L"", L"", 0, 0},
    };
    // -1 means that nothing is recorded for the module yet.
    EXPECT_EQ(da.QueryDBPer(module), -1);
    // True although the third step fails: two others were applied.
    EXPECT_TRUE(da.InitTableStruct(steps));
    // The second step's number 2 is now the module's recorded version.
    EXPECT_EQ(da.QueryDBPer(module), 2);
    // A failed step records nothing, and the quote in the module name must not break the query.
    EXPECT_EQ(da.QueryDBPer(L"O'Brien"), -1);
    EXPECT_EQ(Count(L"SELECT COUNT(*) FROM T_PDA_DATABASEPER"), 2);

    // Reopening shows that the finished steps are remembered in the database and not in da.
    db->CloseDatabase();
    OpenHandle();
    EXPECT_EQ(da.InitDBPerTable(), 1);  // there already: the count, nothing created
    // False this time: A and B are skipped and the third step fails again, so nothing was applied.
    EXPECT_FALSE(da.InitTableStruct(steps));
    EXPECT_EQ(Count(L"SELECT COUNT(*) FROM T_PDA_DATABASEPER"), 2);
    std::string log = dbtest::LogText();
    // Counted over both runs: A and B were applied once each.
    EXPECT_EQ(dbtest::Count(log, "[InitTableStruct] 表A,更新成功，版本更新成功"), 1u);
    EXPECT_EQ(dbtest::Count(log, "[InitTableStruct] 表B,更新成功，版本更新成功"), 1u);
    EXPECT_EQ(dbtest::Count(log, "[InitTableStruct] 表坏,更新失败"), 2u);  // retried, still failing

    UpdateDBStruct none[] = {{-1, L"", L"", L"", 0, 0}};
    // Having no steps, as an empty array or a null pointer, also gives false.
    EXPECT_FALSE(da.InitTableStruct(none));
    EXPECT_FALSE(da.InitTableStruct(nullptr));
}

TEST_P(ModuleDATest, ClosedDatabaseReadsAsDisconnected) {
    db->CloseDatabase();
    EXPECT_FALSE(da.VerifyOpen());
    // 0 stands for a closed database, unlike the -1 for a module without a record.
    EXPECT_EQ(da.QueryDBPer(L"BaseDataDB"), 0);
    EXPECT_FALSE(da.Execute(L"SELECT 1"));
    EXPECT_NE(dbtest::LogText().find("[ERROR][QueryDBPer()] CDbLink::Status=Disconnect"), std::string::npos);
}

TEST_P(ModuleDATest, DropTableDataChecksItsNames) {
    ASSERT_TRUE(da.Execute(L"CREATE TABLE Old (ID int, At datetime)"));
    // Both names end up in SQL text. The second would close the bracket and widen the condition to
    // every row, so a name the schema does not know stops the call with 0.
    EXPECT_EQ(da.DropTableData(L"Old; DROP TABLE Old", L"At", 3), 0);
    EXPECT_EQ(da.DropTableData(L"Old", L"At) > 0 OR (1", 3), 0);
    EXPECT_EQ(da.DropTableData(L"Missing", L"At", 3), 0);
    // Count gives -1 for a missing table, so 0 proves that Old exists.
    EXPECT_EQ(Count(L"SELECT COUNT(*) FROM Old"), 0);  // still there
    // GETDATE() belongs to SQL Server's dialect and SQLite has no such function, so rows are
    // deleted in the .sdf run only.
    if (GetParam() == std::wstring(L".sdf")) {
        ASSERT_TRUE(da.Execute(L"INSERT INTO Old (ID, At) VALUES (1, '2000-01-01 00:00:00')"));
        ASSERT_TRUE(da.Execute(L"INSERT INTO Old (ID, At) VALUES (2, GETDATE())"));
        // The row from 2000 goes and the one stamped now stays.
        EXPECT_EQ(da.DropTableData(L"Old", L"At", 3), 1);
        EXPECT_EQ(Count(L"SELECT COUNT(*) FROM Old"), 1);
    }
}

TEST_P(ModuleDATest, DirectProviderReaderOnlyOnTheBusinessEngine) {
    ASSERT_TRUE(da.Execute(L"CREATE TABLE D (ID int)"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO D (ID) VALUES (4)"));
    CSqlCeDataReader reader;
    bool business = GetParam() == std::wstring(L".sdf");
    // This overload fills a reader of the SQL CE provider itself, so it can succeed on the .sdf
    // database only.
    EXPECT_EQ(da.ExecReader(L"SELECT ID FROM D", reader), business);
    if (business) {
        ASSERT_TRUE(reader.Read());
        EXPECT_EQ(reader.GetInt(0), 4);
        EXPECT_FALSE(reader.Read());
    } else {
        // Being refused on SQLite is an expected answer and writes no error line.
        EXPECT_EQ(dbtest::LogText().find("[ERROR]"), std::string::npos);
    }
}

// The generator gives readable names; the parameter itself would not do, because test names may
// not contain a dot.
INSTANTIATE_TEST_SUITE_P(Both, ModuleDATest, ::testing::Values(L".db3", L".sdf"),
                         [](const auto& info) { return std::wstring(info.param) == L".db3" ? "Sqlite" : "SqlCe"; });

TEST(ModuleDAHelpers, ValueForms) {
    TestDA da;
    GUID g{0xA1B2C3D4, 0x0102, 0x0304, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    // The first two bytes of the last group print as one little-endian 16-bit value, so 0x12, 0x34
    // become 3412. The other six follow in order, and the SQL quotes are part of the text.
    EXPECT_EQ(da.Format(&g), L"'A1B2C3D4-0102-0304-3412-56789ABCDEF0'");
    EXPECT_EQ(da.IntToWstring(-7), L"-7");
    // Two decimals, rounded and not cut.
    EXPECT_EQ(da.DoubleToWstring(2.345), L"2.35");
    GUID zero{};
    // An all-zero id is replaced by a new one in place, while any other id is kept. The result is
    // true both times, so it does not tell whether the id changed.
    EXPECT_TRUE(da.VerifyUuid(&zero));
    EXPECT_FALSE(IsEqualGUID(zero, GUID{}));
    GUID kept = g;
    EXPECT_TRUE(da.VerifyUuid(&kept));
    EXPECT_TRUE(IsEqualGUID(kept, g));
    EXPECT_FALSE(da.VerifyOpen());  // bound to nothing
}

}  // namespace
