// The system module's COM object (coclass ZrSystemModule): IZrModule for the
// platform, forwarding to the one implementation object it holds.
#pragma once

#include <windows.h>

#include <oslayer/comserver.h>

#include "CSystemModuleImpl.h"
#include "SystemServer.h"
#include "TarnIf.h"

// The method-less default interface of the class.
struct IZrSystemModule : IDispatch {};

class CZrSystemModule : public oslayer::comserver::DispatchImpl<IZrSystemModule>,
                        public oslayer::comserver::DispatchImpl<IZrModule> {
public:
    static oslayer::comserver::ServerModule& Server() { return systemmodule::Server(); }
    void* FindInterface(REFIID riid);
    void FinalRelease();

    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_Version(ULONG* pVal) override;
    HRESULT get_VersionStr(BSTR* pVal) override;
    HRESULT SetApplication(IDispatch* lpDispatch) override;
    HRESULT StartFunc(ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT* pVarExchange) override;

    CSystemModuleImpl& Impl() { return m_impl; }

protected:
    CZrSystemModule();
    ~CZrSystemModule();

private:
    CSystemModuleImpl m_impl;
    CRITICAL_SECTION m_cs{};
    bool m_csReady = false;
};
