// The business-database engine's one command per connection. A prepared
// statement runs once: Execute drops it, a new SetSql prepares the next.
#pragma once

#include <memory>
#include <string>

#include "CDbCommand.h"
#include "CSqlCeCommand.h"
#include "CSqlCeDbReader.h"

class CSqlCeConnection;

class CSqlCeDbCommand : public CDbCommand {
public:
    explicit CSqlCeDbCommand(CSqlCeConnection* connection);
    ~CSqlCeDbCommand() override;

    void Execute() override;
    CDataReader* ExecuteReader() override;
    void Close() override;
    // Stores the text without surrounding white space and prepares it when
    // the connection is open, in the transaction's session when one is active.
    void SetSql(const wchar_t* sql) override;
    void SetParam(unsigned index, __int64 value) override;
    void SetParam(unsigned index, bool value) override;
    void SetParam(unsigned index, const wchar_t* value) override;
    void SetParam(unsigned index, double value) override;
    void SetParam(unsigned index, float value) override;
    void SetParam(unsigned index, char value) override;
    void SetParam(unsigned index, int value) override;
    void SetParam(unsigned index, short value) override;
    // Drops the prepared statement: SetSql comes again before the next run.
    void ClearParam() override;
    void* GetStatement() override { return m_pCommand.get(); }
    std::wstring GetSql() override { return m_strSql; }

private:
    void Record(unsigned index, const void* value, DBTYPE type, ULONG size);

    std::unique_ptr<CSqlCeCommand> m_pCommand;
    std::unique_ptr<CSqlCeDbReader> m_pReader;
    CSqlCeConnection* m_pConn;
    std::wstring m_strSql;
};
