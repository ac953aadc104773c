// Installs the downloaded module package over the Modules folder: the whole
// archive is checked first, every file about to be replaced is backed up,
// files are replaced by rename, and any failure puts the backup back.
#pragma once

#include <string>

#include "SystemTask.h"

class CZrUpdateHandleModulesTask : public SystemTask {
public:
    // Posts TASK_MODULES_INSTALLED with a ModulesInstallResult. Returns 1.
    int Execute(HWND window) override;

    // The installation itself, on the program folder's paths.
    static int Install(const std::wstring& package);
};
