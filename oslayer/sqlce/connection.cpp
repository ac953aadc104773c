#include "sqlce/connection.h"

#include <strings.h>

#include "sqlce/dialect.h"
#include "sqlce/store.h"

namespace oslayer::sqlce {

Failure Connection::Open(const std::string& hostPath, const std::wstring& password, int lockTimeoutSeconds,
                         std::unique_ptr<Connection>& out) {
    sqlite3* db = nullptr;
    Failure f = OpenDatabaseFile(hostPath, password, true, &db);
    if (f.failed()) return f;
    std::unique_ptr<Connection> connection(new Connection(db));
    sqlite3_busy_timeout(db, lockTimeoutSeconds > 0 ? lockTimeoutSeconds * 1000 : 0);
    RegisterDialectFunctions(db);
    f = connection->ExecInternal(std::string("CREATE TEMP TABLE ") + kTablesView +
                                 " (TABLE_CATALOG nvarchar(128) COLLATE NOCASE, TABLE_SCHEMA nvarchar(128) COLLATE "
                                 "NOCASE, TABLE_NAME nvarchar(128) COLLATE NOCASE, TABLE_TYPE nvarchar(128) COLLATE "
                                 "NOCASE, DESCRIPTION nvarchar(4000) COLLATE NOCASE)");
    if (f.failed()) return f;
    sqlite3_set_authorizer(db, &Connection::Authorize, connection.get());
    out = std::move(connection);
    return {};
}

Connection::~Connection() {
    // Closing with a transaction open rolls it back.
    sqlite3_close_v2(m_db);
}

Failure Connection::ExecInternal(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    bool was = m_internal;
    m_internal = true;
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    m_internal = was;
    if (rc != SQLITE_OK) return SqliteFailure(m_db, rc);
    return {};
}

Failure Connection::RefreshTablesView() {
    return ExecInternal(std::string("DELETE FROM temp.") + kTablesView + "; INSERT INTO temp." + kTablesView +
                        " (TABLE_NAME, TABLE_TYPE) SELECT name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END "
                        "FROM main.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' "
                        "ESCAPE '\\' AND name <> '" +
                        kMetaTable + "'");
}

// The consumer's statements may not reach the password record, change the
// table list behind information_schema.tables (only read it), attach other
// files, change the connection's settings, run transaction SQL, create
// virtual tables (none is used, and their modules take raw pointers) or
// register tokenizers.
int Connection::Authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
    auto* connection = static_cast<Connection*>(self);
    if (connection->m_internal) return SQLITE_OK;
    const char* table = nullptr;
    switch (action) {
        case SQLITE_PRAGMA:
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        // Transactions go through ITransactionLocal, so the sessions know of them.
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
            return SQLITE_DENY;
        case SQLITE_FUNCTION:
            // Even with the tokenizer switch off, a bound blob still registers one.
            if (b && strcasecmp(b, "fts3_tokenizer") == 0) return SQLITE_DENY;
            break;
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_CREATE_TABLE:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TABLE:
            table = a;
            break;
        case SQLITE_ALTER_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_TRIGGER:
            table = b;
            break;
        default:
            break;
    }
    if (!table) return SQLITE_OK;
    if (strcasecmp(table, kMetaTable) == 0) return SQLITE_DENY;
    // A trigger on it would run inside the provider's own refresh.
    if (strcasecmp(table, kTablesView) == 0 && action != SQLITE_READ) return SQLITE_DENY;
    return SQLITE_OK;
}

}  // namespace oslayer::sqlce
