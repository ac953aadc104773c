/*
 * Builds a single INSERT, UPDATE or DELETE statement from pushed column values. The Push() and
 * PushStr() overloads turn a value into SQL text and hand it to Append(), which files it in the
 * streams that belong to m_op. ToSQL() joins those streams and adds the condition for update and
 * delete. Clear() empties the object for another statement of the same kind on the same table.
 */
#include "CTableOperation.h"

#include "SqlQuote.h"
#include "SqlValueText.h"

namespace {
// Takes off the comma that Append() leaves behind the last item: "ID,QTY," becomes "ID,QTY".
std::wstring WithoutLast(const std::wstring& text) { return text.empty() ? text : text.substr(0, text.size() - 1); }
}  // namespace

CTableOperation::CTableOperation(Operations op, const wchar_t* table, bool checkField)
    : m_strTable(table ? table : L""), m_op(op), m_bCheckField(checkField) {}

std::wstring CTableOperation::WStr(const char* text) {
    const wchar_t* wide = m_conv.ToW(text);
    return wide ? std::wstring(wide) : std::wstring();
}

std::wstring CTableOperation::WStr(const std::string& text) { return WStr(text.c_str()); }

// A repeated column is reported only by the exception, a std::wstring that a handler for
// std::exception does not catch. Names are compared exactly, so "ID" and "id" count as different.
bool CTableOperation::DuplicatedField(const wchar_t* column) {
    if (!m_bCheckField) return false;
    std::wstring name = column ? column : L"";
    if (m_pushed.count(name)) throw std::wstring(L"字段已存在") + name;
    m_pushed.insert(name);
    return false;
}

// Each item ends with a comma. ID 1 and QTY 5 give "ID,QTY," and "1,5," for an insert, or
// "ID=1,QTY=5," for an update. For a delete nothing is written.
void CTableOperation::Append(const wchar_t* column, const std::wstring& valueText) {
    DuplicatedField(column);
    const wchar_t* name = column ? column : L"";
    if (m_op == OP_INSERT) {
        m_fields << name << L",";
        m_values << valueText << L",";
    } else if (m_op == OP_UPDATE) {
        m_sets << name << L"=" << valueText << L",";
    }
}

// PushStr() makes a quoted literal of the text, while the text forms of Push() below put it into
// the statement unchanged, as an expression.
void CTableOperation::PushStr(const wchar_t* column, const wchar_t* value) { Append(column, SqlQuoEsc(value)); }
void CTableOperation::PushStr(const wchar_t* column, const std::wstring& value) { Append(column, SqlQuoEsc(value)); }
void CTableOperation::PushStr(const wchar_t* column, const char* value) {
    const wchar_t* wide = m_conv.ToW(value);
    Append(column, SqlQuoEsc(wide));
}
void CTableOperation::PushStr(const wchar_t* column, const std::string& value) { PushStr(column, value.c_str()); }

void CTableOperation::Push(const wchar_t* column, const wchar_t* value) { Append(column, value ? value : L""); }
void CTableOperation::Push(const wchar_t* column, const std::wstring& value) { Append(column, value); }
void CTableOperation::Push(const wchar_t* column, const char* value) { Append(column, WStr(value)); }
void CTableOperation::Push(const wchar_t* column, const std::string& value) { Append(column, WStr(value)); }
void CTableOperation::Push(const wchar_t* column, __int64 value) { Append(column, std::to_wstring(value)); }
void CTableOperation::Push(const wchar_t* column, int value) { Append(column, std::to_wstring(value)); }
void CTableOperation::Push(const wchar_t* column, float value) { Append(column, dblink::NumberText(value)); }
void CTableOperation::Push(const wchar_t* column, double value) { Append(column, dblink::NumberText(value)); }
// Written as the digits 1 and 0, not as the words true and false.
void CTableOperation::Push(const wchar_t* column, bool value) { Append(column, value ? L"1" : L"0"); }
void CTableOperation::Push(const wchar_t* column, const SYSTEMTIME& value) {
    Append(column, dblink::TimeLiteral(value));
}
void CTableOperation::Push(const wchar_t* column, const GUID& value) { Append(column, dblink::GuidLiteral(value)); }
void CTableOperation::PushNull(const wchar_t* column) { Append(column, L"NULL"); }

std::wstring CTableOperation::ToSQL() {
    std::wstring sql;
    switch (m_op) {
    case OP_INSERT: {
        std::wstring fields = m_fields.str(), values = m_values.str();
        // An insert without columns gives an empty text instead of a statement, so callers can
        // test for it.
        if (fields.empty() || values.empty()) return std::wstring();
        return L"INSERT INTO " + m_strTable + L"(" + WithoutLast(fields) + L") VALUES (" + WithoutLast(values) + L")";
    }
    case OP_UPDATE:
        sql = L"UPDATE " + m_strTable + L" SET " + WithoutLast(m_sets.str());
        break;
    case OP_DELETE:
        sql = L"DELETE FROM " + m_strTable;
        break;
    default:
        return std::wstring();
    }
    // Text already in m_strWhere wins over the stream m_where. The stream's text is kept once
    // taken, so later additions to it do not count until Clear(). Inserts have returned before
    // this point and get no condition.
    if (m_strWhere.empty()) m_strWhere = m_where.str();
    // With no condition the WHERE is left out, and the statement then covers the whole table.
    if (!m_strWhere.empty()) sql += L" WHERE " + m_strWhere;
    return sql;
}

void CTableOperation::Clear() {
    m_fields.str(std::wstring());
    m_values.str(std::wstring());
    m_sets.str(std::wstring());
    m_where.str(std::wstring());
    // Has to go together with m_where, or the condition kept by ToSQL() would carry over into the
    // next statement.
    m_strWhere.clear();
    // Lets the next statement use the same column names without raising the duplicate error.
    m_pushed.clear();
}
