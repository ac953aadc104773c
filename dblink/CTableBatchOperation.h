// Batch SQL builders: many rows in one statement, collected as a sub-query
// of SELECTs joined with UNION ALL. Column names come from the first row;
// every later row pushes the same columns in the same order.
#pragma once

#include <set>
#include <sstream>
#include <string>

#include "CWCharConverter.h"
#include "oslayer/com.h"

class CTableBatchOperation {
public:
    enum Operations { OP_INSERT = 0, OP_UPDATE = 1 };

    CTableBatchOperation(Operations op, const wchar_t* table, bool checkField);
    virtual ~CTableBatchOperation() = default;

    virtual std::wstring ToSQL() = 0;
    virtual void BeginRow();
    virtual void ClearSubQuery();

protected:
    void PushStr(const wchar_t* column, const wchar_t* value);
    void PushStr(const wchar_t* column, const std::wstring& value);
    void PushStr(const wchar_t* column, const char* value);
    void PushStr(const wchar_t* column, const std::string& value);
    void PushStr(const wchar_t* column, const GUID& value) { Push(column, value); }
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

    // Writes the value (with its comma) and, in the first row, names the column.
    void PushValue(const wchar_t* column, const std::wstring& valueText);
    // Names a column of the first row: " AS " + column, plus the list entry.
    virtual void AppendColumn(const wchar_t* column) = 0;
    std::wstring WStr(const char* text);
    std::wstring WStr(const std::string& text);
    // Checks only while no row has been begun (so never in practice).
    bool DuplicatedField(const wchar_t* column);

    std::wstring m_strTable;
    Operations m_op;
    std::wostringstream m_query;
    std::wstring m_strColumns;
    int m_nRows = 0;
    bool m_bFirstValue = false;
    bool m_bCheckField;
    std::set<std::wstring> m_pushed;
    CWCharConverter m_conv{CWCharConverter::MinAllocSize};
};

class CTableBatchInsert : public CTableBatchOperation {
public:
    CTableBatchInsert(const wchar_t* table, bool checkField);
    using CTableBatchOperation::Push;
    using CTableBatchOperation::PushNull;
    using CTableBatchOperation::PushStr;
    // As PushStr, but a value of exactly one blank is written as ''.
    void BaseDataPushStr(const wchar_t* column, const wchar_t* value);
    std::wstring ToSQL() override;

protected:
    void AppendColumn(const wchar_t* column) override { AppendFieldList(column); }
    void AppendFieldList(const wchar_t* column);
};

class CTableBatchUpdate : public CTableBatchOperation {
public:
    CTableBatchUpdate(const wchar_t* table, const wchar_t* key, bool checkField);
    using CTableBatchOperation::Push;
    using CTableBatchOperation::PushNull;
    using CTableBatchOperation::PushStr;
    std::wstring ToSQL() override;

protected:
    void AppendColumn(const wchar_t* column) override { AppendSetList(column); }
    void AppendSetList(const wchar_t* column);

private:
    std::wstring m_strKey;
};

class CTableBatchDelete : public CTableBatchOperation {
public:
    CTableBatchDelete(const wchar_t* table, bool checkField);
    // Adds one key: "ID ='v'", later keys joined with " or ".
    void PushStr(const std::wstring& value);
    void PushStr(const std::string& value);
    void PushStr(const wchar_t* value);
    void PushStr(const char* value);
    std::wstring ToSQL() override;

protected:
    void AppendColumn(const wchar_t*) override {}

private:
    const wchar_t* m_pszKey = L"ID";
};
