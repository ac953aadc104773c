/*
 * Forwards the platform interfaces to the PlatformHost behind Host() and answers interface queries
 * for the COM objects built on them. Each forwarding call asks Host() anew and returns
 * E_UNEXPECTED when there is none, so a caller that outlives the host gets an error code.
 * CZrPlatform owns the host from FinalConstruct to FinalRelease.
 */
#include "CZrPlatform.h"

HRESULT PlatformCalls::get_UserInfo(IZrUserInfo** pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return E_NOTIMPL;
}

HRESULT PlatformCalls::DockView(UINT hWnd, BSTR bstrTitle) {
    PlatformHost* host = Host();
    return host ? host->DockView(hWnd, bstrTitle) : E_UNEXPECTED;
}

HRESULT PlatformCalls::CallModule(CLSID clsid, ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam,
                                  VARIANT* pVarExchange) {
    PlatformHost* host = Host();
    return host ? host->CallModule(clsid, ulFuncKey, ulParam, bstrParam, pVarExchange) : E_UNEXPECTED;
}

HRESULT PlatformCalls::EndView(UINT hWnd) {
    PlatformHost* host = Host();
    return host ? host->EndView(hWnd) : E_UNEXPECTED;
}

HRESULT PlatformCalls::DockTestView(UINT hWnd) {
    PlatformHost* host = Host();
    // Docks like DockView but with a null title.
    return host ? host->DockView(hWnd, nullptr) : E_UNEXPECTED;
}

HRESULT PlatformCalls::DockTitleView(UINT hWnd) {
    PlatformHost* host = Host();
    return host ? host->DockBand(Band::Title, hWnd) : E_UNEXPECTED;
}

HRESULT PlatformCalls::DockStatusView(UINT hWnd) {
    PlatformHost* host = Host();
    return host ? host->DockBand(Band::Status, hWnd) : E_UNEXPECTED;
}

HRESULT PlatformCalls::DockWaitView(UINT hWnd) {
    PlatformHost* host = Host();
    return host ? host->DockBand(Band::Wait, hWnd) : E_UNEXPECTED;
}

HRESULT PlatformCalls::DockModUpdateView(UINT hWnd) {
    PlatformHost* host = Host();
    return host ? host->DockBand(Band::ModUpdate, hWnd) : E_UNEXPECTED;
}

HRESULT PlatformCalls::get_FrameWnd(UINT* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    PlatformHost* host = Host();
    return host ? host->FrameWnd(pVal) : E_UNEXPECTED;
}

void* PlatformCalls::FindCallInterface(REFIID riid) {
    // The class has an IUnknown and an IDispatch in each base, so both ids must lead to one fixed
    // base for COM identity to hold. The casts adjust the pointer before it becomes void*.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrPlatform)
        return static_cast<IZrPlatform*>(this);
    if (riid == IID_IZrMainFrame) return static_cast<IZrMainFrame*>(this);
    return nullptr;
}

void* CZrPlatform::FindInterface(REFIID riid) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrPlatformFrame)
        return static_cast<IZrPlatformFrame*>(this);
    return FindCallInterface(riid);
}

HRESULT CZrPlatform::FinalConstruct() {
    m_host = std::make_unique<PlatformHost>();
    return S_OK;
}

void CZrPlatform::FinalRelease() {
    // Close runs while Host() still returns the host, so calls coming back during it are
    // forwarded; after the reset they get E_UNEXPECTED.
    if (m_host) m_host->Close();
    m_host.reset();
}

HRESULT CZrPlatform::CreateFrame(HWND parent, HWND* frame) {
    if (!frame) return E_POINTER;
    *frame = nullptr;
    return m_host ? m_host->CreateFrame(parent, frame) : E_UNEXPECTED;
}
