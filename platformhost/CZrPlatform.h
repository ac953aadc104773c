// The platform's COM objects: CZrPlatform, the class the launcher creates
// (IZrPlatformFrame, IZrPlatform, IZrMainFrame), which owns the host; and
// CZrPlatformApp, the application object the modules are given (IZrPlatform,
// IZrMainFrame), which only forwards to the host while the frame lives.
#pragma once

#include <memory>

#include <oslayer/comserver.h>

#include "PlatformFrame.h"
#include "PlatformHost.h"

oslayer::comserver::ServerModule& PlatformServer();

// IZrPlatform and IZrMainFrame over a host that may be gone.
class PlatformCalls : public oslayer::comserver::DispatchImpl<IZrPlatform>,
                      public oslayer::comserver::DispatchImpl<IZrMainFrame> {
public:
    HRESULT get_UserInfo(IZrUserInfo** pVal) override;
    HRESULT DockView(UINT hWnd, BSTR bstrTitle) override;
    HRESULT CallModule(CLSID clsid, ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT* pVarExchange) override;
    HRESULT EndView(UINT hWnd) override;
    HRESULT DockTestView(UINT hWnd) override;
    HRESULT DockTitleView(UINT hWnd) override;
    HRESULT DockStatusView(UINT hWnd) override;
    HRESULT DockWaitView(UINT hWnd) override;
    HRESULT DockModUpdateView(UINT hWnd) override;
    HRESULT get_FrameWnd(UINT* pVal) override;

protected:
    virtual PlatformHost* Host() const = 0;
    void* FindCallInterface(REFIID riid);
};

class CZrPlatform : public oslayer::comserver::DispatchImpl<IZrPlatformFrame>, public PlatformCalls {
public:
    static oslayer::comserver::ServerModule& Server() { return PlatformServer(); }
    void* FindInterface(REFIID riid);
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT CreateFrame(HWND parent, HWND* frame) override;

protected:
    PlatformHost* Host() const override { return m_host.get(); }

private:
    std::unique_ptr<PlatformHost> m_host;
};

class CZrPlatformApp : public PlatformCalls {
public:
    static oslayer::comserver::ServerModule& Server() { return PlatformServer(); }
    void* FindInterface(REFIID riid) { return FindCallInterface(riid); }

    void Attach(PlatformHost* host) { m_host = host; }
    void Detach() { m_host = nullptr; }

protected:
    PlatformHost* Host() const override { return m_host; }

private:
    PlatformHost* m_host = nullptr;
};
