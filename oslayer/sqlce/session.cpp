// Sessions: commands and the local transaction.
#include "sqlce/hooks.h"
#include "sqlce/provider.h"

namespace oslayer::sqlce {

Session::Session(DataSource* dataSource) : m_dataSource(com::ComPtr<DataSource>::AddRefed(dataSource)) {
    ++connection().sessions;
}

// The transaction is ended under the connection's lock before the session count drops, so a
// session with an open transaction is still counted.
Session::~Session() {
    Connection& c = connection();
    {
        std::lock_guard<std::recursive_mutex> guard(c.lock());
        // A session let go with its transaction open aborts it.
        if (m_inTransaction) Finish(false, false);
    }
    --c.sessions;
}

HRESULT Session::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDBCreateCommand) return Hand(static_cast<IDBCreateCommand*>(this), ppv);
    if (riid == IID_ITransactionLocal) return Hand(static_cast<ITransactionLocal*>(this), ppv);
    // ITransactionLocal derives from ITransaction, and the cast goes through it to name the base
    // to use.
    if (riid == IID_ITransaction) return Hand(static_cast<ITransaction*>(static_cast<ITransactionLocal*>(this)), ppv);
    if (riid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT Session::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_IDBCreateCommand || riid == IID_ITransactionLocal || riid == IID_ITransaction ? S_OK : S_FALSE;
}

HRESULT Session::CreateCommand(IUnknown* outer, REFIID riid, IUnknown** ppCommand) {
    ClearFailure();
    if (!ppCommand) return E_INVALIDARG;
    *ppCommand = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    // The local pointer keeps the command alive during QueryInterface, which gives the caller its
    // own reference.
    com::ComPtr<Command> command(new Command(this));
    return command->QueryInterface(riid, reinterpret_cast<void**>(ppCommand));
}

// Opens the one transaction the connection can have. Its sessions share that connection, so a
// second transaction is refused whether this session or another one owns the first. The state is
// recorded only after BEGIN has succeeded, which leaves nothing to undo on failure.
HRESULT Session::StartTransaction(ISOLEVEL isoLevel, ULONG isoFlags, ITransactionOptions*, ULONG* level) {
    ClearFailure();
    if (isoLevel != ISOLATIONLEVEL_READCOMMITTED && isoLevel != ISOLATIONLEVEL_REPEATABLEREAD &&
        isoLevel != ISOLATIONLEVEL_SERIALIZABLE)
        return PostFailure(XACT_E_ISOLATIONLEVEL, L"The isolation level is not supported.", IID_ITransactionLocal);
    if (isoFlags != 0)
        return PostFailure(XACT_E_NOTSUPPORTED, L"Isolation flags are not supported.", IID_ITransactionLocal);
    Connection& c = connection();
    std::lock_guard<std::recursive_mutex> guard(c.lock());
    if (m_inTransaction)
        return PostFailure(XACT_E_XTIONEXISTS, L"The session already has a transaction open.", IID_ITransactionLocal);
    if (c.transactionOwner)
        return PostFailure(XACT_E_XTIONEXISTS, L"Another session of the data source has a transaction open.",
                           IID_ITransactionLocal);
    Failure f = c.ExecInternal("BEGIN");
    if (f.failed()) return PostFailure(f, IID_ITransactionLocal);
    c.transactionOwner = this;
    c.transactionLost = false;
    m_inTransaction = true;
    // The level is kept for GetTransactionInfo; the BEGIN above is the same for the three accepted
    // levels.
    m_level = isoLevel;
    if (level) *level = 1;
    return S_OK;
}

// Ends the open transaction and, if retaining, begins the next one. The caller must hold the
// connection's lock and have checked m_inTransaction, as the destructor, Commit and Abort do.
HRESULT Session::Finish(bool commit, bool retaining) {
    Connection& c = connection();
    Failure failure;
    if (commit) {
        HRESULT injected = TakeInjectedFailure(Hook::Commit);
        if (FAILED(injected)) {
            failure = Failure{injected, L"injected failure", 0};
        } else if (c.transactionLost) {
            failure = Failure{XACT_E_COMMITFAILED, L"The database engine rolled the transaction back.", 0};
        } else {
            failure = c.ExecInternal("COMMIT");
            // E_FAIL passes through unchanged, so that it stays distinct from a commit that was
            // merely refused; other failures become XACT_E_COMMITFAILED.
            if (failure.failed() && failure.hr != E_FAIL) failure.hr = XACT_E_COMMITFAILED;
        }
    }
    // Whatever failed, the transaction ends here rolled back.
    if ((!commit || failure.failed()) && !sqlite3_get_autocommit(c.db())) c.ExecInternal("ROLLBACK");
    // The state is cleared on success and failure alike, because no transaction is meant to
    // outlive this point.
    c.transactionOwner = nullptr;
    c.transactionLost = false;
    m_inTransaction = false;
    // A failed commit returns before the retaining step, so the session is then without a
    // transaction even if the caller asked to retain one.
    if (failure.failed()) return PostFailure(failure, IID_ITransaction);
    if (retaining) {
        Failure f = c.ExecInternal("BEGIN");
        // The commit or abort has already taken effect here; a failure means just that no
        // following transaction was opened. On success the new one keeps the earlier m_level.
        if (f.failed()) return PostFailure(f, IID_ITransaction);
        c.transactionOwner = this;
        m_inTransaction = true;
    }
    return S_OK;
}

HRESULT Session::Commit(BOOL fRetaining, DWORD grfTC, DWORD grfRM) {
    ClearFailure();
    // XACTTC_SYNC and other flags pass; the asynchronous phase-one flag and any nonzero grfRM are
    // refused while the transaction is still open, so the caller can commit again.
    if ((grfTC & XACTTC_ASYNC_PHASEONE) || grfRM != 0)
        return PostFailure(XACT_E_NOTSUPPORTED, L"Only synchronous commits are supported.", IID_ITransaction);
    // The lock is taken before m_inTransaction is read and held through Finish, so the transaction
    // cannot be ended by another thread in between.
    std::lock_guard<std::recursive_mutex> guard(connection().lock());
    if (!m_inTransaction) return PostFailure(XACT_E_NOTRANSACTION, L"No transaction is open.", IID_ITransaction);
    return Finish(true, fRetaining != FALSE);
}

HRESULT Session::Abort(BOID*, BOOL fRetaining, BOOL fAsync) {
    ClearFailure();
    if (fAsync) return PostFailure(XACT_E_NOASYNC, L"Asynchronous aborts are not supported.", IID_ITransaction);
    std::lock_guard<std::recursive_mutex> guard(connection().lock());
    if (!m_inTransaction) return PostFailure(XACT_E_NOTRANSACTION, L"No transaction is open.", IID_ITransaction);
    return Finish(false, fRetaining != FALSE);
}

HRESULT Session::GetTransactionInfo(XACTTRANSINFO* info) {
    if (!info) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(connection().lock());
    if (!m_inTransaction) return XACT_E_NOTRANSACTION;
    *info = XACTTRANSINFO{};
    // The remaining fields stay zero from the reset above.
    info->isoLevel = m_level;
    info->grfTCSupported = XACTTC_SYNC;
    return S_OK;
}

HRESULT Session::GetOptionsObject(ITransactionOptions** options) {
    if (options) *options = nullptr;
    return E_NOTIMPL;
}

}  // namespace oslayer::sqlce
