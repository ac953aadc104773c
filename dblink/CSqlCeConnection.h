// The business-database engine's connection over the provider: a data
// source, and the session of the current local transaction. New commands
// run in that transaction while it is active. Each thread that uses the
// connection has its one command, which goes when the thread ends.
#pragma once

#include <map>
#include <memory>
#include <thread>
#include <string>

#include "CDbConnection.h"
#include "ThreadCommands.h"
#include "CSqlCeDataSource.h"

class CSqlCeDbCommand;

class CSqlCeConnection : public CDbConnection {
public:
    CSqlCeConnection();
    ~CSqlCeConnection() override;

    // Creates a missing file with the password first. A provider failure
    // other than E_FAIL (a wrong password, for one) leaves it closed
    // without an exception.
    void Open(const wchar_t* path, const wchar_t* password) override;
    // An active transaction is aborted.
    void Close() override;
    CDbCommand* CreateCommand(const wchar_t* sql) override;
    bool IsReleasePending() override { return m_bReleasePending; }
    // Deletes the cached commands; the next CreateCommand makes a new one.
    void ReleaseCommand() override;
    void SetReleasePending() override { m_bReleasePending = true; }
    void* GetHandle() override { return &m_dataSource; }
    void Release() override { ReleaseCommand(); }
    bool IsOpen() override { return m_dataSource.IsOpened(); }
    // True also when a transaction was already active (no nesting).
    bool BeginTransaction() override;
    // A failed commit aborts the transaction and ends it, then raises.
    void Commit() override;
    void Rollback() override;
    std::wstring GetType() override { return L"SQLCE"; }

    bool InTransaction() const { return m_bInTransaction; }
    CSqlCeSession& Session() { return m_session; }
    // Threads that have a command here now.
    size_t CommandCount() { return m_commands.Count(); }

private:
    static void CreateDatabaseFile(const wchar_t* path, const wchar_t* password);
    void EndTransaction();

    CSqlCeSession m_session;
    bool m_bInTransaction = false;
    CSqlCeDataSource m_dataSource;
    dblink::ThreadCommands<CSqlCeDbCommand> m_commands;
    bool m_bReleasePending = false;
};
