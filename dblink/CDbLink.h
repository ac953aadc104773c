// The handle of one database file: its path and password, the engine
// connection chosen by the file's extension (".sdf": the business-database
// engine, any other: SQLite), and the business-database maintenance
// (create, repair, compact).
//
// The system uses the databases from several threads: every statement,
// transaction, import, open, close and repair of one handle runs under the
// handle's one recursive lock, and a transaction holds it from its start to
// its end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CDbConnection.h"
#include "oslayer/sqlce.h"
#include "oslayer/types.h"

class CDbLink {
public:
    // What outlives the handle for the readers it gave out.
    struct Core {
        std::recursive_mutex lock;
        // Moves on with every open and close: a reader handed out under an
        // older value is gone.
        uint64_t generation = 0;
        bool txnHeld = false;
        DWORD txnOwner = 0;
    };

    CDbLink();
    CDbLink(const CDbLink&) = delete;
    CDbLink& operator=(const CDbLink&) = delete;
    ~CDbLink();

    int SetDBPath(const std::wstring& path);
    int SetDBPassword(const std::wstring& password);
    // True when the database is open afterwards.
    bool OpenDatabase();
    void CloseDatabase();
    // Creates a missing business-database file; always true.
    bool CreateDB();
    // Maintenance of a business-database file through a temporary file that
    // replaces the original only when the engine produced it.
    void RepairDatabase(std::wstring tempPath);
    void CompactDatabase(std::wstring tempPath);
    HRESULT GetInterfacePointers(ISSCEEngine** engine, ISSCEError** errors);

    static void InitHwnd(HWND hwnd);
    // The text must stay valid until the message is handled (a literal).
    static void UpdateUnSendCount(const wchar_t* table, unsigned long count);
    static void AddUnSendCount(const wchar_t* table);

    // Run one statement; 1 when it ran, else 0.
    int ExcutSql(std::wstring& sql);
    void execWSQL(std::wstring sql);
    void execSQL(const char* sql);

    // The engine connection (null until OpenDatabase); use it under Lock.
    CDbConnection* GetConnection() const { return m_pConn.get(); }
    bool IsOpen();
    const std::wstring& GetDBPath() const { return m_strPath; }
    // The handle's lock (recursive).
    void Lock() { m_core->lock.lock(); }
    void Unlock() { m_core->lock.unlock(); }
    const std::shared_ptr<Core>& GetCore() const { return m_core; }
    // The calling thread's command for the text; its earlier reader is gone.
    CDbCommand* NewCommand(const wchar_t* sql);
    // Called after the engine started (true) or ended (false) a transaction
    // on the calling thread, with the lock held: keeps or drops the
    // transaction's hold on the lock.
    void TransactionStarted();
    void TransactionEnded();

    static HWND m_hPostWnd;
    // 1 once the damage notice has been posted for this handle.
    int m_nDamageNotified = 0;

private:
    void Maintain(const std::wstring& tempPath, bool repair);
    std::unique_ptr<CDbConnection> m_pConn;
    std::shared_ptr<Core> m_core;
    std::wstring m_strPath;
    std::wstring m_strPassword;
};
