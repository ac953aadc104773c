// Base-data files into the base-data database: whole imports, a failure at
// row 150 rolled back, names checked against the schema, delete lists, and
// the progress feed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CModuleDA.h"
#include "DbTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/com.h"
#include "oslayer/message.h"

namespace {

using dbtest::Host;
using dbtest::Sqlite3;

// Drives CModuleDA's import and delete calls against a real database and checks both the return
// codes and the rows left behind. The fixture's db owns the connection and da works through it;
// SetUp opens it and creates an empty T_PDA_CITY. A typical test writes a data file with File(),
// hands the device path to da, then looks at the result with Query(), which goes to the database
// by its host path and not through da. Negative codes stand for failures, zero and above for work
// done.
const wchar_t* const kDb = L"\\ZRPda\\Modules\\ZRBaseDataDB.db3";

class ImportTest : public dbtest::ComTest {
protected:
    void SetUp() override {
        dbtest::ComTest::SetUp();
        OpenHandle(kDb);
        ASSERT_TRUE(da.Execute(L"CREATE TABLE T_PDA_CITY (ID nvarchar(20) PRIMARY KEY, NAME nvarchar(40), "
                               L"DEPTSTANDCODE nvarchar(20))"));
    }
    void TearDown() override {
        // Drops the connection before the base class tears down, the reverse of the order in
        // SetUp.
        db.reset();
        dbtest::ComTest::TearDown();
    }
    // ASSERT_TRUE returns from this helper only, so after a failed open the caller still runs on.
    void OpenHandle(const std::wstring& path) {
        // Assigning over db destroys an earlier link, so da must be bound to the new one before
        // its next statement. OpenSqlCeDB gets a plain pointer; ownership stays with db.
        db = std::make_unique<CDbLink>();
        db->SetDBPath(path);
        db->SetDBPassword(L"zq");
        ASSERT_TRUE(da.OpenSqlCeDB(db.get()));
    }
    // A data file under the base-data folder.
    std::wstring File(const std::string& name, const std::string& bytes) {
        // Widens the name byte by byte, which is right for ASCII names only.
        std::wstring path = L"\\ZRPda\\Modules\\BaseData\\" + std::wstring(name.begin(), name.end());
        testsupport::WriteHostFile(Host(path), bytes);
        return path;
    }
    // Both ends are included: Rows(1, 3) gives the three rows C1 to C3, with fields in the order
    // id, name, department.
    static std::string Rows(int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i) text += "C" + std::to_string(i) + "|城市" + std::to_string(i) + "|D1\n";
        return text;
    }
    std::string Query(const std::string& sql) { return Sqlite3(Host(kDb), sql); }

    std::unique_ptr<CDbLink> db;
    CModuleDA da;
};

// Rows start on the third line: the first names the columns and the second is passed over, so
// "2024" is not taken for a row. A file that cannot be opened gives -1, which keeps it apart from
// one without rows.
TEST_F(ImportTest, HeaderAndSecondLineOnlyImportNothing) {
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("a.txt", "id|name|deptid\n2024\n").c_str()), 0);
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", L"\\ZRPda\\Modules\\BaseData\\missing.txt"), -1);
}

TEST_F(ImportTest, ClosedDatabaseImportsNothing) {
    // The file holds three good rows, so the zeros below can come only from the closed connection.
    std::wstring path = File("z.txt", "id|name|deptid\nx\n" + Rows(1, 3));
    db->CloseDatabase();
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", path.c_str()), 0);
    EXPECT_EQ(da.DelTableData(L"T_PDA_CITY", path.c_str(), false), 0);
    EXPECT_EQ(da.DelInvalidTableData(L"T_PDA_CITY", path.c_str()), 0);
}

TEST_F(ImportTest, ColumnsMapAndShortRowsFillWithEmptyTexts) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL; a plain literal would end there. Row 5 lacks its third
    // field, the blank line is neither stored nor counted, and row 6 has its NUL turned into a
    // blank and its fourth field dropped, which leaves two rows.
    std::wstring path = File("b.txt", "code|name|deptid\nv1\n5|abc\n\n6|x\0y|D7|extra\n"s);
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", path.c_str()), 2);
    // quote() tells an empty text from NULL: it prints '' for the first and NULL for the second.
    EXPECT_EQ(Query("SELECT ID, NAME, quote(DEPTSTANDCODE) FROM T_PDA_CITY ORDER BY ID;"), "5|abc|''\n6|x y|'D7'\n");
}

TEST_F(ImportTest, DuplicateKeyAtRow150RollsEverythingBack) {
    // A row from before the import shows that the rollback undoes the import's own rows and
    // nothing older.
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_CITY (ID, NAME) VALUES ('OLD', 'kept')"));
    // C7 was already inserted as row 7, so the primary key fails at row 150 after 149 good
    // inserts.
    std::string rows = Rows(1, 149) + "C7|again|D1\n" + Rows(151, 300);
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("c.txt", "id|name|deptId\nx\n" + rows).c_str()), -2);
    EXPECT_EQ(Query("SELECT ID FROM T_PDA_CITY;"), "OLD\n");
    std::string log = dbtest::LogText();
    // The number counts from zero: the 150th row is logged as 149.
    EXPECT_NE(log.find("[INFO ][全表更新] 表T_PDA_CITY执行(149)失败"), std::string::npos) << log;
    // The header's "id" and "deptId" become ID and DEPTSTANDCODE, while "name" keeps the file's
    // spelling. Values are bound through placeholders, one per column.
    EXPECT_NE(log.find("INSERT INTO T_PDA_CITY(ID,name,DEPTSTANDCODE) VALUES(?,?,?)"), std::string::npos);
    EXPECT_TRUE(da.Execute(L"INSERT INTO T_PDA_CITY (ID) VALUES ('after')"));  // no transaction left open
}

// Table and column names become part of the SQL text and cannot be bound like values, so one the
// schema does not know ends the import with -2.
TEST_F(ImportTest, NamesFromTheFileMustBeInTheSchema) {
    struct Case {
        const wchar_t* table;
        std::string header;
    } cases[] = {
        {L"T_PDA_CITY", "id|name|NOSUCHCOLUMN"},
        {L"T_PDA_CITY", "id|name) VALUES(1,2);DROP TABLE T_PDA_CITY;--|x"},
        {L"T_PDA_NOSUCH", "id|name"},
        {L"T_PDA_CITY;DROP TABLE T_PDA_CITY", "id|name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(da.ImportTableData(c.table, File("d.txt", c.header + "\nx\n1|a|b\n").c_str()), -2) << c.header;
        // The delete is given a valid file of its own, so only the table name decides: the first
        // two cases return 1 and the last two -2.
        EXPECT_EQ(da.DelTableData(c.table, File("e.txt", "id\nx\n1\n").c_str(), true),
                  std::wstring(c.table) == L"T_PDA_CITY" ? 1 : -2);
    }
    // The full table list shows that no DROP hidden in a name was run. T_PDA_DATABASEPER is not
    // created by these cases.
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"),
              "T_PDA_CITY\nT_PDA_DATABASEPER\n");
    EXPECT_NE(dbtest::LogText().find("unknown column: T_PDA_CITY.NOSUCHCOLUMN"), std::string::npos);
}

TEST_F(ImportTest, DeleteListRemovesTheListedKeys) {
    ASSERT_EQ(da.ImportTableData(L"T_PDA_CITY", File("f.txt", "id|name|deptid\nx\n" + Rows(1, 10)).c_str()), 10);
    // Only the first field of a line is the key. C2, C5 and C99 count as processed and the blank
    // line does not; C99 matches no row, so ten rows become eight.
    std::wstring list = File("g.txt", "id|name\nx\nC2|whatever\nC5\n\nC99\n");
    EXPECT_EQ(da.DelTableData(L"T_PDA_CITY", list.c_str(), false), 3);  // keys processed, not rows deleted
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_CITY WHERE ID IN ('C2','C5');"), "0\n");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_CITY;"), "8\n");

    // This list has no header lines: C1 on the first line is already a key, and both keys are
    // deleted.
    std::wstring invalid = File("h.txt", "C1\nC3\n");
    EXPECT_EQ(da.DelInvalidTableData(L"T_PDA_CITY", invalid.c_str()), 2);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_CITY;"), "6\n");

    EXPECT_EQ(da.DelTableData(L"T_PDA_CITY", L"\\ZRPda\\nowhere.txt", true), 1);  // full: the file is not read
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_CITY;"), "0\n");
    EXPECT_EQ(da.DelTableData(L"T_PDA_CITY", L"\\ZRPda\\nowhere.txt", false), 0);  // empty table: not opened
    // Unlike DelTableData, this call reports the missing file even when the table is empty.
    EXPECT_EQ(da.DelInvalidTableData(L"T_PDA_CITY", L"\\ZRPda\\nowhere.txt"), -1);
}

TEST_F(ImportTest, BlackListIsEmptiedOnlyByAll) {
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T_PDA_BLACKCUSTOMER (ID nvarchar(20))"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_BLACKCUSTOMER (ID) VALUES ('k1')"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_BLACKCUSTOMER (ID) VALUES ('k2')"));
    // Listed keys delete nothing from this table, and the result is 0 although both exist.
    EXPECT_EQ(da.DelInvalidTableData(L"T_PDA_BLACKCUSTOMER", File("i.txt", "k1\nk2\n").c_str()), 0);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_BLACKCUSTOMER;"), "2\n");
    // The line ALL empties the table. The result is 1 although two rows go, so it is no row count.
    EXPECT_EQ(da.DelInvalidTableData(L"T_PDA_BLACKCUSTOMER", File("j.txt", "k1\nALL\n").c_str()), 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_BLACKCUSTOMER;"), "0\n");
}

TEST_F(ImportTest, OverlongFieldIsRefusedNotCut) {
    // 8500 characters is the longest field accepted. SQLite does not enforce the declared
    // nvarchar(40), so the limit met here is the import's own.
    std::string rows = "C1|" + std::string(8501, 'n') + "|D\n";
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("k.txt", "id|name|deptid\nx\n" + rows).c_str()), -2);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM T_PDA_CITY;"), "0\n");
    rows = "C1|" + std::string(8500, 'n') + "|D\n";
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("l.txt", "id|name|deptid\nx\n" + rows).c_str()), 1);
}

// Leaves all messages to the default handling; the window is there to own the queue that the test
// drains.
LRESULT Quiet(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(ImportTest, ProgressIsFedEveryHundredRowsWhenItRises) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Quiet;
    wc.lpszClassName = L"ImportWait";
    RegisterClass(&wc);
    HWND wait = CreateWindowEx(0, L"ImportWait", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Both fields are static and outlive the test. They are reset right after the import, or later
    // code could post to a destroyed window.
    CLogger::nPdaHwnd = wait;
    CLogger::nLogReface = 1;
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("m.txt", "id|name|deptid\nx\n" + Rows(1, 250)).c_str()), 250);
    CLogger::nLogReface = 0;
    CLogger::nPdaHwnd = nullptr;
    int lines = 0;
    MSG msg;
    // PeekMessage returns at once when nothing is queued, which ends the loop; GetMessage would
    // wait. Equal range limits let through this one message only.
    while (PeekMessage(&msg, wait, WM_WAIT_COMMAND, WM_WAIT_COMMAND, PM_REMOVE)) {
        if (msg.wParam == WAIT_LINE_DATA) ++lines;
        // Caption and line texts are copies the receiver frees.
        if (msg.wParam != WAIT_TASK_END && msg.wParam != WAIT_TASK_START)
            SysFreeString(reinterpret_cast<BSTR>(msg.lParam));
    }
    // 250 rows hold two full hundreds, and the last 50 add no line.
    EXPECT_EQ(lines, 2);
    DestroyWindow(wait);
}

// The same import on the business-database engine, whose statements run once.
TEST_F(ImportTest, ImportRunsOnTheBusinessEngineToo) {
    // Replaces the link from SetUp. This is another database, so the table has to be created
    // again.
    OpenHandle(L"\\ZRPda\\Modules\\ZRBusinessDB.sdf");
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T_PDA_CITY (ID nvarchar(20) PRIMARY KEY, NAME nvarchar(40), "
                           L"DEPTSTANDCODE nvarchar(20))"));
    EXPECT_EQ(da.ImportTableData(L"T_PDA_CITY", File("n.txt", "id|name|deptid\nx\n" + Rows(1, 20)).c_str()), 20);
    EXPECT_EQ(da.DelTableData(L"T_PDA_CITY", File("o.txt", "id\nx\nC1\nC2\n").c_str(), false), 2);
    // Query() reads the SQLite file, so the count has to come through da: 20 imported less 2
    // deleted is 18.
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT COUNT(*) FROM T_PDA_CITY", &r));
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 18);
}

}  // namespace
