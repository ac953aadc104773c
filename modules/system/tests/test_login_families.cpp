/*
 * Runs the whole chain from platform check to login for several kinds of user against a scripted
 * peer. Drive executes one task at a time, turns its single notice into a "code:value" step and
 * asks React for the next task, until React returns none. Completed writes the settings that the
 * second login compares, so it has to run between the base data step and that login. The test then
 * compares the steps and the web actions the peer recorded with the expected sequences.
 */
#include <gtest/gtest.h>

#include "CSystemBaseDataDA.h"
#include "CSystemDA.h"
#include "CZrBaseDataUpdateFileAnalysisTask.h"
#include "CZrBaseDataUpdateTask.h"
#include "CZrLoginTask.h"
#include "CZrMcConfig.h"
#include "CZrUpdateHandleModulesTask.h"
#include "CZrUpdateModulesTask.h"
#include "CZrUpdatePlatformTask.h"
#include "GlobalBiz.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTasks.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"

namespace {

// Runs the tasks the way the login view chains them on their codes, and
// stores what the view stores after an import.
class LoginFamilies : public systest::PeerTest {
protected:
    std::vector<std::string> Drive(const LoginRecord& record) {
        SystemState::SetLoginRecord(record);
        SystemState::SetBaseDataPassFlag(1);
        std::vector<std::string> steps;
        std::unique_ptr<SystemTask> next = std::make_unique<CZrUpdatePlatformTask>();
        // The cap ends a chain that would otherwise go round between base data and login for good.
        // The longest expected run, the driver's, takes 7 of the 12 turns.
        for (int guard = 0; next && guard < 12; ++guard) {
            // A new frame for each task, so that Only finds just this task's notice and not those
            // of the steps before.
            frame = std::make_unique<systest::NoticeFrame>();
            next->Execute(frame->Handle());
            systest::Notice n = frame->Only();
            steps.push_back(std::to_string(n.wParam) + ":" + std::to_string(n.lParam));
            // Replacing the pointer destroys the finished task, which is why its notice is read
            // first.
            next = React(n);
        }
        return steps;
    }

private:
    // Chooses the follow-up task from code and value. Null ends the run: that covers a program
    // check with a value other than 0, and the codes without a case, such as login done, login
    // refused and download failed.
    std::unique_ptr<SystemTask> React(const systest::Notice& n) {
        switch (n.wParam) {
            case TASK_PROGRAM_CHECKED:
                return n.lParam == 0 ? std::make_unique<CZrUpdateModulesTask>() : nullptr;
            case TASK_MODULES_DOWNLOADED:
                if (n.lParam == 1) return std::make_unique<CZrUpdateHandleModulesTask>();
                return std::make_unique<CZrLoginTask>();
            case TASK_MODULES_INSTALLED: return std::make_unique<CZrLoginTask>();
            case TASK_BASEDATA_DECISION:
                if (n.lParam == 1) return std::make_unique<CZrBaseDataUpdateTask>();
                // A decision other than 1 means there is nothing to fetch; the settings are still
                // stored, but no data version, as nothing was imported.
                Completed(false);
                return std::make_unique<CZrLoginTask>();
            case TASK_BASEDATA_DOWNLOADED: return std::make_unique<CZrBaseDataUpdateFileAnalysisTask>();
            case TASK_BASEDATA_IMPORTED:
                Completed(true);
                return std::make_unique<CZrLoginTask>();
            default: return nullptr;
        }
    }
    // Stores the department, sale department, region and source code of the first logon reply. The
    // second login checks its reply against these, and without them it would ask for base data
    // again.
    void Completed(bool imported) {
        BaseUserInfo* user = theBiz.pUserInfo;
        const LogonReply& reply = SystemState::GetLogonReply();
        user->pdaDataVer = reply.dataVer;
        CZrMcConfig::SetStrValue(GEN_SOURCE_STATION_SALE_DEPT, user->sourceStationSaleDept.c_str());
        CZrMcConfig::SetStrValue(GEN_STATION_SALE_DEPT_EFF_REGION, user->stationSaleDeptEffRegion.c_str());
        if (imported) {
            CZrMcConfig::SetStrValue(GEN_DATA_VERSION, user->pdaDataVer.c_str());
            // The table versions are taken from the reply after the import, when a table that
            // failed has already been set back to its local version.
            const TableVersionSet& set = SystemState::GetBaseDataReply().tableVersions;
            CSystemBaseDataDA da;
            da.InsertAndUpdateVTBaseDataTableVer(set.userCode, set.userType, set);
        }
        // The big department's code is preferred; the plain department code is used only when that
        // one is empty.
        CZrMcConfig::SetStrValue(GEN_USERDEPTID,
                                 (reply.bigDeptCode.empty() ? reply.deptCode : reply.bigDeptCode).c_str());
        // An empty code leaves the stored row as it was instead of blanking it.
        if (!user->courierSourceOrgCode.empty()) {
            CZrMcConfig config = SystemMcConfig();
            config.SetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE, user->courierSourceOrgCode.c_str());
        }
        SystemState::SetBaseDataPassFlag(0);
    }
};

// Writes the expected codes in the format Join gives the real steps, so that a whole run compares
// as one string and a mismatch shows the full sequence.
std::string Codes(std::initializer_list<std::pair<UINT, int>> codes) {
    std::string out;
    for (const auto& [code, value] : codes) out += std::to_string(code) + ":" + std::to_string(value) + " ";
    return out;
}

std::string Join(const std::vector<std::string>& steps) {
    std::string out;
    for (const std::string& s : steps) out += s + " ";
    return out;
}

}  // namespace

TEST_F(LoginFamilies, EachUserFamilyFromTheLoginButtonToLoggedIn) {
    struct Case {
        const char* scenario;
        LoginRecord record;
        std::string steps;
        const char* actions;  // web actions in the order the peer saw them
    } cases[] = {
        {"tally",
         {L"TALLYPERSON", L"100001", L"pw", L"", 4, L""},
         Codes({{TASK_PROGRAM_CHECKED, 0}, {TASK_MODULES_DOWNLOADED, 0}, {TASK_LOGIN_OK, 1}}),
         "SYS_04 SYS_05 SYS_01 "},
        {"driver",
         {L"DRIVER", L"100002", L"pw", L"沪A12345", 2, L""},
         Codes({{TASK_PROGRAM_CHECKED, 0}, {TASK_MODULES_DOWNLOADED, 1}, {TASK_MODULES_INSTALLED, 0},
                {TASK_BASEDATA_DECISION, 1}, {TASK_BASEDATA_DOWNLOADED, 0}, {TASK_BASEDATA_IMPORTED, 1},
                {TASK_LOGIN_OK, 1}}),
         "SYS_04 SYS_05 SYS_01 SYS_03 SYS_01 "},
        {"courier",
         {L"COURIER", L"200001", L"pw", L"岚200001", 3, L""},
         Codes({{TASK_PROGRAM_CHECKED, 0}, {TASK_MODULES_DOWNLOADED, 0}, {TASK_BASEDATA_DECISION, 1},
                {TASK_BASEDATA_DOWNLOADED, 0}, {TASK_BASEDATA_IMPORTED, 1}, {TASK_LOGIN_OK, 1}}),
         "SYS_04 SYS_05 VT_LOGIN_01 SYS_03 VT_LOGIN_01 "},
        {"forced_update",
         {L"TALLYPERSON", L"100001", L"pw", L"", 4, L""},
         Codes({{TASK_PROGRAM_CHECKED, 2}}),
         "SYS_04 "},
        {"login_refused",
         {L"TALLYPERSON", L"100001", L"pw", L"", 4, L""},
         Codes({{TASK_PROGRAM_CHECKED, 0}, {TASK_MODULES_DOWNLOADED, 0}, {TASK_LOGIN_FAILED, 0}}),
         "SYS_04 SYS_05 SYS_01 "},
        {"no_basedata",
         {L"DRIVER", L"100002", L"pw", L"沪A12345", 2, L""},
         Codes({{TASK_PROGRAM_CHECKED, 0}, {TASK_MODULES_DOWNLOADED, 0}, {TASK_BASEDATA_DECISION, 1},
                {TASK_BASEDATA_DOWNLOAD_FAILED, 2}}),
         "SYS_04 SYS_05 SYS_01 SYS_03 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        Json::Value s = systest::Scenario(c.scenario);
        // With the module answer of the tally scenario this run passes the module step with value
        // 0 and reaches the base data download, whose failure is the point of the case.
        if (std::string(c.scenario) == "no_basedata") s["actions"]["SYS_05"] = systest::Scenario("tally")["actions"]["SYS_05"];
        StartPeer(s);
        { CSystemBaseDataDA schema; }
        EXPECT_EQ(Join(Drive(c.record)), c.steps);
        std::string seen;
        for (const Json::Value& r : AllRecords()) {
            // The peer records more than web actions; the other kinds would break the comparison
            // with the expected action list.
            if (r["kind"].asString() != "action") continue;
            seen += r["operType"].asString() + " ";
            EXPECT_EQ(systest::Text(r["memberProblems"]), "[]\n") << r["operType"].asString();
        }
        EXPECT_EQ(seen, c.actions);
    }
    // The server's clock reached the terminal, and each login that got
    // through left its record.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2026);
    CSystemDA business;
    CDataReader* reader = nullptr;
    ASSERT_TRUE(business.ExecReader(L"SELECT count(*) FROM Logon_info", &reader));
    ASSERT_TRUE(reader->Read());
    // Tally, driver and courier got through. Driver and courier each log in twice but leave one
    // record, and the runs that were stopped or refused leave none, which makes 3.
    EXPECT_EQ(reader->GetInt(0), 3);
    // The driver's run is the one with an install step, so this content comes from there.
    EXPECT_EQ(systest::ReadFile(L"\\ZRPda\\Modules\\Demo.dll"), "new demo module");
}
