// The system module's access to the business database: the logon record.
#pragma once

#include "CModuleDA.h"
#include "SystemRecords.h"

class CSystemDA : public CModuleDA {
public:
    // The first object of the process brings the business schema up to date.
    CSystemDA();
    CSystemDA(const CSystemDA&) = default;
    CSystemDA& operator=(const CSystemDA&) = default;
    ~CSystemDA() override;

    // One Logon_info row per call; no password is stored.
    bool SaveLogonSucInfo(const LoginRecord& record);
};
