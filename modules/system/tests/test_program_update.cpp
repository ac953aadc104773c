/*
 * Tests the check for a new program version against a peer. Serve sets both sides of the decision,
 * the offer in the reply and the installed state in the ini file. The check compares them, returns
 * 0 to go on, 1 or 2 for an offer, or 3 for a failed query, and writes the offer back to the ini
 * file. Run as a task, it also posts that number and sets the clock; a result of 0 lets the login
 * go on to the module update.
 */
#include <gtest/gtest.h>

#include "CZrMcConfig.h"
#include "CZrUpdateModulesTask.h"
#include "CZrUpdatePlatformTask.h"
#include "GlobalBiz.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"

using systest::Scenario;

namespace {

class ProgramUpdate : public systest::PeerTest {
protected:
    // Starts the peer with the given offer and the given ini text. The other values of the reply
    // stay as the tally scenario has them.
    void Serve(const char* req, const char* currVer, const char* activeTime, const std::string& ini) {
        Json::Value s = Scenario("tally");
        Json::Value& v = s["actions"]["SYS_04"]["retValue"];
        v["reqUpgrade"] = req;
        v["currVer"] = currVer;
        v["activeTime"] = activeTime;
        v["updUrl"] = "http://updates.example/ZRPdaClient.zip";
        StartPeer(s, ini);
    }
    // Reads the file itself and not the config object, so that cached values cannot hide a missing
    // write.
    std::string Ini() { return systest::ReadFile(systest::AppPath() + L"\\McConfig.ini"); }
};

}  // namespace

// With state 1 and an unchanged ActiveTime the offer is already dealt with: the result is 0 and
// the state stays. A new ActiveTime brings the offer up again and moves the state to 3. State 2
// gives 2 whatever is requested. In state 3 a request of 1 gives 0, but 2 still gives 2 until the
// installed version equals the offered one.
TEST_F(ProgramUpdate, DecisionMatrix) {
    struct Case {
        const char* installed;   // SOFT_VERSION
        int state;               // UpdateState before
        const char* previous;    // ActiveTime before
        // Only "1" and "2" can raise an offer; "0" and "Y" go on even though a newer version is
        // named.
        const char* req;
        const char* currVer;
        const char* activeTime;
        int expected;
        int stateAfter;
    } cases[] = {
        {"NULL", 0, "", "1", "2.0.0.0", "T1", 1, 0},
        {"2.0.0.0", 0, "", "2", "2.0.0.0", "T1", 0, 0},
        {"1.0.0.0", 0, "", "2", "2.0.0.0", "T1", 2, 0},
        {"1.0.0.0", 0, "", "1", "1.0.0.0", "T1", 0, 0},
        {"1.0.0.0", 1, "T1", "1", "2.0.0.0", "T1", 0, 1},
        {"1.0.0.0", 1, "T1", "1", "2.0.0.0", "T2", 1, 3},
        {"1.0.0.0", 1, "T1", "2", "2.0.0.0", "T1", 0, 1},
        {"1.0.0.0", 1, "T1", "2", "2.0.0.0", "T2", 2, 3},
        {"1.0.0.0", 2, "T1", "1", "2.0.0.0", "T1", 2, 2},
        {"1.0.0.0", 2, "T1", "2", "2.0.0.0", "T1", 2, 2},
        {"1.0.0.0", 3, "T1", "1", "2.0.0.0", "T1", 0, 3},
        {"1.0.0.0", 3, "T1", "2", "2.0.0.0", "T1", 2, 3},  // forced again after state 3
        {"2.0.0.0", 3, "T1", "2", "2.0.0.0", "T1", 0, 3},
        {"1.0.0.0", 7, "T1", "1", "2.0.0.0", "T1", 0, 7},
        {"1.0.0.0", 0, "", "0", "2.0.0.0", "T1", 0, 0},
        {"1.0.0.0", 0, "", "Y", "2.0.0.0", "T1", 0, 0},
    };
    for (const Case& c : cases) {
        std::string ini = std::string("[SOFT_INFO]\r\nSOFT_VERSION=") + c.installed + "\r\nUpdateState=" +
                          std::to_string(c.state) + "\r\nActiveTime=" + c.previous + "\r\n";
        SCOPED_TRACE(ini + " req " + c.req + " cur " + c.currVer + " at " + c.activeTime);
        Serve(c.req, c.currVer, c.activeTime, ini);
        std::wstring message;
        EXPECT_EQ(CZrUpdatePlatformTask::ProgramUpdateCheck(theBiz.pUserInfo, message), c.expected);
        // Drops the cached values, so the state below is read from what the check really wrote.
        systest::ForgetConfigCaches();
        CZrMcConfig config = SystemMcConfig();
        EXPECT_EQ(config.GetModuleIntValue(SYS_UPDATE_STATE), c.stateAfter);
        if (std::string(c.installed) == "NULL") {
            EXPECT_STREQ(CZrMcConfig::GetStrValue(GEN_SOFT_VERSION), L"0.0.0.1");
        }
        // The details of the offer are written in every case, also when the result is 0.
        std::string file = Ini();
        EXPECT_NE(file.find("Url=http://updates.example/ZRPdaClient.zip"), std::string::npos);
        EXPECT_NE(file.find(std::string("ActiveTime=") + c.activeTime), std::string::npos);
        EXPECT_NE(file.find(std::string("NewVer=") + c.currVer), std::string::npos);
        EXPECT_NE(file.find("DownloadPath=\\ZRPda\\download"), std::string::npos);
        EXPECT_NE(file.find("PrgPath=\\ZRPda"), std::string::npos);
        EXPECT_NE(file.find("ExcutePath=\\ZRPda\\"), std::string::npos);
    }
}

TEST_F(ProgramUpdate, TaskPostsItsResultSetsTheClockAndFailuresWriteNothing) {
    Serve("2", "9.0.0.0", "2026-01-01 00:00:00", "[SOFT_INFO]\r\nSOFT_VERSION=1.0.0.1\r\n");
    CZrUpdatePlatformTask task;
    EXPECT_EQ(task.Execute(frame->Handle()), 1);
    systest::Notice n = frame->Only();
    EXPECT_EQ(n.wParam, TASK_PROGRAM_CHECKED);
    EXPECT_EQ(n.lParam, 2);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The month shows that the clock is not set from activeTime, which lies in January.
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 3);
    std::vector<Json::Value> queries = Requests("SYS_04");
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(systest::Text(queries[0]["memberProblems"]), "[]\n");
    EXPECT_EQ(queries[0]["data"]["pgmVer"].asString(), "1.0.0.1");
    EXPECT_EQ(queries[0]["data"]["qvs"].asString(), "Y");

    Json::Value refused = Scenario("tally");
    refused["actions"]["SYS_04"] = Json::Value(Json::objectValue);
    refused["actions"]["SYS_04"]["retStatus"] = 0;
    refused["actions"]["SYS_04"]["errCode"] = "U1";
    refused["actions"]["SYS_04"]["errMsg"] = "no";
    StartPeer(refused, "[SOFT_INFO]\r\nSOFT_VERSION=NULL\r\n");
    std::wstring message;
    EXPECT_EQ(CZrUpdatePlatformTask::ProgramUpdateCheck(theBiz.pUserInfo, message), 3);
    // The text is put together from errCode and errMsg, and is also kept in SystemState, from
    // where the login view shows it.
    EXPECT_EQ(message, L"U1 : no");
    EXPECT_EQ(SystemState::GetModuleMessage(), L"U1 : no");
    std::string file = Ini();
    // A refused query leaves no offer behind in the ini file.
    EXPECT_EQ(file.find("PrgPath"), std::string::npos);
    EXPECT_NE(file.find("SOFT_VERSION=0.0.0.1"), std::string::npos);

    peer->Stop();
    EXPECT_EQ(CZrUpdatePlatformTask::ProgramUpdateCheck(theBiz.pUserInfo, message), 3);
    EXPECT_EQ(message, L"访问程序更新接口时,网络异常");
}

// The start after the updater found its package not yet due: the same
// offer comes again, the login goes on to the module update unasked.
TEST_F(ProgramUpdate, NotYetDueDownloadHandsOnToTheModuleUpdate) {
    // The same time goes into the reply and into the ini file. That is the matrix row with state 1
    // and equal times, so the result is to go on.
    const char* due = "2099-01-01 00:00:00";
    Serve("1", "1.0.0.2", due,
          std::string("[SOFT_INFO]\r\nSOFT_VERSION=1.0.0.1\r\nUpdateState=1\r\nActiveTime=") + due +
              "\r\nNewVer=1.0.0.2\r\nDownloadPath=\\ZRPda\\download\r\n");
    systest::WriteFile(L"\\ZRPda\\download\\ZRPdaClient.zip", "PK");
    LoginRecord record;
    record.userCode = L"100001";
    record.userType = L"TALLYPERSON";
    record.roleNo = 1;
    SystemState::SetLoginRecord(record);

    CZrUpdatePlatformTask check;
    EXPECT_EQ(check.Execute(frame->Handle()), 1);
    systest::Notice checked = frame->Only();
    EXPECT_EQ(checked.wParam, TASK_PROGRAM_CHECKED);
    EXPECT_EQ(checked.lParam, PROGRAM_CHECK_GO_ON);
    systest::ForgetConfigCaches();
    EXPECT_EQ(SystemMcConfig().GetModuleIntValue(SYS_UPDATE_STATE), 1) << "the package still waits";

    CZrUpdateModulesTask modules;
    EXPECT_EQ(modules.Execute(frame->Handle()), 1);
    // Both tasks post to the same frame, so the result of the module task is the last notice, not
    // the only one.
    std::vector<systest::Notice> codes = frame->Codes();
    // Stops here if nothing was posted, as back() on an empty vector is undefined.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back().wParam, TASK_MODULES_DOWNLOADED);
    EXPECT_EQ(Requests("SYS_05").size(), 1u);
}
