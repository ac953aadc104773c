// The SQLite engine's connection: the base-data database and any file whose
// extension is not ".sdf". The password is not used. Each thread that uses
// the connection has its one command, so a reader of one thread survives the
// statements of another (the handle above serialises the calls); it goes
// when the thread ends.
#pragma once

#include <map>
#include <memory>
#include <thread>

#include "CDbConnection.h"
#include "ThreadCommands.h"
#include "CppSQLite3.h"

class CSqliteCommand;

class CSqliteConnection : public CDbConnection {
public:
    CSqliteConnection();
    ~CSqliteConnection() override;

    void Open(const wchar_t* path, const wchar_t* password) override;
    void Close() override;
    // Every "GETDATE()" becomes "datetime('now','localtime')".
    CDbCommand* CreateCommand(const wchar_t* sql) override;
    bool IsReleasePending() override { return m_bReleasePending; }
    void ReleaseCommand() override { m_bReleasePending = false; }
    void SetReleasePending() override { m_bReleasePending = true; }
    void* GetHandle() override { return &m_db; }
    void Release() override { ReleaseCommand(); }
    bool IsOpen() override { return m_bOpen; }
    // False when not open or when a transaction is already active.
    bool BeginTransaction() override;
    // Failures are swallowed; a failed commit rolls back.
    void Commit() override;
    void Rollback() override;
    std::wstring GetType() override { return L"SQLITE"; }

    CSqliteDatabase& Database() { return m_db; }
    // True when the last Commit did not go through (it was rolled back).
    bool CommitFailed() const { return m_bCommitFailed; }
    // Threads that have a command here now.
    size_t CommandCount() { return m_commands.Count(); }

private:
    CSqliteDatabase m_db;
    dblink::ThreadCommands<CSqliteCommand> m_commands;
    bool m_bOpen = false;
    bool m_bReleasePending = false;
    bool m_bCommitFailed = false;
};
