// The business-database engine: an OLE DB provider and an engine object in
// the manner of SQL Server Compact, over a SQLite file marked as ours. The
// file keeps a salted hash of the database password, never the password; it
// is not encrypted at rest.
//
// Dialect: GETDATE() and DATEDIFF(day, a, b) (calendar-day boundaries) read
// the virtual clock; information_schema.tables lists the user tables; text
// columns compare without regard to case; one statement per command (a
// trailing ';' is allowed). Column types come back as the real provider
// reports them: int DBTYPE_I4, bigint DBTYPE_I8, nchar(n)/nvarchar(n)
// DBTYPE_WSTR of n characters (nchar padded with blanks), datetime
// DBTIMESTAMP, COUNT(...) DBTYPE_I4, MAX/MIN/SUM/AVG the type of their
// argument.
//
// Sessions of one data source share its connection: a transaction started in
// one session also covers statements of other sessions until it ends, and one
// transaction at a time is open per data source. A failed Commit rolls the
// transaction back and ends it.
#pragma once

#include "oslayer/com.h"
#include "oslayer/oledb.h"

// The provider (data source object).
DEFINE_GUID(CLSID_SQLSERVERCE, 0xF49C559D, 0xE9E5, 0x467C, 0x8C, 0x18, 0x33, 0x26, 0xAA, 0xE4, 0xEB, 0xCC);

// Provider initialisation properties. DBPROP_INIT_DATASOURCE (DBPROPSET_DBINIT)
// is the terminal path of the file.
DEFINE_GUID(DBPROPSET_SSCE_DBINIT, 0x2B9AB5BA, 0x4F6C, 0x4DDD, 0xBF, 0x18, 0x24, 0xDD, 0x4B, 0xD4, 0x18, 0x48);
#define DBPROP_SSCE_DBPASSWORD 507L  // VT_BSTR
#define DBPROP_SSCE_LOCK_TIMEOUT 518L  // VT_I4, seconds a statement waits for another connection's lock

// The engine object: creates, compacts and repairs database files. The
// connection texts read "Data Source='path'; SSCE:Database Password='pw';"
// and may add "ssce: mode=Exclusive;". Values are quoted with ' and cannot
// contain it. The destination of Compact and Repair must not exist yet; it is
// written to a temporary file beside it and renamed into place, and the
// source is never changed.
DEFINE_GUID(CLSID_SSCEEngine, 0xA9D3060D, 0x3526, 0x4538, 0xB1, 0x3A, 0x19, 0x13, 0x56, 0x8D, 0xAA, 0x0D);
DEFINE_GUID(IID_ISSCEEngine, 0x10EC3E45, 0x0870, 0x4D7B, 0x9A, 0x2D, 0xF4, 0xF8, 0x1B, 0x6B, 0x7F, 0xA2);
// The errors of the calling thread's last failed engine call.
DEFINE_GUID(CLSID_SSCEError, 0x20347534, 0x760B, 0x464D, 0xB5, 0x72, 0x28, 0x5E, 0x6B, 0x61, 0x82, 0x57);
DEFINE_GUID(IID_ISSCEError, 0x31155A3B, 0x871D, 0x407F, 0x9F, 0x73, 0xDE, 0xBF, 0xAC, 0x7E, 0xFB, 0xE3);

enum REPAIROPTION : LONG {
    REPAIROPTION_DELETECORRUPTED = 0,   // rows that cannot be read are dropped
    REPAIROPTION_RECOVERCORRUPTED = 1,  // every row that can still be read is kept
};

struct ISSCEEngine : IDispatch {
    virtual HRESULT CreateDatabase(BSTR connection) = 0;
    virtual HRESULT CompactDatabase(BSTR source, BSTR destination) = 0;
    virtual HRESULT Repair(BSTR source, BSTR destination, REPAIROPTION option) = 0;
};

struct ISSCEError : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // Record `index` (0-based): its HRESULT and a new BSTR the caller frees.
    virtual HRESULT GetRecord(LONG index, HRESULT* hr, BSTR* description) = 0;
};

namespace oslayer::sqlce {
// Test hooks: the next call of the kind fails with `hr` (once, any thread),
// with an error record "injected failure".
enum class Hook {
    Open,     // IDBInitialize::Initialize
    Execute,  // ICommand::Execute
    Fetch,    // IRowset::GetNextRows
    Commit,   // ITransaction::Commit
    Repair,   // ISSCEEngine::Repair
};
void InjectFailure(Hook hook, HRESULT hr);
void ClearInjectedFailures();
}  // namespace oslayer::sqlce
