// The SQLite engine's connection: the base-data database and any file whose
// extension is not ".sdf". The password is not used.
#pragma once

#include <memory>

#include "CDbConnection.h"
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

private:
    CSqliteDatabase m_db;
    std::unique_ptr<CSqliteCommand> m_pCommand;
    bool m_bOpen = false;
    bool m_bReleasePending = false;
};
