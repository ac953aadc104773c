// Unpacks the base-data packages and imports their text files.
#pragma once

#include <string>

#include "BaseDataUpdate.h"
#include "SystemTask.h"

class CZrBaseDataUpdateFileAnalysisTask : public SystemTask {
public:
    // Sends TASK_BASEDATA_IMPORTED (1) or TASK_BASEDATA_IMPORT_FAILED (r < 1).
    int Execute(HWND window) override;

private:
    void SetAnalysisPaths();
    int UnpackAndImportBaseData();

    BaseDataUpdate m_importer;
    std::wstring m_package, m_folder, m_chinaPackage, m_chinaFolder, m_chinaTemp;
};
