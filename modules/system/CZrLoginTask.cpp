/*
 * Carries one login from the server call to a single message for the window. Execute fills the
 * user record from the login record, OnLineLogon asks the server and copies its reply into that
 * record, and Rules compares reply and record with the locally stored keys to choose between a
 * full reload, an incremental one and none. Each step reads what the one before left in the user
 * record and in SystemState, so their order is fixed. Only a login that needs no reload gets as
 * far as the saved logon record and the final department checks.
 */
#include "CZrLoginTask.h"

#include <cstdio>

#include "CSystemBaseDataDA.h"
#include "CSystemDA.h"
#include "CSystemSvc.h"
#include "CZrMcConfig.h"
#include "CZrPDAEquipment.h"
#include "SystemConfig.h"
#include "SystemLog.h"
#include "SystemState.h"
#include "ZrMessageDef.h"

namespace {

bool IsDriver(const BaseUserInfo* user) { return user->userType == L"DRIVER"; }
bool IsCourier(const BaseUserInfo* user) { return user->userType == L"COURIER"; }
bool IsDriverOrCourier(const BaseUserInfo* user) { return IsDriver(user) || IsCourier(user); }

std::wstring Key(int row) { return CZrMcConfig::GetStrValue(row); }

// The reader is given no buffer size, so it must keep within 64 characters. The last one is forced
// to null so that the text ends even if the reader filled them all.
std::wstring DeviceText(void (*read)(wchar_t*)) {
    wchar_t buffer[64] = {};
    read(buffer);
    buffer[63] = L'\0';
    return buffer;
}

// The five rules: each that holds means the whole base data must be loaded again.
struct Rules {
    const BaseUserInfo* user;
    const LogonReply& reply;
    bool current;  // r = 1: base data is current

    // The small department counts only when the reply has no big department code; R2 takes the
    // other case, so the two never hold together. With "A1" stored, a reply of "A2" and no big
    // code holds here, while "A2" with big code "A1" holds in neither.
    bool R1() const {
        bool holds = reply.bigDeptCode.empty() && Key(GEN_USERDEPTID) != reply.deptCode && IsDriverOrCourier(user);
        if (holds) {
            systemlog::Debug(L"司机用户", L"本次登录小部门编号与上次登录不相同，需要更新基础数据库");
            Codes();
        }
        return holds;
    }
    bool R2() const {
        bool holds = !reply.bigDeptCode.empty() && Key(GEN_USERDEPTID) != reply.bigDeptCode && IsDriverOrCourier(user);
        if (holds) {
            systemlog::Debug(L"司机用户", current ? L"本次登录大部门部门编号与上次登录不相同，需要更新基础数据库"
                                                  : L"本次登录大部门编号与上次登录不相同，需要更新基础数据库");
            Codes();
        }
        return holds;
    }
    bool R3() const {
        if (!IsCourier(user)) return false;
        // Once base data was fetched for this press of the login button, an
        // empty code from the server cannot be fixed by fetching it again.
        if (user->courierSourceOrgCode.empty() && SystemState::GetBaseDataPassFlag() == 0) return false;
        CZrMcConfig config = SystemMcConfig();
        return user->courierSourceOrgCode != std::wstring(config.GetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE));
    }
    // FillLogonUserInfo loaded this field from the same key, so a difference here means that one
    // of the two was written since, during the logon. R5 works the same way with its own key.
    bool R4() const {
        bool holds = IsDriver(user) && Key(GEN_STATION_SALE_DEPT_EFF_REGION) != user->stationSaleDeptEffRegion;
        if (holds) systemlog::Debug(L"ZrLoginTask", L"出发时效发生了变化，全表更新");
        return holds;
    }
    bool R5() const {
        bool holds = IsDriver(user) && Key(GEN_SOURCE_STATION_SALE_DEPT) != user->sourceStationSaleDept;
        if (holds) systemlog::Debug(L"ZrLoginTask", L"始发驻地营业部，发生了变化，需要全表更新");
        return holds;
    }
    void Codes() const {
        systemlog::Debug(L"本地记录部门编号", L"%s", Key(GEN_USERDEPTID).c_str());
        systemlog::Debug(current ? L"服务器记录部门编号" : L"服务器返回小部门部门编号", L"%s", reply.deptCode.c_str());
        systemlog::Debug(L"服务器返回大部门部门编号", L"%s", reply.bigDeptCode.c_str());
    }
    // Every rule is evaluated, so each writes its lines.
    bool Any() const {
        bool r1 = R1(), r2 = R2();
        bool r3, r4, r5;
        if (current) {
            r4 = R4();
            r5 = R5();
            r3 = R3();
        } else {
            r3 = R3();
            r4 = R4();
            r5 = R5();
        }
        return r1 || r2 || r3 || r4 || r5;
    }
};

// Both copies of the version go: the record was filled from the stored key before the rules ran,
// so emptying the key alone would leave the old version in the record.
void FullReload(BaseUserInfo* user) {
    systemlog::Debug(L"ZrLoginTask", L"本次登录需要全库更新");
    CZrMcConfig::SetStrValue(GEN_DATA_VERSION, L"");
    user->pdaDataVer.clear();
}

void NoReloadLine(const wchar_t* text, const LogonReply& reply) {
    systemlog::Debug(L"ZrLoginTask", L"%s", text);
    systemlog::Debug(L"本地记录部门编号", L"%s", Key(GEN_USERDEPTID).c_str());
    systemlog::Debug(L"当前部门", L"%s", reply.deptCode.c_str());
    systemlog::Debug(L"当前大部门", L"%s", reply.bigDeptCode.c_str());
}

}  // namespace

// Parsing stops at the first part that does not match: "2024-5-6" gives that day at 0:00:00. A
// text without numbers leaves month 0, which SetLocalTime rejects, so the clock stays as it is and
// the result is false.
bool CZrLoginTask::SetDeviceTime(const std::wstring& serverTime) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    swscanf(serverTime.c_str(), L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    bool ok = SetLocalTime(&t) != FALSE;
    systemlog::Debug(L"CZrLoginTask::SetDeviceTime", ok ? L"登陆设置时间成功" : L"登陆设置时间失败");
    return ok;
}

void CZrLoginTask::FillLogonUserInfo() {
    BaseUserInfo* user = User();
    const LoginRecord& login = SystemState::GetLoginRecord();
    // Cleared first, so no field of an earlier user survives into this logon.
    user->Clear();
    user->userCode = login.userCode;
    user->userType = login.userType;
    user->sysText4 = login.truckCode;
    user->sysInt1 = login.roleNo;
    user->pdaCode = DeviceText(&CZrPDAEquipment::GetDeviceID);
    user->pdaType = DeviceText(&CZrPDAEquipment::GetDeviceType);
    user->pgmVer = Key(GEN_SOFT_VERSION);
    // With the pass flag at 1 the record carries an empty data version; the stored key is left
    // alone here.
    user->pdaDataVer = SystemState::GetBaseDataPassFlag() == 1 ? std::wstring() : Key(GEN_DATA_VERSION);
    user->sourceStationSaleDept = Key(GEN_SOURCE_STATION_SALE_DEPT);
    user->stationSaleDeptEffRegion = Key(GEN_STATION_SALE_DEPT_EFF_REGION);
}

// Returns the service's result, except that a positive one becomes 2 when a driver or courier has
// to load base data. Without a positive result neither the department fields nor the clock are
// touched.
int CZrLoginTask::OnLineLogon() {
    systemlog::Info(L"登录", L"正在登录系统");
    systemlog::Debug(L"CZrLoginTask::OnLineLogon", L"开始执行登陆操作");
    BaseUserInfo* user = User();
    LogonReply& reply = SystemState::GetLogonReply();
    LogonMessage& message = SystemState::GetLogonMessage();
    reply.Clear();
    message.Clear();
    CSystemSvc svc;
    const LoginRecord& login = SystemState::GetLoginRecord();
    int r = IsCourier(user) ? svc.OnLineLogonQVS(login, user, reply, message)
                            : svc.OnLineLogon(login, user, reply, message);
    SystemState::SetModuleMessage(svc.GetLastErrorText());
    if (r > 0) {
        user->deptName = reply.deptName;
        user->deptCode = reply.deptCode;
        user->sysText3 = reply.bigDeptId;
        user->sysText6 = reply.bigDeptAttribute;
        user->sysText8 = reply.bigDeptCode;
        user->sysText7 = reply.deptCode;
        SetDeviceTime(reply.currTime);
        if (!IsDriverOrCourier(user)) {
            CSystemBaseDataDA baseData;
            baseData.UpdateUserAndDeptInfo(reply);
        } else {
            reply.reqDataUpgrade = L"1";
        }
        // Must follow the assignment above, which requests an upgrade for every driver and
        // courier. For a courier with service result 1, flag 1 leads to 2 and flag 0 leaves 1;
        // without this line the login would ask for base data each time and never complete.
        if (SystemState::GetBaseDataPassFlag() == 0) reply.reqDataUpgrade = L"0";
        if (reply.reqDataUpgrade == L"1" && IsDriverOrCourier(user)) r = 2;
        // LoadDriverUserData falls back to this key when its query leaves the departure code
        // empty.
        CZrMcConfig::SetStrValue(GEN_SELECT_DEPARTURE, user->departureFieldCode.c_str());
    }
    systemlog::Debug(L"CZrLoginTask::OnLineLogon", L"登陆操作结束");
    return r;
}

void CZrLoginTask::LoadDriverUserData() {
    BaseUserInfo* user = User();
    if (!IsDriver(user)) return;
    CSystemBaseDataDA baseData;
    baseData.QueryBaseUserInfo(user);
    if (user->departureFieldCode.empty()) user->departureFieldCode = Key(GEN_SELECT_DEPARTURE);
}

int CZrLoginTask::Execute(HWND window) {
    systemlog::Info(L"登陆", L"开始登陆");
    FillLogonUserInfo();
    int r = OnLineLogon();
    BaseUserInfo* user = User();
    const LogonReply& reply = SystemState::GetLogonReply();

    if (r == 2) {
        systemlog::Debug(L"ZrLoginTask", L"基础数据版本为低版本");
        // Both outcomes ask the window for a base data decision. The rules only settle whether the
        // data version is emptied first, which makes the load a full one.
        if (Rules{user, reply, false}.Any()) {
            FullReload(user);
        } else {
            NoReloadLine(L"本次登录需要增量更新", reply);
        }
        user->logonSuc = 0;
        Send(window, TASK_BASEDATA_DECISION, 1);
        return 1;
    }
    if (r != 1) {
        user->logonSuc = 0;
        std::wstring text = SystemState::GetLogonMessage().message;
        // Without a server message the window gets TASK_LOGIN_ERROR, and the module message
        // remains the service's error text that OnLineLogon stored.
        if (text.empty()) {
            Send(window, TASK_LOGIN_ERROR, 0);
            return 1;
        }
        if (text.size() >= 1024) text.resize(1023);
        SystemState::SetModuleMessage(text);
        Send(window, TASK_LOGIN_FAILED, 0);
        return 1;
    }

    systemlog::Debug(L"ZrLoginTask", L"基础数据版本为最新版本");
    // Result 1 alone is not enough: a changed department or region still forces a full reload and
    // ends this login attempt.
    if (Rules{user, reply, true}.Any()) {
        FullReload(user);
        user->logonSuc = 0;
        Send(window, TASK_BASEDATA_DECISION, 1);
        return 1;
    }
    NoReloadLine(L"本次登录无须更新基础资料", reply);
    {
        CSystemDA business;
        business.SaveLogonSucInfo(SystemState::GetLoginRecord());
    }
    LoadDriverUserData();
    auto fail = [&](const wchar_t* text) {
        user->logonSuc = 0;
        SystemState::SetModuleMessage(text);
        Send(window, TASK_LOGIN_FAILED, 0);
        return 1;
    };
    // These checks come after LoadDriverUserData because it may supply a driver's departure code.
    // A user who is neither driver nor courier needs only the department code.
    if (user->deptCode.empty()) return fail(L"登录失败,该工号所属部门为空");
    if (IsDriverOrCourier(user)) {
        if (IsDriver(user)) CZrMcConfig::SetStrValue(GEN_CARNO, user->sysText4.c_str());
        if (user->departureFieldCode.empty()) return fail(L"登录失败,配载部门为空!");
        if (IsCourier(user) && user->courierSourceOrgCode.empty()) return fail(L"登录失败,快递员开单出发部门不能为空!");
    }
    systemlog::Info(L"模块加载", L"正在加载模块，需要一点时间...");
    Sleep(10);
    // Set before the message goes out, so its receiver already finds the user marked as logged on.
    user->logonSuc = 1;
    Send(window, TASK_LOGIN_OK, 1);
    return 1;
}
