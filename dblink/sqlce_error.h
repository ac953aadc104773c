// A failed call of the business-database provider: the interface, its
// object and the HRESULT; the text comes from the provider's error records.
#pragma once

#include <string>

#include "oslayer/com.h"

class sqlce_error {
public:
    sqlce_error(HRESULT hr, IUnknown* object, REFIID iid);
    sqlce_error(const sqlce_error& other);
    sqlce_error& operator=(const sqlce_error& other);
    ~sqlce_error();

    HRESULT GetHResult() const { return m_hr; }
    // The first error record's description, at most 128 characters; empty
    // when the object keeps no error information.
    const wchar_t* GetText() const;

private:
    IID m_iid;
    IUnknown* m_pObject;
    HRESULT m_hr;
    mutable std::wstring m_text;
    mutable bool m_bTextRead = false;
};

namespace dblink {
// The text of a COM error for a CDatabaseException: its description.
std::wstring ComErrorText(const _com_error& e);
}  // namespace dblink
