/*
 * Talks to the web services for login, logout, program and module updates and base-data versions.
 * A request method builds a JSON body, gets its address from Action, sends it through DoWebMethod
 * and then reads the reply from m_retValue. Success takes two tests: the transfer result first,
 * then m_nRetStatus equal to 1. The login replies are also turned into SQL texts, which are
 * returned to the caller and not executed here. The objects of this class share one CNetService,
 * while m_pBaseUserInfo and m_strFuncName are set anew by each request.
 */
#include "CSystemSvc.h"

#include <windows.h>

#include <ctime>
#include <mutex>

#include "CDazovari.h"
#include "CLogger.h"
#include "CTableOperation.h"
#include "CZrMcConfig.h"
#include "JsonConvert.h"
#include "SqlQuote.h"
#include "SystemConfig.h"
#include "oslayer/text.h"

namespace {

CLogger* Log() { return CLogger::GetLogFile(); }

// Every service object of the process shares one engine; it lives until the
// process ends, as requests of other objects may still be using it.
CNetService* SharedService() {
    // A static local is initialised once even when several threads arrive together; the others
    // wait and then get the same pointer.
    static CNetService* const service = [] {
        HANDLE mark = CreateMutex(nullptr, TRUE, L"CSystemSvc");
        (void)mark;  // kept open: it marks that the engine exists
        return new CNetService();
    }();
    return service;
}

std::wstring Text(const Json::Value& value, const char* name) { return JsonConvert::FromJ(value, name); }

// Takes the device's local clock, not the server's time.
std::wstring Now() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return oslayer::text::Format(L"%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                 t.wSecond);
}

// The request members per table of the base-data exchange; the reply uses
// the same names.
struct VersionMember {
    // The wide name is the key in TableVersionSet and the narrow one the JSON member. Both
    // directions of the exchange use this pairing, so a changed member name affects request and
    // reply alike.
    const wchar_t* table;
    const char* member;
};
constexpr VersionMember kVersionMembers[] = {
    {L"T_PDA_ADDRESS", "pdaAddressDataVer"},
    {L"T_PDA_CITY", "pdaCityDataVer"},
    {L"T_PDA_CODE", "pdaCodeDataVer"},
    {L"T_PDA_COUNTY", "pdaCountyDataVer"},
    {L"T_PDA_DEPT", "pdaDeptDataVer"},
    {L"T_PDA_EFFECTIVE_REGION_ORG", "pdaEffectiveRegionOrgDataVer"},
    {L"T_PDA_EFFECTIVE_PLAN_DETAIL", "pdaEffectivePlanDetailDataVer"},
    {L"T_PDA_DEPARTASSEMBLYDEPT", "pdaExpDepartAssemblyDeptDataVer"},
    {L"T_PDA_EXPRESS_CITY", "pdaExpressCityDataVer"},
    {L"T_PDA_EXPRESS_PART_SALES_DEPT", "pdaExpressPartSalesDeptDataVer"},
    {L"T_PDA_EXPRESS_VEHICLE", "pdaExpressVehicleDataVer"},
    {L"T_PDA_LADINGSTATION", "pdaLadingstationDataVer"},
    {L"T_PDA_NET_GROUP", "pdaNetGroupDataVer"},
    {L"T_PDA_PROVINCE", "pdaProvinceDataVer"},
    {L"T_PDA_NATION", "pdaNationDataVer"},
    {L"T_PDA_ROUTE", "pdaRouteDataVer"},
    {L"T_PDA_STORE", "pdaStoreDataVer"},
    {L"T_PDA_USER", "pdaUserDataVer"},
    {L"T_PDA_BLACKCUSTOMER", "pdaBlackCustomerDataVer"},
};
// Offered by the reply only; the request does not carry it.
constexpr VersionMember kSalesDeptMember = {L"T_PDA_SALES_DEPARTMENT", "pdaSalesDeptMentDataVer"};

}  // namespace

CSystemSvc::CSystemSvc() { InitModuleSvc(SharedService()); }

CSystemSvc::~CSystemSvc() = default;

// Works on a copy of the table row, so the host chosen here does not alter SystemWebActions. The
// row is used as an index without a range check and has to be one of the SYS_ACT values.
WebActInfo CSystemSvc::Action(int row) {
    SystemMcConfig();  // the tables are filled once the library has loaded
    WebActInfo act = SystemWebActions[row];
    switch (row) {
        // Plain login and logout go to the main host and the two update queries to the update
        // host. The rest, with the QVS variants and the base-data exchange among them, use the QVS
        // host.
        case SYS_ACT_LOGIN:
        case SYS_ACT_LOGOUT: act.setIp(CZrMcConfig::GetMainURL()); break;
        case SYS_ACT_PROGRAM_UPDATE:
        case SYS_ACT_MODULE_UPDATE: act.setIp(UpdateServerHost()); break;
        default: act.setIp(CZrMcConfig::GetQVSURL()); break;
    }
    return act;
}

// The result points into one static buffer that the next call overwrites, so text that is needed
// longer has to be copied. A nonzero GEN_SERVERINDEX selects the spare host together with the
// spare port.
const wchar_t* CSystemSvc::UpdateServerHost() {
    static wchar_t buffer[512];
    CZrMcConfig config = SystemMcConfig();
    bool spare = CZrMcConfig::GetIntValue(GEN_SERVERINDEX) != 0;
    std::wstring host = config.GetModuleStrValue(spare ? SYS_SPAREPDAIP : SYS_PDAIP);
    std::wstring port = config.GetModuleStrValue(spare ? SYS_SPAREPDAPORT : SYS_PDAPORT);
    // Host "h" with port "80" gives "h:80"; with an empty port the host stands alone, without a
    // colon.
    std::wstring text = port.empty() ? host : host + L":" + port;
    wcsncpy(buffer, text.c_str(), 511);
    // wcsncpy adds no terminator when the text fills all 511 places, so the last element is set by
    // hand.
    buffer[511] = L'\0';
    return buffer;
}

std::wstring CSystemSvc::FormatServerTime(double milliseconds) {
    // Adding 0.5 before the cast rounds to the nearest second: 1500 ms gives 2.0 and so 2, while
    // 1400 ms gives 1.9 and so 1.
    double seconds = milliseconds * 0.001 + 0.5;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. It also keeps the cast below within the range of long long. A refused value gives an
    // empty string.
    if (!(seconds > -1e15 && seconds < 1e15)) return std::wstring();
    time_t t = static_cast<time_t>(static_cast<long long>(seconds));
    struct tm local {};
    if (!localtime_r(&t, &local)) return std::wstring();
    wchar_t out[64];
    if (wcsftime(out, 64, L"%Y-%m-%d %H:%M:%S", &local) == 0) return std::wstring();
    return out;
}

// Builds both statements in advance because it is not known here whether the department has a row;
// CSystemBaseDataDA::UpdateUserAndDeptInfo looks and picks one.
int CSystemSvc::MakeDeptStatements(const Json::Value& dept, LogonReply& reply) {
    // Cleared first, so a reply without a department object leaves both texts empty and
    // UpdateUserAndDeptInfo skips the step, even when the reply object was used before.
    reply.deptInsertSql.clear();
    reply.deptUpdateSql.clear();
    if (!dept.isObject()) return 0;
    CTableInsert insert(L"T_PDA_DEPT", false);
    const std::pair<const wchar_t*, const char*> inserted[] = {
        {L"ID", "id"}, {L"deptCode", "deptCode"}, {L"DEPTNAME", "deptName"}, {L"deptProvince", "deptProvince"},
        {L"deptCity", "deptCity"}, {L"deptCounty", "deptCounty"}, {L"DEPTATTRIBUTE", "deptAttribute"},
        {L"DEPTNO", "deptNo"}, {L"ISAIRASSEMBLY", "isAirAssembly"}, {L"ISCARASSEMBLY", "isCarAssembly"},
        {L"ISOUTASSEMBLY", "isOutAssembly"}, {L"ISOUTSTORAGE", "isOutStorage"}, {L"ISTRANSFER", "isTransfer"},
        {L"ISARRIVED", "isArrived"},
    };
    for (const auto& [column, member] : inserted) insert.PushStr(column, Text(dept, member));
    // Only the insert sets SortMachine, so an update leaves the value of an existing row alone.
    insert.PushStr(L"SortMachine", L"1");
    reply.deptInsertSql = insert.ToSQL();

    CTableUpdate update(L"T_PDA_DEPT", false);
    const std::pair<const wchar_t*, const char*> updated[] = {
        {L"id", "id"}, {L"deptCode", "deptCode"}, {L"deptNo", "deptNo"}, {L"deptName", "deptName"},
        {L"deptAttribute", "deptAttribute"}, {L"deptProvince", "deptProvince"}, {L"deptCity", "deptCity"},
        {L"deptCounty", "deptCounty"}, {L"isAirAssembly", "isAirAssembly"}, {L"isCarAssembly", "isCarAssembly"},
        {L"isOutAssembly", "isOutAssembly"}, {L"isOutStorage", "isOutStorage"}, {L"isTransfer", "isTransfer"},
        {L"isArrived", "isArrived"},
    };
    for (const auto& [column, member] : updated) update.PushStr(column, Text(dept, member));
    // The row is matched by deptCode, the same member that Logon copies to reply.deptCode for the
    // lookup.
    update.SetWhere(L"deptCode = " + SqlQuoEsc(Text(dept, "deptCode")));
    reply.deptUpdateSql = update.ToSQL();
    return 1;
}

// Follows the pattern of MakeDeptStatements: clear both texts, return 0 when there is no user
// object, otherwise build an insert and an update.
int CSystemSvc::MakeUserStatements(const Json::Value& user, const Json::Value& dept, LogonReply& reply) {
    reply.userInsertSql.clear();
    reply.userUpdateSql.clear();
    if (!user.isObject()) return 0;
    // The department comes from the department entity, not from the user. QueryBaseUserInfo later
    // reads it back from DEPTSTANDCODE to find the department row.
    std::wstring deptCode = Text(dept, "deptCode");
    CTableInsert insert(L"T_PDA_USER", false);
    insert.PushStr(L"ID", Text(user, "id"));
    insert.PushStr(L"EMPCODE", Text(user, "empCode"));
    insert.PushStr(L"USERNAME", Text(user, "userName"));
    insert.PushStr(L"PASSWORD", Text(user, "password"));
    insert.PushStr(L"DEPTSTANDCODE", deptCode);
    insert.PushStr(L"OPERFLAG", Text(user, "operFlag"));
    insert.Push(L"UPDTIME", L"GETDATE()");
    insert.PushStr(L"VERSION", L"version");
    insert.PushStr(L"USERTYPE", Text(user, "userType"));
    insert.PushStr(L"ISCARRIER", Text(user, "sCarrier"));
    insert.PushStr(L"ISCLEARER", Text(user, "isClearer"));
    insert.PushStr(L"ISADMIN", Text(user, "isAdmin"));
    // ISACTIVE and ACTIVETIME are given to new rows only; the update does not touch them.
    insert.PushStr(L"ISACTIVE", L"1");
    insert.Push(L"ACTIVETIME", L"GETDATE()");
    reply.userInsertSql = insert.ToSQL();

    CTableUpdate update(L"T_PDA_USER", false);
    update.PushStr(L"id", Text(user, "id"));
    update.PushStr(L"empCode", Text(user, "empCode"));
    update.PushStr(L"password", Text(user, "password"));
    update.PushStr(L"isCarrier", Text(user, "sCarrier"));
    update.PushStr(L"isClearer", Text(user, "isClearer"));
    update.PushStr(L"isAdmin", Text(user, "isAdmin"));
    update.PushStr(L"DEPTSTANDCODE", deptCode);
    update.PushStr(L"userName", Text(user, "userName"));
    update.PushStr(L"userType", Text(user, "userType"));
    update.PushStr(L"operFlag", Text(user, "operFlag"));
    update.Push(L"updTime", L"GETDATE()");
    // An existing row is found by empCode, so its id may change with the update.
    update.SetWhere(L"empCode = " + SqlQuoEsc(Text(user, "empCode")));
    reply.userUpdateSql = update.ToSQL();
    return 1;
}

// The code and name come from the caller instead of the user entity, and the user type from its
// roles member. The carrier, clearer and admin flags appear in neither statement, so an update
// leaves those columns as they were.
int CSystemSvc::MakeUserStatementsQVS(const Json::Value& user, const Json::Value& dept, const std::wstring& loginCode,
                                      const std::wstring& userName, LogonReply& reply) {
    reply.userInsertSql.clear();
    reply.userUpdateSql.clear();
    if (!user.isObject()) return 0;
    std::wstring deptCode = Text(dept, "deptCode");
    CTableInsert insert(L"T_PDA_USER", false);
    insert.PushStr(L"ID", Text(user, "id"));
    insert.PushStr(L"EMPCODE", loginCode);
    insert.PushStr(L"USERNAME", userName);
    insert.PushStr(L"PASSWORD", Text(user, "password"));
    insert.PushStr(L"DEPTSTANDCODE", deptCode);
    insert.PushStr(L"OPERFLAG", L"1");
    insert.Push(L"UPDTIME", L"GETDATE()");
    insert.PushStr(L"VERSION", L"qvsversionno");
    insert.PushStr(L"USERTYPE", Text(user, "roles"));
    insert.PushStr(L"ISACTIVE", L"1");
    insert.Push(L"ACTIVETIME", L"GETDATE()");
    reply.userInsertSql = insert.ToSQL();

    CTableUpdate update(L"T_PDA_USER", false);
    update.PushStr(L"id", Text(user, "id"));
    update.PushStr(L"empCode", loginCode);
    update.PushStr(L"password", Text(user, "password"));
    update.PushStr(L"DEPTSTANDCODE", deptCode);
    update.PushStr(L"userName", userName);
    update.PushStr(L"userType", Text(user, "roles"));
    update.Push(L"updTime", L"GETDATE()");
    update.SetWhere(L"empCode = " + SqlQuoEsc(loginCode));
    reply.userUpdateSql = update.ToSQL();
    return 1;
}

// Gives a reference to the reply kept in this object, not a copy, so values have to be taken out
// before the next request.
const Json::Value& CSystemSvc::Result() const { return m_retValue; }

int CSystemSvc::OnLineLogon(const LoginRecord& login, BaseUserInfo* user, LogonReply& reply, LogonMessage& message) {
    return Logon(false, login, user, reply, message);
}

int CSystemSvc::OnLineLogonQVS(const LoginRecord& login, BaseUserInfo* user, LogonReply& reply,
                               LogonMessage& message) {
    return Logon(true, login, user, reply, message);
}

// Runs both login variants, with qvs choosing the address, the body members and the way the reply
// is read. It returns 1 after filling user and reply, or 0 with the reason in message and logonSuc
// at 0. Success does not set logonSuc here.
int CSystemSvc::Logon(bool qvs, const LoginRecord& login, BaseUserInfo* user, LogonReply& reply,
                      LogonMessage& message) {
    // Stands in for a null user. It is static because m_pBaseUserInfo still points to it after the
    // method has returned.
    static BaseUserInfo scratch;
    if (!user) user = &scratch;
    m_pBaseUserInfo = user;
    Log()->Write(L"DEBUG", qvs ? L"CNetService::OnLineLogonQVS" : L"CNetService::OnLineLogon", L"Start");
    m_strFuncName = qvs ? L"CSystemSvc::OnLineLogonQVS登陆" : L"CSystemSvc::OnLineLogon登陆";
    // Only the plain login records the code in the user object; the QVS variant sends it in the
    // body instead.
    if (!qvs) user->userCode = login.userCode;

    Json::Value body(Json::objectValue);
    if (qvs) body["userCode"] = J(login.userCode);
    body["userType"] = J(login.userType);
    std::string narrowPassword = oslayer::text::FromWide(login.password, CP_ACP);
    // The helper returns an array that this method has to release with delete[]. Its text goes
    // into the body before that, and a null result is sent as an empty string.
    char* digest = CDazovari::GetBase64AndMD5(narrowPassword.c_str());
    body["password"] = J(digest ? digest : "");
    delete[] digest;
    body["truckCode"] = J(login.truckCode);
    body["pdaDataVer"] = J(user->pdaDataVer);
    body["pdaSimIMSI"] = J(login.simImsi);
    if (!qvs) body["isNewOrOld"] = J("1");

    ErrorCodes result = DoWebMethod(Action(qvs ? SYS_ACT_LOGIN_QVS : SYS_ACT_LOGIN), body);
    // The transfer itself failed, so there is no server code to report: errCode is left alone, and
    // a general text is used when no error text is at hand.
    if (result != WEB_SUCCESS) {
        message.message = m_strErrText.empty() ? L"网络异常，访问登录接口失败！" : m_strErrText;
        Log()->Write(L"INFO ", L"CSystemSvc::OnLineLogon:", L"%s", message.message.c_str());
        user->logonSuc = 0;
        return 0;
    }
    // The server answered but refused, so its own code and text are passed on.
    if (m_nRetStatus != 1) {
        message.errCode = oslayer::text::ToWide(m_strErrCode, CP_ACP);
        message.message = m_strErrText;
        Log()->Write(L"INFO ", qvs ? L"CSystemSvc::OnLineLogonQVS:" : L"CSystemSvc::OnLineLogon:", L"%s",
                     message.message.c_str());
        user->logonSuc = 0;
        return 0;
    }

    const Json::Value& value = Result();
    // The QVS reply carries the time as a number of milliseconds, which needs formatting; the
    // plain reply already has it as text.
    reply.currTime = qvs ? FormatServerTime(FromJDouble(value, "currTime")) : Text(value, "currTime");
    reply.dataVer = Text(value, "dataVer");
    reply.pgmVer = Text(value, "pgmVer");
    user->departureFieldCode = Text(value, "departureFieldCode");
    user->courierSourceOrgCode = Text(value, "courierSourceOrgCode");
    user->sourceStationSaleDept = Text(value, "sourceStationSaleDept");
    user->stationSaleDeptEffRegion = Text(value, "stationSaleDeptEffRegion");
    if (!qvs) {
        Json::Value flag = JsonConvert::Member(value, "reqDataUpgrade");
        // Only a JSON true gives "1". A missing member, a number or the text "true" gives "0".
        reply.reqDataUpgrade = flag.isBool() && flag.asBool() ? L"1" : L"0";
        Json::Value privileges = JsonConvert::Member(value, "userPrivilege");
        if (privileges.isArray()) {
            for (const Json::Value& p : privileges) {
                Json::Value index = JsonConvert::Member(p, "privilegeIndex");
                // The last field records whether privilegeIndex is a whole number, not its value:
                // an index of 0 gives 1, a missing one gives 0.
                reply.privileges.push_back({Text(p, "privilegeCode"), Text(p, "privilegeName"), Text(p, "remark"),
                                            index.isIntegral() && !index.isBool() ? 1 : 0});
            }
        }
    }
    Json::Value dept = JsonConvert::Member(value, "deptEntity");
    Json::Value bigDept = JsonConvert::Member(value, "bigDept");
    Json::Value userEntity = JsonConvert::Member(value, "userEntity");
    reply.deptId = Text(dept, "id");
    reply.bigDeptId = Text(bigDept, "id");
    reply.deptCode = Text(dept, "deptCode");
    reply.bigDeptCode = Text(bigDept, "deptCode");
    reply.bigDeptAttribute = Text(bigDept, "deptAttribute");
    reply.deptName = Text(dept, "deptName");
    reply.empCode = Text(userEntity, qvs ? "userName" : "empCode");
    Log()->Write(L"INFO ", m_strFuncName.c_str(), L"服务器返回部门编号:%s", reply.deptCode.c_str());
    Log()->Write(L"INFO ", m_strFuncName.c_str(), L"服务器返回部门名称:%s", reply.deptName.c_str());

    // Users before the statements: the courier's statements take its name.
    const std::wstring& self = qvs ? login.userCode : reply.empCode;
    Json::Value users = JsonConvert::Member(value, "users");
    if (users.isArray()) {
        for (const Json::Value& u : users) {
            std::wstring code = Text(u, "empCode");
            // Codes are added behind those already in the user object; nothing in this method
            // empties the list.
            user->userCodes.push_back(code);
            if (code == self) user->userName = Text(u, "empName");
        }
    }
    if (qvs) {
        MakeUserStatementsQVS(userEntity, dept, login.userCode, user->userName, reply);
    } else {
        // Department statements are built for the plain login only. QVS leaves those two fields of
        // the reply as the caller passed them.
        MakeDeptStatements(dept, reply);
        MakeUserStatements(userEntity, dept, reply);
        for (const char* name : {"longDestDepts", "shortDestDepts"}) {
            // The first letter tells the two names apart: "longDestDepts" begins with l and fills
            // the long map, the other one the short map.
            auto& map = name[0] == 'l' ? user->longDestDepts : user->shortDestDepts;
            Json::Value list = JsonConvert::Member(value, name);
            if (!list.isArray()) continue;
            for (const Json::Value& d : list) {
                DestInfo info;
                info.deptCode = Text(d, "deptCode");
                // wcstol reads leading digits and gives 0 for text without them, so an unreadable
                // type becomes 0 and not an error.
                info.deptType = static_cast<int>(wcstol(Text(d, "deptType").c_str(), nullptr, 10));
                map.emplace(Text(d, "deptName"), info);
            }
        }
    }
    return 1;
}

int CSystemSvc::OnLineLogout(const LoginRecord& login, BaseUserInfo* user, LogonMessage& message) {
    return Logout(false, login, user, message);
}

int CSystemSvc::OnLineLogoutQVS(const LoginRecord& login, BaseUserInfo* user, LogonMessage& message) {
    return Logout(true, login, user, message);
}

// Serves both logout variants and returns 1 only when the server confirms. No field of the user
// object is changed, so clearing the local login state is left to the caller.
int CSystemSvc::Logout(bool qvs, const LoginRecord& login, BaseUserInfo* user, LogonMessage& message) {
    m_pBaseUserInfo = user;
    m_strFuncName = qvs ? L"CLoadSvc::OnLineLogoutQVS注销" : L"CLoadSvc::OnLineLogout注销";
    Json::Value body(Json::objectValue);
    body["truckCode"] = J(login.truckCode);
    if (qvs) body["userCode"] = J(login.userCode);
    body["userType"] = J(login.userType);
    body["scanTime"] = J(Now());
    ErrorCodes result = DoWebMethod(Action(qvs ? SYS_ACT_LOGOUT_QVS : SYS_ACT_LOGOUT), body);
    if (result != WEB_SUCCESS) {
        // A failed transfer sets the message only; a refusal below sets errCode as well.
        message.message = m_strErrText.empty() ? L"调用注销接口时，网络异常" : m_strErrText;
        return 0;
    }
    if (m_nRetStatus != 1) {
        message.errCode = oslayer::text::ToWide(m_strErrCode, CP_ACP);
        message.message = m_strErrText;
        Log()->Write(L"INFO ", qvs ? L"OnLineLogoutQVS:在线注销失败" : L"OnLineLogout:在线注销失败", L"%s",
                     message.message.c_str());
        return 0;
    }
    Log()->Write(L"INFO ", qvs ? L"OnLineLogoutQVS" : L"OnLineLogout", L"在线注销成功");
    return 1;
}

// Returns 0 when the server answered and 3 when it did not or refused. The value 0 does not mean
// that an update is due; that is told by reqUpgrade. The output strings are written only on
// success and message only on failure.
int CSystemSvc::QueryUpdateInfo(BaseUserInfo* user, const std::wstring& pgmVer, const std::wstring& qvs,
                                std::wstring& currVer, std::wstring& reqUpgrade, std::wstring& updUrl,
                                std::wstring& activeTime, std::wstring& nowTime, std::wstring& message) {
    m_pBaseUserInfo = user;
    m_strFuncName = L"CSystemSvc::QueryUpdateInfo程序更新";
    Json::Value body(Json::objectValue);
    body["qvs"] = J(qvs);
    body["pgmVer"] = J(pgmVer);
    ErrorCodes result = DoWebMethod(Action(SYS_ACT_PROGRAM_UPDATE), body);
    if (result == WEB_SUCCESS && m_nRetStatus == 1) {
        const Json::Value& value = Result();
        currVer = Text(value, "currVer");
        reqUpgrade = Text(value, "reqUpgrade");
        updUrl = Text(value, "updUrl");
        activeTime = Text(value, "activeTime");
        nowTime = Text(value, "nowTime");
        return 0;
    }
    // A failed transfer gets a fixed text, and the server's text is used only when it refused.
    message = result == WEB_SUCCESS ? m_strErrText : std::wstring(L"访问程序更新接口时,网络异常");
    Log()->Write(L"INFO ", L"QueryUpdateInfo:版本更新访问接口失败", L"%s", message.c_str());
    return 3;
}

// Returns 1 when modules must be updated, -1 when the server says they need not be, and 0 when the
// query failed, so the sign has to be tested and not just nonzero.
int CSystemSvc::QueryUpdateInfo(BaseUserInfo* user, const std::map<std::string, std::string>& modules,
                                const std::wstring& qvs, std::wstring& updUrl) {
    m_pBaseUserInfo = user;
    m_strFuncName = L"CSystemSvc::QueryUpdateInfo模块更新";
    Json::Value body(Json::objectValue);
    body["qvs"] = J(qvs);
    Json::Value list(Json::arrayValue);
    for (const auto& [name, version] : modules) {
        // Modules without a name or version are left out of the question: of A with version 1 and
        // B with none, only A is sent.
        if (name.empty() || version.empty()) continue;
        Json::Value entry(Json::objectValue);
        entry["moduleName"] = J(name);
        entry["pgmVer"] = J(version);
        list.append(entry);
    }
    body["moduleVerEntity"] = list;
    ErrorCodes result = DoWebMethod(Action(SYS_ACT_MODULE_UPDATE), body);
    if (result != WEB_SUCCESS || m_nRetStatus != 1) {
        Log()->Write(L"INFO ", L"QueryUpdateInfo:模块更新访问接口失败", L"%s", m_strErrText.c_str());
        return 0;
    }
    updUrl = Text(Result(), "updUrl");
    // The comparison is exact, so a lowercase y counts as no update. The address has been stored
    // by then in either case.
    return Text(Result(), "reqUpgrade") == L"Y" ? 1 : -1;
}

// Sends the local version of each listed table and notes the versions that the server offers. It
// returns 1 for an upgrade that can start, 2 for none needed and 0 for failure. When the request
// itself fails, versions and reply keep their old contents, upgradeState included.
int CSystemSvc::BaseDataUpdateOper(BaseUserInfo* user, TableVersionSet& versions, BaseDataReply& reply) {
    // As in Logon, a static object replaces a null user, so that the fields below can be read and
    // m_pBaseUserInfo stays valid afterwards.
    static BaseUserInfo scratch;
    if (!user) user = &scratch;
    m_pBaseUserInfo = user;
    m_strFuncName = L"CSystemSvc::BaseDataUpdateOper发送当前Ventro基础数据版本";
    Json::Value body(Json::objectValue);
    body["dataVer"] = J(user->pdaDataVer);
    body["userType"] = J(user->userType);
    body["flag"] = false;
    std::wstring addressVersion;
    for (const VersionMember& m : kVersionMembers) {
        auto it = versions.versions.find(m.table);
        // A table without an entry is sent with an empty version, so the request has the full set
        // of members even on a new device.
        std::wstring local = it == versions.versions.end() ? std::wstring() : it->second.localVersion;
        // Comparing with a std::wstring compares the characters; two plain pointers would be
        // compared by address.
        if (m.table == std::wstring(L"T_PDA_ADDRESS")) addressVersion = local;
        body[m.member] = J(local);
    }
    ErrorCodes result = DoWebMethod(Action(SYS_ACT_BASEDATA), body);
    if (result != WEB_SUCCESS || m_nRetStatus != 1) return 0;

    const Json::Value& value = Result();
    reply.newDataVer = Text(value, "newDataVer");
    reply.updUrl = Text(value, "updUrl");
    reply.baseDateUrl = Text(value, "baseDateUrl");
    auto offer = [&](const VersionMember& m) {
        // The index operator adds an entry for a table that was not loaded. For one that was, only
        // the name and newVersion change, and localVersion stays for comparison.
        TableVersion& v = versions.versions[m.table];
        v.tableName = m.table;
        v.newVersion = Text(value, m.member);
    };
    for (const VersionMember& m : kVersionMembers) {
        // The address table takes no offered version here, so its newVersion stays as the caller
        // had it.
        if (m.table != std::wstring(L"T_PDA_ADDRESS")) offer(m);
    }
    offer(kSalesDeptMember);
    // A caller may pass reply.tableVersions itself as versions, in which case there is nothing to
    // copy.
    if (&versions != &reply.tableVersions) reply.tableVersions = versions;

    Json::Value upgrade = JsonConvert::Member(value, "reqUpgrade");
    // Anything but a JSON true means that no upgrade is needed. The versions and addresses read
    // above are already in the reply at this point.
    if (!(upgrade.isBool() && upgrade.asBool())) {
        reply.upgradeState = L"0";
        return 2;
    }
    reply.upgradeState = L"1";
    // An upgrade without its download address cannot start. The result is 0 as for a failed
    // request, but state "2" tells the cause.
    if (reply.updUrl.empty()) {
        reply.upgradeState = L"2";
        return 0;
    }
    // A device without address data, with a version that is empty or "0", also needs baseDateUrl.
    // With local version "0" and no such address the state becomes "3"; with local version "5" the
    // check passes.
    if ((addressVersion.empty() || addressVersion == L"0") && reply.baseDateUrl.empty()) {
        reply.upgradeState = L"3";
        return 0;
    }
    // Read only once the upgrade can start, so updType is left unset by the other outcomes.
    reply.updType = Text(value, "updType");
    return 1;
}
