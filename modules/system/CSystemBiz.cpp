/*
 * Starts the module's background tasks by name and decides whether the region data on the device
 * is usable. The launch methods just pass a task name to the base class. The check runs from the
 * folder, to the files in it, to the version in System.lck, and reports through the version
 * string. "0" stands for a result that calls for a download, whatever the cause.
 */
#include "CSystemBiz.h"

#include <fstream>

#include "CDazovari.h"
#include "FolderUtils.h"
#include "SystemLog.h"
#include "SystemTasks.h"
#include "oslayer/files.h"
#include "oslayer/text.h"

void CSystemBiz::LaunchLogin() { Launch(kLoginTaskName); }
void CSystemBiz::LaunchLogout() { Launch(kLogoutTaskName); }
void CSystemBiz::LaunchUpdateHandleModules() { Launch(kUpdateHandleModulesTaskName); }
void CSystemBiz::LaunchUpdateModules() { Launch(kUpdateModulesTaskName); }
void CSystemBiz::LaunchUpdatePlatform() { Launch(kUpdatePlatformTaskName); }
void CSystemBiz::LaunchGetBlueTList() { Launch(kGetBlueTListTaskName); }
void CSystemBiz::LaunchBaseDataUpdate() { Launch(kBaseDataUpdateTaskName); }
void CSystemBiz::LaunchBaseDataAnalysis() { Launch(kBaseDataAnalysisTaskName); }
void CSystemBiz::LaunchDataUpload() { Launch(kDataUpLoadTaskName); }

namespace {

// Callers may pass the folder with or without its last backslash; the file name can be appended
// either way.
std::wstring WithSlash(const std::wstring& folder) {
    if (!folder.empty() && folder.back() == L'\\') return folder;
    return folder + L"\\";
}

bool IsFolder(const std::wstring& path) {
    // Trailing backslashes are dropped so that both spellings of a folder are tested alike. One
    // character is kept, so a lone backslash does not become an empty path.
    std::wstring p = path;
    while (p.size() > 1 && p.back() == L'\\') p.pop_back();
    DWORD attributes = GetFileAttributes(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Each missing file adds its own bit, so the sum tells exactly which ones are absent: without
// city.dst and town.dst the result is 8 + 32 = 40. A real sum lies between 0 and 63, which keeps
// -1 free for a missing folder.
int CSystemBiz::checkChinaBaseData(const std::wstring& folder) {
    systemlog::Debug(L"CSystemBiz::checkChinaBaseData", L"检查%s是否存在", folder.c_str());
    if (!IsFolder(folder)) {
        systemlog::Debug(L"CSystemBiz::checkChinaBaseData", L"%s不存在,创建", folder.c_str());
        return -1;
    }
    std::wstring dir = WithSlash(folder);
    struct Part {
        int bit;
        const wchar_t* file;
        const wchar_t* text;
    } constexpr parts[] = {
        {1, L"system.lck", L"%s中缺少System.lck"},   {2, L"index.dst", L"%s中缺少index.dst"},
        {4, L"province.dst", L"%s中缺少province.dst"}, {8, L"city.dst", L"%s中缺少city.dst"},
        {16, L"county.dst", L"%s中缺少county.dst"},   {32, L"town.dst", L"%s中缺少town.dst"},
    };
    int bits = 0;
    for (const Part& part : parts) {
        // The loop goes on after a missing file, so the log names each of them.
        if (FileExists(dir + part.file)) continue;
        bits |= part.bit;
        systemlog::Info(L"CSystemBiz::checkChinaBaseData", part.text, dir.c_str());
    }
    return bits;
}

int CSystemBiz::GetDestVer(const std::wstring& folder, std::wstring& version) {
    // Set before the file is opened, so "0" remains when the open fails or the first line is
    // empty.
    version = L"0";
    // Binary mode keeps the carriage return of a Windows line end: "12\r\n" is read as "12\r", and
    // the trimming loop below makes it "12".
    std::ifstream in(oslayer::files::HostPath(WithSlash(folder) + L"System.lck"), std::ios::binary);
    if (!in) {
        systemlog::Info(L"CSystemBiz::GetDestVer", L"System.lck打开失败");
        return 0;
    }
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) version = oslayer::text::ToWide(line, CP_ACP);
    systemlog::Info(L"CSystemBiz::GetDestVer", L"System.lck里的版本号:%s", version.c_str());
    return 0;
}

// The answer rests on the version alone. A missing or incomplete folder leaves it at "0" because
// GetDestVer is not called, and a complete folder whose first line is 0 gives 1 too, with an empty
// reason in the log.
int CSystemBiz::IsNeedUpdateDest(const std::wstring& folder, std::wstring& version) {
    version = L"0";
    std::wstring reason;
    int bits = checkChinaBaseData(folder);
    if (bits == -1) {
        reason = oslayer::text::Format(L"%s不存在", folder.c_str());
    } else if (bits != 0) {
        reason = oslayer::text::Format(L"%s里文件不全(%d)", folder.c_str(), bits);
    } else {
        GetDestVer(folder, version);
    }
    systemlog::Debug(L"CSystemBiz::IsNeedUpdateDest", L"当前版本:%s", version.c_str());
    if (version == L"0") {
        systemlog::Debug(L"CSystemBiz::IsNeedUpdateDest", L"本地校验需要更新;更新原因:%s", reason.c_str());
        return 1;
    }
    return 0;
}

void CSystemBiz::GetChinaBaseDataVersion(std::wstring& version) {
    std::wstring folder = oslayer::text::Format(L"%s\\China_BaseData\\", CDazovari::GetAppPath());
    // The return value is not needed, since "0" in version already says the same.
    IsNeedUpdateDest(folder, version);
}
