// The plain object behind a module's COM object: the platform, the frame
// window and the module's views. The COM object forwards to it.
#pragma once

#include <windows.h>

#include <oslayer/comptr.h>

#include "CModuleViewMgr.h"
#include "TarnIf.h"

class CModuleImplBase {
public:
    CModuleImplBase(const wchar_t* name, DWORD version);
    virtual ~CModuleImplBase();
    CModuleImplBase(const CModuleImplBase&) = delete;
    CModuleImplBase& operator=(const CModuleImplBase&) = delete;

    virtual HRESULT FinalConstruct() { return S_OK; }
    virtual void FinalRelease() {}
    // Nonzero for success.
    virtual int StartFunc(unsigned funcKey, unsigned param, const wchar_t* textParam);
    virtual void SetApplication(IDispatch* application);
    virtual void Reserved() {}

    // The frame of the kept platform, stored and Business started; 0 when
    // the platform or its frame cannot be had.
    HWND AttachFrame();

    const wchar_t* Name() const { return m_pszName; }
    DWORD Version() const { return m_dwVersion; }
    IZrPlatform* Platform() const { return m_spPlatform; }
    HWND Frame() const { return m_viewMgr.GetPostWnd(); }
    CModuleViewMgr& ViewMgr() { return m_viewMgr; }

    // The live implementation object of the process, or null.
    static CModuleImplBase* Current();

protected:
    const wchar_t* m_pszName;
    DWORD m_dwVersion;
    CComPtr<IZrPlatform> m_spPlatform;
    CModuleViewMgr m_viewMgr;
};
