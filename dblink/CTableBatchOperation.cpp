/*
 * Builds one SQL statement that inserts, updates or deletes many rows. For insert and update,
 * BeginRow() opens a SELECT and each push adds one value to it; the first row also gives the
 * columns their names through AppendColumn(), which each subclass uses to fill m_strColumns in its
 * own form. ToSQL() wraps the collected text without changing it. Delete uses the same stream for
 * a list of key conditions instead. ClearSubQuery() must come before the next batch, or its rows
 * are added to the old ones.
 */
#include "CTableBatchOperation.h"

#include "SqlQuote.h"
#include "SqlValueText.h"

CTableBatchOperation::CTableBatchOperation(Operations op, const wchar_t* table, bool checkField)
    : m_strTable(table ? table : L""), m_op(op), m_bCheckField(checkField) {}

// Must come before the first push of each row. The row count is still that of the finished rows
// when the keyword is chosen, so only the first row goes without UNION ALL.
void CTableBatchOperation::BeginRow() {
    m_query << (m_nRows == 0 ? L" SELECT " : L" UNION ALL SELECT ");
    m_bFirstValue = true;
    ++m_nRows;
}

// The table name stays, so the object can build another batch. With the row count back at 0, the
// next first row names the columns anew.
void CTableBatchOperation::ClearSubQuery() {
    m_query.str(std::wstring());
    m_strColumns.clear();
    m_nRows = 0;
    m_bFirstValue = false;
}

// The result is a copy of its own, independent of the shared converter m_conv; a null from the
// converter becomes an empty text.
std::wstring CTableBatchOperation::WStr(const char* text) {
    const wchar_t* wide = m_conv.ToW(text);
    return wide ? std::wstring(wide) : std::wstring();
}

std::wstring CTableBatchOperation::WStr(const std::string& text) { return WStr(text.c_str()); }

bool CTableBatchOperation::DuplicatedField(const wchar_t* column) {
    if (!m_bCheckField || m_nRows != 0) return false;
    std::wstring name = column ? column : L"";
    if (m_pushed.count(name)) throw std::wstring(L"字段已存在") + name;
    m_pushed.insert(name);
    return false;
}

// Pushing ID 1 and QTY 5, then 2 and 6 in a second row, gives " SELECT 1 AS ID,5 AS QTY UNION ALL
// SELECT 2,6".
void CTableBatchOperation::PushValue(const wchar_t* column, const std::wstring& valueText) {
    DuplicatedField(column);
    if (m_bFirstValue) {
        m_query << valueText;
        m_bFirstValue = false;
    } else {
        m_query << L"," << valueText;
    }
    // The alias has to follow its value directly, so this comes after the value is written. Later
    // rows are matched by position alone, and their column names are not compared.
    if (m_nRows == 1) AppendColumn(column ? column : L"");
}

// The PushStr() forms pass text through SqlQuoEsc() to make it a SQL literal.
void CTableBatchOperation::PushStr(const wchar_t* column, const wchar_t* value) { PushValue(column, SqlQuoEsc(value)); }
void CTableBatchOperation::PushStr(const wchar_t* column, const std::wstring& value) {
    PushValue(column, SqlQuoEsc(value));
}
void CTableBatchOperation::PushStr(const wchar_t* column, const char* value) {
    PushValue(column, SqlQuoEsc(m_conv.ToW(value)));
}
void CTableBatchOperation::PushStr(const wchar_t* column, const std::string& value) { PushStr(column, value.c_str()); }
// The text forms of Push() write the text as it stands, so it has to be a complete SQL expression
// already.
void CTableBatchOperation::Push(const wchar_t* column, const wchar_t* value) { PushValue(column, value ? value : L""); }
void CTableBatchOperation::Push(const wchar_t* column, const std::wstring& value) { PushValue(column, value); }
void CTableBatchOperation::Push(const wchar_t* column, const char* value) { PushValue(column, WStr(value)); }
void CTableBatchOperation::Push(const wchar_t* column, const std::string& value) { PushValue(column, WStr(value)); }
void CTableBatchOperation::Push(const wchar_t* column, __int64 value) { PushValue(column, std::to_wstring(value)); }
void CTableBatchOperation::Push(const wchar_t* column, int value) { PushValue(column, std::to_wstring(value)); }
void CTableBatchOperation::Push(const wchar_t* column, float value) { PushValue(column, dblink::NumberText(value)); }
void CTableBatchOperation::Push(const wchar_t* column, double value) { PushValue(column, dblink::NumberText(value)); }
void CTableBatchOperation::Push(const wchar_t* column, bool value) { PushValue(column, value ? L"1" : L"0"); }
void CTableBatchOperation::Push(const wchar_t* column, const SYSTEMTIME& value) {
    PushValue(column, dblink::TimeLiteral(value));
}
void CTableBatchOperation::Push(const wchar_t* column, const GUID& value) {
    PushValue(column, dblink::GuidLiteral(value));
}
void CTableBatchOperation::PushNull(const wchar_t* column) { PushValue(column, L"NULL"); }

// ---- insert ------------------------------------------------------------------

CTableBatchInsert::CTableBatchInsert(const wchar_t* table, bool checkField)
    : CTableBatchOperation(OP_INSERT, table, checkField) {}

// The null test comes first because a std::wstring cannot be built from a null pointer. Two blanks
// do not match and take the normal way.
void CTableBatchInsert::BaseDataPushStr(const wchar_t* column, const wchar_t* value) {
    if (value && std::wstring(value) == L" ")
        PushValue(column, L"''");
    else
        PushStr(column, value);
}

void CTableBatchInsert::AppendFieldList(const wchar_t* column) {
    m_query << L" AS " << column;
    if (!m_strColumns.empty()) m_strColumns += L",";
    m_strColumns += column;
}

// With the columns ID and QTY the head is "INSERT INTO T(ID,QTY) ", and the SELECTs follow in the
// same column order.
std::wstring CTableBatchInsert::ToSQL() {
    return L"INSERT INTO " + m_strTable + L"(" + m_strColumns + L") " + m_query.str();
}

// ---- update ------------------------------------------------------------------

CTableBatchUpdate::CTableBatchUpdate(const wchar_t* table, const wchar_t* key, bool checkField)
    : CTableBatchOperation(OP_UPDATE, table, checkField), m_strKey(key ? key : L"") {}

void CTableBatchUpdate::AppendSetList(const wchar_t* column) {
    m_query << L" AS " << column;
    // The key gets its alias, since the WHERE clause needs it in the sub-query, but it is not set.
    // The comparison is case-sensitive, so key and column must be spelled alike.
    if (m_strKey == column) return;
    if (!m_strColumns.empty()) m_strColumns += L",";
    m_strColumns += std::wstring(column) + L"=A." + column;
}

// For key ID and column QTY this gives "UPDATE T SET QTY=A.QTY FROM (...) A WHERE T.ID =A.ID". The
// key must therefore be pushed in the rows, along with at least one other column.
std::wstring CTableBatchUpdate::ToSQL() {
    return L"UPDATE " + m_strTable + L" SET " + m_strColumns + L" FROM (" + m_query.str() + L") A " + L"WHERE " +
           m_strTable + L"." + m_strKey + L" =A." + m_strKey;
}

// ---- delete ------------------------------------------------------------------

CTableBatchDelete::CTableBatchDelete(const wchar_t* table, bool checkField)
    : CTableBatchOperation(OP_INSERT, table, checkField) {}

void CTableBatchDelete::PushStr(const std::wstring& value) {
    // Here m_bFirstValue means that a key has already been written, the reverse of its use in
    // PushValue(). Keys are pushed without BeginRow(), which would write a SELECT into the
    // condition and set the flag.
    if (m_bFirstValue) m_query << L" or ";
    m_query << m_pszKey << L" =" << SqlQuoEsc(value);
    m_bFirstValue = true;
}

void CTableBatchDelete::PushStr(const std::string& value) { PushStr(WStr(value)); }

void CTableBatchDelete::PushStr(const wchar_t* value) { PushStr(std::wstring(value ? value : L"")); }

void CTableBatchDelete::PushStr(const char* value) { PushStr(WStr(value)); }

std::wstring CTableBatchDelete::ToSQL() { return L"delete from  " + m_strTable + L" where " + m_query.str(); }
