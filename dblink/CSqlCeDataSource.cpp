/*
 * Starts the SQL CE provider on a database file and opens sessions on it, each with its own
 * transaction. Open creates the provider object, sets path, password and lock time-out, and only
 * then initializes it. BeginSession works on that object and returns a session that holds its own
 * interface references. Copies of a data source share one state, so opening or closing through one
 * of them shows in the others.
 */
#include "CSqlCeDataSource.h"

#include "oslayer/sqlce.h"
#include "sqlce_error.h"

namespace {
// Nulling the pointer makes a second release do nothing, so Release and Close can be called
// repeatedly.
template <class T>
void ReleaseAndNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}
// Returns its argument, so a copy can take its reference right in the initializer list; null stays
// null.
template <class T>
T* AddRefed(T* p) {
    if (p) p->AddRef();
    return p;
}
}  // namespace

// ---- CSqlCeSession -----------------------------------------------------------

CSqlCeSession::CSqlCeSession(const CSqlCeSession& other)
    : m_pCreateSession(AddRefed(other.m_pCreateSession)),
      m_pCreateCommand(AddRefed(other.m_pCreateCommand)),
      m_pTransaction(AddRefed(other.m_pTransaction)) {}

CSqlCeSession& CSqlCeSession::operator=(const CSqlCeSession& other) {
    if (this != &other) {
        // The copy takes its references before the old ones go, so objects shared by both sides
        // never drop to zero. After Release the members are null, and the swap leaves nothing for
        // the copy to release.
        CSqlCeSession copy(other);
        Release();
        std::swap(m_pCreateSession, copy.m_pCreateSession);
        std::swap(m_pCreateCommand, copy.m_pCreateCommand);
        std::swap(m_pTransaction, copy.m_pTransaction);
    }
    return *this;
}

CSqlCeSession::~CSqlCeSession() { Release(); }

// Goes in reverse order of acquisition. It makes no Commit or Abort call itself, so the owner
// decides the outcome beforehand.
void CSqlCeSession::Release() {
    ReleaseAndNull(m_pTransaction);
    ReleaseAndNull(m_pCreateCommand);
    ReleaseAndNull(m_pCreateSession);
}

// Without a transaction there is nothing to do and no error. The interfaces stay held after a
// commit until Release; further transactional work takes a new BeginSession.
void CSqlCeSession::Commit() {
    if (!m_pTransaction) return;
    HRESULT hr = m_pTransaction->Commit(FALSE, XACTTC_SYNC, 0);
    if (FAILED(hr)) throw sqlce_error(hr, m_pTransaction, IID_ITransactionLocal);
}

void CSqlCeSession::Abort() {
    if (!m_pTransaction) return;
    HRESULT hr = m_pTransaction->Abort(nullptr, FALSE, FALSE);
    if (FAILED(hr)) throw sqlce_error(hr, m_pTransaction, IID_ITransactionLocal);
}

// ---- CSqlCeDataSource ----------------------------------------------------------

CSqlCeDataSource::State::~State() { ReleaseAndNull(init); }

// The state is created here and never replaced by Open or Close, so the methods use m_state
// without a null check.
CSqlCeDataSource::CSqlCeDataSource() : m_state(std::make_shared<State>()) {}

void CSqlCeDataSource::Open(const wchar_t* path, const wchar_t* password, int lockTimeout) {
    Close();
    IDBInitialize* init = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SQLSERVERCE, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize,
                                  reinterpret_cast<void**>(&init));
    // A success code without an object is reported as E_FAIL, so the exception still carries a
    // failure code.
    if (FAILED(hr) || !init) throw sqlce_error(FAILED(hr) ? hr : E_FAIL, nullptr, IID_IDBInitialize);
    // The state owns the object from here on, so the raises below need no release of it; the next
    // Close drops it.
    m_state->init = init;

    IDBProperties* props = nullptr;
    hr = init->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&props));
    if (FAILED(hr)) _com_issue_errorex(hr, init, IID_IDBProperties);

    DBPROP initProps[1] = {};
    initProps[0].dwPropertyID = DBPROP_INIT_DATASOURCE;
    initProps[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    initProps[0].colid = DB_NULLID;
    VariantInit(&initProps[0].vValue);
    initProps[0].vValue.vt = VT_BSTR;
    initProps[0].vValue.bstrVal = SysAllocString(path);

    DBPROP ssceProps[2] = {};
    ssceProps[0].dwPropertyID = DBPROP_SSCE_DBPASSWORD;
    ssceProps[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    ssceProps[0].colid = DB_NULLID;
    VariantInit(&ssceProps[0].vValue);
    ssceProps[0].vValue.vt = VT_BSTR;
    ssceProps[0].vValue.bstrVal = SysAllocString(password);
    ssceProps[1].dwPropertyID = DBPROP_SSCE_LOCK_TIMEOUT;
    ssceProps[1].dwOptions = DBPROPOPTIONS_REQUIRED;
    ssceProps[1].colid = DB_NULLID;
    VariantInit(&ssceProps[1].vValue);
    ssceProps[1].vValue.vt = VT_I4;
    ssceProps[1].vValue.lVal = lockTimeout;

    // The provider's own properties have a separate set identifier, so they cannot go in with the
    // standard ones. Each cProperties has to match the length of its array.
    DBPROPSET sets[2] = {};
    sets[0].guidPropertySet = DBPROPSET_DBINIT;
    sets[0].cProperties = 1;
    sets[0].rgProperties = initProps;
    sets[1].guidPropertySet = DBPROPSET_SSCE_DBINIT;
    sets[1].cProperties = 2;
    sets[1].rgProperties = ssceProps;
    hr = props->SetProperties(2, sets);
    // Frees the two strings whether or not SetProperties succeeded. The time-out is a plain
    // integer and owns nothing.
    VariantClear(&initProps[0].vValue);
    VariantClear(&ssceProps[0].vValue);
    if (FAILED(hr)) {
        sqlce_error e(hr, props, IID_IDBProperties);
        props->Release();
        throw e;
    }
    props->Release();

    // The properties have to be in place by now, since this call opens the database with them.
    hr = init->Initialize();
    if (FAILED(hr)) throw sqlce_error(hr, init, IID_IDBInitialize);
    // Set only after every step has succeeded, so IsOpened stays false for an object that exists
    // but was not initialized.
    m_state->opened = true;
}

// The state object itself stays, so the same data source can be opened again.
void CSqlCeDataSource::Close() {
    ReleaseAndNull(m_state->init);
    m_state->opened = false;
}

CSqlCeSession CSqlCeDataSource::BeginSession() {
    IDBInitialize* init = m_state->init;
    if (!init) throw sqlce_error(E_UNEXPECTED, nullptr, IID_IDBCreateSession);
    // The local session owns each interface as soon as it is obtained, so any raise below releases
    // those gathered so far.
    CSqlCeSession session;
    HRESULT hr = init->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&session.m_pCreateSession));
    if (FAILED(hr)) _com_issue_errorex(hr, init, IID_IDBCreateSession);
    IUnknown* created = nullptr;
    hr = session.m_pCreateSession->CreateSession(nullptr, IID_IDBCreateCommand, &created);
    if (FAILED(hr)) throw sqlce_error(hr, session.m_pCreateSession, IID_IDBCreateSession);
    // The cast is valid because IID_IDBCreateCommand was the interface asked for; the reference
    // passes to the session without an AddRef.
    session.m_pCreateCommand = static_cast<IDBCreateCommand*>(created);
    // Asked of the same session object that creates commands, which is what puts commands made
    // through it inside this transaction.
    hr = session.m_pCreateCommand->QueryInterface(IID_ITransactionLocal,
                                                  reinterpret_cast<void**>(&session.m_pTransaction));
    if (FAILED(hr)) _com_issue_errorex(hr, session.m_pCreateCommand, IID_ITransactionLocal);
    hr = session.m_pTransaction->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr);
    if (FAILED(hr)) throw sqlce_error(hr, session.m_pTransaction, IID_ITransactionLocal);
    return session;
}
