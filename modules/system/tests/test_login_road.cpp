/*
 * Exercises CZrLoginTask and CZrLogoutTask against a scripted peer, with a few direct checks of
 * CSystemSvc's helpers. Login puts the record and the base data flag into SystemState, runs the
 * task and leaves the outcome to be read from the notice frame, the user info, the config and the
 * databases. Whether a login succeeds at once or first asks for base data depends on the flag, the
 * user type and the stored settings, so most tests prepare an ini text before they log in. The
 * notice frame collects codes until it is replaced, which matters wherever a test runs more than
 * one task.
 */
#include <gtest/gtest.h>

#include "CSystemBaseDataDA.h"
#include "CSystemDA.h"
#include "CSystemSvc.h"
#include "CZrLoginTask.h"
#include "CZrLogoutTask.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"

using systest::Scenario;
using systest::Sqlite3;

namespace {

class LoginRoad : public systest::PeerTest {
protected:
    // Execute returns 1 for refused logins too, and even when the peer is stopped, so this check
    // says nothing about success. The outcome is in the notice.
    void Login(const wchar_t* type, const wchar_t* code, int passFlag) {
        LoginRecord record{type, code, L"pa55word", L"沪A12345", 2, L"460001"};
        SystemState::SetLoginRecord(record);
        SystemState::SetBaseDataPassFlag(passFlag);
        CZrLoginTask task;
        EXPECT_EQ(task.Execute(frame->Handle()), 1);
    }
    // Meant for a frame that has received a single notice. After a second task on the same frame,
    // use Codes or put in a new frame first.
    systest::Notice Result() { return frame->Only(); }
    std::string Q(const std::string& sql) { return Sqlite3(systest::BaseDataFile(), sql); }
    BaseUserInfo& User() { return *theBiz.pUserInfo; }
};

// A scenario answering both logon kinds: the main back-end's from `main`,
// the express back-end's from the courier scenario.
Json::Value Both(const std::string& main) {
    // Works on a copy of the scenario, so only one action's answer is exchanged and the rest of
    // the main back-end's script stays.
    Json::Value s = Scenario(main);
    s["actions"]["VT_LOGIN_01"] = Scenario("courier")["actions"]["VT_LOGIN_01"];
    return s;
}

}  // namespace

TEST_F(LoginRoad, TallyClerkLogsInWithCurrentBaseData) {
    StartPeer(Scenario("tally"));
    { CSystemBaseDataDA schema; }
    // Flag 1 sends a driver or courier to the base data step, but a tally clerk logs in straight
    // away, as the single notice shows.
    Login(L"TALLYPERSON", L"100001", 1);
    systest::Notice n = Result();
    EXPECT_EQ(n.wParam, TASK_LOGIN_OK);
    EXPECT_EQ(n.lParam, 1);
    EXPECT_EQ(User().logonSuc, 1);
    EXPECT_EQ(User().deptCode, L"DP001");
    EXPECT_EQ(User().sysText8, L"BD001");
    EXPECT_EQ(User().userName, L"李四");
    // Indexing adds an empty entry when the name is absent, so a destination lost on the way shows
    // up as an empty code here.
    EXPECT_EQ(User().longDestDepts[L"北京"].deptCode, L"BJ01");
    EXPECT_EQ(User().longDestDepts[L"北京"].deptType, 2);
    // The reply's user and department reached the local base data.
    EXPECT_EQ(Q("select EMPCODE, USERNAME, DEPTSTANDCODE from T_PDA_USER"), "100001|李四|DP001\n");
    EXPECT_EQ(Q("select DEPTCODE, DEPTNAME, SORTMACHINE from T_PDA_DEPT"), "DP001|上海一部|1\n");
    // The clock follows the server.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 4);
    // GetStrValue hands out a character pointer; the wstring makes the comparison look at the text
    // and not at the address.
    EXPECT_EQ(CZrMcConfig::GetStrValue(GEN_SELECT_DEPARTURE), std::wstring(L"DF01"));

    std::vector<Json::Value> logons = Requests("SYS_01");
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(systest::Text(logons[0]["memberProblems"]), "[]\n");
    EXPECT_EQ(logons[0]["problems"].size(), 0u);
    // Only the digest travels; neither it nor the password is logged.
    std::string sent = logons[0]["data"]["password"].asString();
    // This has to come first: an empty digest would be found at position 0 of any log and make the
    // last check fail for the wrong reason.
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent.find("pa55word"), std::string::npos);
    std::string log = systest::LogText();
    EXPECT_EQ(log.find("pa55word"), std::string::npos);
    EXPECT_EQ(log.find(sent), std::string::npos);
}

// Two passes per user type. The first, with flag 1, ends in a base data decision and leaves the
// user logged out; the second, with flag 0 and the settings stored in between, goes through.
TEST_F(LoginRoad, DriverAndCourierFetchBaseDataFirstThenLogIn) {
    struct Case {
        const char* scenario;
        const wchar_t* type;
        const wchar_t* code;
        const char* action;
    } cases[] = {
        {"driver", L"DRIVER", L"100002", "SYS_01"},
        {"courier", L"COURIER", L"200001", "VT_LOGIN_01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        StartPeer(Scenario(c.scenario), "[DATA_INFO]\r\nDATA_VERSION=20250101\r\n");
        Login(c.type, c.code, 1);
        systest::Notice first = Result();
        EXPECT_EQ(first.wParam, TASK_BASEDATA_DECISION);
        EXPECT_EQ(first.lParam, 1);
        EXPECT_EQ(User().logonSuc, 0);
        ASSERT_EQ(Requests(c.action).size(), 1u);
        EXPECT_EQ(systest::Text(Requests(c.action)[0]["memberProblems"]), "[]\n");

        // What the login view stores after the import, then the second pass.
        const LogonReply& reply = SystemState::GetLogonReply();
        // The second pass compares its reply with these stored values. If one that counts for the
        // user type were left out, the answer would be another base data decision.
        CZrMcConfig::SetStrValue(GEN_USERDEPTID, (reply.bigDeptCode.empty() ? reply.deptCode : reply.bigDeptCode).c_str());
        CZrMcConfig::SetStrValue(GEN_SOURCE_STATION_SALE_DEPT, User().sourceStationSaleDept.c_str());
        CZrMcConfig::SetStrValue(GEN_STATION_SALE_DEPT_EFF_REGION, User().stationSaleDeptEffRegion.c_str());
        CZrMcConfig config = SystemMcConfig();
        if (!User().courierSourceOrgCode.empty())
            config.SetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE, User().courierSourceOrgCode.c_str());
        Login(c.type, c.code, 0);
        std::vector<systest::Notice> codes = frame->Codes();
        // The frame was kept from the first pass, so it now holds both notices and the later one
        // is the result.
        ASSERT_EQ(codes.size(), 2u);
        systest::Notice second = codes.back();
        EXPECT_EQ(second.wParam, TASK_LOGIN_OK);
        EXPECT_EQ(User().logonSuc, 1);
        CSystemDA business;
        CDataReader* reader = nullptr;
        ASSERT_TRUE(business.ExecReader(L"SELECT count(*) FROM Logon_info WHERE user_code = " + SqlQuoEsc(c.code), &reader));
        ASSERT_TRUE(reader->Read());
        // The first pass must not write a login record; otherwise there would be two for this
        // user.
        EXPECT_EQ(reader->GetInt(0), 1);
        if (c.type == std::wstring(L"DRIVER")) {
            EXPECT_EQ(CZrMcConfig::GetStrValue(GEN_CARNO), std::wstring(L"沪A12345"));
        }
        frame = std::make_unique<systest::NoticeFrame>();
    }
}

// Flag 0 leaves the decision to the stored values. The driver's reply matches BD001, SS01 and
// ER01, and changing one of them is enough to ask for base data. The courier needs a known
// department and W01, while his sale department and region may hold anything. Sorter and tally
// clerk log in with x in all four.
TEST_F(LoginRoad, BaseDataRulesPerUserType) {
    struct Case {
        const wchar_t* type;
        const char* userDeptId;  // General key 6
        const char* saleDept;    // key 20
        const char* effRegion;   // key 21
        const char* orgCode;     // module row 22
        UINT expected;
    } cases[] = {
        {L"DRIVER", "BD001", "SS01", "ER01", "", TASK_LOGIN_OK},
        {L"DRIVER", "DP001", "SS01", "ER01", "", TASK_BASEDATA_DECISION},  // R2
        {L"DRIVER", "BD001", "SS01", "other", "", TASK_BASEDATA_DECISION}, // R4
        {L"DRIVER", "BD001", "other", "ER01", "", TASK_BASEDATA_DECISION}, // R5
        {L"DRIVER", "BD001", "SS01", "ER01", "X", TASK_LOGIN_OK},          // R3 is the courier's
        {L"SORTER", "x", "x", "x", "x", TASK_LOGIN_OK},
        {L"TALLYPERSON", "x", "x", "x", "x", TASK_LOGIN_OK},
        {L"COURIER", "DP001", "x", "x", "W01", TASK_LOGIN_OK},             // R4, R5 are the driver's
        {L"COURIER", "other", "", "", "W01", TASK_BASEDATA_DECISION},      // R1
        {L"COURIER", "DP001", "", "", "OLD", TASK_BASEDATA_DECISION},      // R3
    };
    for (const Case& c : cases) {
        // Writes the four stored values under the section and key names the config reads them
        // from, so each case starts from its own terminal state.
        std::string ini = std::string("[NATIVEMESSAGE]\r\nUSERDEPTID=") + c.userDeptId + "\r\n[DATA_INFO]\r\nSourceStationSaleDept=" +
                          c.saleDept + "\r\nStationSaleDeptEffRegion=" + c.effRegion +
                          "\r\n[SYNCINFO]\r\nCourierSourceOrgCode=" + c.orgCode + "\r\n";
        SCOPED_TRACE(ini);
        StartPeer(Both("tally"), ini);
        // The courier's logon goes to the express back-end, which Both answers from another
        // scenario; hence the other user code.
        Login(c.type, c.type == std::wstring(L"COURIER") ? L"200001" : L"100001", 0);
        std::vector<systest::Notice> codes = frame->Codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back().wParam, c.expected);
        frame = std::make_unique<systest::NoticeFrame>();
    }
}

TEST_F(LoginRoad, FailuresTellTheUserAndKeepTheUserLoggedOut) {
    StartPeer(Scenario("login_refused"));
    // Set beforehand to show that a refused login actively clears it.
    User().logonSuc = 1;
    Login(L"TALLYPERSON", L"100001", 1);
    systest::Notice n = Result();
    EXPECT_EQ(n.wParam, TASK_LOGIN_FAILED);
    EXPECT_EQ(n.lParam, 0);
    // Code and text of the server are joined with " : " for the user, while the logon message
    // keeps the code by itself.
    EXPECT_EQ(SystemState::GetModuleMessage(), L"E1001 : 密码错误");
    EXPECT_EQ(SystemState::GetLogonMessage().errCode, L"E1001");
    EXPECT_EQ(User().logonSuc, 0);
    // The user code is filled in even on refusal, but nothing of the department is.
    EXPECT_EQ(User().userCode, L"100001");
    EXPECT_TRUE(User().deptCode.empty());

    // No back-end at all.
    peer->Stop();
    // The first refusal is still in the old frame and Only expects a single notice.
    frame = std::make_unique<systest::NoticeFrame>();
    Login(L"TALLYPERSON", L"100001", 1);
    EXPECT_EQ(Result().wParam, TASK_LOGIN_FAILED);
    // Only the fixed part of the text is compared; what else the message holds is left open.
    EXPECT_NE(SystemState::GetModuleMessage().find(L"调用网络接口失败"), std::wstring::npos);
}

// The stored OLD differs from the empty code of the reply, so the first pass asks for base data.
// As the view stores nothing for an empty code, the same difference remains in the second pass,
// which has to end in a refusal and not in an endless cycle.
TEST_F(LoginRoad, CourierWithoutSourceOrgCodeFailsAfterOneBaseDataCycle) {
    StartPeer(Scenario("courier_no_org"), "[SYNCINFO]\r\nCourierSourceOrgCode=OLD\r\n");
    Login(L"COURIER", L"200001", 1);
    EXPECT_EQ(Result().wParam, TASK_BASEDATA_DECISION);
    // With the department matching, the source code is the one thing left that can stop the
    // courier.
    CZrMcConfig::SetStrValue(GEN_USERDEPTID, L"DP001");
    // The view leaves row 22 alone when the server sent no code.
    frame = std::make_unique<systest::NoticeFrame>();
    Login(L"COURIER", L"200001", 0);
    EXPECT_EQ(Result().wParam, TASK_LOGIN_FAILED);
    EXPECT_EQ(SystemState::GetModuleMessage(), L"登录失败,快递员开单出发部门不能为空!");
}

TEST_F(LoginRoad, LogoutUsesTheUsersBackEnd) {
    StartPeer(Both("tally"));
    for (const wchar_t* type : {L"COURIER", L"DRIVER"}) {
        SystemState::SetLoginRecord(LoginRecord{type, L"200001", L"", L"P1", 1, L""});
        // The type is set in the user info as well as in the login record, so both agree on the
        // back-end to be used.
        User().userType = type;
        User().logonSuc = 1;
        CZrLogoutTask task;
        task.Execute(frame->Handle());
        EXPECT_EQ(Result().wParam, TASK_LOGOUT_DONE);
        EXPECT_EQ(User().logonSuc, 0);
        frame = std::make_unique<systest::NoticeFrame>();
    }
    // One request to each back-end: the courier's went to the express one, the driver's to the
    // main one, and neither was sent twice.
    ASSERT_EQ(Requests("VT_LOGOUT_01").size(), 1u);
    ASSERT_EQ(Requests("SYS_02").size(), 1u);
    EXPECT_EQ(systest::Text(Requests("VT_LOGOUT_01")[0]["memberProblems"]), "[]\n");
    EXPECT_EQ(systest::Text(Requests("SYS_02")[0]["memberProblems"]), "[]\n");

    peer->Stop();
    User().logonSuc = 1;
    CZrLogoutTask task;
    task.Execute(frame->Handle());
    // When the peer cannot be reached the task reports progress instead of done, and the user
    // stays logged in.
    EXPECT_EQ(Result().wParam, TASK_LOGOUT_PROGRESS);
    EXPECT_EQ(User().logonSuc, 1);
}

TEST(SystemWebActions, ServerTimeAndUpdateHost) {
    // The time is formatted in the local zone, so the zone is pinned. The value is in
    // milliseconds: 1388534400 seconds after 1970 is midnight of 2014-01-01 in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CSystemSvc::FormatServerTime(1388534400000.0), L"2014-01-01 00:00:00");
    systest::WriteFile(systest::AppPath() + L"\\McConfig.ini",
                       "[SERVER_ADDRESS]\r\nSERVERINDEX=1\r\nSPAREPDAIP=spare.host\r\nSPAREPDAPORT=\r\nPDAIP=main\r\n");
    // An empty port reads as the row's default.
    EXPECT_STREQ(CSystemSvc::UpdateServerHost(), L"spare.host:8080");
}

TEST(SystemWebActions, QuotesInEntitiesAreDoubled) {
    Json::Value dept(Json::objectValue);
    dept["deptCode"] = "D'1";
    dept["deptName"] = "O'Brien";
    LogonReply reply;
    ASSERT_EQ(CSystemSvc::MakeDeptStatements(dept, reply), 1);
    EXPECT_NE(reply.deptInsertSql.find(L"'O''Brien'"), std::wstring::npos);
    EXPECT_NE(reply.deptUpdateSql.find(L"deptCode = 'D''1'"), std::wstring::npos);
    // A null user gives 0 and leaves the statement empty, so nothing is left over that could be
    // run by mistake.
    EXPECT_EQ(CSystemSvc::MakeUserStatements(Json::Value(), dept, reply), 0);
    EXPECT_TRUE(reply.userInsertSql.empty());
}

TEST_F(LoginRoad, LongServerTextIsCutForTheView) {
    Json::Value s = Scenario("login_refused");
    s["actions"]["SYS_01"]["errMsg"] = std::string(2000, 'x');
    StartPeer(s);
    Login(L"TALLYPERSON", L"100001", 1);
    EXPECT_EQ(Result().wParam, TASK_LOGIN_FAILED);
    // 1023 is the length of the whole message, so the error code in front takes its share and
    // fewer than 1023 characters of the server's text remain.
    EXPECT_EQ(SystemState::GetModuleMessage().size(), 1023u);
}

TEST(LoginClock, MissingFieldsAreZeroAndAnUnsettableTimeIsOnlyLogged) {
    // A date without a time is accepted and sets the clock to midnight, which the hour and minute
    // below confirm.
    EXPECT_TRUE(CZrLoginTask::SetDeviceTime(L"2026-05-06"));
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMonth, 5);
    EXPECT_EQ(t.wDay, 6);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wMinute, 0);
    EXPECT_FALSE(CZrLoginTask::SetDeviceTime(L"not a time"));
}

TEST_F(LoginRoad, DriverWithoutLoadingDepartmentIsRefusedAfterTheRecordIsSaved) {
    Json::Value s = Scenario("tally");
    s["actions"]["SYS_01"]["retValue"]["departureFieldCode"] = "";
    // Department, sale department and region all match, so the login is not diverted to base data
    // and gets as far as the check of the loading department.
    StartPeer(s, "[NATIVEMESSAGE]\r\nUSERDEPTID=BD001\r\n[DATA_INFO]\r\nSourceStationSaleDept=SS01\r\n"
                 "StationSaleDeptEffRegion=ER01\r\n[SYNCINFO]\r\nSelectDepartureS=OLD\r\n");
    Login(L"DRIVER", L"100001", 0);
    EXPECT_EQ(Result().wParam, TASK_LOGIN_FAILED);
    EXPECT_EQ(SystemState::GetModuleMessage(), L"登录失败,配载部门为空!");
    // The empty value from the server has replaced OLD although the login was refused, just as the
    // login record below was already written.
    EXPECT_STREQ(CZrMcConfig::GetStrValue(GEN_SELECT_DEPARTURE), L"");
    EXPECT_EQ(User().logonSuc, 0);
    CSystemDA business;
    CDataReader* reader = nullptr;
    ASSERT_TRUE(business.ExecReader(L"SELECT count(*) FROM Logon_info", &reader));
    ASSERT_TRUE(reader->Read());
    EXPECT_EQ(reader->GetInt(0), 1);
}
