// Column types come back as the real provider reports them; schema code
// reads COUNT(...) as a 4-byte and MAX(bigint) as an 8-byte integer.
#include <gtest/gtest.h>

#include "oledb_client.h"

using namespace sqlcetest;

namespace {

// Checks the column types, sizes, flags and values that the provider reports for declared columns
// and for expressions. The fixture creates two tables: one shaped for the schema version queries
// and left empty, and "kinds", with one column per SQL type and a single row of known values. Most
// tests go through Client::Query, which returns column information, statuses and data together.
// The last two build their own accessor, because they need a binding that is too short or of a
// different type than the column.
class ColumnTypes : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewDatabase();
        ASSERT_EQ(S_OK, db.Open(path));
        // The bracketed names, the tab and the blank before the comma are part of what the SQL
        // handling must accept.
        ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE T_PDA_DATABASEPER ([ID] bigint NOT NULL,\t[ModuleName] nchar(32) ,"
                                L"[Per] bigint NOT NULL)"));
        ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE kinds (b bit, ti tinyint, si smallint, i int, bi bigint, r real, "
                                L"f float, m money, n numeric(10,2), d datetime, g uniqueidentifier, "
                                L"nc nchar(8), nv nvarchar(100), nt ntext, vb varbinary(16))"));
        // Several values need the full width of their type: 200 does not fit a signed byte, 70000
        // does not fit 16 bits, and 5000000000 does not fit 32 bits.
        ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO kinds VALUES (1, 200, -3, 70000, 5000000000, 1.5, 2.25, 12.5, "
                                L"1234.56, '2014-03-01 08:05:09', '12345678-9ABC-DEF0-1234-56789ABCDEF0', 'ab', "
                                L"'text', 'long text', X'0102')"));
    }

    ComScope com;
    std::wstring path;
    Client db;
};

// A query with a single result column, and the type and size expected for it. Sizes are in bytes
// for fixed-size types and binary data, but in characters for text.
struct TypeCase {
    const wchar_t* sql;
    DBTYPE type;
    DBLENGTH size;
};

TEST_F(ColumnTypes, ReportedAsTheProviderDoes) {
    // The types must come from the declarations and the expression, not from stored data:
    // T_PDA_DATABASEPER has no rows here, yet MAX of its bigint column is still DBTYPE_I8. An
    // alias or a table prefix must not change the type. The numeric size of 19 is the DB_NUMERIC
    // structure: precision, scale and sign take one byte each, the value 16. A timestamp takes 16:
    // six 2-byte fields and a 4-byte fraction.
    const TypeCase cases[] = {
        {L"SELECT COUNT(*) FROM kinds", DBTYPE_I4, 4},
        {L"SELECT   COUNT(table_name) AS Expr1 FROM  information_schema.tables WHERE (table_name = "
         L"'T_PDA_DATABASEPER')",
         DBTYPE_I4, 4},
        {L"SELECT Max(Per) FROM T_PDA_DATABASEPER where ModuleName = 'BusinessDB'", DBTYPE_I8, 8},
        {L"SELECT MAX([Per]) AS top FROM [T_PDA_DATABASEPER]", DBTYPE_I8, 8},
        {L"SELECT MIN(i) FROM kinds", DBTYPE_I4, 4},
        {L"SELECT SUM(m) FROM kinds", DBTYPE_CY, 8},
        {L"SELECT MAX(DISTINCT d) FROM kinds", DBTYPE_DBTIMESTAMP, 16},
        {L"SELECT ModuleName FROM T_PDA_DATABASEPER", DBTYPE_WSTR, 32},
        {L"SELECT ID FROM T_PDA_DATABASEPER", DBTYPE_I8, 8},
        {L"SELECT b FROM kinds", DBTYPE_BOOL, 2},
        {L"SELECT ti FROM kinds", DBTYPE_UI1, 1},
        {L"SELECT si FROM kinds", DBTYPE_I2, 2},
        {L"SELECT i AS renamed FROM kinds", DBTYPE_I4, 4},
        {L"SELECT kinds.bi FROM kinds", DBTYPE_I8, 8},
        {L"SELECT r FROM kinds", DBTYPE_R4, 4},
        {L"SELECT f FROM kinds", DBTYPE_R8, 8},
        {L"SELECT m FROM kinds", DBTYPE_CY, 8},
        {L"SELECT n FROM kinds", DBTYPE_NUMERIC, 19},
        {L"SELECT d FROM kinds", DBTYPE_DBTIMESTAMP, 16},
        {L"SELECT g FROM kinds", DBTYPE_GUID, 16},
        {L"SELECT nc FROM kinds", DBTYPE_WSTR, 8},
        {L"SELECT nv FROM kinds", DBTYPE_WSTR, 100},
        {L"SELECT nt FROM kinds", DBTYPE_WSTR, 536870911},
        {L"SELECT vb FROM kinds", DBTYPE_BYTES, 16},
        {L"SELECT GETDATE()", DBTYPE_DBTIMESTAMP, 16},
        {L"SELECT DATEDIFF(day, d, GETDATE()) FROM kinds", DBTYPE_I4, 4},
        {L"SELECT CAST(i AS nvarchar(10)) FROM kinds", DBTYPE_WSTR, 10},
        {L"SELECT 1", DBTYPE_I4, 4},
        {L"SELECT 'abc'", DBTYPE_WSTR, 3},
    };
    for (const TypeCase& c : cases) {
        // Adds the SQL text to a failure message, since all cases share the same checks. Narrowing
        // it character by character works because the statements are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.sql, c.sql + wcslen(c.sql)));
        Result r = db.Query(c.sql);
        ASSERT_EQ(S_OK, r.hr);
        ASSERT_EQ(1u, r.columns.size());
        EXPECT_EQ(c.type, r.columns[0].wType);
        EXPECT_EQ(c.size, r.columns[0].ulColumnSize);
    }
}

TEST_F(ColumnTypes, SchemaVersionQueriesReadBack) {
    // An empty table gives one row whose maximum is NULL.
    Result empty = db.Query(L"SELECT Max(Per) FROM T_PDA_DATABASEPER where ModuleName = 'BusinessDB'");
    ASSERT_EQ(1u, empty.rows.size());
    // NULL arrives as a status and not as a value, so a reader has to check the status before
    // using the number.
    EXPECT_EQ(DBSTATUS_S_ISNULL, empty.Status(0, 0));

    // The column list is in a different order than the declaration, so 7 must land in Per by name.
    // 'BusinessDB' has 10 characters in an nchar(32) column, and the WHERE clause below must still
    // match it.
    ASSERT_EQ(S_OK, db.Exec(L"insert into T_PDA_DATABASEPER(ID,Per,ModuleName) values(2, 7, 'BusinessDB' )"));
    Result max = db.Query(L"SELECT Max(Per) FROM T_PDA_DATABASEPER where ModuleName = 'BusinessDB'");
    ASSERT_EQ(1u, max.rows.size());
    EXPECT_EQ(DBSTATUS_S_OK, max.Status(0, 0));
    EXPECT_EQ(7, max.Get<int64_t>(0, 0));

    Result count = db.Query(L"SELECT   COUNT(table_name) AS Expr1 FROM  information_schema.tables WHERE "
                            L"(table_name = 'T_PDA_DATABASEPER')");
    ASSERT_EQ(1u, count.rows.size());
    // The catalog view must list the table exactly once, and COUNT is read as a 4-byte integer.
    EXPECT_EQ(1, count.Get<int32_t>(0, 0));
}

TEST_F(ColumnTypes, ValuesComeBackInTheirTypes) {
    // The indexes below follow this list and not the table. The ntext column is left out, so vb is
    // column 13.
    Result r = db.Query(L"SELECT b, ti, si, i, bi, r, f, m, n, d, g, nc, nv, vb FROM kinds");
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(S_OK, r.lastGetData);
    EXPECT_EQ(VARIANT_TRUE, r.Get<VARIANT_BOOL>(0, 0));
    EXPECT_EQ(200, r.Get<uint8_t>(0, 1));
    EXPECT_EQ(-3, r.Get<int16_t>(0, 2));
    EXPECT_EQ(70000, r.Get<int32_t>(0, 3));
    EXPECT_EQ(5000000000LL, r.Get<int64_t>(0, 4));
    EXPECT_FLOAT_EQ(1.5f, r.Get<float>(0, 5));
    EXPECT_DOUBLE_EQ(2.25, r.Get<double>(0, 6));
    EXPECT_EQ(125000, r.Get<int64_t>(0, 7));  // currency: value * 10000
    // 1234.56 with scale 2 is stored as the integer 123456, lowest byte first: 0x40, 0xE2, 0x01. A
    // sign of 1 means positive.
    DB_NUMERIC n = r.Get<DB_NUMERIC>(0, 8);
    EXPECT_EQ(10, n.precision);
    EXPECT_EQ(2, n.scale);
    EXPECT_EQ(1, n.sign);
    EXPECT_EQ(123456, n.val[0] | n.val[1] << 8 | n.val[2] << 16);
    DBTIMESTAMP ts = r.Get<DBTIMESTAMP>(0, 9);
    EXPECT_EQ(2014, ts.year);
    EXPECT_EQ(3, ts.month);
    EXPECT_EQ(1, ts.day);
    EXPECT_EQ(8, ts.hour);
    EXPECT_EQ(5, ts.minute);
    EXPECT_EQ(9, ts.second);
    EXPECT_EQ(16u, r.Length(0, 9));
    GUID g = r.Get<GUID>(0, 10);
    EXPECT_EQ(0x12345678u, g.Data1);
    EXPECT_EQ(0x9ABC, g.Data2);
    // The fourth group of the GUID text, 1234, becomes the first two bytes of Data4 in written
    // order, whereas the first three groups are read as whole numbers.
    EXPECT_EQ(0x12, g.Data4[0]);
    EXPECT_EQ(0x34, g.Data4[1]);
    // nchar is padded with blanks to its size.
    EXPECT_EQ(L"ab      ", r.String(0, 11));
    // The length is in bytes and counts the padding blanks, but not the terminator.
    EXPECT_EQ(8 * sizeof(wchar_t), r.Length(0, 11));
    EXPECT_EQ(L"text", r.String(0, 12));
    // Variable binary data is not padded: two bytes come back from a column declared for 16.
    EXPECT_EQ(2u, r.Length(0, 13));
}

TEST_F(ColumnTypes, NullabilityFollowsTheDeclaration) {
    // The table is empty, so the flags are checked on the column information alone.
    Result r = db.Query(L"SELECT ID, ModuleName FROM T_PDA_DATABASEPER");
    ASSERT_EQ(2u, r.columns.size());
    EXPECT_FALSE(r.columns[0].dwFlags & DBCOLUMNFLAGS_ISNULLABLE);
    // ModuleName is declared without NOT NULL and so allows NULL. As an nchar column it is also
    // marked as fixed length.
    EXPECT_TRUE(r.columns[1].dwFlags & DBCOLUMNFLAGS_ISNULLABLE);
    EXPECT_TRUE(r.columns[1].dwFlags & DBCOLUMNFLAGS_ISFIXEDLENGTH);
    EXPECT_EQ(L"ModuleName", r.names[1]);
    EXPECT_EQ(1u, r.columns[0].iOrdinal);
    EXPECT_EQ(2u, r.columns[1].iOrdinal);
}

TEST_F(ColumnTypes, NullsAndTruncation) {
    // Sets just one column, so every other column of the new row is NULL.
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO kinds (i) VALUES (1)"));
    Result r = db.Query(L"SELECT nv, i FROM kinds WHERE nv IS NULL");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(DBSTATUS_S_ISNULL, r.Status(0, 0));
    // The status is kept per column: a NULL in nv does not affect i in the same row.
    EXPECT_EQ(DBSTATUS_S_OK, r.Status(0, 1));

    // A text longer than the binding is cut, terminated and flagged.
    Ptr<ICommandText> command = db.Command(L"SELECT nv FROM kinds WHERE i = 70000");
    Ptr<IRowset> rowset;
    ASSERT_EQ(S_OK, command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset.outUnknown()));
    Ptr<IAccessor> accessor = rowset.As<IAccessor>(IID_IAccessor);
    // The buffer holds the length at offset 0, the status at 4 and the text from 8 on.
    DBBINDING b{};
    b.iOrdinal = 1;
    b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
    b.obLength = 0;
    b.obStatus = 4;
    b.obValue = 8;
    // Room for three characters including the terminator, so two characters of 'text' fit.
    b.cbMaxLen = 3 * sizeof(wchar_t);
    b.wType = DBTYPE_WSTR;
    HACCESSOR h = 0;
    ASSERT_EQ(S_OK, accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &h, nullptr));
    HROW row = 0;
    HROW* rows = &row;
    DBCOUNTITEM got = 0;
    ASSERT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    BYTE buffer[8 + 3 * sizeof(wchar_t)] = {};
    // Truncation is a success code: the shortened text is delivered, and the status tells that it
    // was cut.
    EXPECT_EQ(DB_S_ERRORSOCCURRED, rowset->GetData(row, h, buffer));
    DBSTATUS status;
    DBLENGTH length;
    std::memcpy(&status, buffer + 4, 4);
    std::memcpy(&length, buffer, 4);
    EXPECT_EQ(DBSTATUS_S_TRUNCATED, status);
    // The length reports the full four characters and not the two delivered, so a caller can tell
    // how large a buffer it needs.
    EXPECT_EQ(4 * sizeof(wchar_t), length);
    EXPECT_EQ(std::wstring(L"te"), reinterpret_cast<const wchar_t*>(buffer + 8));
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    accessor->ReleaseAccessor(h, nullptr);
}

TEST_F(ColumnTypes, ConversionsThatCannotBeMadeAreReportedPerColumn) {
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE loose (v nvarchar(10))"));
    // One string for each outcome: a number that fits, a text that is no number, and a number
    // above the 32-bit maximum of 2147483647.
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO loose VALUES ('12'), ('abc'), ('99999999999')"));
    Ptr<ICommandText> command = db.Command(L"SELECT v FROM loose");
    Ptr<IRowset> rowset;
    ASSERT_EQ(S_OK, command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset.outUnknown()));
    Ptr<IAccessor> accessor = rowset.As<IAccessor>(IID_IAccessor);
    DBBINDING b{};
    b.iOrdinal = 1;
    b.dwPart = DBPART_VALUE | DBPART_STATUS;
    b.obStatus = 0;
    b.obValue = 8;
    b.wType = DBTYPE_I4;
    HACCESSOR h = 0;
    ASSERT_EQ(S_OK, accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &h, nullptr));
    // In the order of the inserted rows.
    const DBSTATUS expected[] = {DBSTATUS_S_OK, DBSTATUS_E_CANTCONVERTVALUE, DBSTATUS_E_DATAOVERFLOW};
    for (DBSTATUS want : expected) {
        HROW row = 0;
        HROW* rows = &row;
        DBCOUNTITEM got = 0;
        ASSERT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
        BYTE buffer[16] = {};
        HRESULT hr = rowset->GetData(row, h, buffer);
        // The row has a single bound column, so when its conversion fails nothing is delivered and
        // GetData returns a failure code, unlike the truncation case above.
        EXPECT_EQ(want == DBSTATUS_S_OK ? S_OK : DB_E_ERRORSOCCURRED, hr);
        DBSTATUS status;
        std::memcpy(&status, buffer, 4);
        EXPECT_EQ(want, status);
        // The row has to be released in each pass, or the next GetNextRows would be refused.
        rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    }
    accessor->ReleaseAccessor(h, nullptr);
}

}  // namespace
