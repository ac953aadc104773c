// Internal to the stand-in: SQLite result codes as the provider's HRESULTs,
// and the error objects the provider leaves on the calling thread.
#pragma once

#include <sqlite3.h>

#include <string>

#include "oslayer/oledb.h"

namespace oslayer::sqlce {

struct Failure {
    HRESULT hr = S_OK;
    std::wstring text;
    DWORD minor = 0;  // the SQLite extended result code, when there is one

    bool failed() const { return FAILED(hr); }
};

// The HRESULT for a SQLite result code; only damage gives E_FAIL.
HRESULT MapSqliteResult(int extendedCode, const char* message);
// The connection's last error as a failure.
Failure SqliteFailure(sqlite3* db, int rc);

// Leaves an error object with one record for `iid` on the thread; returns hr.
HRESULT PostFailure(const Failure& failure, REFIID iid);
HRESULT PostFailure(HRESULT hr, const std::wstring& text, REFIID iid);
// Drops whatever error object an earlier call left.
void ClearFailure();

}  // namespace oslayer::sqlce
