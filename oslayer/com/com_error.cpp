// The exception that carries a failed HRESULT and its error object.
#include <cwchar>

#include "com/hresult_texts.h"
#include "com/object.h"

namespace {

// Holds an HRESULT together with a counted reference to its error object, and reads texts from
// that object on demand. Read calls the getter it is given, copies the BSTR by its length and
// frees it; a missing object or failed getter gives an empty string. _com_issue_errorex collects
// the thread's error object, if the failing object supports that for the interface, and throws
// both.
std::wstring Read(IErrorInfo* info, HRESULT (IErrorInfo::*getter)(BSTR*)) {
    if (!info) return {};
    BSTR text = nullptr;
    std::wstring result;
    if (SUCCEEDED((info->*getter)(&text)) && text) result.assign(text, SysStringLen(text));
    SysFreeString(text);
    return result;
}

}  // namespace

// With addRef false the exception takes over the caller's reference, which the destructor later
// releases.
_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool addRef) : m_hr(hr), m_info(info) {
    if (m_info && addRef) m_info->AddRef();
}

_com_error::_com_error(const _com_error& other) : m_hr(other.m_hr), m_info(other.m_info) {
    if (m_info) m_info->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) {
    if (this != &other) {
        // Taken before the old one is released, as both may be the same object.
        if (other.m_info) other.m_info->AddRef();
        if (m_info) m_info->Release();
        m_hr = other.m_hr;
        m_info = other.m_info;
        // The kept text belongs to the old code; ErrorMessage builds it anew.
        m_message.clear();
    }
    return *this;
}

_com_error::~_com_error() {
    if (m_info) m_info->Release();
}

// 0x80040205 gives 5; other facilities and lower codes give 0.
WORD _com_error::WCode() const {
    // Codes of interfaces start at 0x200; below that WCode has no meaning.
    if (HRESULT_FACILITY(m_hr) == FACILITY_ITF && HRESULT_CODE(m_hr) >= 0x200)
        return static_cast<WORD>(HRESULT_CODE(m_hr) - 0x200);
    return 0;
}

// The caller gets a reference of its own and must release it.
IErrorInfo* _com_error::ErrorInfo() const {
    if (m_info) m_info->AddRef();
    return m_info;
}

std::wstring _com_error::Description() const { return Read(m_info, &IErrorInfo::GetDescription); }

std::wstring _com_error::Source() const { return Read(m_info, &IErrorInfo::GetSource); }

// Built on first use and kept, so the pointer lasts until this object is assigned to or destroyed.
const wchar_t* _com_error::ErrorMessage() const {
    if (m_message.empty()) {
        for (const auto& entry : oslayer::com::kHResultTexts)
            if (entry.hr == m_hr) m_message = entry.text;
        if (m_message.empty()) {
            wchar_t text[32];
            std::swprintf(text, 32, L"Unknown error 0x%08X", static_cast<unsigned>(m_hr));
            m_message = text;
        }
    }
    return m_message.c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* object, REFIID riid) {
    IErrorInfo* info = nullptr;
    auto support = oslayer::com::Query<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
    if (support && support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    throw _com_error(hr, info);
}
