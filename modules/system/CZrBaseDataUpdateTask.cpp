/*
 * Compares the local base-data table versions with the server's and, when newer data exists,
 * downloads one or two packages to disk. Execute runs the query, clears old packages, stores the
 * address and target path in SystemState and then starts the download, which reads them back from
 * there. The reply object in SystemState is shared: the query fills it and Execute takes the
 * addresses from it. Results reach the window as messages, while Execute itself returns 1 in each
 * case.
 */
#include "CZrBaseDataUpdateTask.h"

#include "BaseDataPaths.h"
#include "CHttpDownloader.h"
#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "CSystemSvc.h"
#include "FolderUtils.h"
#include "SystemLog.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "ZrMessageDef.h"

namespace {

// The object frees itself at the end of DoDownload, so the caller deletes it only when
// InitDownloadInfo fails.
CHttpDownloader* NewDownloader(HWND window) {
    auto* d = new CHttpDownloader();
    d->m_nRetries = 6;
    d->m_dwTimeout = 50000;
    d->m_bAutoDelete = 1;  // gone at the end of DoDownload
    d->m_hUserWnd = window;
    return d;
}

}  // namespace

int CZrBaseDataUpdateTask::QueryBaseDataVersions() {
    BaseUserInfo* user = User();
    BaseDataReply& reply = SystemState::GetBaseDataReply();
    // A reference into reply, so the versions gathered here and the server's answer live in the
    // same shared object.
    TableVersionSet& set = reply.tableVersions;
    set.Clear();
    set.userCode = user->userCode;
    set.userType = user->userType;
    {
        CSystemBaseDataDA baseData;
        baseData.QueryVTBaseDataTableVer(user->userCode, user->userType, set);
    }
    set.userCode = user->userCode;
    set.userType = user->userType;
    std::wstring china;
    CSystemBiz::GetChinaBaseDataVersion(china);
    // This version comes from CSystemBiz and replaces any entry the query above left under the
    // same key.
    set.versions[L"T_PDA_ADDRESS"] = {L"T_PDA_ADDRESS", china, L""};
    CSystemSvc svc;
    int r = svc.BaseDataUpdateOper(user, set, reply);
    SystemState::SetModuleMessage(svc.GetLastErrorText());
    return r;
}

void CZrBaseDataUpdateTask::PrepareBaseDataPaths() {
    BaseDataPaths paths;
    m_package = paths.package;
    m_folder = paths.folder;
    m_chinaPackage = paths.chinaPackage;
    m_chinaFolder = paths.chinaFolder;
    // The import task acts on whichever package files exist, so one left from an earlier run would
    // be imported again.
    for (const std::wstring& file : {m_package, m_chinaPackage}) {
        if (FileExists(file)) DeleteFile(file.c_str());
    }
}

void CZrBaseDataUpdateTask::DownloadBaseDataPackages(HWND window) {
    std::wstring url = SystemState::BaseDataDownloadUrl();
    std::wstring path = SystemState::BaseDataPackagePath();
    systemlog::Info(L"基础数据", L"准备下载基础资料");
    systemlog::Info(L"下载地址", L"%s", url.c_str());
    systemlog::Info(L"下载位置", L"%s", path.c_str());
    CHttpDownloader* first = NewDownloader(window);
    if (!first->InitDownloadInfo(url.c_str(), path.c_str())) {
        delete first;
        systemlog::Info(L"基础资料下载结束", L"下载失败");
        Post(window, TASK_BASEDATA_MESSAGE, kBaseDataDownloadNotStarted);
        return;
    }
    // The object is gone after this call; only the returned code may be used. A nonzero code is a
    // failure and travels to the window as the message parameter.
    unsigned long d = first->DoDownload();
    if (d != 0) {
        systemlog::Info(L"基础资料表下载结束", L"下载失败");
        systemlog::Info(L"基础资料下载结束", L"下载失败");
        Post(window, TASK_BASEDATA_MESSAGE, static_cast<LPARAM>(d));
        return;
    }
    systemlog::Info(L"基础资料表下载结束", L"下载成功");
    if (m_chinaUrl.empty()) {
        m_chinaPackage.clear();
        systemlog::Info(L"基础资料下载结束", L"下载成功");
        Post(window, TASK_BASEDATA_DOWNLOADED, 0);
        return;
    }
    CHttpDownloader* second = NewDownloader(window);
    systemlog::Info(L"基础资料下载", L"china包下载地址：%s", m_chinaUrl.c_str());
    systemlog::Info(L"基础资料下载", L"china包下载位置：%s", m_chinaPackage.c_str());
    // The base package is already on disk, so a China download that cannot start still counts as
    // downloaded; one that starts and fails posts its code instead.
    if (!second->InitDownloadInfo(m_chinaUrl.c_str(), m_chinaPackage.c_str())) {
        delete second;
        systemlog::Info(L"基础资料下载结束", L"下载成功");
        Post(window, TASK_BASEDATA_DOWNLOADED, 0);
        return;
    }
    d = second->DoDownload();
    if (d == 0) {
        systemlog::Info(L"基础china包下载结束", L"下载成功");
        systemlog::Info(L"基础资料下载结束", L"下载成功");
        Post(window, TASK_BASEDATA_DOWNLOADED, 0);
    } else {
        systemlog::Info(L"基础china包下载结束", L"下载失败");
        systemlog::Info(L"基础资料下载结束", L"下载失败");
        Post(window, TASK_BASEDATA_MESSAGE, static_cast<LPARAM>(d));
    }
}

int CZrBaseDataUpdateTask::Execute(HWND window) {
    systemlog::Info(L"下载基础资料", L"开始下载基础资料");
    BaseUserInfo* user = User();
    // Put back at the end, so a change the exchange makes to the user's department code does not
    // last.
    std::wstring deptCode = user->deptCode;
    user->logonSuc = 0;
    if (user->pdaDataVer.size() == 8) user->pdaDataVer.clear();
    int r = QueryBaseDataVersions();
    if (r == 2) {
        Send(window, TASK_BASEDATA_DECISION, kBaseDataCurrent);
    } else if (r != 1) {
        Send(window, TASK_BASEDATA_DOWNLOAD_FAILED, kBaseDataExchangeFailed);
    } else {
        PrepareBaseDataPaths();
        const BaseDataReply& reply = SystemState::GetBaseDataReply();
        // An empty address in the reply leaves the one already held by SystemState in use.
        if (!reply.updUrl.empty()) SystemState::BaseDataDownloadUrl(reply.updUrl);
        SystemState::BaseDataPackagePath(m_package);
        m_chinaUrl = reply.baseDateUrl;
        DownloadBaseDataPackages(window);
    }
    user->deptCode = deptCode;
    return 1;
}
