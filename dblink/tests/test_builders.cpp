// The SQL texts of the single-row and batch builders and of the quoting
// functions, as one table of cases; and what the log shows of a statement.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CTableBatchOperation.h"
#include "CTableOperation.h"
#include "SqlLog.h"
#include "SqlQuote.h"
#include "SqlValueText.h"
#include "DbTestSupport.h"

namespace {

// `build` runs only when the table is walked, and `name` tells which row failed.
struct Case {
    const char* name;
    std::function<std::wstring()> build;
    const wchar_t* expected;
};

std::wstring Insert() {
    CTableInsert op(L"T", false);
    op.PushStr(L"NAME", L"O'Neil");
    op.Push(L"AGE", 30);
    op.PushNull(L"NOTE");
    return op.ToSQL();
}

std::wstring UpdateWithWhere() {
    CTableUpdate op(L"T", false);
    op.Push(L"taskStatus", 2);
    op.GetWhere() << L"ID=5";
    return op.ToSQL();
}

// The condition given to SetWhere replaces the one streamed before it, so ID=2 must not appear.
std::wstring SetWhereWins() {
    CTableDelete op(L"T", false);
    op.GetWhere() << L"ID=2";
    op.SetWhere(L"ID=1");
    return op.ToSQL();
}

std::wstring BoolsAndInts() {
    CTableInsert op(L"T", false);
    op.Push(L"FLAG", true);
    op.Push(L"N", 1);
    return op.ToSQL();
}

std::wstring Time() {
    SYSTEMTIME st{};
    st.wYear = 2017;
    st.wMonth = 3;
    st.wDay = 10;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 34;
    st.wMilliseconds = 250;
    CTableInsert op(L"T", false);
    op.Push(L"AT", st);
    return op.ToSQL();
}

// Data4 starts with 0x12, 0x34, two unlike bytes, so the expected 3412 shows that the pair is
// swapped.
std::wstring Guid() {
    GUID g{0x01020304, 0x0506, 0x0708, {0x12, 0x34, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}};
    CTableInsert op(L"T", false);
    op.Push(L"UUID", g);
    return op.ToSQL();
}

std::wstring Numbers() {
    CTableInsert op(L"T", false);
    // 1 << 40 is 1099511627776, beyond 32 bits, so a cut to int would show.
    op.Push(L"BIG", static_cast<__int64>(1) << 40);
    op.Push(L"D", 0.1);
    op.Push(L"E", 1234567.0);
    op.Push(L"F", 2.5f);
    // Push writes this text as it stands, so GETDATE() stays a call; PushStr would quote it.
    op.Push(L"RAW", L"GETDATE()");
    op.PushStr(L"A", "narrow");
    // A null text must give '' and not NULL; the cast picks the wide overload.
    op.PushStr(L"NUL", static_cast<const wchar_t*>(nullptr));
    return op.ToSQL();
}

// One row tests both calls: if the second text differs, the marker comes back and cannot match.
std::wstring SameBuilderTwice() {
    CTableUpdate op(L"T", false);
    op.Push(L"A", 1);
    op.GetWhere() << L"ID=1";
    std::wstring first = op.ToSQL();
    op.GetWhere() << L" OR ID=2";  // not seen: the condition was taken
    return first == op.ToSQL() ? first : L"<changed>";
}

std::wstring ClearedUpdate() {
    CTableUpdate op(L"T", false);
    op.Push(L"A", 1);
    op.GetWhere() << L"ID=1";
    // Called for its effect: the condition is taken into the builder here, so Clear has to drop
    // the taken condition as well as the column.
    op.ToSQL();
    op.Clear();
    op.Push(L"B", 2);
    return op.ToSQL();
}

// The four texts are joined, so the expected empty text holds only if each of them is empty
// although a column was pushed.
std::wstring NoSqlKinds() {
    std::wstring all;
    CTableSelect s(L"T", true);
    CTableInsOrUpd u(L"T", true);
    CTableSQL q(L"T", true);
    CTableCheck c(L"T", true);
    for (CTableOperation* op : std::initializer_list<CTableOperation*>{&s, &u, &q, &c}) {
        op->Push(L"A", 1);
        all += op->ToSQL();
    }
    return all;
}

// Fills two rows with the same columns in the same order; BeginRow comes before each row's values.
// A template, because insert and update batches are both passed through it.
template <class Batch>
void TwoRows(Batch& op) {
    op.BeginRow();
    op.Push(L"ID", 1);
    op.PushStr(L"NAME", L"a");
    op.BeginRow();
    op.Push(L"ID", 2);
    op.PushStr(L"NAME", L"b");
}

std::wstring BatchInsert() {
    CTableBatchInsert op(L"T", false);
    TwoRows(op);
    return op.ToSQL();
}

// ID is the key: it stays in the sub-query and in the WHERE, but SET must list only NAME.
std::wstring BatchUpdate() {
    CTableBatchUpdate op(L"T", L"ID", false);
    TwoRows(op);
    return op.ToSQL();
}

// A single row needs no UNION ALL; it also takes a narrow text and a NULL through the batch.
std::wstring BatchUpdateNarrow() {
    CTableBatchUpdate op(L"T", L"ID", false);
    op.BeginRow();
    op.Push(L"ID", 1);
    op.PushStr(L"V", "v");
    op.PushNull(L"N");
    return op.ToSQL();
}

std::wstring BatchDelete() {
    CTableBatchDelete op(L"T", false);
    op.PushStr(L"x");
    op.PushStr(std::string("y"));
    return op.ToSQL();
}

// After clearing, z must be the first term again, with no x and no leading "or".
std::wstring BatchDeleteAfterClear() {
    CTableBatchDelete op(L"T", false);
    op.PushStr(L"x");
    op.ClearSubQuery();
    op.PushStr(L"z");
    return op.ToSQL();
}

// The row after the clear counts as the first again: it names its column with AS, and NAME is gone
// from the column list.
std::wstring BatchAfterClear() {
    CTableBatchInsert op(L"T", false);
    TwoRows(op);
    op.ClearSubQuery();
    op.BeginRow();
    op.Push(L"ID", 3);
    return op.ToSQL();
}

// Exactly one blank stands for empty and gives ''; two blanks are kept as they are, and quotes are
// still doubled.
std::wstring BaseDataBlank() {
    CTableBatchInsert op(L"T", false);
    op.BeginRow();
    op.BaseDataPushStr(L"A", L" ");
    op.BaseDataPushStr(L"B", L"  ");
    op.BaseDataPushStr(L"C", L"it's");
    return op.ToSQL();
}

// The comparison is exact, so odd spacing such as the two blanks before SELECT is part of what is
// checked.
TEST(BuilderText, AsTheTableSays) {
    const Case cases[] = {
        {"insert", Insert, L"INSERT INTO T(NAME,AGE,NOTE) VALUES ('O''Neil',30,NULL)"},
        {"update", UpdateWithWhere, L"UPDATE T SET taskStatus=2 WHERE ID=5"},
        {"delete", [] { return CTableDelete(L"T", false).ToSQL(); }, L"DELETE FROM T"},
        {"set where wins", SetWhereWins, L"DELETE FROM T WHERE ID=1"},
        {"empty insert", [] { return CTableInsert(L"T", false).ToSQL(); }, L""},
        {"bools", BoolsAndInts, L"INSERT INTO T(FLAG,N) VALUES (1,1)"},
        {"time", Time, L"INSERT INTO T(AT) VALUES ('2017-03-10 08:05:34')"},
        {"guid", Guid, L"INSERT INTO T(UUID) VALUES ('01020304-0506-0708-3412-A1A2A3A4A5A6')"},
        {"numbers", Numbers,
         L"INSERT INTO T(BIG,D,E,F,RAW,A,NUL) VALUES (1099511627776,0.1,1.23457e+06,2.5,GETDATE(),'narrow','')"},
        {"same twice", SameBuilderTwice, L"UPDATE T SET A=1 WHERE ID=1"},
        {"cleared", ClearedUpdate, L"UPDATE T SET B=2"},
        {"no sql kinds", NoSqlKinds, L""},
        {"batch insert", BatchInsert, L"INSERT INTO T(ID,NAME)  SELECT 1 AS ID,'a' AS NAME UNION ALL SELECT 2,'b'"},
        {"batch update", BatchUpdate,
         L"UPDATE T SET NAME=A.NAME FROM ( SELECT 1 AS ID,'a' AS NAME UNION ALL SELECT 2,'b') A WHERE T.ID =A.ID"},
        {"batch update narrow", BatchUpdateNarrow,
         L"UPDATE T SET V=A.V,N=A.N FROM ( SELECT 1 AS ID,'v' AS V,NULL AS N) A WHERE T.ID =A.ID"},
        {"batch delete", BatchDelete, L"delete from  T where ID ='x' or ID ='y'"},
        {"batch delete cleared", BatchDeleteAfterClear, L"delete from  T where ID ='z'"},
        {"batch cleared", BatchAfterClear, L"INSERT INTO T(ID)  SELECT 3 AS ID"},
        {"base data blank", BaseDataBlank, L"INSERT INTO T(A,B,C)  SELECT '' AS A,'  ' AS B,'it''s' AS C"},
        {"quo esc", [] { return SqlQuoEsc(std::wstring(L"O'Neil")); }, L"'O''Neil'"},
        {"quo esc empty", [] { return SqlQuoEsc(std::wstring()); }, L"''"},
        {"quo esc null", [] { return SqlQuoEsc(static_cast<const wchar_t*>(nullptr)); }, L"''"},
        {"esc", [] { return SqlEsc(L"O'Neil"); }, L"O''Neil"},
        {"quo", [] { return SqlQuo(L"O'Neil"); }, L"'O'Neil'"},
        {"quo empty", [] { return SqlQuo(L""); }, L"''"},
        {"esc many", [] { return SqlEsc(L"''a'"); }, L"''''a''"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.build(), std::wstring(c.expected)) << c.name;
}

// The second constructor argument switches the check. With it the repeated NAME throws a
// std::wstring; without it both columns are written.
TEST(BuilderText, DuplicatedColumnThrowsOnlyWithTheCheck) {
    CTableInsert checked(L"T", true);
    checked.PushStr(L"NAME", L"a");
    try {
        checked.PushStr(L"NAME", L"b");
        FAIL() << "no exception";
    } catch (const std::wstring& text) {
        EXPECT_EQ(text, L"字段已存在NAME");
    }
    EXPECT_EQ(checked.ToSQL(), L"INSERT INTO T(NAME) VALUES ('a')");  // unchanged by the refused push

    CTableInsert unchecked(L"T", false);
    unchecked.PushStr(L"NAME", L"a");
    unchecked.PushStr(L"NAME", L"b");
    EXPECT_EQ(unchecked.ToSQL(), L"INSERT INTO T(NAME,NAME) VALUES ('a','b')");
}

// The quote after x is doubled, so the rest stays inside the literal.
TEST(BuilderText, PushedTextCannotChangeTheStatement) {
    CTableInsert op(L"T", false);
    op.PushStr(L"A", L"x'); DROP TABLE T; --");
    EXPECT_EQ(op.ToSQL(), L"INSERT INTO T(A) VALUES ('x''); DROP TABLE T; --')");
}

// The rows take the rules in turn: by position in VALUES, name = value, a value with a doubled
// quote, and UNION ALL lists. The last has no password column and must come back unchanged.
TEST(LoggedSql, PasswordValuesAreMasked) {
    struct Redact {
        const wchar_t* sql;
        const wchar_t* logged;
    } cases[] = {
        {L"INSERT INTO T_USER(CODE,PASSWORD,NAME) VALUES ('u1','s3cret','n')",
         L"INSERT INTO T_USER(CODE,PASSWORD,NAME) VALUES ('u1','***','n')"},
        {L"UPDATE T SET userPwd='s3cret', NAME='n' WHERE CODE='u1'",
         L"UPDATE T SET userPwd='***', NAME='n' WHERE CODE='u1'"},
        {L"SELECT * FROM T WHERE Passwd = 'it''s' AND A=1", L"SELECT * FROM T WHERE Passwd = '***' AND A=1"},
        {L"INSERT INTO T(ID,PWD)  SELECT 1 AS ID,'s' AS PWD UNION ALL SELECT 2,'t'",
         L"INSERT INTO T(ID,PWD)  SELECT 1 AS ID,'***' AS PWD UNION ALL SELECT 2,'***'"},
        {L"DELETE FROM T WHERE NAME LIKE '%a%'", L"DELETE FROM T WHERE NAME LIKE '%a%'"},
    };
    for (const Redact& c : cases) EXPECT_EQ(dblink::RedactSql(c.sql), std::wstring(c.logged)) << dbtest::U8(c.sql);
}

}  // namespace
