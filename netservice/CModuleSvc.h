// Holds one COM interface pointer with exact reference counting.
#pragma once

#include "oslayer/com.h"

class CModuleSvc {
public:
    explicit CModuleSvc(IUnknown* object = nullptr);
    virtual ~CModuleSvc();
    CModuleSvc(const CModuleSvc& other);
    CModuleSvc& operator=(const CModuleSvc& other);

    IUnknown* Get() const { return m_pObject; }

private:
    IUnknown* m_pObject = nullptr;
};
