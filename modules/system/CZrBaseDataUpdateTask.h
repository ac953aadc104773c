// The base-data version exchange and the download of the base-data and
// China address packages.
#pragma once

#include <string>

#include "SystemTask.h"

class CZrBaseDataUpdateTask : public SystemTask {
public:
    // Sends TASK_BASEDATA_DECISION (2) or TASK_BASEDATA_DOWNLOAD_FAILED (2);
    // posts TASK_BASEDATA_DOWNLOADED (0) or TASK_BASEDATA_MESSAGE. Returns 1.
    int Execute(HWND window) override;

private:
    int QueryBaseDataVersions();
    void PrepareBaseDataPaths();
    void DownloadBaseDataPackages(HWND window);

    std::wstring m_package, m_folder, m_chinaPackage, m_chinaFolder, m_chinaUrl;
};
