/*
 * Connects the system module to its host: construction prepares the configuration and the
 * scanner-side hardware engine, and function keys then open views. A key of 255 closes the
 * database connection and passes control to the base class.
 */
#include "CSystemModuleImpl.h"

#include <string>

#include "CDazovari.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "CUIHardware.h"
#include "CZrMcConfig.h"
#include "ModuleViews.h"
#include "SystemViews.h"

namespace {

constexpr wchar_t kModuleName[] = L"系统模块";
constexpr DWORD kVersion = (1u << 24) | 1u;  // 1.0.0.1
constexpr int kDataVersionRow = 14;

// True for a folder as well as for a file, since only the existence of the path is tested.
bool FileThere(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CSystemModuleImpl::CSystemModuleImpl() : CModuleImplBase(kModuleName, kVersion) {
    // Without the base-data database the next login must fetch all base data.
    const std::wstring db = std::wstring(CDazovari::GetAppPath()) + L"\\Modules\\ZRBaseDataDB.db3";
    // Clearing the stored version makes the device look as if it held no base data yet.
    if (!FileThere(db)) CZrMcConfig::SetStrValue(kDataVersionRow, L"");
    CUIHardware::StartEngine();
}

CSystemModuleImpl::~CSystemModuleImpl() = default;

HRESULT CSystemModuleImpl::FinalConstruct() {
    CLogger::GetLogFile()->Write(L"INFO ", L"CSystemModuleImpl", L"CSystemModuleImpl::FinalConstruct()");
    return S_OK;
}

void CSystemModuleImpl::FinalRelease() {
    CLogger::GetLogFile()->Write(L"INFO ", L"CSystemModuleImpl", L"CSystemModuleImpl::FinalRelease()");
}

// Keys without a case do nothing and still give 1, so the result does not tell whether a view was
// shown. Both parameters matter for key 255 only.
int CSystemModuleImpl::StartFunc(unsigned funcKey, unsigned param, const wchar_t* textParam) {
    switch (funcKey) {
        case 1:
            ShowView<CLoginView>(LoginTitle());
            break;
        case 2:
            ShowView<CLogoutView>(L"注销");
            break;
        case 3:
            ShowView<CPlateView>(L"登录");
            break;
        case 255:
            // The connection is closed before the base class handles the key.
            CModuleDA::CloseDbConnect();
            CModuleImplBase::StartFunc(funcKey, param, textParam);
            break;
        default:
            break;
    }
    return 1;
}
