// Per-thread error info, the simple error object of CreateErrorInfo and the
// OLE DB error object with its records.
#include <mutex>
#include <utility>

#include "com/error_records.h"
#include "com/object.h"

namespace oslayer::com {
namespace {

// Released when the thread ends, so an error object never leaks with it.
struct ThreadErrorSlot {
    // Owns one reference while set; null means the thread has no error pending.
    IErrorInfo* info = nullptr;
    ~ThreadErrorSlot() {
        if (info) info->Release();
    }
};
// Each thread sees only its own slot, so the functions that use it take no lock.
thread_local ThreadErrorSlot t_error;

// Copies by length, so embedded zeros survive, and empty text becomes a BSTR of length zero rather
// than null. The caller frees the result with SysFreeString.
HRESULT CopyOut(const std::wstring& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One object seen from two sides: a component fills it through ICreateErrorInfo, a reader takes it
// apart through IErrorInfo. As the two may sit on different threads, the fields are read and
// written under m_lock.
class SimpleErrorInfo : public ICreateErrorInfo, public IErrorInfo, RefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Both bases contain an IUnknown. COM compares objects by that pointer, so it must always
        // be given out through the same base.
        if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else if (riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // Reached only when an interface was found; the new pointer counts as a reference the
        // caller releases.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT SetGUID(REFGUID guid) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Set(m_source, source); }
    HRESULT SetDescription(LPOLESTR description) override { return Set(m_description, description); }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Set(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_helpContext = helpContext;
        return S_OK;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Get(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return Get(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Get(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        *helpContext = m_helpContext;
        return S_OK;
    }

private:
    // Null clears the field, since a std::wstring cannot be built from a null pointer.
    HRESULT Set(std::wstring& field, LPOLESTR value) {
        std::lock_guard<std::mutex> lock(m_lock);
        field = value ? value : L"";
        return S_OK;
    }
    // The copy is made while the lock is held, as a Set on another thread could replace the
    // string's memory midway.
    HRESULT Get(const std::wstring& field, BSTR* out) {
        std::lock_guard<std::mutex> lock(m_lock);
        return CopyOut(field, out);
    }

    std::mutex m_lock;
    GUID m_guid = GUID_NULL;
    std::wstring m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// The IErrorInfo of one record, handed out by IErrorRecords::GetErrorInfo.
class RecordErrorInfo : public IErrorInfo, RefCounted {
public:
    // Keeps its own copy of the record, so it stays valid after the error object is gone or has
    // gained records. Nothing changes m_record afterwards, which is why this class needs no lock.
    explicit RecordErrorInfo(ErrorRecord record) : m_record(std::move(record)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = m_record.basic.iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return CopyOut(m_record.source, source); }
    HRESULT GetDescription(BSTR* description) override { return CopyOut(m_record.description, description); }
    // An ErrorRecord has no help file or context, so the answers are an empty string and 0, with
    // success.
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(L"", helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        *helpContext = 0;
        return S_OK;
    }

private:
    ErrorRecord m_record;
};

// The list of records behind one failure. Through IErrorRecords a caller adds and walks them by
// number; through IErrorInfo the object answers for record 0 alone, so a client that knows only
// the simple interface still gets a description.
class ErrorObject : public IErrorInfo, public IErrorRecords, RefCounted {
public:
    explicit ErrorObject(std::vector<ErrorRecord> records) : m_records(std::move(records)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IUnknown goes out through the IErrorInfo base every time, to keep the object's identity
        // the same from either interface.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_IErrorRecords)
            *ppv = static_cast<IErrorRecords*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Without records this succeeds with GUID_NULL, just as the text getters give empty strings.
    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        *guid = m_records.empty() ? GUID_NULL : m_records[0].basic.iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Both branches produce a temporary string, so CopyOut works on a copy of the record's
        // text.
        return CopyOut(m_records.empty() ? std::wstring() : m_records[0].source, source);
    }
    HRESULT GetDescription(BSTR* description) override {
        std::lock_guard<std::mutex> lock(m_lock);
        return CopyOut(m_records.empty() ? std::wstring() : m_records[0].description, description);
    }
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(L"", helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        *helpContext = 0;
        return S_OK;
    }

    // A new record goes on top: it becomes record 0.
    HRESULT AddErrorRecord(ERRORINFO* info, DWORD, DISPPARAMS*, IUnknown*, DWORD) override {
        if (!info) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        ErrorRecord record;
        record.basic = *info;
        // Numbers shift with each call: what was record 0 becomes record 1, so a number held
        // across an addition names another record. Only the ERRORINFO is stored, and the record's
        // description and source stay empty.
        m_records.insert(m_records.begin(), std::move(record));
        return S_OK;
    }
    HRESULT GetBasicErrorInfo(ULONG recordNum, ERRORINFO* info) override {
        if (!info) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        // Numbers are unsigned and run from 0 to size - 1, so this one test covers an empty list
        // too.
        if (recordNum >= m_records.size()) return DB_E_BADRECORDNUM;
        *info = m_records[recordNum].basic;
        return S_OK;
    }
    // No record carries a custom object: a valid number gives S_OK with a null pointer, so callers
    // must test the pointer as well as the result.
    HRESULT GetCustomErrorObject(ULONG recordNum, REFIID, IUnknown** object) override {
        if (!object) return E_INVALIDARG;
        *object = nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        return recordNum < m_records.size() ? S_OK : DB_E_BADRECORDNUM;
    }
    // Hands out a new object with a copy of the record, whose first reference belongs to the
    // caller. Later additions do not change what it describes. The locale is ignored.
    HRESULT GetErrorInfo(ULONG recordNum, LCID, IErrorInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        if (recordNum >= m_records.size()) return DB_E_BADRECORDNUM;
        *info = new RecordErrorInfo(m_records[recordNum]);
        return S_OK;
    }
    // Parameters passed to AddErrorRecord are not kept, so a valid record reports an empty set.
    HRESULT GetErrorParameters(ULONG recordNum, DISPPARAMS* params) override {
        if (!params) return E_INVALIDARG;
        *params = DISPPARAMS{};
        std::lock_guard<std::mutex> lock(m_lock);
        return recordNum < m_records.size() ? S_OK : DB_E_BADRECORDNUM;
    }
    HRESULT GetRecordCount(ULONG* count) override {
        if (!count) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        *count = static_cast<ULONG>(m_records.size());
        return S_OK;
    }

private:
    std::mutex m_lock;
    // Newest first, guarded by m_lock.
    std::vector<ErrorRecord> m_records;
};

}  // namespace

// The reference the object starts with passes to the caller.
IErrorInfo* NewErrorObject(std::vector<ErrorRecord> records) {
    return static_cast<IErrorInfo*>(new ErrorObject(std::move(records)));
}

void ClearThreadErrorInfo() {
    // The slot is emptied before Release runs, so it never points at an object being destroyed.
    if (t_error.info) std::exchange(t_error.info, nullptr)->Release();
}

}  // namespace oslayer::com

// Stores a reference of its own and drops the one it replaces; null just clears the slot. AddRef
// comes first so that setting the object already stored cannot destroy it.
HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    if (info) info->AddRef();
    IErrorInfo* old = std::exchange(oslayer::com::t_error.info, info);
    if (old) old->Release();
    return S_OK;
}

// Moves the slot's reference to the caller instead of copying it. A second call therefore gives
// S_FALSE and null until SetErrorInfo is called again.
HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = std::exchange(oslayer::com::t_error.info, nullptr);
    return *info ? S_OK : S_FALSE;
}

// The caller owns the first reference. The object is not tied to the thread until its IErrorInfo
// is passed to SetErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = new oslayer::com::SimpleErrorInfo();
    return S_OK;
}
