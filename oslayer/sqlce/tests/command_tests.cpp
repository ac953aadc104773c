// Commands: parameters through accessors, rows affected, one statement per
// command, and SQLite's errors as the provider's HRESULTs.
#include <gtest/gtest.h>

#include <fstream>

#include "oledb_client.h"
#include "oslayer/files.h"

using namespace sqlcetest;

namespace {

// Gives each test a new database with one table whose constraints the tests rely on: uuid must be
// unique, headinf must not be null, and submitNum may be left out. Members are destroyed in
// reverse order, so the client goes before the COM scope it was made in.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewDatabase();
        ASSERT_EQ(S_OK, db.Open(path));
        ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE T_PDA_UNSENDSCANDATA (uuid nvarchar(64) PRIMARY KEY, "
                                L"headinf nvarchar(200) NOT NULL, submitNum int)"));
    }

    ComScope com;
    std::wstring path;
    Client db;
};

// Sends one value of each bound type through an INSERT and reads it back, which covers the
// conversion in both directions. The parameters stand in the same order as the table's columns, so
// column n of the result belongs to parameter n.
TEST_F(Commands, ParametersOfEveryTypeTheSystemBinds) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE p (i2 smallint, i4 int, r4 real, r8 float, cy money, b bit, i1 int, "
                            L"u1 tinyint, i8 bigint, g uniqueidentifier, s nvarchar(20), ts datetime, n nvarchar(5))"));
    GUID g = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    // The fraction is 0, and the fields fill the structure without padding, so the two timestamps
    // can be compared below as raw bytes.
    DBTIMESTAMP ts = {2014, 3, 1, 8, 5, 9, 0};
    std::vector<Param> params = {
        Scalar(DBTYPE_I2, int16_t(-7)),
        Scalar(DBTYPE_I4, int32_t(123456)),
        Scalar(DBTYPE_R4, 2.5f),
        Scalar(DBTYPE_R8, 0.125),
        Scalar(DBTYPE_CY, int64_t(125000)),
        Scalar(DBTYPE_BOOL, VARIANT_TRUE),
        Scalar(DBTYPE_I1, int8_t(-2)),
        Scalar(DBTYPE_UI1, uint8_t(250)),
        Scalar(DBTYPE_I8, int64_t(1) << 40),
        Scalar(DBTYPE_GUID, g),
        Text(L"O'Neil 中文"),
        Scalar(DBTYPE_DBTIMESTAMP, ts),
        Text(nullptr),
    };
    DBROWCOUNT affected = 0;
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO p VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", params, &affected));
    EXPECT_EQ(1, affected);
    Result r = db.Query(L"SELECT * FROM p");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(-7, r.Get<int16_t>(0, 0));
    EXPECT_EQ(123456, r.Get<int32_t>(0, 1));
    EXPECT_FLOAT_EQ(2.5f, r.Get<float>(0, 2));
    EXPECT_DOUBLE_EQ(0.125, r.Get<double>(0, 3));
    // A currency value is an integer scaled by 10000, so 125000 stands for 12.5 and must come back
    // unscaled.
    EXPECT_EQ(125000, r.Get<int64_t>(0, 4));
    EXPECT_EQ(VARIANT_TRUE, r.Get<VARIANT_BOOL>(0, 5));
    // The value was bound as a one-byte integer but the column is an int, so it is read back with
    // four bytes; the sign must survive the widening.
    EXPECT_EQ(-2, r.Get<int32_t>(0, 6));
    EXPECT_EQ(250, r.Get<uint8_t>(0, 7));
    // The value 2^40 does not fit in 32 bits, so a conversion that narrowed it on the way would
    // show here.
    EXPECT_EQ(int64_t(1) << 40, r.Get<int64_t>(0, 8));
    EXPECT_TRUE(IsEqualGUID(g, r.Get<GUID>(0, 9)));
    EXPECT_EQ(L"O'Neil 中文", r.String(0, 10));
    DBTIMESTAMP back = r.Get<DBTIMESTAMP>(0, 11);
    EXPECT_EQ(0, std::memcmp(&ts, &back, sizeof ts));
    // The null text must come back as a null status rather than as an empty string.
    EXPECT_EQ(DBSTATUS_S_ISNULL, r.Status(0, 12));
}

// The INSERT names its columns in another order than the table does. Binding by table order would
// put 1 into uuid, so the test shows that the first parameter goes to the first question mark.
TEST_F(Commands, ParameterIndexesMapToOrdinalsInOrder) {
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA (submitNum, uuid, headinf) VALUES (?, ?, ?)",
                            {Scalar(DBTYPE_I4, int32_t(1)), Text(L"u-1"), Text(L"head")}));
    Result r = db.Query(L"SELECT uuid, headinf, submitNum FROM T_PDA_UNSENDSCANDATA WHERE uuid = ?", {Text(L"u-1")});
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(L"head", r.String(0, 1));
    EXPECT_EQ(1, r.Get<int32_t>(0, 2));
}

// The rows are u0, u1 and u2. The UPDATE leaves out u0 and affects 2; the DELETE has no condition
// and affects 3.
TEST_F(Commands, RowsAffected) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES ('u" + std::to_wstring(i) + L"', 'h', 1)"));
    DBROWCOUNT affected = 0;
    ASSERT_EQ(S_OK, db.Exec(L"UPDATE T_PDA_UNSENDSCANDATA SET submitNum = 2 WHERE uuid <> 'u0'", {}, &affected));
    EXPECT_EQ(2, affected);
    ASSERT_EQ(S_OK, db.Exec(L"DELETE FROM T_PDA_UNSENDSCANDATA", {}, &affected));
    EXPECT_EQ(3, affected);
}

// A command with two statements must be refused before either runs: the table named in the DROP is
// still there afterwards, and table a was never created.
TEST_F(Commands, OneStatementPerCommand) {
    std::wstring error;
    EXPECT_EQ(DB_E_MULTIPLESTATEMENTS,
              db.Exec(L"CREATE TABLE a (x int); DROP TABLE T_PDA_UNSENDSCANDATA", {}, nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(S_OK, db.Query(L"SELECT COUNT(*) FROM T_PDA_UNSENDSCANDATA").hr);
    EXPECT_EQ(DB_E_NOTABLE, db.Query(L"SELECT * FROM a").hr);
    // A trailing semicolon is one statement; so is one inside a text.
    EXPECT_EQ(S_OK, db.Exec(L"ALTER TABLE [T_PDA_UNSENDSCANDATA] ADD versionNo NVARCHAR(16);"));
    // One semicolon is inside a text and the other in a trailing comment, so neither may be taken
    // for the end of a statement.
    EXPECT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA (uuid, headinf) VALUES ('x', 'a;b') -- c; d"));
}

// Runs statements that must fail and compares the provider's code for each. The first row makes
// the repeated key 'dup' a violation, and the checks after the loop show that the refused
// statements left tables and rows as they were.
TEST_F(Commands, SqliteErrorsAsProviderResults) {
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES ('dup', 'h', 1)"));
    struct Case {
        const wchar_t* sql;
        HRESULT hr;
    };
    const Case cases[] = {
        {L"SELEC 1", DB_E_ERRORSINCOMMAND},
        {L"SELECT nosuchcolumn FROM T_PDA_UNSENDSCANDATA", DB_E_ERRORSINCOMMAND},
        {L"SELECT * FROM T_PDA_MISSING", DB_E_NOTABLE},
        {L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES ('dup', 'h', 1)", DB_E_INTEGRITYVIOLATION},
        {L"INSERT INTO T_PDA_UNSENDSCANDATA (uuid) VALUES ('no-head')", DB_E_INTEGRITYVIOLATION},
        {L"SELECT * FROM __sqlce_meta", DB_SEC_E_PERMISSIONDENIED},
        {L"UPDATE __sqlce_meta SET value = ''", DB_SEC_E_PERMISSIONDENIED},
        {L"DROP TABLE __sqlce_meta", DB_SEC_E_PERMISSIONDENIED},
        {L"PRAGMA writable_schema = 1", DB_SEC_E_PERMISSIONDENIED},
        {L"ATTACH DATABASE 'other.db' AS other", DB_SEC_E_PERMISSIONDENIED},
        {L"BEGIN TRANSACTION", DB_SEC_E_PERMISSIONDENIED},
        {L"SELECT DATEDIFF(month, '2014-01-01', '2014-02-01')", DB_E_ERRORSINCOMMAND},
        // A tokenizer is a raw pointer: registering one from SQL crashes the
        // process, asking for one hands out a library address.
        {L"SELECT fts3_tokenizer('probe', X'4141414141414141')", DB_E_ERRORSINCOMMAND},
        {L"CREATE VIRTUAL TABLE ft USING fts3(tokenize=probe)", DB_SEC_E_PERMISSIONDENIED},
        {L"CREATE VIRTUAL TABLE ft USING fts4(body)", DB_SEC_E_PERMISSIONDENIED},
        {L"SELECT hex(fts3_tokenizer('simple'))", DB_E_ERRORSINCOMMAND},
        // The table list behind information_schema.tables is read only.
        {L"DROP TABLE temp.__sqlce_tables", DB_SEC_E_PERMISSIONDENIED},
        {L"DELETE FROM information_schema.tables", DB_SEC_E_PERMISSIONDENIED},
        {L"ALTER TABLE temp.__sqlce_tables RENAME TO x", DB_SEC_E_PERMISSIONDENIED},
    };
    for (const Case& c : cases) {
        // The trace names the failing statement. Copying wide characters one by one into a narrow
        // string works because the statements are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.sql, c.sql + wcslen(c.sql)));
        std::wstring error;
        EXPECT_EQ(c.hr, db.Exec(c.sql, {}, nullptr, &error)) << std::string(error.begin(), error.end());
        EXPECT_FALSE(error.empty());
        // Reading the first character is valid even for an empty message, since a string's
        // terminator can be read at index size().
        EXPECT_NE(L'<', error[0]);
    }
    Result tables = db.Query(L"SELECT table_name FROM information_schema.tables");
    ASSERT_EQ(S_OK, tables.hr) << std::string(tables.error.begin(), tables.error.end());
    // Just the fixture's table is listed, so the provider's own tables stay hidden and none of the
    // cases left a new one behind.
    EXPECT_EQ(1u, tables.rows.size());
    EXPECT_EQ(1u, db.Query(L"SELECT uuid FROM T_PDA_UNSENDSCANDATA").rows.size());
}

// Walks one command through its states: executed without text, given a text in an unknown dialect,
// given a valid text, and executed without its parameter.
TEST_F(Commands, CommandStates) {
    Ptr<ICommandText> command;
    ASSERT_EQ(S_OK, db.session()->CreateCommand(nullptr, IID_ICommandText, command.outUnknown()));
    EXPECT_EQ(DB_E_NOCOMMAND, command->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr));
    EXPECT_EQ(DB_E_DIALECTNOTSUPPORTED, command->SetCommandText(GUID_NULL, L"SELECT 1"));
    ASSERT_EQ(S_OK, command->SetCommandText(DBGUID_DEFAULT, L"SELECT uuid FROM T_PDA_UNSENDSCANDATA WHERE uuid = ?"));
    LPOLESTR text = nullptr;
    GUID dialect = GUID_NULL;
    ASSERT_EQ(S_OK, command->GetCommandText(&dialect, &text));
    EXPECT_EQ(std::wstring(L"SELECT uuid FROM T_PDA_UNSENDSCANDATA WHERE uuid = ?"), text);
    EXPECT_TRUE(IsEqualGUID(DBGUID_DEFAULT, dialect));
    // GetCommandText returns a copy that the caller must free.
    CoTaskMemFree(text);
    // A statement with a parameter needs a value for it.
    Ptr<IUnknown> rowset;
    EXPECT_EQ(DB_E_PARAMNOTOPTIONAL, command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset.out()));
    EXPECT_FALSE(rowset);
    Ptr<IUnknown> session;
    ASSERT_EQ(S_OK, command->GetDBSession(IID_IUnknown, session.out()));
    // Interface pointers of one object may differ, so both sides are asked for IUnknown, the
    // pointer COM keeps the same for an object.
    Ptr<IUnknown> expected;
    db.session()->QueryInterface(IID_IUnknown, expected.outVoid());
    EXPECT_EQ(expected.get(), session.get());
}

// An injected failure is used up by the first Execute it meets. The INSERT fails with the given
// code and adds no row, and the same INSERT then succeeds, which it could not if the row had been
// stored or the failure were still set.
TEST_F(Commands, InjectedExecuteFailure) {
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Execute, E_FAIL);
    std::wstring error;
    EXPECT_EQ(E_FAIL, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES ('a', 'h', 1)", {}, nullptr, &error));
    EXPECT_EQ(L"injected failure", error);
    EXPECT_EQ(0u, db.Query(L"SELECT * FROM T_PDA_UNSENDSCANDATA").rows.size());
    EXPECT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES ('a', 'h', 1)"));
}

// Damages the file while the connection stays open, so the checks made on opening cannot catch it
// and the error has to come from running the query.
TEST_F(Commands, DamageFoundWhileRunningGivesEFail) {
    Ptr<ITransactionLocal> tx = db.Transactions();
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    // 300 rows of 190 characters take at least 57000 bytes, so the table reaches past offset
    // 40960, where the damage begins.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO T_PDA_UNSENDSCANDATA VALUES (?, ?, 1)",
                                {Text(std::to_wstring(i).c_str()), Text(std::wstring(190, L'h').c_str())}));
    ASSERT_EQ(S_OK, tx->Commit(FALSE, XACTTC_SYNC, 0));
    // Damage the file under the open connection and bump the header's change
    // counter, so the connection reads the pages again.
    {
        // Opening for both input and output keeps the existing content. The stream is closed at
        // the end of the block, which puts the changes into the file before the query runs.
        std::fstream f(oslayer::files::HostPath(path), std::ios::in | std::ios::out | std::ios::binary);
        // The junk covers 16384 bytes from offset 40960, four pages at SQLite's default page size
        // of 4096, and leaves the header and the first pages readable.
        f.seekp(4096 * 10);
        std::string junk(4096 * 4, '\x33');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        f.seekg(24);
        unsigned char counter[4];
        f.read(reinterpret_cast<char*>(counter), 4);
        // The counter is stored with its high byte first, so index 3 is the lowest byte. A wrap
        // from 255 to 0 does no harm, as the value only has to differ from the one the connection
        // remembers.
        counter[3] = static_cast<unsigned char>(counter[3] + 1);
        f.seekp(24);
        f.write(reinterpret_cast<char*>(counter), 4);
    }
    // MAX(headinf) forces a read of the table's own pages, because headinf has no index; a bare
    // COUNT(*) could be answered from the index on uuid and might miss the damage.
    Result r = db.Query(L"SELECT COUNT(*), MAX(headinf) FROM T_PDA_UNSENDSCANDATA");
    EXPECT_EQ(E_FAIL, r.hr);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
