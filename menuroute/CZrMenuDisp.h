// The menu dispatcher's COM object (coclass ZrMenuDisp): IZrMenuDisp for the
// platform, IZrModule like every module.
#pragma once

#include <oslayer/comptr.h>
#include <oslayer/comserver.h>

#include "CMenuDispatcher.h"
#include "MenuRoute.h"
#include "MenuRouteServer.h"

namespace menuroute {

// Each interface comes through its own DispatchImpl base, so the object holds two separate
// IDispatch and IUnknown parts. A pointer to one face must not be cast blindly to the other:
// callers cross over through QueryInterface, and IUnknown has to come back as the same pointer
// from both faces.
class CZrMenuDisp : public oslayer::comserver::DispatchImpl<IZrMenuDisp>,
                    public oslayer::comserver::DispatchImpl<IZrModule> {
public:
    static oslayer::comserver::ServerModule& Server() { return menuroute::Server(); }
    void* FindInterface(REFIID riid);
    void FinalRelease();

    // IZrMenuDisp (get_Version also serves IZrModule)
    HRESULT get_Version(ULONG* pVal) override;
    HRESULT OpenRole(ULONG ulRole, BSTR bstrText) override;
    HRESULT GetModule(ULONG index, CLSID* clsid, BSTR* bstrName, ULONG* ulBuildVersion, ULONG* ulInstalledVersion,
                      ULONG* bHasUpdate, ULONG* bMandatry) override;
    HRESULT GetMenu(LONG nParentMenuKey, ULONG nItemIndex, LONG* nMenuKey, BSTR* bstrMenuName, ULONG* bHasUpdate,
                    ULONG* bMandatry) override;
    HRESULT GetMenuInfo(LONG nMenuKey, ULONG* ModuleIndex, CLSID* clsid, BSTR* bstrModuleName, BSTR* bstrMenuName,
                        BSTR* bstrSubMenuTitle, ULONG* ulFuncKey, ULONG* ulParam, BSTR* bstrParam, ULONG* bHasUpdate,
                        ULONG* bMandatry) override;
    HRESULT GetModuleFile(ULONG ModuleIndex, ULONG fileIndex, BSTR* bstrFileName, ULONG* bPrivate,
                          ULONG* bHasMore) override;

    // IZrModule
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_VersionStr(BSTR* pVal) override;
    HRESULT SetApplication(IDispatch* lpDispatch) override;
    // Key 2 succeeds, and keys such as 0, 1 and 3 answer E_NOTIMPL. In the menu table, key 2 with
    // module 1 belongs to the 返回 rows.
    HRESULT StartFunc(ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT* pVarExchange) override;

protected:
    CZrMenuDisp() = default;
    ~CZrMenuDisp() = default;

private:
    CMenuDispatcher m_dispatcher;
    // Holds a counted reference to the platform given to SetApplication. A later call drops the
    // former one, and an object that does not answer IZrPlatform leaves this empty.
    CComPtr<IZrPlatform> m_platform;
};

}  // namespace menuroute
