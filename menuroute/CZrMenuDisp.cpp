/*
 * Puts the menu dispatcher behind COM interfaces. A query lets the dispatcher fill a plain answer
 * struct, then copies its fields to the caller's out parameters, turning table texts into newly
 * allocated BSTRs. The copying happens on failure too, so the caller then receives the struct's
 * defaults beside the error code. OpenRole has to be called before the queries, as it sets up the
 * state they read. The platform passed to SetApplication is held until it is replaced or the
 * object goes away.
 */
#include "CZrMenuDisp.h"

#include <utility>

namespace menuroute {
namespace {

constexpr wchar_t kModuleName[] = L"菜单";
constexpr ULONG kVersion = ZrPackVersion(1, 0, 0, 3);
constexpr ULONG kBackFuncKey = 2;

// Out parameters the caller passed as null are left out.
template <class T>
void Put(T* out, T value) {
    if (out) *out = value;
}

// A null text sets the caller's BSTR to null; otherwise the copy is the caller's to free.
void PutText(BSTR* out, const wchar_t* text) {
    if (out) *out = text ? SysAllocString(text) : nullptr;
}

}  // namespace

// IUnknown has to give the same pointer every time, as COM tells objects apart by it; both bases
// could supply one, so it is taken through IZrMenuDisp.
void* CZrMenuDisp::FindInterface(REFIID riid) {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrMenuDisp)
        return static_cast<IZrMenuDisp*>(this);
    if (riid == IID_IZrModule) return static_cast<IZrModule*>(this);
    return nullptr;
}

void CZrMenuDisp::FinalRelease() { m_platform.Release(); }

HRESULT CZrMenuDisp::get_Version(ULONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = kVersion;
    return S_OK;
}

// Reports success for every value, including those the dispatcher ignores.
HRESULT CZrMenuDisp::OpenRole(ULONG ulRole, BSTR) {
    m_dispatcher.OpenRole(ulRole);
    return S_OK;
}

HRESULT CZrMenuDisp::GetModule(ULONG index, CLSID* clsid, BSTR* bstrName, ULONG* ulBuildVersion,
                               ULONG* ulInstalledVersion, ULONG* bHasUpdate, ULONG* bMandatry) {
    ModuleAnswer a;
    HRESULT hr = m_dispatcher.GetModule(index, a);
    Put(clsid, a.clsid);
    PutText(bstrName, a.name);
    Put(ulBuildVersion, a.buildVersion);
    Put(ulInstalledVersion, a.installedVersion);
    Put(bHasUpdate, a.hasUpdate);
    Put(bMandatry, a.mandatory);
    return hr;
}

HRESULT CZrMenuDisp::GetMenu(LONG nParentMenuKey, ULONG nItemIndex, LONG* nMenuKey, BSTR* bstrMenuName,
                             ULONG* bHasUpdate, ULONG* bMandatry) {
    MenuAnswer a;
    HRESULT hr = m_dispatcher.GetMenu(nParentMenuKey, nItemIndex, a);
    Put(nMenuKey, a.key);
    PutText(bstrMenuName, a.text);
    Put(bHasUpdate, a.hasUpdate);
    Put(bMandatry, a.mandatory);
    return hr;
}

HRESULT CZrMenuDisp::GetMenuInfo(LONG nMenuKey, ULONG* ModuleIndex, CLSID* clsid, BSTR* bstrModuleName,
                                 BSTR* bstrMenuName, BSTR* bstrSubMenuTitle, ULONG* ulFuncKey, ULONG* ulParam,
                                 BSTR* bstrParam, ULONG* bHasUpdate, ULONG* bMandatry) {
    MenuInfoAnswer a;
    HRESULT hr = m_dispatcher.GetMenuInfo(nMenuKey, a);
    Put(ModuleIndex, a.moduleIndex);
    Put(clsid, a.clsid);
    PutText(bstrModuleName, a.moduleName);
    PutText(bstrMenuName, a.text);
    PutText(bstrSubMenuTitle, a.subTitle);
    Put(ulFuncKey, a.funcKey);
    Put(ulParam, a.param);
    // MenuInfoAnswer has no text parameter; the out value is still set, so the caller is not left
    // with an unset pointer.
    PutText(bstrParam, nullptr);
    Put(bHasUpdate, a.hasUpdate);
    Put(bMandatry, a.mandatory);
    return hr;
}

HRESULT CZrMenuDisp::GetModuleFile(ULONG ModuleIndex, ULONG fileIndex, BSTR* bstrFileName, ULONG* bPrivate,
                                   ULONG* bHasMore) {
    ModuleFileAnswer a;
    HRESULT hr = m_dispatcher.GetModuleFile(ModuleIndex, fileIndex, a);
    PutText(bstrFileName, a.name);
    Put(bPrivate, a.isPrivate);
    Put(bHasMore, a.hasMore);
    return hr;
}

HRESULT CZrMenuDisp::get_Name(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = SysAllocString(kModuleName);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZrMenuDisp::get_VersionStr(BSTR* pVal) {
    if (!pVal) return E_POINTER;
    wchar_t text[32];
    _snwprintf(text, 32, L"%u.%u.%u.%u", kVersion >> 24, (kVersion >> 16) & 0xFFu, (kVersion >> 8) & 0xFFu,
               kVersion & 0xFFu);
    *pVal = SysAllocString(text);
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

// The local pointer takes over the reference QueryInterface added, and the move passes it on. A
// null lpDispatch or an object without IZrPlatform drops the former platform and still returns
// S_OK.
HRESULT CZrMenuDisp::SetApplication(IDispatch* lpDispatch) {
    CComPtr<IZrPlatform> platform;
    if (lpDispatch && FAILED(lpDispatch->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&platform))))
        platform.p = nullptr;   // whatever a failed query left there is no reference
    m_platform = std::move(platform);   // releases a former one
    return S_OK;
}

// Only the back key is accepted, and nothing is done for it here.
HRESULT CZrMenuDisp::StartFunc(ULONG ulFuncKey, ULONG, BSTR, VARIANT*) {
    return ulFuncKey == kBackFuncKey ? S_OK : E_NOTIMPL;
}

}  // namespace menuroute
