/*
 * Reads the role's manifest into a map of file names and versions, asks the module server what to
 * update and downloads the package it names. The manifest is chosen by the role number of the
 * login record. The package's address and local path are written to the configuration before the
 * download starts, and every path through Execute posts one final result.
 */
#include "CZrUpdateModulesTask.h"

#include <cstdio>

#include "CDazovari.h"
#include "CHttpDownFile.h"
#include "CSystemSvc.h"
#include "CZrMcConfig.h"
#include "CZrPDAEquipment.h"
#include "FolderUtils.h"
#include "SystemConfig.h"
#include "SystemLog.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "ZrMessageDef.h"
#include "oslayer/files.h"
#include "oslayer/text.h"

namespace {

std::wstring DeviceText(void (*read)(wchar_t*)) {
    wchar_t buffer[64] = {};
    read(buffer);
    buffer[63] = L'\0';
    return buffer;
}

class Reader {
public:
    explicit Reader(HANDLE file) : m_file(file) {}
    bool Bytes(void* out, DWORD n) {
        DWORD read = 0;
        // At the end of a file ReadFile succeeds with fewer bytes than asked for, so the count is
        // compared too; a record cut short then counts as a failure.
        return ReadFile(m_file, out, n, &read, nullptr) && read == n;
    }
    // Moving beyond the end of the file also succeeds; a file cut short there is noticed by the
    // next Bytes call.
    bool Skip(DWORD n) { return SetFilePointer(m_file, static_cast<LONG>(n), nullptr, FILE_CURRENT) != INVALID_SET_FILE_POINTER; }

private:
    HANDLE m_file;
};

}  // namespace

std::map<std::string, std::string> CZrUpdateModulesTask::ReadRoleManifest(const std::wstring& path) {
    std::map<std::string, std::string> modules;
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return modules;
    Reader in(file);
    // The file starts with a count byte, so it lists at most 255 records. Each has two
    // length-prefixed fields that are skipped, a length-prefixed name and four version bytes. A
    // record that cannot be read ends the loop, and the modules read before it are kept.
    unsigned char count = 0;
    if (in.Bytes(&count, 1)) {
        for (int i = 0; i < count; ++i) {
            unsigned char len = 0;
            if (!in.Bytes(&len, 1) || !in.Skip(len) || !in.Bytes(&len, 1) || !in.Skip(len)) break;
            if (!in.Bytes(&len, 1)) break;
            std::string name(len, '\0');
            unsigned char v[4];
            if ((len && !in.Bytes(name.data(), len)) || !in.Bytes(v, 4)) break;
            uint32_t version = v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24;
            char text[32];
            snprintf(text, sizeof text, "%u.%u.%u.%u", version >> 24, (version >> 16) & 255, (version >> 8) & 255,
                     version & 255);
            // When a name occurs twice, the later version replaces the earlier one.
            modules[name] = text;
        }
    }
    CloseHandle(file);
    return modules;
}

// Fills the task's own record, so the shared one returned by User() is not changed by a module
// update.
void CZrUpdateModulesTask::FillModuleUserInfo() {
    const LoginRecord& login = SystemState::GetLoginRecord();
    m_user.Clear();
    m_user.userCode = login.userCode;
    m_user.userType = login.userType;
    m_user.sysText4 = login.truckCode;
    m_user.pdaCode = DeviceText(&CZrPDAEquipment::GetDeviceID);
    m_user.pdaType = DeviceText(&CZrPDAEquipment::GetDeviceType);
    m_user.pgmVer = CZrMcConfig::GetStrValue(GEN_SOFT_VERSION);
    m_user.pdaDataVer = CZrMcConfig::GetStrValue(GEN_DATA_VERSION);
}

int CZrUpdateModulesTask::Execute(HWND window) {
    systemlog::Info(L"模块更新", L"开始执行模块更新请求");
    std::wstring app = CDazovari::GetAppPath();
    // The role number is padded to two digits: role 3 reads "Role03".
    std::map<std::string, std::string> modules =
        ReadRoleManifest(oslayer::text::Format(L"%s\\Role%02d", app.c_str(), SystemState::GetLoginRecord().roleNo));
    FillModuleUserInfo();
    std::wstring url;
    CSystemSvc svc;
    int r = svc.QueryUpdateInfo(&m_user, modules, L"Y", url);
    SystemState::SetModuleMessage(svc.GetLastErrorText());
    modules.clear();
    // Leaves before the configuration is written, so the address and path stored earlier stay.
    if (r == -1) {
        systemlog::Info(L"模块更新", L"无需更新");
        Post(window, TASK_MODULES_DOWNLOADED, MODULES_NOTHING_NEW);
        return 1;
    }
    for (wchar_t& c : url) {
        if (c == L'\\') c = L'/';
    }
    std::wstring folder = app + L"\\Modules\\Download";
    std::wstring package = folder + L"\\Modules.zip";
    CZrMcConfig config = SystemMcConfig();
    config.SetModuleStrValue(SYS_MODULES_URL, url.c_str());
    // An existing package proves that its folder exists. Otherwise the folder is created, one
    // level only, so Modules must already be there.
    if (!FileExists(package)) CreateDirectory(folder.c_str(), nullptr);
    config.SetModuleStrValue(SYS_MODULES_DOWNLOAD_FILE, package.c_str());
    if (r == 1) {
        systemlog::Info(L"模块更新", L"准备下载新版本 url = %s", url.c_str());
        CHttpDownFile download;
        download.SetWindow(window);
        download.SetAttempts(6);
        int d = download.StartDownloadSync(url, package);
        if (d == 0) {
            systemlog::Info(L"模块下载结束", L"下载成功");
            Post(window, TASK_MODULES_DOWNLOADED, MODULES_DOWNLOADED);
        } else {
            systemlog::Info(L"模块更新下载", L"下载失败");
            // Downloader codes above 3 reach the window unchanged, so 5 stays 5; any other
            // failure, such as 2, becomes MODULES_DOWNLOAD_FAILED.
            Post(window, TASK_MODULES_DOWNLOADED, d > 3 ? d : MODULES_DOWNLOAD_FAILED);
        }
    } else {
        systemlog::Info(L"模块更新下载", L"下载失败");
        Post(window, TASK_MODULES_DOWNLOADED, MODULES_QUERY_FAILED);
    }
    systemlog::Debug(L"CZrUpdateModulesTask::Execute", L"模块更新请求结束");
    return 1;
}
