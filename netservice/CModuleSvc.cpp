#include "CModuleSvc.h"

CModuleSvc::CModuleSvc(IUnknown* object) : m_pObject(object) {
    if (m_pObject) m_pObject->AddRef();
}

CModuleSvc::~CModuleSvc() {
    if (m_pObject) m_pObject->Release();
}

CModuleSvc::CModuleSvc(const CModuleSvc& other) : m_pObject(other.m_pObject) {
    if (m_pObject) m_pObject->AddRef();
}

CModuleSvc& CModuleSvc::operator=(const CModuleSvc& other) {
    // The new reference first: assigning an object to itself keeps it alive.
    if (other.m_pObject) other.m_pObject->AddRef();
    if (m_pObject) m_pObject->Release();
    m_pObject = other.m_pObject;
    return *this;
}
