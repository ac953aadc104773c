/*
 * Opens the network, asks the server about a newer program version and posts one result code to
 * the window. ProgramUpdateCheck sets the clock from the server's time, has
 * WriteUpdaterInstructions store the address, active time, version and paths in the configuration,
 * and then weighs the server's answer against the stored update state. The configuration is
 * therefore both output and input here, which makes the order of reads and writes matter.
 */
#include "CZrUpdatePlatformTask.h"

#include <cstdio>
#include <vector>

#include "CDazovari.h"
#include "CSystemSvc.h"
#include "CZrMcConfig.h"
#include "CZrNetControl.h"
#include "CZrPDAEquipment.h"
#include "NetCheckAddress.h"
#include "SystemConfig.h"
#include "SystemLog.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "ZrMessageDef.h"

namespace {

std::wstring DeviceText(void (*read)(wchar_t*)) {
    wchar_t buffer[64] = {};
    read(buffer);
    buffer[63] = L'\0';
    return buffer;
}

}  // namespace

bool CZrUpdatePlatformTask::SetDeviceClock(const std::wstring& time) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    swscanf(time.c_str(), L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    // Starts from zeros, so the milliseconds become 0. A text that cannot be parsed leaves month
    // 0, which SetLocalTime refuses, and the clock keeps its time.
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    if (SetLocalTime(&t)) {
        systemlog::Debug(L"SetPDANowTime", L"设置时间成功");
        return true;
    }
    systemlog::Error(L"SetPDANowTime", L"设置时间失败");
    return false;
}

// Each result is logged and none is returned, so Execute goes on to the version check even when
// the network did not open.
void CZrUpdatePlatformTask::OpenNetworkForUpdate() {
    int type = CZrMcConfig::GetIntValue(GEN_DEVICE_NETTYPE);
    int r = CZrNetControl::SetNetworkType(type);
    systemlog::Debug(L"CZrUpdatePlatformTask", L"SetNetworkType(%d) %d!", type, r);
    std::wstring target = NetCheckAddress();
    r = CZrNetControl::SetTargetIP(target.c_str());
    systemlog::Debug(L"CZrUpdatePlatformTask", L"SetTargetIP(%s) %d!", target.c_str(), r);
    r = CZrNetControl::IsNetworkAlive();
    systemlog::Debug(L"CZrUpdatePlatformTask", L"IsNetworkAlive() %d!", r);
    systemlog::Info(L"平台更新", L"正在打开网络,请耐心等待1~2分钟...");
    r = CZrNetControl::OpenNetwork();
    systemlog::Debug(L"CZrUpdatePlatformTask", L"OpenNetwork() %d!", r);
    // Stays in place for results below -3; 0 and above mean success, and -1 to -3 have texts of
    // their own.
    const wchar_t* text = L"请检查系统网络设置！";
    if (r >= 0) {
        text = L"网络连接成功！";
    } else if (r == -3) {
        text = L"拨号失败！请检查系统网络设置！";
    } else if (r == -2) {
        text = L"网络模块电源打开失败！请检查系统网络设置！";
    } else if (r == -1) {
        text = L"没有设置网络访问类型！请检查系统网络设置！";
    }
    systemlog::Info(L"平台更新", L"%s", text);
}

int CZrUpdatePlatformTask::WriteUpdaterInstructions(const std::wstring& url, const std::wstring& activeTime,
                                                    const std::wstring& newVer, int& state) {
    CZrMcConfig config = SystemMcConfig();
    // An empty value from the server leaves the stored one as it was, while the paths below are
    // written every time.
    if (!url.empty()) config.SetModuleStrValue(SYS_URL, url.c_str());
    if (!activeTime.empty()) config.SetModuleStrValue(SYS_ACTIVE_TIME, activeTime.c_str());
    if (!newVer.empty()) config.SetModuleStrValue(SYS_NEW_VER, newVer.c_str());
    std::wstring app = CDazovari::GetAppPath();
    config.SetModuleStrValue(SYS_PRG_PATH, app.c_str());
    // One element more than the size passed on, so the text ends in a null even when the path is
    // cut at 260 characters.
    std::vector<wchar_t> exe(261, L'\0');
    GetModuleFileName(nullptr, exe.data(), 260);
    config.SetModuleStrValue(SYS_EXCUTE_PATH, exe.data());
    config.SetModuleStrValue(SYS_DOWNLOAD_PATH, (app + L"\\download").c_str());
    state = config.GetModuleIntValue(SYS_UPDATE_STATE);
    return 1;
}

int CZrUpdatePlatformTask::ProgramUpdateCheck(BaseUserInfo* user, std::wstring& message) {
    std::wstring v = CZrMcConfig::GetStrValue(GEN_SOFT_VERSION);
    if (v.empty() || v == L"NULL") {
        v = L"0.0.0.1";
        CZrMcConfig::SetStrValue(GEN_SOFT_VERSION, v.c_str());
    }
    CZrMcConfig config = SystemMcConfig();
    // Has to be read before WriteUpdaterInstructions overwrites the key; state 1 below compares
    // the two times.
    std::wstring previousActiveTime = config.GetModuleStrValue(SYS_ACTIVE_TIME);

    std::wstring currVer, reqUpgrade, updUrl, activeTime, nowTime;
    CSystemSvc svc;
    int r = svc.QueryUpdateInfo(user, v, L"Y", currVer, reqUpgrade, updUrl, activeTime, nowTime, message);
    SystemState::SetModuleMessage(svc.GetLastErrorText());
    // Comes before the test for result 3, so a time that arrives with a failed check still sets
    // the clock.
    if (!nowTime.empty()) SetDeviceClock(nowTime);
    if (r == 3) return PROGRAM_CHECK_FAILED;

    int state = 0;
    WriteUpdaterInstructions(updUrl, activeTime, currVer, state);
    if (reqUpgrade != L"1" && reqUpgrade != L"2") return PROGRAM_CHECK_GO_ON;
    const int offered = reqUpgrade == L"1" ? PROGRAM_CHECK_OPTIONAL : PROGRAM_CHECK_FORCED;
    // In state 0 the versions decide: equal ones go on, different ones bring the offer. In state 1
    // an unchanged active time goes on, while a new one moves the state to 3 and returns the
    // offer. State 2 forces the update even if the server marks it as optional.
    switch (state) {
        case 0: return v == currVer ? PROGRAM_CHECK_GO_ON : offered;
        case 1:
            if (activeTime == previousActiveTime) return PROGRAM_CHECK_GO_ON;
            config.SetModuleIntValue(SYS_UPDATE_STATE, 3);
            return offered;
        case 2: return PROGRAM_CHECK_FORCED;
        case 3:
            // A forced update is applied again even after the package was
            // asked for anew; an optional one the user declined is not.
            if (offered == PROGRAM_CHECK_FORCED && v != currVer) return PROGRAM_CHECK_FORCED;
            return PROGRAM_CHECK_GO_ON;
        default: return PROGRAM_CHECK_GO_ON;
    }
}

int CZrUpdatePlatformTask::Execute(HWND window) {
    OpenNetworkForUpdate();
    systemlog::Info(L"平台更新", L"开始执行程序更新请求");
    BaseUserInfo* user = User();
    // The device id and type must be in the shared record before the check, which passes that
    // record to the service.
    user->pdaCode = DeviceText(&CZrPDAEquipment::GetDeviceID);
    user->pdaType = DeviceText(&CZrPDAEquipment::GetDeviceType);
    std::wstring message;
    int r = ProgramUpdateCheck(user, message);
    systemlog::Debug(L"CZrUpdatePlatformTask::Execute", L"程序更新请求结束");
    Post(window, TASK_PROGRAM_CHECKED, r);
    return 1;
}
