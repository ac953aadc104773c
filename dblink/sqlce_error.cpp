/*
 * Carries a failed provider call as a value that can be thrown and copied, with a counted
 * reference on the object that failed. GetText looks up the description on first use, going from
 * the object to the thread's error info and its records, and keeps what it found.
 */
#include "sqlce_error.h"

#include <algorithm>

namespace {
constexpr size_t kMaxText = 128;
}

sqlce_error::sqlce_error(HRESULT hr, IUnknown* object, REFIID iid) : m_iid(iid), m_pObject(object), m_hr(hr) {
    if (m_pObject) m_pObject->AddRef();
}

sqlce_error::sqlce_error(const sqlce_error& other) : m_iid(other.m_iid), m_pObject(other.m_pObject), m_hr(other.m_hr) {
    if (m_pObject) m_pObject->AddRef();
}

sqlce_error& sqlce_error::operator=(const sqlce_error& other) {
    if (this != &other) {
        // AddRef comes before Release: if both hold the same object, releasing first could drop
        // its last reference.
        if (other.m_pObject) other.m_pObject->AddRef();
        if (m_pObject) m_pObject->Release();
        m_iid = other.m_iid;
        m_pObject = other.m_pObject;
        m_hr = other.m_hr;
        m_text.clear();
        m_bTextRead = false;
    }
    return *this;
}

sqlce_error::~sqlce_error() {
    if (m_pObject) m_pObject->Release();
}

const wchar_t* sqlce_error::GetText() const {
    if (m_bTextRead || !m_pObject) return m_text.c_str();
    // Set before the work, so a failed lookup is not repeated either. GetErrorInfo takes the error
    // object off the thread, so a second call could not find it again; the first must come on the
    // failing thread, before other COM calls replace the information.
    m_bTextRead = true;
    ISupportErrorInfo* support = nullptr;
    if (FAILED(m_pObject->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) || !support)
        return m_text.c_str();
    // Without this consent the thread's error object may stem from some other call.
    if (support->InterfaceSupportsErrorInfo(m_iid) == S_OK) {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) == S_OK && info) {
            IErrorRecords* records = nullptr;
            if (SUCCEEDED(info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records))) && records) {
                ULONG count = 0;
                records->GetRecordCount(&count);
                // Stops at the first record with a non-empty description; records that fail are
                // passed over.
                for (ULONG i = 0; i < count && m_text.empty(); ++i) {
                    IErrorInfo* record = nullptr;
                    if (FAILED(records->GetErrorInfo(i, 0, &record)) || !record) continue;
                    BSTR description = nullptr;
                    if (SUCCEEDED(record->GetDescription(&description)) && description) {
                        m_text.assign(description, std::min<size_t>(SysStringLen(description), kMaxText));
                        SysFreeString(description);
                    }
                    record->Release();
                }
                records->Release();
            }
            info->Release();
        }
    }
    support->Release();
    return m_text.c_str();
}

namespace dblink {
std::wstring ComErrorText(const _com_error& e) { return e.Description(); }
}  // namespace dblink
