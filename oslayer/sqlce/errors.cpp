/*
 * Turns SQLite result codes into provider HRESULTs and leaves them as error objects on the calling
 * thread. SqliteFailure reads the connection's last error, so it has to run before another call on
 * that connection replaces it. PostFailure hands back the HRESULT it was given, so a method can
 * post and return in one statement.
 */
#include "sqlce/errors.h"

#include <cstring>

#include "com/error_records.h"
#include "sqlce/sqlite_result_map.h"
#include "sqlce/utf.h"
#include "oslayer/sqlce.h"

namespace oslayer::sqlce {

HRESULT MapSqliteResult(int extendedCode, const char* message) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR.
    int primary = extendedCode & 0xFF;
    // A page missing at the end of the file is damage, like a bad page.
    if (extendedCode == SQLITE_IOERR_SHORT_READ) return E_FAIL;
    if (primary == SQLITE_IOERR && extendedCode == SQLITE_IOERR_READ) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    // SQLite gives a missing table the general SQLITE_ERROR, so only the message text tells it
    // apart.
    if (primary == SQLITE_ERROR && message && std::strncmp(message, "no such table", 13) == 0) return DB_E_NOTABLE;
    for (const auto& entry : kSqliteResultMap)
        if (entry.code == primary) return entry.hr;
    return E_UNEXPECTED;
}

Failure SqliteFailure(sqlite3* db, int rc) {
    Failure f;
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    if ((extended & 0xFF) != (rc & 0xFF)) extended = rc;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    f.hr = MapSqliteResult(extended, message);
    f.text = Utf8ToWide(message ? message : "");
    f.minor = static_cast<DWORD>(extended);
    return f;
}

HRESULT PostFailure(const Failure& failure, REFIID iid) {
    com::ErrorRecord record;
    record.basic.hrError = failure.hr;
    record.basic.dwMinor = failure.minor;
    record.basic.clsid = CLSID_SQLSERVERCE;
    record.basic.iid = iid;
    record.description = failure.text;
    record.source = L"SQL Server Compact stand-in";
    IErrorInfo* info = com::NewErrorObject({record});
    SetErrorInfo(0, info);
    // SetErrorInfo holds its own reference; this drops the one from creation.
    info->Release();
    return failure.hr;
}

HRESULT PostFailure(HRESULT hr, const std::wstring& text, REFIID iid) {
    Failure f;
    f.hr = hr;
    f.text = text;
    return PostFailure(f, iid);
}

void ClearFailure() { SetErrorInfo(0, nullptr); }

}  // namespace oslayer::sqlce
