/*
 * Opens the business database for the system module and adds a row to Logon_info for a login. The
 * constructor selects the database before the schema step, which only the first holder of the
 * named mutex runs.
 */
#include "CSystemDA.h"

#include <windows.h>

#include "CLogger.h"
#include "SystemSchemas.h"

CSystemDA::CSystemDA() {
    // The first object of the process keeps the mutex open, so later ones
    // know the schema list has run.
    HANDLE mutex = CreateMutex(nullptr, TRUE, L"CSystemBusinessDA");
    // Read at once after CreateMutex, because a later call may replace the error code.
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    InitModuleDA(CModuleDA::m_BusinessDB);
    if (first) {
        InitTableStruct(SystemBusinessSchema());
    } else if (mutex) {
        CloseHandle(mutex);
    }
}

CSystemDA::~CSystemDA() = default;

bool CSystemDA::SaveLogonSucInfo(const LoginRecord& record) {
    m_pszFuncName = L"SaveLogonSucInfo()";
    CLogger::GetLogFile()->Write(L"INFO ", L"用户登录相关数据", L"UserInfo = %s：%s：%s", record.userType.c_str(),
                                 record.userCode.c_str(), record.truckCode.c_str());
    if (!VerifyOpen()) return false;
    CTableInsert insert(L"Logon_info", false);
    insert.PushStr(L"user_code", record.userCode);
    insert.PushStr(L"truck_code", record.truckCode);
    insert.PushStr(L"user_type", record.userType);
    // Push hands GETDATE() over as an expression for the database to evaluate, unlike the text
    // values given to PushStr. Both times start out equal.
    insert.Push(L"last_logon_time", L"GETDATE()");
    insert.Push(L"last_logout_time", L"GETDATE()");
    return Execute(&insert);
}
