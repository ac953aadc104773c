// Commands: text, parameter accessors, Execute.
#include <cstring>
#include <memory>

#include "sqlce/dialect.h"
#include "sqlce/hooks.h"
#include "sqlce/provider.h"
#include "sqlce/utf.h"

namespace oslayer::sqlce {
namespace {

// Finalizes the statement on every way out of Run, including the early error returns.
struct StatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

}  // namespace

Command::Command(Session* session) : m_session(com::ComPtr<Session>::AddRefed(session)) {}

HRESULT Command::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown goes through the same base as ICommandText, because COM requires one identity
    // pointer per object while each interface base may sit at a different address.
    if (riid == IID_IUnknown || riid == IID_ICommand || riid == IID_ICommandText)
        return Hand(static_cast<ICommandText*>(this), ppv);
    if (riid == IID_IAccessor) return Hand(static_cast<IAccessor*>(this), ppv);
    if (riid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT Command::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_ICommand || riid == IID_ICommandText || riid == IID_IAccessor ? S_OK : S_FALSE;
}

HRESULT Command::Cancel() { return S_OK; }

HRESULT Command::GetDBSession(REFIID riid, IUnknown** ppSession) {
    if (!ppSession) return E_INVALIDARG;
    return m_session->QueryInterface(riid, reinterpret_cast<void**>(ppSession));
}

HRESULT Command::GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) {
    ClearFailure();
    if (!ppwszCommand) return E_INVALIDARG;
    *ppwszCommand = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasText) return PostFailure(DB_E_NOCOMMAND, L"No command text was set.", IID_ICommandText);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((m_text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, m_text.c_str(), (m_text.size() + 1) * sizeof(OLECHAR));
    *ppwszCommand = copy;
    if (pguidDialect) *pguidDialect = m_dialect;
    return S_OK;
}

HRESULT Command::SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) {
    ClearFailure();
    if (rguidDialect != DBGUID_DEFAULT && rguidDialect != DBGUID_SQL)
        return PostFailure(DB_E_DIALECTNOTSUPPORTED, L"The command dialect is not supported.", IID_ICommandText);
    std::lock_guard<std::mutex> lock(m_lock);
    // Null or empty text clears the command, after which Execute and GetCommandText report
    // DB_E_NOCOMMAND. The SQL is not parsed here, so syntax errors first appear in Execute.
    m_hasText = pwszCommand && *pwszCommand;
    m_text = m_hasText ? pwszCommand : L"";
    m_dialect = rguidDialect;
    return S_OK;
}

HRESULT Command::AddRefAccessor(HACCESSOR h, DBREFCOUNT* refs) { return m_accessors.AddRef(h, refs); }

HRESULT Command::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[],
                                DBLENGTH rowSize, HACCESSOR* handle, DBBINDSTATUS status[]) {
    ClearFailure();
    HRESULT hr = m_accessors.Create(flags, count, bindings, rowSize, handle, status);
    if (FAILED(hr)) return PostFailure(hr, L"The parameter accessor cannot be created.", IID_IAccessor);
    return hr;
}

HRESULT Command::GetBindings(HACCESSOR h, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) {
    return m_accessors.GetBindings(h, flags, count, bindings);
}

HRESULT Command::ReleaseAccessor(HACCESSOR h, DBREFCOUNT* refs) { return m_accessors.Release(h, refs); }

HRESULT Command::Execute(IUnknown* outer, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                         IUnknown** ppRowset) {
    ClearFailure();
    // The outputs get defined values before the first check that can fail, so a caller never reads
    // stale ones after an error.
    if (pcRowsAffected) *pcRowsAffected = DB_COUNTUNAVAILABLE;
    if (ppRowset) *ppRowset = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    if (riid != IID_NULL && !ppRowset) return E_INVALIDARG;
    std::wstring text;
    {
        // The text is copied under the lock and the lock is then released. A SetCommandText from
        // another thread neither waits for a long execution nor changes the one in progress.
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_hasText) return PostFailure(DB_E_NOCOMMAND, L"No command text was set.", IID_ICommand);
        text = m_text;
    }
    HRESULT injected = TakeInjectedFailure(Hook::Execute);
    if (FAILED(injected)) return PostFailure(injected, L"injected failure", IID_ICommand);
    return Run(text, riid, pParams, pcRowsAffected, ppRowset);
}

// Binds one parameter set and expects params to be non-null, which Run checks. For any set after
// the first, Run must reset the statement beforehand. Failures are already posted when this
// returns, so the caller only passes the code on.
HRESULT Command::BindParameters(sqlite3_stmt* statement, DBPARAMS* params, DBCOUNTITEM set) {
    if (!params->pData) return PostFailure(E_INVALIDARG, L"The parameter data is missing.", IID_ICommand);
    std::shared_ptr<const Accessor> accessor = m_accessors.Find(params->hAccessor);
    if (!accessor) return PostFailure(DB_E_BADACCESSORHANDLE, L"The parameter accessor is not valid.", IID_ICommand);
    // Sets lie one row size apart: with a row size of 24, set 2 starts at byte 48. With a size of
    // zero every set would read the same bytes.
    if (set > 0 && accessor->rowSize == 0)
        return PostFailure(E_INVALIDARG, L"Several parameter sets need the accessor's row size.", IID_ICommand);
    BYTE* base = static_cast<BYTE*>(params->pData) + set * accessor->rowSize;
    int count = sqlite3_bind_parameter_count(statement);
    // Ordinals start at 1, so slot 0 stays unused and the vector has one extra element.
    // AccessorTable::Check has already refused ordinal 0.
    std::vector<bool> bound(static_cast<size_t>(count) + 1, false);
    for (const DBBINDING& b : accessor->bindings) {
        if (b.iOrdinal > static_cast<DBORDINAL>(count))
            return PostFailure(DB_E_BADORDINAL, L"A parameter ordinal is beyond the statement's parameters.",
                               IID_ICommand);
        Value value;
        DBSTATUS status = ReadParameter(b, base, value);
        if (status != DBSTATUS_S_OK) {
            // The status goes back into the consumer's own buffer, which shows which binding
            // failed, but only if the accessor bound a status part.
            if (b.dwPart & DBPART_STATUS) std::memcpy(base + b.obStatus, &status, sizeof status);
            return PostFailure(DB_E_ERRORSOCCURRED, L"A parameter value could not be read.", IID_ICommand);
        }
        int rc = BindValue(statement, static_cast<int>(b.iOrdinal), value);
        if (rc != SQLITE_OK) return PostFailure(SqliteFailure(sqlite3_db_handle(statement), rc), IID_ICommand);
        bound[b.iOrdinal] = true;
    }
    // SQLite would quietly treat an unbound parameter as NULL, so a gap in the accessor is
    // reported as an error.
    for (int i = 1; i <= count; ++i)
        if (!bound[static_cast<size_t>(i)])
            return PostFailure(DB_E_PARAMNOTOPTIONAL, L"No value was given for a parameter of the statement.",
                               IID_ICommand);
    return S_OK;
}

// Rewrites, prepares, binds and steps the statement, then describes the rows it has buffered.
HRESULT Command::Run(const std::wstring& text, REFIID riid, DBPARAMS* params, DBROWCOUNT* rowsAffected,
                     IUnknown** rowset) {
    Connection& c = m_session->connection();
    // Held to the end, so the change counter and SQLite's last error belong to this statement. It
    // must be recursive because RefreshTablesView takes the same lock again.
    std::lock_guard<std::recursive_mutex> guard(c.lock());
    RewrittenSql rewritten = RewriteStatement(text);
    if (FAILED(rewritten.hr)) return PostFailure(rewritten.hr, rewritten.error, IID_ICommand);
    if (rewritten.readsTablesView) {
        Failure f = c.RefreshTablesView();
        if (f.failed()) return PostFailure(f, IID_ICommand);
    }
    std::string sql = WideToUtf8(rewritten.sql);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(c.db(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) return PostFailure(SqliteFailure(c.db(), rc), IID_ICommand);
    // Text that holds only blanks or comments prepares successfully but yields no statement.
    if (!statement) return PostFailure(DB_E_NOCOMMAND, L"The command text holds no statement.", IID_ICommand);

    int parameters = sqlite3_bind_parameter_count(statement.get());
    DBCOUNTITEM sets = 1;
    if (parameters > 0) {
        if (!params) return PostFailure(DB_E_PARAMNOTOPTIONAL, L"The statement needs parameters.", IID_ICommand);
        sets = params->cParamSets;
        if (sets == 0) return PostFailure(E_INVALIDARG, L"No parameter set was given.", IID_ICommand);
    }
    const int columns = sqlite3_column_count(statement.get());
    // With IID_NULL a query is still stepped to its end for its effects, but its rows are dropped.
    const bool wantRows = riid != IID_NULL && columns > 0;
    if (wantRows && sets > 1)
        return PostFailure(E_INVALIDARG, L"A rowset comes from one parameter set only.", IID_ICommand);

    // This counter runs for the whole life of the connection, so only the difference belongs to
    // this call. It adds up over all sets: three sets that insert one row each report 3.
    const int changesBefore = sqlite3_total_changes(c.db());
    std::vector<Row> rows;
    for (DBCOUNTITEM set = 0; set < sets; ++set) {
        if (set > 0) {
            // SQLite refuses new bindings on a stepped statement until it is reset, and a reset
            // alone keeps the old values.
            sqlite3_reset(statement.get());
            sqlite3_clear_bindings(statement.get());
        }
        if (parameters > 0) {
            HRESULT hr = BindParameters(statement.get(), params, set);
            if (FAILED(hr)) return hr;
        }
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            if (!wantRows) continue;
            Row row(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) row[static_cast<size_t>(i)] = Value::FromColumn(statement.get(), i);
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            // The error is captured first, before further calls on the connection. Some errors
            // make SQLite roll back the whole transaction by itself; being back in autocommit mode
            // while a session still owns one reveals this, and the flag records it.
            Failure f = SqliteFailure(c.db(), rc);
            if (c.transactionOwner && sqlite3_get_autocommit(c.db())) c.transactionLost = true;
            return PostFailure(f, IID_ICommand);
        }
    }
    if (!wantRows) {
        // A statement that returns columns leaves the count at DB_COUNTUNAVAILABLE.
        if (rowsAffected && columns == 0) *rowsAffected = sqlite3_total_changes(c.db()) - changesBefore;
        return S_OK;
    }
    // The column metadata comes from the live statement, so this must precede the reset. The
    // rowset then works from the buffered rows and needs no open statement.
    std::vector<ResultColumn> described = DescribeColumns(c, statement.get(), rewritten.sql, rows);
    statement.reset();
    com::ComPtr<Rowset> result(new Rowset(this, std::move(described), std::move(rows)));
    // The rowset pointer is non-null here: reaching this point means riid is not IID_NULL, and
    // Execute has already refused that case without an output pointer.
    return result->QueryInterface(riid, reinterpret_cast<void**>(rowset));
}

}  // namespace oslayer::sqlce
