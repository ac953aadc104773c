// Single-row SQL builders: push column values, then ToSQL. Text values are
// quoted with their single quotes doubled, so they cannot change the
// statement. Insert, update and delete produce SQL; the other kinds none.
#pragma once

#include <set>
#include <sstream>
#include <string>

#include "CWCharConverter.h"
#include "oslayer/com.h"

class CTableOperation {
public:
    enum Operations { OP_INSERT = 0, OP_UPDATE = 1, OP_DELETE = 2, OP_SELECT = 3, OP_INSORUPD = 4, OP_SQL = 5 };

    CTableOperation(Operations op, const wchar_t* table, bool checkField);
    virtual ~CTableOperation() = default;

    // Quoted text values; a null wide text gives ''.
    void PushStr(const wchar_t* column, const wchar_t* value);
    void PushStr(const wchar_t* column, const std::wstring& value);
    void PushStr(const wchar_t* column, const char* value);
    void PushStr(const wchar_t* column, const std::string& value);
    void PushStr(const wchar_t* column, const GUID& value) { Push(column, value); }

    // Raw text goes in unquoted: only for SQL the caller wrote itself.
    void Push(const wchar_t* column, const wchar_t* value);
    void Push(const wchar_t* column, const std::wstring& value);
    void Push(const wchar_t* column, const char* value);
    void Push(const wchar_t* column, const std::string& value);
    void Push(const wchar_t* column, __int64 value);
    void Push(const wchar_t* column, int value);
    void Push(const wchar_t* column, float value);
    void Push(const wchar_t* column, double value);
    void Push(const wchar_t* column, bool value);
    void Push(const wchar_t* column, const SYSTEMTIME& value);
    void Push(const wchar_t* column, const GUID& value);
    void PushNull(const wchar_t* column);

    // A condition the caller writes; SetWhere takes precedence.
    std::wostringstream& GetWhere() { return m_where; }
    void SetWhere(const std::wstring& where) { m_strWhere = where; }

    virtual std::wstring ToSQL();
    virtual void Clear();

protected:
    std::wstring WStr(const char* text);
    std::wstring WStr(const std::string& text);
    // Throws L"字段已存在" + column for a second push of the column while the
    // check is on.
    bool DuplicatedField(const wchar_t* column);

private:
    void Append(const wchar_t* column, const std::wstring& valueText);

    std::wostringstream m_fields;
    std::wostringstream m_values;
    std::wostringstream m_sets;
    std::wostringstream m_where;
    std::wstring m_strTable;
    std::wstring m_strWhere;
    Operations m_op;
    bool m_bCheckField;
    std::set<std::wstring> m_pushed;
    CWCharConverter m_conv{CWCharConverter::MinAllocSize};
};

class CTableInsert : public CTableOperation {
public:
    CTableInsert(const wchar_t* table, bool checkField) : CTableOperation(OP_INSERT, table, checkField) {}
};
class CTableUpdate : public CTableOperation {
public:
    CTableUpdate(const wchar_t* table, bool checkField) : CTableOperation(OP_UPDATE, table, checkField) {}
};
class CTableDelete : public CTableOperation {
public:
    CTableDelete(const wchar_t* table, bool checkField) : CTableOperation(OP_DELETE, table, checkField) {}
};
class CTableSelect : public CTableOperation {
public:
    CTableSelect(const wchar_t* table, bool checkField) : CTableOperation(OP_SELECT, table, checkField) {}
};
class CTableInsOrUpd : public CTableOperation {
public:
    CTableInsOrUpd(const wchar_t* table, bool checkField) : CTableOperation(OP_INSORUPD, table, checkField) {}
};
class CTableSQL : public CTableOperation {
public:
    CTableSQL(const wchar_t* table, bool checkField) : CTableOperation(OP_SQL, table, checkField) {}
};
class CTableCheck : public CTableOperation {
public:
    CTableCheck(const wchar_t* table, bool checkField) : CTableOperation(OP_SQL, table, checkField) {}
};
