// The engine classes through the common interfaces, on the SQLite engine and
// on the business-database engine alike where both apply.
#include <gtest/gtest.h>

#include <thread>

#include <memory>
#include <string>

#include "CDatabaseException.h"
#include "CSqlCeConnection.h"
#include "CSqliteConnection.h"
#include "CppSQLite3.h"
#include "DbTestSupport.h"
#include "oslayer/oledb.h"
#include "oslayer/sqlce.h"

namespace {

using dbtest::Host;

// One parameter of the suite: name ends up in test names and printouts, while extension decides
// both the file name in Path and the connection class in Open.
struct Engine {
    const char* name;
    const wchar_t* extension;
};
// gtest finds this through argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Engine& e, std::ostream* out) { *out << e.name; }

// Runs every TEST_P below once per Engine. The body starts with conn open on the file "one" and
// reaches the engine through the common interfaces, with a cast only where a count is not part of
// them.
class EngineTest : public dbtest::ComTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        dbtest::ComTest::SetUp();
        Open(conn, L"one");
    }
    // Reverse of SetUp: the connection goes first, while what the base class set up is still
    // there.
    void TearDown() override {
        conn.reset();
        dbtest::ComTest::TearDown();
    }
    // Wrapped in std::wstring so that the characters are compared; two const wchar_t* would
    // compare as addresses.
    bool IsSqlite() const { return std::wstring(GetParam().extension) == L".db3"; }
    // Path(L"one") gives \ZRPda\Modules\one.db3 for one engine and \ZRPda\Modules\one.sdf for the
    // other, so the two runs never share a file.
    std::wstring Path(const std::wstring& name) const {
        return L"\\ZRPda\\Modules\\" + name + GetParam().extension;
    }
    // Replaces whatever c held: the assignment destroys the old connection before the new one
    // opens, so the same file can be opened again through the same pointer. The ASSERT only leaves
    // this helper; the caller goes on, with the test marked as failed.
    void Open(std::unique_ptr<CDbConnection>& c, const std::wstring& name) {
        if (IsSqlite())
            c = std::make_unique<CSqliteConnection>();
        else
            c = std::make_unique<CSqlCeConnection>();
        c->Open(Path(name).c_str(), L"zq");
        ASSERT_TRUE(c->IsOpen());
    }
    // For statements whose rows nobody reads. Errors are not caught here, so a test can expect the
    // CDatabaseException around the call.
    void Run(const wchar_t* sql) { conn->CreateCommand(sql)->Execute(); }
    // Gives -1 when there is no row to read, which no test can mistake for the 0 of an empty
    // table.
    int Count(const wchar_t* table) {
        CDataReader* r = conn->CreateCommand((std::wstring(L"SELECT COUNT(*) FROM ") + table).c_str())->ExecuteReader();
        return r->Read() ? r->GetInt(0) : -1;
    }
    // Reads a text column in two steps: ask for its size, then fetch into a buffer of size + 1.
    // SQLite reports UTF-8 bytes, which are never fewer than the wide characters, so "vier" gets 5
    // places, enough for the text and its terminator.
    std::wstring Text(CDataReader* r, int col) {
        unsigned type = 0, size = 0;
        // The two markers differ from any text the tests store, so a failed comparison also tells
        // which step went wrong.
        if (!r->GetColumnType(col, &type, &size)) return L"<no type>";
        std::wstring buffer(size + 1, L'\0');
        if (!r->GetString(col, buffer.data(), size + 1)) return L"<no text>";
        // Going through c_str() ends the result at the terminator. Returned whole, the buffer
        // would keep its trailing zeros and never equal the expected text.
        return buffer.c_str();
    }

    // Held by the common interface type; Open chooses the class behind it.
    std::unique_ptr<CDbConnection> conn;
};

TEST_P(EngineTest, OneCommandPerConnectionTakesTheNewText) {
    CDbCommand* first = conn->CreateCommand(L"CREATE TABLE T (ID int)");
    first->Execute();
    CDbCommand* second = conn->CreateCommand(L"SELECT ID FROM T");
    // Both calls ran on one thread, so they give the same object, now with the second text. A
    // command pointer kept from earlier therefore no longer stands for its old statement.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetSql(), L"SELECT ID FROM T");
}

// A thread that ends with its reader half-read leaves no command behind,
// and nothing of it keeps the table from being dropped.
TEST_P(EngineTest, AThreadsCommandEndsWithTheThread) {
    Run(L"CREATE TABLE T (ID int)");
    for (int i = 0; i < 3; ++i) Run(L"INSERT INTO T (ID) VALUES (1)");
    // The count is asked of the concrete class. The cast holds because Open chose the class by the
    // same IsSqlite test.
    auto commands = [this] {
        return IsSqlite() ? static_cast<CSqliteConnection*>(conn.get())->CommandCount()
                          : static_cast<CSqlCeConnection*>(conn.get())->CommandCount();
    };
    // Four statements have run by now, the CREATE and three INSERTs, all through the one command
    // of this thread.
    EXPECT_EQ(commands(), 1u);
    std::thread reader([this] {
        CDataReader* r = conn->CreateCommand(L"SELECT ID FROM T")->ExecuteReader();
        // Takes one row of three and stops, so the thread ends with the result still open.
        EXPECT_TRUE(r->Read());
    });
    // The count is only meaningful after the join, when the thread and its command are gone.
    reader.join();
    EXPECT_EQ(commands(), 1u);
    // A statement still open on T would make the drop fail.
    EXPECT_NO_THROW(Run(L"DROP TABLE T"));
}

TEST_P(EngineTest, NeverOpenedConnectionStartsNoTransaction) {
    std::unique_ptr<CDbConnection> closed;
    if (IsSqlite())
        closed = std::make_unique<CSqliteConnection>();
    else
        closed = std::make_unique<CSqlCeConnection>();
    EXPECT_FALSE(closed->IsOpen());
    // A refusal here is a return value, not an exception, and the check after it shows that trying
    // did not open the connection as a side effect.
    EXPECT_FALSE(closed->BeginTransaction());
    EXPECT_FALSE(closed->IsOpen());
}

TEST_P(EngineTest, OpenOnAnOpenConnectionMovesToTheNewFile) {
    Run(L"CREATE TABLE OnlyInOne (ID int)");
    // No Close comes first: Open itself has to let go of "one".
    conn->Open(Path(L"two").c_str(), L"zq");
    ASSERT_TRUE(conn->IsOpen());
    // The table exists only in the first file, so the error proves that statements now go to the
    // second.
    EXPECT_THROW(Run(L"INSERT INTO OnlyInOne (ID) VALUES (1)"), CDatabaseException);
    Run(L"CREATE TABLE OnlyInOne (ID int)");  // a fresh file has room for it
}

TEST_P(EngineTest, ParametersBindByPositionAndNullTextIsNull) {
    Run(L"CREATE TABLE P (A int, B nvarchar(20), C bigint, D float)");
    CDbCommand* cmd = conn->CreateCommand(L"INSERT INTO P (A, B, C, D) VALUES (?, ?, ?, ?)");
    // Parameter indexes start at 0 and follow the question marks from left to right.
    cmd->SetParam(0u, 7);
    cmd->SetParam(1u, L"vier");
    // 2 to the power of 40 needs more than 32 bits, so the value comes back intact only if no step
    // on the way narrows it to an int.
    cmd->SetParam(2u, static_cast<__int64>(1) << 40);
    cmd->SetParam(3u, 2.5);
    cmd->Execute();
    // The command is created anew for the second row because the SqlCe engine runs a statement
    // only once; see TextIsTrimmedAndAStatementRunsOnce.
    cmd = conn->CreateCommand(L"INSERT INTO P (A, B, C, D) VALUES (?, ?, ?, ?)");
    cmd->SetParam(0u, 8);
    // The cast makes this a null text pointer. It must arrive as a database NULL, which IsDBNull
    // confirms below, and not as an empty string.
    cmd->SetParam(1u, static_cast<const wchar_t*>(nullptr));
    cmd->SetParam(2u, static_cast<__int64>(0));
    cmd->SetParam(3u, 0.0);
    cmd->Execute();

    CDataReader* r = conn->CreateCommand(L"SELECT A, B, C, D FROM P ORDER BY A")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 7);
    EXPECT_EQ(Text(r, 1), L"vier");
    EXPECT_EQ(r->GetInt64(2), static_cast<__int64>(1) << 40);
    EXPECT_DOUBLE_EQ(r->GetDouble(3), 2.5);
    ASSERT_TRUE(r->Read());
    EXPECT_TRUE(r->IsDBNull(1));
    EXPECT_FALSE(r->Read());
}

TEST_P(EngineTest, NullColumnGivesDefaults) {
    Run(L"CREATE TABLE N (A int, B nvarchar(10), C bigint, D float)");
    Run(L"INSERT INTO N (A, B, C, D) VALUES (NULL, NULL, NULL, NULL)");
    CDataReader* r = conn->CreateCommand(L"SELECT A, B, C, D FROM N")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    // The column number is streamed so that a failure tells which of the four types was wrong.
    for (int col = 0; col < 4; ++col) EXPECT_TRUE(r->IsDBNull(col)) << col;
    EXPECT_EQ(r->GetInt(0), 0);
    // Column 0 is read a second time as a byte: the default does not depend on the getter matching
    // the declared type.
    EXPECT_EQ(r->GetByte(0), 0);
    EXPECT_EQ(r->GetInt64(2), 0);
    EXPECT_EQ(r->GetDouble(3), 0.0);
    // Filled beforehand, so that the empty text below proves GetString wrote the terminator
    // itself. A NULL counts as a successful read of empty text, not as a failure.
    wchar_t buffer[16] = L"garbage";
    EXPECT_TRUE(r->GetString(1, buffer, 16));
    EXPECT_STREQ(buffer, L"");
}

TEST_P(EngineTest, ClosedReaderReadsNothing) {
    Run(L"CREATE TABLE R (ID int)");
    Run(L"INSERT INTO R (ID) VALUES (1)");
    CDataReader* r = conn->CreateCommand(L"SELECT ID FROM R")->ExecuteReader();
    // Closed before the first Read while one row is waiting, so the false below comes from the
    // close and not from an empty result.
    r->Close();
    EXPECT_FALSE(r->Read());
}

TEST_P(EngineTest, RollbackDropsWhatTheTransactionDid) {
    Run(L"CREATE TABLE X (ID int)");
    ASSERT_TRUE(conn->BeginTransaction());
    Run(L"INSERT INTO X (ID) VALUES (1)");
    conn->Rollback();
    // Counted on the same connection, which would also see its own uncommitted row; 0 means the
    // row is really gone.
    EXPECT_EQ(Count(L"X"), 0);
    // Starting again right away shows that Rollback ended the first transaction.
    ASSERT_TRUE(conn->BeginTransaction());
    Run(L"INSERT INTO X (ID) VALUES (2)");
    conn->Commit();
    Run(L"INSERT INTO X (ID) VALUES (3)");  // without a transaction: committed at once
    // A second connection sees only what is committed. Row 1 was rolled back, row 2 committed and
    // row 3 written outside a transaction, hence the count of 2.
    std::unique_ptr<CDbConnection> other;
    Open(other, L"one");
    CDataReader* r = other->CreateCommand(L"SELECT COUNT(*) FROM X")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 2);
}

TEST_P(EngineTest, ClosingWithAnOpenTransactionAbortsIt) {
    Run(L"CREATE TABLE C (ID int)");
    ASSERT_TRUE(conn->BeginTransaction());
    Run(L"INSERT INTO C (ID) VALUES (1)");
    // Neither Commit nor Rollback came before, so closing has to decide what happens to the row.
    conn->Close();
    // Puts a new connection object on the same file, so the count below shows what the file holds
    // and not what the old object remembered.
    Open(conn, L"one");
    EXPECT_EQ(Count(L"C"), 0);
    EXPECT_TRUE(conn->BeginTransaction());  // nothing left over from before
    conn->Commit();
}

TEST_P(EngineTest, StatementErrorCarriesTheEngineText) {
    Run(L"CREATE TABLE K (ID int PRIMARY KEY)");
    Run(L"INSERT INTO K (ID) VALUES (1)");
    try {
        Run(L"INSERT INTO K (ID) VALUES (1)");
        // Reached only when the second insert did not throw.
        FAIL() << "duplicate key accepted";
    } catch (const CDatabaseException& e) {
        // Only checked for being non-empty, as both engines run this test and each brings its own
        // wording.
        EXPECT_NE(std::wstring(e.GetMessage()), L"");
    }
    // The refused insert left the first row alone, and the connection still takes statements after
    // the error.
    EXPECT_EQ(Count(L"K"), 1);
}

TEST_P(EngineTest, StackedStatementsAreRefused) {
    Run(L"CREATE TABLE S (ID int)");
    // The text is refused as a whole. The count of 0 shows that the INSERT before the semicolon
    // did not run either, and that Count works at all shows that S was not dropped.
    EXPECT_THROW(Run(L"INSERT INTO S (ID) VALUES (1); DROP TABLE S"), CDatabaseException);
    EXPECT_EQ(Count(L"S"), 0);
}

// The lambda turns the parameter into the end of the test name, as in
// Both/EngineTest.ClosedReaderReadsNothing/Sqlite. Such names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Both, EngineTest, ::testing::Values(Engine{"Sqlite", L".db3"}, Engine{"SqlCe", L".sdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the SQLite engine ----------------------------------------------------------

class SqliteEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.Open(L"\\ZRPda\\Modules\\base.db3", L"");
        ASSERT_TRUE(conn.IsOpen());
    }
    CSqliteConnection conn;
};

TEST_F(SqliteEngineTest, OpeningAMissingFileCreatesIt) {
    EXPECT_TRUE(std::filesystem::exists(Host(L"\\ZRPda\\Modules\\base.db3")));
    // Checks the file by its host path and not through conn, so the answer does not depend on the
    // class under test.
    EXPECT_EQ(dbtest::Sqlite3(Host(L"\\ZRPda\\Modules\\base.db3"), "PRAGMA integrity_check;"), "ok\n");
}

TEST_F(SqliteEngineTest, GetdateBecomesLocalTimeEverywhereButNotInLowerCase) {
    // Two calls in upper case show that more than the first is replaced; the lower-case text in
    // quotes has to stay as it is.
    CDbCommand* cmd = conn.CreateCommand(L"SELECT GETDATE(), GETDATE(), 'getdate()'");
    EXPECT_EQ(cmd->GetSql(),
              L"SELECT datetime('now','localtime'), datetime('now','localtime'), 'getdate()'");
}

TEST_F(SqliteEngineTest, OnePreparedStatementRunsAgainWithNewValues) {
    conn.CreateCommand(L"CREATE TABLE T (ID int, NAME text)")->Execute();
    CDbCommand* cmd = conn.CreateCommand(L"INSERT INTO T (ID, NAME) VALUES (?, ?)");
    cmd->SetParam(0u, 1);
    cmd->SetParam(1u, L"a");
    cmd->Execute();
    // New values and a second Execute are enough here, with no CreateCommand in between. The SqlCe
    // engine refuses this with "invalid sql".
    cmd->SetParam(0u, 2);
    cmd->SetParam(1u, L"b");
    cmd->Execute();
    EXPECT_EQ(dbtest::Sqlite3(Host(L"\\ZRPda\\Modules\\base.db3"), "SELECT ID, NAME FROM T ORDER BY ID;"),
              "1|a\n2|b\n");
}

TEST_F(SqliteEngineTest, FailedPrepareNamesTheCodeOnly) {
    try {
        // CreateCommand already throws, since the text is parsed there; no Execute is needed to
        // see the error.
        conn.CreateCommand(L"SELEKT 1");
        FAIL();
    } catch (const CDatabaseException& e) {
        // Nothing follows the colon: the message has the code's name and number but no text from
        // SQLite.
        EXPECT_STREQ(e.GetMessage(), L"sqlite db parse sql fail[SQLITE_ERROR[1]: ]");
    }
}

TEST_F(SqliteEngineTest, CodeNamesOutsideTheTableAreUnknown) {
    EXPECT_STREQ(CppSQLite3Exception::CodeName(0), "SQLITE_OK");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(25), "SQLITE_RANGE");
    EXPECT_STREQ(CppSQLite3Exception::CodeName(101), "SQLITE_DONE");
    // A number of the wrapper's own, which has a name in the same table.
    EXPECT_STREQ(CppSQLite3Exception::CodeName(1000), "CPPSQLITE_ERROR");
    // 266 is 256 + 10, with the primary code 10 in the low byte. The lookup takes the whole
    // number, so it finds no name and prints the number instead.
    CppSQLite3Exception e(266, "disk I/O error");  // an extended I/O code
    EXPECT_STREQ(e.ErrorMessage(), "UNKNOWN_ERROR[266]: disk I/O error");
}

TEST_F(SqliteEngineTest, SecondBeginFailsAndTheFirstStaysActive) {
    conn.CreateCommand(L"CREATE TABLE T (ID int)")->Execute();
    ASSERT_TRUE(conn.BeginTransaction());
    // The SQLite connection answers a second begin with false; the SqlCe one answers true, see
    // BeginTwiceDoesNotNestAndOneCommitEnds.
    EXPECT_FALSE(conn.BeginTransaction());
    conn.CreateCommand(L"INSERT INTO T (ID) VALUES (1)")->Execute();
    conn.Rollback();
    CDataReader* r = conn.CreateCommand(L"SELECT COUNT(*) FROM T")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    // Had the failed begin ended the first transaction, the insert would have been committed at
    // once and the count would be 1.
    EXPECT_EQ(r->GetInt(0), 0);
}

TEST_F(SqliteEngineTest, EmptyResultReadsNothingAndHasNoColumns) {
    conn.CreateCommand(L"CREATE TABLE T (ID int)")->Execute();
    CDataReader* r = conn.CreateCommand(L"SELECT ID FROM T")->ExecuteReader();
    EXPECT_FALSE(r->Read());
    try {
        // Once Read has found no row, asking for columns throws, although the statement names one.
        // A closed SqlCe reader gives 0 instead.
        r->GetColumnCount();
        FAIL();
    } catch (const CDatabaseException& e) {
        EXPECT_STREQ(e.GetMessage(), L"invalid database CppSQLite3Query");
    }
}

TEST_F(SqliteEngineTest, ReaderRunsAgainFromTheStart) {
    conn.CreateCommand(L"CREATE TABLE T (ID int)")->Execute();
    conn.CreateCommand(L"INSERT INTO T VALUES (1)")->Execute();
    conn.CreateCommand(L"INSERT INTO T VALUES (2)")->Execute();
    CDbCommand* cmd = conn.CreateCommand(L"SELECT ID FROM T ORDER BY ID");
    CDataReader* r = cmd->ExecuteReader();
    ASSERT_TRUE(r->Read());
    // Row 1 was already taken, so a reader that went on from there would give 2 below.
    r = cmd->ExecuteReader();  // the first reader is gone; this one starts over
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 1);
    EXPECT_EQ(r->GetColumnCount(), 1);
}

TEST_F(SqliteEngineTest, TextSizeIsTheUtf8ByteCount) {
    conn.CreateCommand(L"CREATE TABLE T (NAME text)")->Execute();
    CDbCommand* cmd = conn.CreateCommand(L"INSERT INTO T VALUES (?)");
    cmd->SetParam(0u, L"北京x");
    cmd->Execute();
    CDataReader* r = conn.CreateCommand(L"SELECT NAME FROM T")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    unsigned type = 0, size = 0;
    ASSERT_TRUE(r->GetColumnType(0, &type, &size));
    // 3 is SQLite's type code for text.
    EXPECT_EQ(type, 3u);
    // The two Chinese characters take 3 bytes each in UTF-8 and the x takes 1: 3 + 3 + 1 = 7, for
    // 3 characters.
    EXPECT_EQ(size, 7u);
    // Room for two characters and the terminator, one too few for the text. The result is false,
    // yet the part that fits is kept; the SqlCe reader leaves an empty text in that case.
    wchar_t small[3];
    EXPECT_FALSE(r->GetString(0, small, 3));  // cut, never overrun
    EXPECT_STREQ(small, L"北京");
    // The same 7 bytes as they are stored, which shows that the parameter was written as UTF-8.
    EXPECT_EQ(dbtest::Sqlite3(Host(L"\\ZRPda\\Modules\\base.db3"), "SELECT hex(NAME) FROM T;"), "E58C97E4BAAC78\n");
}

// ---- the business-database engine --------------------------------------------------

class SqlCeEngineTest : public dbtest::ComTest {
protected:
    void SetUp() override {
        dbtest::ComTest::SetUp();
        conn.Open(L"\\ZRPda\\Modules\\biz.sdf", L"zq");
        ASSERT_TRUE(conn.IsOpen());
    }
    // conn is a member and would be destroyed only after TearDown, so it is closed by hand before
    // the base class tears down.
    void TearDown() override {
        conn.Close();
        dbtest::ComTest::TearDown();
    }
    CSqlCeConnection conn;
};

TEST_F(SqlCeEngineTest, MissingFileIsCreatedWithThePasswordThenOpened) {
    // SetUp has opened a file that did not exist, and the log line shows that the open went
    // through creation.
    EXPECT_NE(dbtest::LogText().find("[创建SQLCE数据库] ----------------创建成功----------------------"),
              std::string::npos);
    std::string bytes = dbtest::ReadBytes(Host(L"\\ZRPda\\Modules\\biz.sdf"));
    EXPECT_FALSE(bytes.empty());
    // Searched with its quotes: the check is for the password as a quoted literal, not for the two
    // letters alone.
    EXPECT_EQ(bytes.find("'zq'"), std::string::npos);
    CSqlCeConnection wrong;
    wrong.Open(L"\\ZRPda\\Modules\\biz.sdf", L"other");
    EXPECT_FALSE(wrong.IsOpen());  // a wrong password leaves it closed, without an exception
}

TEST_F(SqlCeEngineTest, TextIsTrimmedAndAStatementRunsOnce) {
    CDbCommand* cmd = conn.CreateCommand(L"  CREATE TABLE T (ID int)\r\n");
    // The blanks in front and the line break at the end are gone, while the inside of the text is
    // unchanged.
    EXPECT_EQ(cmd->GetSql(), L"CREATE TABLE T (ID int)");
    cmd->Execute();
    cmd = conn.CreateCommand(L"INSERT INTO T (ID) VALUES (?)");
    cmd->SetParam(0u, 1);
    cmd->Execute();
    try {
        // Nothing was created or bound since the last run. A caller that wants to repeat a
        // statement must go through CreateCommand again.
        cmd->Execute();
        FAIL();
    } catch (const CDatabaseException& e) {
        EXPECT_STREQ(e.GetMessage(), L"invalid sql");
    }
}

TEST_F(SqlCeEngineTest, BeginTwiceDoesNotNestAndOneCommitEnds) {
    conn.CreateCommand(L"CREATE TABLE T (ID int)")->Execute();
    EXPECT_TRUE(conn.BeginTransaction());
    // True although a transaction is already running, but nothing is counted: the one Commit below
    // ends it for both calls.
    EXPECT_TRUE(conn.BeginTransaction());
    conn.CreateCommand(L"INSERT INTO T (ID) VALUES (1)")->Execute();
    conn.Commit();
    EXPECT_FALSE(conn.InTransaction());
    conn.Rollback();  // nothing left to roll back
    CDataReader* r = conn.CreateCommand(L"SELECT COUNT(*) FROM T")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    // The row survives the late Rollback, so that call did nothing to the committed data.
    EXPECT_EQ(r->GetInt(0), 1);
}

TEST_F(SqlCeEngineTest, FailedCommitEndsTheTransaction) {
    conn.CreateCommand(L"CREATE TABLE T (ID int)")->Execute();
    ASSERT_TRUE(conn.BeginTransaction());
    conn.CreateCommand(L"INSERT INTO T (ID) VALUES (1)")->Execute();
    // Set after the insert, so that only the commit meets the failure.
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Commit, E_FAIL);
    EXPECT_ANY_THROW(conn.Commit());
    // The exception must not leave the connection inside a transaction. The count of 0 below shows
    // that the row was dropped along with it.
    EXPECT_FALSE(conn.InTransaction());
    CDataReader* r = conn.CreateCommand(L"SELECT COUNT(*) FROM T")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 0);
    oslayer::sqlce::ClearInjectedFailures();
}

TEST_F(SqlCeEngineTest, ColumnTypesAndSizesAsTheProviderReports) {
    conn.CreateCommand(L"CREATE TABLE V (N nchar(5), W nvarchar(8), I int, B bigint, D datetime, M money)")->Execute();
    conn.CreateCommand(
            L"INSERT INTO V (N, W, I, B, D, M) VALUES ('ab', 'xy', 3, 4, '2014-03-01 08:05:09', 12.5)")
        ->Execute();
    CDataReader* r = conn.CreateCommand(L"SELECT N, W, I, B, D, M FROM V")->ExecuteReader();
    ASSERT_TRUE(r->Read());
    // Text sizes are the declared length plus the terminator, whatever is stored: nchar(5) gives 6
    // and nvarchar(8) gives 9, though 'xy' has two characters. The other types give their size in
    // bytes.
    struct Column {
        int col;
        unsigned type;
        unsigned size;
    } columns[] = {
        {0, DBTYPE_WSTR, 6}, {1, DBTYPE_WSTR, 9}, {2, DBTYPE_I4, 4}, {3, DBTYPE_I8, 8}, {4, DBTYPE_DBTIMESTAMP, 16},
        {5, DBTYPE_CY, 8},
    };
    for (const Column& c : columns) {
        unsigned type = 0, size = 0;
        ASSERT_TRUE(r->GetColumnType(c.col, &type, &size)) << c.col;
        EXPECT_EQ(type, c.type) << c.col;
        EXPECT_EQ(size, c.size) << c.col;
    }
    wchar_t text[7];
    // 6 is an exact fit: five characters and the terminator.
    EXPECT_TRUE(r->GetString(0, text, 6));
    EXPECT_STREQ(text, L"ab   ");  // nchar comes back padded
    // One place too few gives false and an empty text, not a cut one as with SQLite.
    EXPECT_FALSE(r->GetString(0, text, 5));
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(r->GetInt(3), 0);  // bigint is no 4-byte integer
    EXPECT_EQ(r->GetInt64(3), 4);
    wchar_t when[20];
    // The time has 19 characters, so 20 places are the least that work; the same call with 19
    // fails below.
    EXPECT_TRUE(r->GetDTM(4, when, 20));
    EXPECT_STREQ(when, L"2014-03-01 08:05:09");
    EXPECT_FALSE(r->GetDTM(4, when, 19));
    EXPECT_DOUBLE_EQ(r->GetDouble(5), 12.5);
    EXPECT_TRUE(r->IsDBNull(6));  // beyond the last column
    r->Close();
    EXPECT_FALSE(r->Read());
    // After Close the column count is 0 and nothing is thrown.
    EXPECT_EQ(r->GetColumnCount(), 0);
}

TEST_F(SqlCeEngineTest, AggregatesReportTheirTypes) {
    conn.CreateCommand(L"CREATE TABLE A (B bigint, I int)")->Execute();
    conn.CreateCommand(L"INSERT INTO A (B, I) VALUES (5, 6)")->Execute();
    // COUNT gives a 4-byte integer even over the bigint column, while MAX takes the type of its
    // column: 8 bytes for B and 4 for I. A caller has to pick GetInt or GetInt64 accordingly.
    struct Case {
        const wchar_t* sql;
        unsigned type;
    } cases[] = {
        {L"SELECT COUNT(*) FROM A", DBTYPE_I4},
        {L"SELECT COUNT(B) FROM A", DBTYPE_I4},
        {L"SELECT MAX(B) FROM A", DBTYPE_I8},
        {L"SELECT MAX(I) FROM A", DBTYPE_I4},
        {L"SELECT GETDATE() FROM A", DBTYPE_DBTIMESTAMP},
    };
    for (const Case& c : cases) {
        CDataReader* r = conn.CreateCommand(c.sql)->ExecuteReader();
        ASSERT_TRUE(r->Read()) << dbtest::U8(c.sql);
        unsigned type = 0, size = 0;
        ASSERT_TRUE(r->GetColumnType(0, &type, &size));
        EXPECT_EQ(type, c.type) << dbtest::U8(c.sql);
    }
}

}  // namespace
