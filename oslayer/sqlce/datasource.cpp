// The provider's data source: initialisation properties, Initialize, sessions.
#include "oslayer/files.h"
#include "oslayer/sqlce.h"
#include "sqlce/hooks.h"
#include "sqlce/provider.h"

namespace oslayer::sqlce {
namespace {

// A namespace-scope object, so its constructor receives the class id and the factory function
// during static initialisation, before any caller asks for the class.
com::BuiltinClass g_providerClass(CLSID_SQLSERVERCE, &DataSource::Create);

}  // namespace

HRESULT DataSource::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    com::ComPtr<DataSource> object(new DataSource());
    return object->QueryInterface(riid, ppv);
}

HRESULT DataSource::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the IDBInitialize base. The class has several interface bases, so
    // one of them has to be picked, and COM identity needs the same pointer on every request.
    if (riid == IID_IUnknown || riid == IID_IDBInitialize) return Hand(static_cast<IDBInitialize*>(this), ppv);
    if (riid == IID_IDBProperties) return Hand(static_cast<IDBProperties*>(this), ppv);
    if (riid == IID_IDBCreateSession) return Hand(static_cast<IDBCreateSession*>(this), ppv);
    if (riid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT DataSource::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_IDBInitialize || riid == IID_IDBProperties || riid == IID_IDBCreateSession ? S_OK : S_FALSE;
}

HRESULT DataSource::Initialize() {
    ClearFailure();
    std::lock_guard<std::mutex> lock(m_lock);
    // A non-null m_connection is what "initialised" means throughout this class; a second
    // Initialize is refused until Uninitialize has reset it.
    if (m_connection) return PostFailure(DB_E_ALREADYINITIALIZED, L"The data source is already initialised.", IID_IDBInitialize);
    HRESULT injected = TakeInjectedFailure(Hook::Open);
    if (FAILED(injected)) return PostFailure(injected, L"injected failure", IID_IDBInitialize);
    // Both tests matter: the property may never have been set, or may have been set to an empty
    // string, which SetProperty accepts.
    if (!m_hasPath || m_path.empty())
        return PostFailure(E_INVALIDARG, L"No database file was given.", IID_IDBInitialize);
    std::string host = files::HostPath(m_path);
    Failure f = Connection::Open(host, m_password, m_lockTimeoutSeconds, m_connection);
    if (f.failed()) {
        // Drops whatever a failed Open may have left behind, so the data source still counts as
        // uninitialised and its properties can be corrected for another try.
        m_connection.reset();
        return PostFailure(f, IID_IDBInitialize);
    }
    return S_OK;
}

HRESULT DataSource::Uninitialize() {
    ClearFailure();
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_connection) return S_OK;
    // Resetting the connection under a live session would take the database away from it, so the
    // count must be back at zero first. Uninitialising twice is harmless, as the null test above
    // returns S_OK.
    if (m_connection->sessions > 0)
        return PostFailure(DB_E_OBJECTOPEN, L"Sessions of the data source are still open.", IID_IDBInitialize);
    m_connection.reset();
    return S_OK;
}

// The outputs are zeroed even though the call is not implemented, so a caller that frees them
// regardless finds nulls.
HRESULT DataSource::GetProperties(ULONG, const DBPROPIDSET[], ULONG* count, DBPROPSET** sets) {
    if (count) *count = 0;
    if (sets) *sets = nullptr;
    return E_NOTIMPL;
}

HRESULT DataSource::GetPropertyInfo(ULONG, const DBPROPIDSET[], ULONG* count, DBPROPINFOSET** sets,
                                    OLECHAR** descriptions) {
    if (count) *count = 0;
    if (sets) *sets = nullptr;
    if (descriptions) *descriptions = nullptr;
    return E_NOTIMPL;
}

// Handles one property and returns its status; SetProperties calls it with m_lock held. The option
// is checked first, so a bad option is reported as such even after Initialize, when everything
// else is NOTSETTABLE.
DBPROPSTATUS DataSource::SetProperty(REFGUID set, DBPROP& p) {
    if (p.dwOptions != DBPROPOPTIONS_REQUIRED && p.dwOptions != DBPROPOPTIONS_OPTIONAL) return DBPROPSTATUS_BADOPTION;
    if (m_connection) return DBPROPSTATUS_NOTSETTABLE;
    const VARIANT& v = p.vValue;
    if (set == DBPROPSET_DBINIT && p.dwPropertyID == DBPROP_INIT_DATASOURCE) {
        if (v.vt != VT_BSTR) return DBPROPSTATUS_BADVALUE;
        // SysStringLen gives 0 for a null BSTR, so null and empty both store an empty path. Taking
        // the length from the BSTR also keeps any embedded null characters.
        m_path.assign(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
        m_hasPath = true;
        return DBPROPSTATUS_OK;
    }
    if (set == DBPROPSET_SSCE_DBINIT && p.dwPropertyID == DBPROP_SSCE_DBPASSWORD) {
        if (v.vt != VT_BSTR) return DBPROPSTATUS_BADVALUE;
        m_password.assign(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
        return DBPROPSTATUS_OK;
    }
    if (set == DBPROPSET_SSCE_DBINIT && p.dwPropertyID == DBPROP_SSCE_LOCK_TIMEOUT) {
        // The range is 0 to 3600 seconds inclusive; a refused value leaves the previous timeout in
        // place.
        if (v.vt != VT_I4 || v.lVal < 0 || v.lVal > 3600) return DBPROPSTATUS_BADVALUE;
        m_lockTimeoutSeconds = v.lVal;
        return DBPROPSTATUS_OK;
    }
    return DBPROPSTATUS_NOTSUPPORTED;
}

HRESULT DataSource::SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) {
    ClearFailure();
    if (cPropertySets > 0 && !rgPropertySets) return E_INVALIDARG;
    // All sets are checked before the first property is applied, so a malformed array changes
    // nothing.
    for (ULONG s = 0; s < cPropertySets; ++s)
        if (rgPropertySets[s].cProperties > 0 && !rgPropertySets[s].rgProperties) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    ULONG total = 0, failed = 0;
    for (ULONG s = 0; s < cPropertySets; ++s) {
        DBPROPSET& set = rgPropertySets[s];
        for (ULONG i = 0; i < set.cProperties; ++i) {
            DBPROP& p = set.rgProperties[i];
            // Each property is tried even after an earlier one failed, and its own dwStatus tells
            // the caller which ones took effect.
            p.dwStatus = SetProperty(set.guidPropertySet, p);
            ++total;
            if (p.dwStatus != DBPROPSTATUS_OK) ++failed;
        }
    }
    if (failed == 0) return S_OK;
    // With three properties, one failure gives DB_S_ERRORSOCCURRED, a success code, and three
    // failures give DB_E_ERRORSOCCURRED. The properties that succeeded stay set in the mixed case.
    return failed == total ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT DataSource::CreateSession(IUnknown* outer, REFIID riid, IUnknown** ppDBSession) {
    ClearFailure();
    if (!ppDBSession) return E_INVALIDARG;
    *ppDBSession = nullptr;
    if (outer) return DB_E_NOAGGREGATION;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_connection) return PostFailure(E_UNEXPECTED, L"The data source is not initialised.", IID_IDBCreateSession);
    // The session is built while m_lock is held, so Uninitialize cannot drop the connection
    // between the test above and the constructor.
    com::ComPtr<Session> session(new Session(this));
    return session->QueryInterface(riid, reinterpret_cast<void**>(ppDBSession));
}

}  // namespace oslayer::sqlce
