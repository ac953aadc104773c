// The system module's access to the base-data database: users,
// departments and the per-user table of base-data versions.
#pragma once

#include <string>

#include "BaseUserInfo.h"
#include "CModuleDA.h"
#include "SystemRecords.h"

class CSystemBaseDataDA : public CModuleDA {
public:
    // The first object of the process brings the base-data schema up to date.
    CSystemBaseDataDA();
    CSystemBaseDataDA(const CSystemBaseDataDA&) = default;
    CSystemBaseDataDA& operator=(const CSystemBaseDataDA&) = default;
    ~CSystemBaseDataDA() override;

    // 1 when a row with a non-NULL first column comes, else 0.
    int QueryIfHaveRecord(const std::wstring& sql);
    // Runs the reply's user and department statements; results ignored. 0.
    int UpdateUserAndDeptInfo(const LogonReply& reply);
    // Name, department, kind and city of the user from the local base data.
    void QueryBaseUserInfo(BaseUserInfo* user);
    // 1 when the user's row was read, else 0.
    int QueryVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType, TableVersionSet& set);
    // 1 written; -1 database closed; -2 failed; 0 no count.
    int InsertAndUpdateVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType,
                                          const TableVersionSet& set);
    // An empty user code empties the whole table.
    bool ClearVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType);
};
