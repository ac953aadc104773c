// The system module's implementation object: its name and version, and the
// function keys that show the login, logout and plate-number views.
#pragma once

#include "CModuleImplBase.h"

class CSystemModuleImpl : public CModuleImplBase {
public:
    CSystemModuleImpl();
    ~CSystemModuleImpl() override;

    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    // Always 1.
    int StartFunc(unsigned funcKey, unsigned param, const wchar_t* textParam) override;
};
