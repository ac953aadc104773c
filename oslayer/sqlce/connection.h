// Internal to the stand-in: the SQLite connection behind one initialised
// data source, shared by its sessions and commands.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "sqlce/errors.h"

namespace oslayer::sqlce {

class Connection {
public:
    // Opens a database file of ours; `lockTimeoutSeconds` is how long a
    // statement waits for a lock another connection holds.
    static Failure Open(const std::string& hostPath, const std::wstring& password, int lockTimeoutSeconds,
                        std::unique_ptr<Connection>& out);
    ~Connection();

    sqlite3* db() const { return m_db; }
    // Serialises everything done on the connection.
    std::recursive_mutex& lock() { return m_lock; }

    // A statement of the provider itself: not subject to the rules for the
    // consumer's statements.
    Failure ExecInternal(const std::string& sql);
    // Fills the table that stands for information_schema.tables.
    Failure RefreshTablesView();

    // The session whose transaction is open, or null.
    const void* transactionOwner = nullptr;
    // SQLite rolled the open transaction back by itself (disk full, I/O).
    bool transactionLost = false;
    std::atomic<int> sessions{0};

private:
    explicit Connection(sqlite3* db) : m_db(db) {}
    static int Authorize(void* self, int action, const char* a, const char* b, const char* database,
                         const char* trigger);

    sqlite3* m_db;
    std::recursive_mutex m_lock;
    bool m_internal = false;
};

// GETDATE() and DATEDIFF(part, a, b) on a connection.
void RegisterDialectFunctions(sqlite3* db);

}  // namespace oslayer::sqlce
