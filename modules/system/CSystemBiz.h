// The system module's facade: one launch per task, and the checks of the
// region (China) base data. Views build one on the stack per action.
#pragma once

#include <string>

#include "CModuleBiz.h"
#include "CSystemBaseDataDA.h"
#include "CSystemDA.h"
#include "CSystemSvc.h"

class CSystemBiz : public CModuleBiz<CSystemDA, CSystemSvc> {
public:
    CSystemBiz() = default;
    ~CSystemBiz() override = default;

    void LaunchLogin();
    void LaunchLogout();
    void LaunchUpdateHandleModules();
    void LaunchUpdateModules();
    void LaunchUpdatePlatform();
    void LaunchGetBlueTList();
    void LaunchBaseDataUpdate();
    void LaunchBaseDataAnalysis();
    void LaunchDataUpload();

    // -1 no folder; else bits of the missing files (0: all there).
    static int checkChinaBaseData(const std::wstring& folder);
    // First line of the folder's System.lck, "0" when there is none. 0.
    static int GetDestVer(const std::wstring& folder, std::wstring& version);
    // 1 when the region data must be downloaded (version "0"), else 0.
    static int IsNeedUpdateDest(const std::wstring& folder, std::wstring& version);
    // The version of <app>\China_BaseData\ ("0": missing or damaged).
    static void GetChinaBaseDataVersion(std::wstring& version);

    CSystemBaseDataDA& BaseData() { return m_baseData; }

private:
    CSystemBaseDataDA m_baseData;
};
