// The program-update check before every login: network, update query, the
// clock, and the [SOFT_INFO] instructions the updater reads.
#pragma once

#include <string>

#include "SystemTask.h"

class CZrUpdatePlatformTask : public SystemTask {
public:
    // Posts TASK_PROGRAM_CHECKED with a ProgramCheckResult. Returns 1.
    int Execute(HWND window) override;

    static void OpenNetworkForUpdate();
    static int ProgramUpdateCheck(BaseUserInfo* user, std::wstring& message);
    // Url, ActiveTime and NewVer only when given; the paths always. 1.
    static int WriteUpdaterInstructions(const std::wstring& url, const std::wstring& activeTime,
                                        const std::wstring& newVer, int& state);
    static bool SetDeviceClock(const std::wstring& time);
};
