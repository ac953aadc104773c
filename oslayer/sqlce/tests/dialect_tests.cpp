// The SQL Server Compact constructs the system uses: GETDATE and DATEDIFF on
// the virtual clock, information_schema.tables, case-insensitive text.
#include <gtest/gtest.h>

#include "oledb_client.h"
#include "oslayer/clock.h"

using namespace sqlcetest;

namespace {

// Runs SQL through the OLE DB client against a newly created database and compares rows, column
// types and HRESULTs with fixed expectations. SetUp creates and opens the database and then
// freezes the local clock, so statements that call GETDATE() have one known answer; TearDown lets
// the clock run again. Tests that need tables build them with Exec and read them back with Query,
// mixing letter case and spacing in the statements on the way.
class Dialect : public ::testing::Test {
protected:
    // ASSERT_EQ is fatal, so if the database can't be opened, the clock stays unfrozen and the
    // test body doesn't run.
    void SetUp() override {
        ASSERT_EQ(S_OK, db.Open(NewDatabase()));
        // SYSTEMTIME puts the day of the week third, so this is 2014-03-01 08:05:09.250, a
        // Saturday (6), and not the sixth of the month.
        SYSTEMTIME now = {2014, 3, 6, 1, 8, 5, 9, 250};
        oslayer::clock::FreezeLocalTime(&now);
    }
    void TearDown() override { oslayer::clock::FreezeLocalTime(nullptr); }

    // Declared before db because members are destroyed in reverse order: db must release its
    // interfaces before COM is uninitialized.
    ComScope com;
    Client db;
};

TEST_F(Dialect, GetDateReadsTheVirtualClock) {
    Result r = db.Query(L"SELECT GETDATE()");
    ASSERT_EQ(1u, r.rows.size());
    DBTIMESTAMP ts = r.Get<DBTIMESTAMP>(0, 0);
    EXPECT_EQ(2014, ts.year);
    EXPECT_EQ(3, ts.month);
    EXPECT_EQ(1, ts.day);
    EXPECT_EQ(8, ts.hour);
    EXPECT_EQ(5, ts.minute);
    EXPECT_EQ(9, ts.second);
    // The fraction counts billionths of a second: 250 ms * 1,000,000 = 250000000.
    EXPECT_EQ(250000000u, ts.fraction);
}

TEST_F(Dialect, DateDiffCountsCalendarDayBoundaries) {
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        int days;
    };
    // The result counts midnights crossed, not elapsed hours: two seconds across midnight give 1,
    // nearly a full day without one gives 0, and going back 23 hours across one gives -1. The 2012
    // case gives 2 because of 29 February. The last case mixes slashes, a one-digit hour and
    // missing seconds.
    const Case cases[] = {
        {L"2014-03-01 23:59:59", L"2014-03-02 00:00:01", 1},
        {L"2014-03-01 00:00:00", L"2014-03-01 23:59:59", 0},
        {L"2014-03-02 12:00:00", L"2014-03-01 13:00:00", -1},
        {L"2012-02-28", L"2012-03-01", 2},
        {L"2013-12-31 23:00:00", L"2014-01-01 01:00:00", 1},
        {L"2014/02/25 8:00", L"2014-03-01 08:05:09", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days);
        Result r = db.Query(L"SELECT DATEDIFF(day, ?, ?)", {Text(c.from), Text(c.to)});
        ASSERT_EQ(S_OK, r.hr);
        ASSERT_EQ(1u, r.rows.size());
        EXPECT_EQ(DBTYPE_I4, r.columns[0].wType);
        EXPECT_EQ(c.days, r.Get<int32_t>(0, 0));
    }
    // The frozen date is 1 March 2014, so one midnight lies between the two values. The space
    // before the bracket and the upper-case DAY must be accepted too.
    Result now = db.Query(L"SELECT DATEDIFF (DAY, '2014-02-28 23:59:59', GETDATE())");
    EXPECT_EQ(1, now.Get<int32_t>(0, 0));
    // A NULL argument makes the result NULL, so the status is checked and not the value.
    Result null = db.Query(L"SELECT DATEDIFF(dd, NULL, GETDATE())");
    EXPECT_EQ(DBSTATUS_S_ISNULL, null.Status(0, 0));
}

TEST_F(Dialect, AgePurgeStatementDeletesOldRowsOnly) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE scans (code nvarchar(20), UPDTIME datetime)"));
    // Seen from the frozen 1 March, 'old' is 4 days back and 'edge' is 3 (26 to 27, 27 to 28, 28
    // to 1). With "> 3" only 'old' goes, although 'edge' is the very next second.
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO scans VALUES ('old', '2014-02-25 23:59:59'), ('edge', '2014-02-26 "
                            L"00:00:00'), ('new', GETDATE())"));
    DBROWCOUNT affected = 0;
    ASSERT_EQ(S_OK, db.Exec(L"DElETE  FROM  scans WHERE ( DATEDIFF (day, UPDTIME, GETDATE()) > 3)", {}, &affected));
    EXPECT_EQ(1, affected);
    Result r = db.Query(L"SELECT code FROM scans ORDER BY code");
    ASSERT_EQ(2u, r.rows.size());
    EXPECT_EQ(L"edge", r.String(0, 0));
    EXPECT_EQ(L"new", r.String(1, 0));
}

TEST_F(Dialect, TextComparesWithoutRegardToCase) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE Logon_info (user_code nchar(32), password nchar(32), last_logon_time "
                            L"datetime)"));
    // The column arrives through ALTER TABLE, so the truck_code query below shows that added
    // columns ignore case just as created ones do.
    ASSERT_EQ(S_OK, db.Exec(L"ALTER TABLE Logon_info ADD truck_code nvarchar(32)"));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO Logon_info (user_code, truck_code) VALUES ('Admin01', 'TRK-a')"));
    EXPECT_EQ(1u, db.Query(L"SELECT * FROM Logon_info WHERE user_code = 'ADMIN01'").rows.size());
    EXPECT_EQ(1u, db.Query(L"SELECT * FROM Logon_info WHERE truck_code = 'trk-A'").rows.size());
    EXPECT_EQ(1u, db.Query(L"SELECT * FROM Logon_info WHERE user_code LIKE 'admin%'").rows.size());
    // The padded value read back finds its row again, as in the real engine.
    Result padded = db.Query(L"SELECT user_code FROM Logon_info");
    ASSERT_EQ(1u, padded.rows.size());
    // An nchar(32) value is filled up with spaces: the 7 characters of 'Admin01' come back as 32.
    EXPECT_EQ(32u, padded.String(0, 0).size());
    EXPECT_EQ(1u, db.Query(L"SELECT * FROM Logon_info WHERE user_code = ?", {Text(padded.String(0, 0).c_str())})
                      .rows.size());

    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE [codes] ([ID] NVARCHAR(64) PRIMARY KEY, [V] NVARCHAR (8) COLLATE BINARY)"));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO codes VALUES ('ab', 'x')"));
    // The primary key compares like a WHERE clause does, so 'AB' is a duplicate of 'ab'.
    EXPECT_EQ(DB_E_INTEGRITYVIOLATION, db.Exec(L"INSERT INTO codes VALUES ('AB', 'y')"));
    // Trailing spaces don't count in the comparison either, so this is the same key again.
    EXPECT_EQ(DB_E_INTEGRITYVIOLATION, db.Exec(L"INSERT INTO codes VALUES ('ab  ', 'y')"));
    // A collation the statement gives itself stays.
    EXPECT_EQ(0u, db.Query(L"SELECT * FROM codes WHERE V = 'X'").rows.size());
}

TEST_F(Dialect, InformationSchemaTablesListsTheUserTables) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE T_PDA_TASK (taskCode nvarchar(32), taskStatus int)"));
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE PDA_test (ID bigint NOT NULL)"));
    Result r = db.Query(L"SELECT table_name FROM INFORMATION_SCHEMA.TABLES ORDER BY table_name");
    // The exact count also proves that the provider's own __sqlce_meta table stays out of the
    // list.
    ASSERT_EQ(2u, r.rows.size());
    EXPECT_EQ(L"PDA_test", r.String(0, 0));
    EXPECT_EQ(L"T_PDA_TASK", r.String(1, 0));
    EXPECT_EQ(128u, r.columns[0].ulColumnSize);
    // Both the view's name and the compared table name differ in case from their other spelling
    // here.
    Result count = db.Query(L"SELECT COUNT(table_name) FROM information_schema.tables WHERE table_name = 't_pda_task'");
    EXPECT_EQ(1, count.Get<int32_t>(0, 0));
    // It follows the schema as it changes.
    ASSERT_EQ(S_OK, db.Exec(L"DROP TABLE PDA_test"));
    EXPECT_EQ(1u, db.Query(L"SELECT table_name FROM information_schema.tables").rows.size());
}

TEST_F(Dialect, BusinessSchemaStepsRunAsWritten) {
    const wchar_t* steps[] = {
        L"CREATE TABLE T_PDA_DATABASEPER ([ID] bigint NOT NULL,\t[ModuleName] nchar(32) ,[Per] bigint NOT NULL)",
        L"CREATE TABLE [PDA_test] ([ID] bigint NOT NULL, [DLGID] NVARCHAR (32) NOT NULL DEFAULT '', [CONTROLTYPE] "
        L"NVARCHAR (16) NOT NULL DEFAULT '', [CONTROLID] int NOT NULL DEFAULT 1, [COLUMNID] int NOT NULL DEFAULT 0, "
        L"[CHINESE] NVARCHAR (100) NULL DEFAULT '', [ITEMID] NVARCHAR (100) NULL DEFAULT '', [MAXITEMLEN] int NOT "
        L"NULL DEFAULT 1, [ENGLISH] NVARCHAR (100) NULL DEFAULT '', [VERSION] bigint NOT NULL DEFAULT 1)",
        L"CREATE TABLE Logon_info (user_code nchar(32), password nchar(32), truck_code nchar(32), user_type "
        L"nchar(20), operation_authority nchar(32), last_logon_time datetime, last_logout_time datetime)",
    };
    for (const wchar_t* step : steps) EXPECT_EQ(S_OK, db.Exec(step));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO PDA_test (ID, DLGID) VALUES (1, 'Dlg')"));
    // CONTROLID, CHINESE and VERSION were left out of the INSERT, so they must show their defaults
    // 1, '' and 1. The bigint column is read as int64_t, the int column as int32_t.
    Result r = db.Query(L"SELECT DLGID, CONTROLID, CHINESE, VERSION FROM PDA_test WHERE dlgid = 'DLG'");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(32u, r.columns[0].ulColumnSize);
    EXPECT_EQ(1, r.Get<int32_t>(0, 1));
    EXPECT_EQ(L"", r.String(0, 2));
    EXPECT_EQ(1, r.Get<int64_t>(0, 3));
    Result tables = db.Query(L"SELECT COUNT(table_name) AS Expr1 FROM information_schema.tables");
    EXPECT_EQ(3, tables.Get<int32_t>(0, 0));
}

TEST_F(Dialect, TextsAreNotRewritten) {
    // Inside a quoted literal these words are plain data and must come back character for
    // character.
    Result r = db.Query(L"SELECT 'DATEDIFF(day, a, b) information_schema.tables'");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(L"DATEDIFF(day, a, b) information_schema.tables", r.String(0, 0));
}

// Two rewrites that would touch the same text leave the statement unrun.
TEST_F(Dialect, OverlappingRewritesAreRefused) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE t (a int)"));
    for (const wchar_t* sql : {L"ALTER TABLE t ADD c char information_schema.tables';x",
                               L"ALTER TABLE t ADD c nvarchar information_schema.tables"}) {
        SCOPED_TRACE(testing::Message() << std::string(sql, sql + wcslen(sql)));
        std::wstring error;
        EXPECT_EQ(DB_E_ERRORSINCOMMAND, db.Exec(sql, {}, nullptr, &error));
        EXPECT_FALSE(error.empty());
    }
    // The refused ALTER statements must not have added a column; the empty table still reports its
    // columns.
    Result r = db.Query(L"SELECT * FROM t");
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(1u, r.columns.size());
}

}  // namespace
