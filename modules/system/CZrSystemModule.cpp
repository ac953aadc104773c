/*
 * Answers COM calls by handing them to one CSystemModuleImpl and turning its results into
 * HRESULTs.
 */
#include "CZrSystemModule.h"

#include <cwchar>

CZrSystemModule::CZrSystemModule() {
    InitializeCriticalSection(&m_cs);
    m_csReady = true;
}

CZrSystemModule::~CZrSystemModule() {
    if (m_csReady) DeleteCriticalSection(&m_cs);
}

// COM identity requires the same IUnknown pointer on every query, so of the two interface bases
// only the IZrSystemModule side answers for it.
void* CZrSystemModule::FindInterface(REFIID riid) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrSystemModule)
        return static_cast<IZrSystemModule*>(this);
    if (riid == IID_IZrModule) return static_cast<IZrModule*>(this);
    return nullptr;
}

void CZrSystemModule::FinalRelease() { m_impl.FinalRelease(); }

HRESULT CZrSystemModule::get_Name(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocString(m_impl.Name());
    return S_OK;
}

HRESULT CZrSystemModule::get_Version(ULONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = m_impl.Version();
    return S_OK;
}

HRESULT CZrSystemModule::get_VersionStr(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    const DWORD v = m_impl.Version();
    wchar_t text[32] = {};
    _snwprintf(text, 32, L"%u.%u.%u.%u", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    *pVal = SysAllocString(text);
    return S_OK;
}

HRESULT CZrSystemModule::SetApplication(IDispatch* lpDispatch) {
    m_impl.SetApplication(lpDispatch);
    return S_OK;
}

HRESULT CZrSystemModule::StartFunc(ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT*) {
    return m_impl.StartFunc(ulFuncKey, ulParam, bstrParam) ? S_OK : E_FAIL;
}
