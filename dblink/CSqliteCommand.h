// The SQLite engine's one command per connection: one prepared statement,
// run again after new SetParam calls.
#pragma once

#include <memory>
#include <string>

#include "CDbCommand.h"
#include "CppSQLite3.h"

class CSqliteConnection;
// An incomplete type is enough for the unique_ptr member because the destructor is defined in the
// .cpp, where the class is complete.
class CSqliteDataReader;

class CSqliteCommand : public CDbCommand {
public:
    explicit CSqliteCommand(CSqliteConnection* connection);
    ~CSqliteCommand() override;

    void Execute() override;
    CDataReader* ExecuteReader() override;
    void Close() override;
    void SetSql(const wchar_t* sql) override;
    void SetParam(unsigned index, __int64 value) override;
    void SetParam(unsigned index, bool value) override;
    void SetParam(unsigned index, const wchar_t* value) override;
    void SetParam(unsigned index, double value) override;
    void SetParam(unsigned index, float value) override;
    void SetParam(unsigned index, char value) override;
    void SetParam(unsigned index, int value) override;
    void SetParam(unsigned index, short value) override;
    // Resets the statement; the bindings stay.
    void ClearParam() override;
    // Null until SetSql() has succeeded and after Close(); the command keeps ownership.
    void* GetStatement() override { return m_pStatement.get(); }
    // The text last given to SetSql(), even if preparing it failed.
    std::wstring GetSql() override { return m_strSql; }

private:
    void CheckRunnable();
    void CloseReader();
    template <class Bind>
    void BindChecked(Bind bind);

    // Members are destroyed in reverse order, which would take the statement before this reader,
    // so the destructor calls Close() to drop the reader first.
    std::unique_ptr<CSqliteDataReader> m_pReader;
    // Not owned; it is used without a lifetime check, so the connection must outlive the command.
    CSqliteConnection* m_pConn;
    std::unique_ptr<CSqliteStatement> m_pStatement;
    std::wstring m_strSql;
    std::string m_bindBuffer;  // reused for every text parameter
};
