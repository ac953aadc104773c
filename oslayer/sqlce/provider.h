// Internal to the stand-in: the OLE DB objects of the provider. A session
// holds its data source, a command its session and a rowset its command, so
// each keeps what it stands on alive.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/object.h"
#include "sqlce/accessors.h"
#include "sqlce/connection.h"
#include "sqlce/values.h"

namespace oslayer::sqlce {

// Bottom of the ownership chain: it owns the one Connection that sessions, and through them
// commands, reach by reference. One AddRef and Release pair overrides those of every interface
// base, so all interface pointers to the object share a single count.
class DataSource final : public IDBInitialize,
                         public IDBProperties,
                         public IDBCreateSession,
                         public ISupportErrorInfo,
                         com::RefCounted {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // Each interface base brings its own IUnknown. COM identity requires that a request for
    // IUnknown gives the same pointer each time, so one base has to be chosen and kept.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT Initialize() override;
    HRESULT Uninitialize() override;

    HRESULT GetProperties(ULONG, const DBPROPIDSET[], ULONG*, DBPROPSET**) override;
    HRESULT GetPropertyInfo(ULONG, const DBPROPIDSET[], ULONG*, DBPROPINFOSET**, OLECHAR**) override;
    HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) override;

    HRESULT CreateSession(IUnknown* outer, REFIID riid, IUnknown** ppDBSession) override;

    // COM callers ask this before they read the thread's error object, so an interface whose
    // methods use PostFailure should be reported here.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Valid while a session of this data source exists.
    Connection& connection() { return *m_connection; }

private:
    DBPROPSTATUS SetProperty(REFGUID set, DBPROP& property);

    // A std::mutex is not recursive, so a method that holds it must not call another that locks
    // it.
    std::mutex m_lock;
    std::wstring m_path;
    std::wstring m_password;
    // Kept apart from m_path because an empty string alone cannot tell an unset path from one set
    // to nothing.
    bool m_hasPath = false;
    int m_lockTimeoutSeconds = 10;
    // connection() dereferences this without a check, so it has to stay non-null for as long as a
    // session can use it.
    std::unique_ptr<Connection> m_connection;
};

// Carries the transaction state and has no connection of its own: each use goes through
// m_dataSource.
class Session final : public IDBCreateCommand, public ITransactionLocal, public ISupportErrorInfo, com::RefCounted {
public:
    explicit Session(DataSource* dataSource);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT CreateCommand(IUnknown* outer, REFIID riid, IUnknown** ppCommand) override;

    // With fRetaining a new transaction follows at once, so the session is still inside one after
    // a successful commit.
    HRESULT Commit(BOOL fRetaining, DWORD grfTC, DWORD grfRM) override;
    HRESULT Abort(BOID* pboidReason, BOOL fRetaining, BOOL fAsync) override;
    HRESULT GetTransactionInfo(XACTTRANSINFO* pinfo) override;
    HRESULT GetOptionsObject(ITransactionOptions** ppOptions) override;
    // OLE DB lets the caller pass null for pulTransactionLevel.
    HRESULT StartTransaction(ISOLEVEL isoLevel, ULONG isoFlags, ITransactionOptions* pOtherOptions,
                             ULONG* pulTransactionLevel) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    Connection& connection() { return m_dataSource->connection(); }

private:
    // Private, so outside code can neither delete a session nor put one on the stack; its life
    // ends through Release.
    ~Session() override;
    // Ends the open transaction; commit or roll back, then begin again when retaining.
    HRESULT Finish(bool commit, bool retaining);

    com::ComPtr<DataSource> m_dataSource;
    // The session declares no mutex, unlike the other three classes, so settle the locking before
    // touching this state from a new place.
    bool m_inTransaction = false;
    ISOLEVEL m_level = ISOLATIONLEVEL_READCOMMITTED;
};

struct ResultColumn {
    std::wstring name;
    ColumnType type;
    DBCOLUMNFLAGS flags = 0;
};

using Row = std::vector<Value>;

// Holds the text and the parameter accessors between executions, so one command can be run
// repeatedly with new buffers.
class Command final : public ICommandText, public IAccessor, public ISupportErrorInfo, com::RefCounted {
public:
    explicit Command(Session* session);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT Cancel() override;
    // By OLE DB rules riid may be IID_NULL when no rowset is wanted, and pParams and
    // pcRowsAffected may be null.
    HRESULT Execute(IUnknown* outer, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                    IUnknown** ppRowset) override;
    HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) override;
    HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) override;
    HRESULT SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) override;

    HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;
    HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings, const DBBINDING rgBindings[],
                           DBLENGTH cbRowSize, HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) override;
    HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                        DBBINDING** prgBindings) override;
    HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    // Runs the statement under the connection's lock.
    HRESULT Run(const std::wstring& text, REFIID riid, DBPARAMS* params, DBROWCOUNT* rowsAffected,
                IUnknown** rowset);
    // OLE DB lays parameter sets one accessor row size apart: with 24-byte rows the third set
    // begins at byte 48.
    HRESULT BindParameters(sqlite3_stmt* statement, DBPARAMS* params, DBCOUNTITEM set);

    com::ComPtr<Session> m_session;
    std::mutex m_lock;
    std::wstring m_text;
    bool m_hasText = false;
    GUID m_dialect = DBGUID_DEFAULT;
    // Set up for parameter data, since a command's bindings describe input buffers and not fetched
    // rows.
    AccessorTable m_accessors{DBACCESSOR_PARAMETERDATA, 0};
};

// Works on rows already read into memory and holds no SQLite statement, so an open rowset does not
// by itself keep a read going in the database.
class Rowset final : public IRowset, public IAccessor, public IColumnsInfo, public ISupportErrorInfo, com::RefCounted {
public:
    // Takes both vectors by value, so a caller can move a large result in without copying it.
    Rowset(Command* command, std::vector<ResultColumn> columns, std::vector<Row> rows);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                       DBROWSTATUS rgRowStatus[]) override;
    HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) override;
    // When *prghRows is null on entry, OLE DB has the provider allocate the handle array and the
    // consumer free it; otherwise the caller's array is filled. Each handle returned carries a
    // reference that ReleaseRows gives back.
    HRESULT GetNextRows(HCHAPTER hReserved, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows, DBCOUNTITEM* pcRowsObtained,
                        HROW** prghRows) override;
    HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS rgRowOptions[],
                        DBREFCOUNT rgRefCounts[], DBROWSTATUS rgRowStatus[]) override;
    HRESULT RestartPosition(HCHAPTER hReserved) override;

    HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;
    HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings, const DBBINDING rgBindings[],
                           DBLENGTH cbRowSize, HACCESSOR* phAccessor, DBBINDSTATUS rgStatus[]) override;
    HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                        DBBINDING** prgBindings) override;
    HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) override;

    // The consumer frees both the array and the string buffer. The names in the array point into
    // that buffer, so it must outlive their use.
    HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) override;
    HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    // Takes the arguments that AddRefRows and ReleaseRows share, with add choosing the direction.
    // OLE DB allows either output array to be null.
    HRESULT ChangeRowRefs(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                          DBROWSTATUS rgRowStatus[], bool add);

    com::ComPtr<Command> m_command;
    std::mutex m_lock;
    std::vector<ResultColumn> m_columns;
    std::vector<Row> m_rows;
    size_t m_next = 0;
    // Adding 1 keeps the first row's handle apart from DB_NULL_HROW, which is 0. With three rows
    // the valid handles are 1, 2 and 3, and handle 3 means m_rows[2].
    std::vector<DBREFCOUNT> m_held;  // per row; a row's handle is its index + 1
    // Summarises m_held, so the two have to change together under the lock.
    size_t m_heldCount = 0;
    AccessorTable m_accessors;
};

// The provider's types of a query's columns: the declared types, the
// COUNT/MAX/... rules, and for anything else the values themselves.
std::vector<ResultColumn> DescribeColumns(Connection& connection, sqlite3_stmt* statement, const std::wstring& sql,
                                          const std::vector<Row>& rows);

// The common part of QueryInterface.
template <class T>
HRESULT Hand(T* itf, void** ppv) {
    *ppv = itf;
    // The caller receives a reference of its own and must release it. The void pointer keeps the
    // exact address of the T base, so pass a pointer already cast to the requested interface.
    itf->AddRef();
    return S_OK;
}

}  // namespace oslayer::sqlce
