/*
 * Installs the China address files and imports the base-data package, then tells the window the
 * outcome. Execute fills the path members first, because the unpack step reads them, and turns the
 * returned code into one message. Both packages go through the same m_importer, whose work folder
 * is switched before each use.
 */
#include "CZrBaseDataUpdateFileAnalysisTask.h"

#include "BaseDataPaths.h"
#include "FolderUtils.h"
#include "SystemLog.h"
#include "ZrMessageDef.h"
#include "oslayer/zip.h"

namespace {

// Strips every trailing backslash, but a path that is a single backslash stays.
std::wstring NoSlash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

void CZrBaseDataUpdateFileAnalysisTask::SetAnalysisPaths() {
    BaseDataPaths paths;
    m_package = paths.package;
    m_folder = paths.folder;
    m_chinaPackage = paths.chinaPackage;
    m_chinaFolder = paths.chinaFolder;
    m_chinaTemp = paths.chinaTemp;
}

int CZrBaseDataUpdateFileAnalysisTask::UnpackAndImportBaseData() {
    // Stays 1 when there is no China package, so a missing one is not a failure.
    int china = 1;
    if (FileExists(m_chinaPackage)) {
        m_importer.SetWorkFolder(m_chinaTemp);
        m_importer.DeleteFilesInFolder();
        china = UnzipToFolder(m_chinaPackage.c_str(), m_chinaTemp.c_str());
        if (china == 1) {
            m_importer.SetWorkFolder(m_chinaFolder);
            m_importer.DeleteFilesInFolder();
            // MoveFile cannot replace an existing directory, so the old folder has to be emptied
            // and removed first.
            RemoveDirectory(NoSlash(m_chinaFolder).c_str());
            china = MoveFile(NoSlash(m_chinaTemp).c_str(), NoSlash(m_chinaFolder).c_str()) ? 1 : 0;
        }
        if (china != 1) systemlog::Info(L"解析基础资料", L"china包解压失败");
    }
    if (!FileExists(m_package)) return china;

    m_importer.SetWorkFolder(m_folder);
    CreateDirectory(NoSlash(m_folder).c_str(), nullptr);
    m_importer.DeleteFilesInFolder();
    // A damaged package imports nothing: half of its files would leave the
    // tables out of step with the versions recorded for them.
    int r = UnzipToFolder(m_package.c_str(), m_folder.c_str()) == 1 ? m_importer.FindFile() : 0;
    if (r < 1) systemlog::Info(L"解析基础资料", L"基础资料导入失败");
    m_importer.DeleteFilesInFolder();
    // A failed China step wins: china 0 with r 1 returns 0, and Execute reports a failure.
    return china < 1 ? china : r;
}

int CZrBaseDataUpdateFileAnalysisTask::Execute(HWND window) {
    systemlog::Info(L"解析基础资料", L"开始解析基础资料");
    SetAnalysisPaths();
    int r = UnpackAndImportBaseData();
    if (r < 1) {
        Send(window, TASK_BASEDATA_IMPORT_FAILED, r);
    } else {
        Send(window, TASK_BASEDATA_IMPORTED, 1);
    }
    return 1;
}
