/*
 * Wraps SQLite connections, prepared statements and result cursors, and reports failures as
 * CppSQLite3Exception. CSqliteDatabase::Open connects through a VFS that reads the terminal's
 * clock, and Prepare yields a CSqliteStatement. Its ExecUpdate runs the statement and resets it,
 * while ExecQuery steps to the first row and lends the statement to a CppSQLite3Query. That cursor
 * shares the statement, so the statement must outlive it and needs a Reset before new values are
 * bound. The destructors of cursor and statement swallow errors from finalizing; call Finalize
 * directly to see them.
 */
#include "CppSQLite3.h"

#include <sqlite3.h>

#include <iterator>
#include <mutex>

#include "oslayer/clock.h"

namespace {

// Indexed by the primary result code, so the order must follow SQLite's numbering from 0 to 25:
// entry 5 is SQLITE_BUSY.
constexpr const char* kCodeNames[] = {
    "SQLITE_OK",     "SQLITE_ERROR",  "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",    "SQLITE_BUSY",
    "SQLITE_LOCKED", "SQLITE_NOMEM",  "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
    "SQLITE_NOTFOUND", "SQLITE_FULL", "SQLITE_CANTOPEN", "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",
    "SQLITE_TOOBIG", "SQLITE_CONSTRAINT", "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",  "SQLITE_AUTH",
    "SQLITE_FORMAT", "SQLITE_RANGE",
};

// 'now' in SQL (datetime('now','localtime') stands for GETDATE()) must read
// the terminal's virtual clock, not the host's: a copy of the default file
// system with the clock calls replaced.
constexpr sqlite3_int64 kJulianUnixEpochMs = 210866760000000LL;
constexpr unsigned long long kFileTimeUnixEpoch = 116444736000000000ULL;

sqlite3_int64 VirtualJulianMs() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns units from 1601, and 10000 of them make a millisecond: a clock one
    // millisecond past the start of 1970 gives 1 here and 210866760000001 as the result. The
    // subtraction is unsigned, so the clock must not be before 1970.
    auto unixMs = static_cast<sqlite3_int64>((t - kFileTimeUnixEpoch) / 10000ULL);
    return unixMs + kJulianUnixEpochMs;
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    *now = VirtualJulianMs();
    return SQLITE_OK;
}

int CurrentTime(sqlite3_vfs*, double* now) {
    *now = static_cast<double>(VirtualJulianMs()) / 86400000.0;
    return SQLITE_OK;
}

constexpr const char* kVfsName = "terminal-clock";

const char* ClockVfs() {
    static std::once_flag once;
    // SQLite keeps a pointer to the registered structure, so it must stay alive after this
    // function returns.
    static sqlite3_vfs vfs;
    static bool ok = false;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) return;
        vfs = *base;
        vfs.zName = kVfsName;
        vfs.pNext = nullptr;
        vfs.xCurrentTime = CurrentTime;
        // The 64-bit hook exists from version 2 of the structure on. SQLite prefers it to
        // xCurrentTime, so replacing just the older one would leave the host's time in use.
        if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 0 keeps this from becoming the default, so connections opened without the name are
        // unaffected.
        ok = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    // Null makes sqlite3_open_v2 take the default file system, so a failed registration does not
    // stop the open.
    return ok ? kVfsName : nullptr;
}

}  // namespace

// ---- CppSQLite3Exception ---------------------------------------------------

CppSQLite3Exception::CppSQLite3Exception(int code, const char* detail, bool deleteDetail) : m_code(code) {
    // Formatting copies the detail before it is freed: code 5 with "database is locked" gives
    // "SQLITE_BUSY[5]: database is locked".
    m_message = sqlite3_mprintf("%s[%d]: %s", CodeName(code), code, detail ? detail : "");
    if (deleteDetail && detail) sqlite3_free(const_cast<char*>(detail));
}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : m_code(other.m_code), m_message(sqlite3_mprintf("%s", other.ErrorMessage())) {}

CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other) {
    if (this != &other) {
        // Copied through %s so that percent signs in the message are not read as formats.
        char* copy = sqlite3_mprintf("%s", other.ErrorMessage());
        sqlite3_free(m_message);
        m_message = copy;
        m_code = other.m_code;
    }
    return *this;
}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(m_message); }

const char* CppSQLite3Exception::CodeName(int code) {
    // Extended codes lie beyond the table: 2067 gives UNKNOWN_ERROR, while the message still shows
    // the number.
    if (code >= 0 && code < static_cast<int>(std::size(kCodeNames))) return kCodeNames[code];
    if (code == SQLITE_ROW) return "SQLITE_ROW";
    if (code == SQLITE_DONE) return "SQLITE_DONE";
    if (code == CPPSQLITE_ERROR) return "CPPSQLITE_ERROR";
    return "UNKNOWN_ERROR";
}

// ---- CppSQLite3Query ---------------------------------------------------------

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement)
    : m_db(db), m_stmt(stmt), m_atEnd(atEnd), m_cols(stmt ? sqlite3_column_count(stmt) : 0),
      m_ownsStatement(ownsStatement) {}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        Finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::CheckStatement() const {
    if (!m_stmt) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::CheckColumn(int col) const {
    CheckStatement();
    if (col < 0 || col > m_cols - 1) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

// Check AtEnd before calling: a step after the end would run the statement anew.
void CppSQLite3Query::nextRow() {
    CheckStatement();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
    } else if (rc != SQLITE_ROW) {
        // An owned statement is finished for good, and later calls on this cursor throw. A
        // borrowed one is reset so that its CSqliteStatement can run it again.
        if (m_ownsStatement) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        } else {
            sqlite3_reset(m_stmt);
        }
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    }
}

bool CppSQLite3Query::AtEnd() const {
    CheckStatement();
    return m_atEnd;
}

int CppSQLite3Query::ColumnCount() const {
    CheckStatement();
    return m_cols;
}

// SQLite owns the returned text; it is valid until the next step, reset or finalize, or a type
// conversion of the column.
const char* CppSQLite3Query::ColumnText(int col) const {
    CheckColumn(col);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
}

const char* CppSQLite3Query::DeclaredType(int col) const {
    CheckColumn(col);
    return sqlite3_column_decltype(m_stmt, col);
}

int CppSQLite3Query::StorageClass(int col) const {
    CheckColumn(col);
    return sqlite3_column_type(m_stmt, col);
}

int CppSQLite3Query::ByteLength(int col) const {
    CheckColumn(col);
    return sqlite3_column_bytes(m_stmt, col);
}

int CppSQLite3Query::IntValue(int col) const {
    if (StorageClass(col) == SQLITE_NULL) return 0;
    return sqlite3_column_int(m_stmt, col);
}

__int64 CppSQLite3Query::Int64Value(int col, __int64 nullValue) const {
    if (StorageClass(col) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(m_stmt, col);
}

double CppSQLite3Query::DoubleValue(int col, double nullValue) const {
    if (StorageClass(col) == SQLITE_NULL) return nullValue;
    return sqlite3_column_double(m_stmt, col);
}

const char* CppSQLite3Query::TextValue(int col, const char* nullValue) const {
    if (StorageClass(col) == SQLITE_NULL) return nullValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
}

bool CppSQLite3Query::IsNull(int col) const { return StorageClass(col) == SQLITE_NULL; }

void CppSQLite3Query::Finalize() {
    if (m_stmt && m_ownsStatement) {
        int rc = sqlite3_finalize(m_stmt);
        // Cleared before the throw so that the destructor does not finalize the same statement
        // twice.
        m_stmt = nullptr;
        if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    }
}

// ---- CSqliteStatement --------------------------------------------------------

CSqliteStatement::CSqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

CSqliteStatement::~CSqliteStatement() {
    try {
        Finalize();
    } catch (...) {
    }
}

void CSqliteStatement::Check() const {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    if (!m_stmt) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

int CSqliteStatement::ExecUpdate() {
    Check();
    int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE) {
        // The step's own code is in the reset's result; the text is the
        // connection's, taken before the reset can change it.
        const char* text = sqlite3_errmsg(m_db);
        // A returned row counts as a failure here, because this method is for statements without a
        // result set. The exception holds its own copy of the text, so the reset cannot change it.
        CppSQLite3Exception e(rc == SQLITE_ROW ? rc : sqlite3_extended_errcode(m_db), text);
        sqlite3_reset(m_stmt);
        throw e;
    }
    int changes = sqlite3_changes(m_db);
    rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    return changes;
}

// The first row is already loaded, so read it before calling nextRow. Without a Reset in between,
// a second call on a half-read statement goes on from the current row instead of starting over.
std::unique_ptr<CppSQLite3Query> CSqliteStatement::ExecQuery() {
    Check();
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) return std::make_unique<CppSQLite3Query>(m_db, m_stmt, true, false);
    if (rc == SQLITE_ROW) return std::make_unique<CppSQLite3Query>(m_db, m_stmt, false, false);
    CppSQLite3Exception e(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw e;
}

void CSqliteStatement::Bind(int index, const char* utf8, int length) {
    Check();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go once this
    // returns. An index outside the statement's parameters throws.
    int rc = utf8 ? sqlite3_bind_text(m_stmt, index, utf8, length, SQLITE_TRANSIENT) : sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding cstring param");
}

void CSqliteStatement::Bind(int index, int value) {
    Check();
    int rc = sqlite3_bind_int(m_stmt, index, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int param");
}

void CSqliteStatement::Bind(int index, __int64 value) {
    Check();
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding int64 param");
}

void CSqliteStatement::Bind(int index, double value) {
    Check();
    int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "Error binding double param");
}

void CSqliteStatement::BindNull(int index) { Bind(index, nullptr, 0); }

// Bindings survive. sqlite3_reset repeats the error of a failed last step, so this can throw for
// that earlier failure.
void CSqliteStatement::Reset() {
    Check();
    int rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

void CSqliteStatement::Finalize() {
    if (m_stmt) {
        int rc = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    }
}

// ---- CSqliteDatabase ---------------------------------------------------------

CSqliteDatabase::CSqliteDatabase() = default;

CSqliteDatabase::~CSqliteDatabase() { Close(); }

void CSqliteDatabase::Check() const {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void CSqliteDatabase::Open(const char* utf8Path) {
    sqlite3_initialize();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(utf8Path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ClockVfs());
    if (rc != SQLITE_OK) {
        // A failed open still hands back a handle, which carries the message and must be closed;
        // it is null when memory for it could not be had.
        CppSQLite3Exception e(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw e;
    }
    m_db = db;
    // Failures now come back with their detail, such as 2067 for a broken unique constraint
    // instead of 19.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

// Does nothing without a connection, so the destructor can follow an explicit Close.
// sqlite3_close_v2 accepts statements still open and frees the connection after the last is
// finalized.
void CSqliteDatabase::Close() {
    if (!m_db) return;
    // An open transaction is rolled back rather than left to the close.
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "rollback transaction", nullptr, nullptr, nullptr);
    // No sqlite3_shutdown here: other connections of the process (the
    // business-database engine among them) use the same library.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

std::unique_ptr<CSqliteStatement> CSqliteDatabase::Prepare(const std::string& utf8Sql) {
    Check();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8Sql.c_str(), static_cast<int>(utf8Sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw CppSQLite3Exception(rc, nullptr);
    }
    // SQLite would silently drop everything after the first statement.
    for (; tail && *tail; ++tail) {
        // "delete from t; " passes and "delete from t; x" throws; a comment after the semicolon
        // throws too.
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
            sqlite3_finalize(stmt);
            throw CppSQLite3Exception(SQLITE_ERROR, "more than one statement");
        }
    }
    // Empty SQL compiles to a null statement, which CSqliteStatement::Check refuses on first use.
    return std::make_unique<CSqliteStatement>(m_db, stmt);
}

// Runs all statements in the text, unlike Prepare. The count is that of the latest insert, update
// or delete, so a "begin" returns an older one.
int CSqliteDatabase::ExecText(const char* sql) {
    Check();
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, error, true);
    return sqlite3_changes(m_db);
}

bool CSqliteDatabase::InTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }
