/*
 * Drives the base-data tasks against a scripted backend and checks their codes, the database rows
 * and the package files. Tasks hand results on through SystemState and through files in the
 * program folder, so the order of the Run calls matters: the update task downloads the packages
 * that the analysis task then imports. The last test needs no backend and checks the region folder
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "CZrBaseDataUpdateFileAnalysisTask.h"
#include "CZrBaseDataUpdateTask.h"
#include "CZrLoginTask.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "SystemConfig.h"
#include "SystemState.h"
#include "SystemTestSupport.h"
#include "ZrMessageDef.h"

using systest::Exists;
using systest::Scenario;
using systest::WriteFile;

namespace {

// Fixture for the tests with a backend. The base SetUp comes first because it opens the databases
// that the schema object works on.
class BaseData : public systest::PeerTest {
protected:
    void SetUp() override {
        systest::PeerTest::SetUp();
        schema = std::make_unique<CSystemBaseDataDA>();
        // The reply is process-wide, so without this a test could read what an earlier one left
        // behind.
        SystemState::GetBaseDataReply().Clear();
    }
    BaseUserInfo& User() { return *theBiz.pUserInfo; }
    void AsUser(const wchar_t* type, const wchar_t* code) {
        User().userType = type;
        User().userCode = code;
        User().deptCode = L"DP001";
    }
    // Each task gets a fresh frame, so Only counts the codes of this task alone. Execute runs on
    // the test's own thread, and a posted code waits in the queue until Only pumps it.
    systest::Notice Run(SystemTask&& task) {
        frame = std::make_unique<systest::NoticeFrame>();
        task.Execute(frame->Handle());
        return frame->Only();
    }
    // Reads the file with a separate tool instead of the module's own connection, so it sees only
    // what has been committed.
    std::string Q(const std::string& sql) { return systest::Sqlite3(systest::BaseDataFile(), sql); }
    std::unique_ptr<CSystemBaseDataDA> schema;
};

}  // namespace

// Follows one courier from the first login through exchange, download and import to a second login
// that succeeds.
TEST_F(BaseData, CourierRoadExchangesDownloadsImportsAndLogsIn) {
    StartPeer(Scenario("courier"));
    SystemState::SetLoginRecord(LoginRecord{L"COURIER", L"200001", L"pw", L"岚200001", 3, L""});
    // With flag 1 the login ends by asking for base data. The second login below runs with 0,
    // after the versions and the department have been stored, and ends in TASK_LOGIN_OK.
    SystemState::SetBaseDataPassFlag(1);
    EXPECT_EQ(Run(CZrLoginTask()).wParam, TASK_BASEDATA_DECISION);

    systest::Notice n = Run(CZrBaseDataUpdateTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_DOWNLOADED);
    EXPECT_EQ(n.lParam, 0);
    EXPECT_EQ(User().deptCode, L"DP001");
    std::vector<Json::Value> exchange = Requests("SYS_03");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(systest::Text(exchange[0]["memberProblems"]), "[]\n");
    // "0" is reported as long as the terminal has no region data; after the import the same field
    // carries 20260101.
    EXPECT_EQ(exchange[0]["data"]["pdaAddressDataVer"].asString(), "0");
    EXPECT_TRUE(Exists(systest::AppPath() + L"\\BaseDataUpdate.zip"));
    EXPECT_TRUE(Exists(systest::AppPath() + L"\\china_basedata.zip"));
    // A reference to the shared record, not a copy; the version row further down is still written
    // from it after the import.
    const BaseDataReply& reply = SystemState::GetBaseDataReply();
    EXPECT_EQ(reply.updType, L"All");
    EXPECT_EQ(reply.tableVersions.versions.at(L"T_PDA_SALES_DEPARTMENT").newVersion, L"5");

    n = Run(CZrBaseDataUpdateFileAnalysisTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_IMPORTED);
    EXPECT_EQ(n.lParam, 1);
    // The inner select sets the row order before group_concat joins the names.
    EXPECT_EQ(Q("select group_concat(CITY) from (select CITY from T_PDA_CITY order by ID)"), "北京,上海\n");
    EXPECT_EQ(Q("select count(*) from T_PDA_DEPT"), "2\n");
    std::wstring china;
    CSystemBiz::GetChinaBaseDataVersion(china);
    EXPECT_EQ(china, L"20260101");
    // The temporary folder must be gone once the import has finished.
    EXPECT_FALSE(Exists(systest::AppPath() + L"\\China_BaseData_Tmp"));

    // What the login view does with TASK_BASEDATA_IMPORTED, then the second pass.
    CSystemBaseDataDA da;
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(reply.tableVersions.userCode, reply.tableVersions.userType,
                                                   reply.tableVersions),
              1);
    EXPECT_EQ(Q("select T_PDA_CITY, T_PDA_SALES_DEPARTMENT from VT_BASEDATATABLE_VER where USERCODE='200001'"),
              "5|5\n");
    CZrMcConfig::SetStrValue(GEN_USERDEPTID, L"DP001");
    CZrMcConfig config = SystemMcConfig();
    config.SetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE, L"W01");
    SystemState::SetBaseDataPassFlag(0);
    EXPECT_EQ(Run(CZrLoginTask()).wParam, TASK_LOGIN_OK);
    // The next exchange reports the region data that is now there.
    Run(CZrBaseDataUpdateTask());
    EXPECT_EQ(Requests("SYS_03").back()["data"]["pdaAddressDataVer"].asString(), "20260101");
}

// Takes the exchange through four endings: no base data, nothing newer, no region address and a
// package that cannot be fetched.
TEST_F(BaseData, ExchangeOutcomes) {
    AsUser(L"DRIVER", L"100002");
    StartPeer(Scenario("no_basedata"));
    systest::Notice n = Run(CZrBaseDataUpdateTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_DOWNLOAD_FAILED);
    EXPECT_EQ(n.lParam, 2);
    // The state tells apart two failures that share one code: "2" here, "3" when the region
    // package address is empty.
    EXPECT_EQ(SystemState::GetBaseDataReply().upgradeState, L"2");

    Json::Value current = Scenario("driver");
    // Without a required upgrade the task reports a decision, not a failure, and lParam 2 is
    // kBaseDataCurrent.
    current["actions"]["SYS_03"]["retValue"]["reqUpgrade"] = false;
    StartPeer(current);
    User().pdaDataVer = L"20250101";
    n = Run(CZrBaseDataUpdateTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_DECISION);
    EXPECT_EQ(n.lParam, 2);
    EXPECT_EQ(User().logonSuc, 0);
    // One character shorter, seven in all, and the value is sent unchanged. Both runs use the same
    // peer, so its records hold both requests.
    User().pdaDataVer = L"2025010";
    Run(CZrBaseDataUpdateTask());
    std::vector<Json::Value> sent = Requests("SYS_03");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["data"]["dataVer"].asString(), "");  // eight characters are dropped
    EXPECT_EQ(sent[1]["data"]["dataVer"].asString(), "2025010");

    // No region package address while the terminal has no region data.
    Json::Value noRegion = Scenario("driver");
    noRegion["actions"]["SYS_03"]["retValue"]["baseDateUrl"] = "";
    StartPeer(noRegion);
    EXPECT_EQ(Run(CZrBaseDataUpdateTask()).wParam, TASK_BASEDATA_DOWNLOAD_FAILED);
    EXPECT_EQ(SystemState::GetBaseDataReply().upgradeState, L"3");

    Json::Value missing = Scenario("driver");
    // The answer still names the package but the peer no longer serves it, so the exchange
    // succeeds and the download fails.
    missing["files"].removeMember("/basedata/BaseDataUpdate.zip");
    StartPeer(missing);
    n = Run(CZrBaseDataUpdateTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_MESSAGE);
    EXPECT_NE(n.lParam, 0);
    // The region package must be absent too after the first download has failed.
    EXPECT_FALSE(Exists(systest::AppPath() + L"\\china_basedata.zip"));
}

TEST_F(BaseData, BrokenPackageFailsTheImportAndKeepsTheTables) {
    AsUser(L"DRIVER", L"100002");
    // This row is the witness: it must still be the only one after the failed import.
    ASSERT_TRUE(schema->Execute(L"INSERT INTO T_PDA_CITY (ID, CITY) VALUES ('OLD', 'kept')"));
    Json::Value broken = Scenario("driver");
    Json::Value& zip = broken["files"]["/basedata/BaseDataUpdate.zip"]["zip"];
    // The long row makes the first entry large, and that entry is the one damaged. The download
    // still succeeds, so the damage shows only when the package is analysed.
    zip["entries"][0]["text"] = "ID|PROVINCE|CITY|AREACODE\n5\n" + std::string(3000, 'x') + "|a|b|c\n";
    zip["corruptEntry"] = 0;
    zip["corruptAt"] = 5;
    StartPeer(broken);
    ASSERT_EQ(Run(CZrBaseDataUpdateTask()).wParam, TASK_BASEDATA_DOWNLOADED);
    systest::Notice n = Run(CZrBaseDataUpdateFileAnalysisTask());
    EXPECT_EQ(n.wParam, TASK_BASEDATA_IMPORT_FAILED);
    EXPECT_LT(static_cast<int>(n.lParam), 1);
    EXPECT_EQ(Q("select group_concat(ID) from T_PDA_CITY"), "OLD\n");

    // Neither package on disk: nothing to do.
    std::filesystem::remove(systest::Host(systest::AppPath() + L"\\BaseDataUpdate.zip"));
    std::filesystem::remove(systest::Host(systest::AppPath() + L"\\china_basedata.zip"));
    EXPECT_EQ(Run(CZrBaseDataUpdateFileAnalysisTask()).wParam, TASK_BASEDATA_IMPORTED);
}

// A plain TEST without the fixture: it uses neither databases nor backend and builds the region
// folder file by file.
TEST(RegionBaseData, FolderChecksAndVersion) {
    const std::wstring folder = L"\\ZRPda\\China_BaseData";
    // Starts with a value no check expects, which proves that the call overwrites it with "0" when
    // the folder is missing.
    std::wstring version = L"x";
    EXPECT_EQ(CSystemBiz::checkChinaBaseData(folder), -1);
    EXPECT_EQ(CSystemBiz::IsNeedUpdateDest(folder, version), 1);
    EXPECT_EQ(version, L"0");
    // Four of the six files, with index.dst and town.dst left out, give a different result from a
    // missing folder. The files are empty because this check does not depend on their content.
    for (const wchar_t* f : {L"System.lck", L"province.dst", L"city.dst", L"county.dst"})
        WriteFile(folder + L"\\" + f, "");
    // The path ends in a backslash here and not in the other calls; both forms must work.
    EXPECT_EQ(CSystemBiz::checkChinaBaseData(folder + L"\\"), 34);
    WriteFile(folder + L"\\index.dst", "");
    WriteFile(folder + L"\\town.dst", "");
    EXPECT_EQ(CSystemBiz::checkChinaBaseData(folder), 0);
    EXPECT_EQ(CSystemBiz::IsNeedUpdateDest(folder, version), 1);  // empty System.lck
    EXPECT_EQ(version, L"0");
    // The version is the first line alone: the line end and the text after it must not appear in
    // the result.
    WriteFile(folder + L"\\System.lck", "20260101\r\nrest\n");
    EXPECT_EQ(CSystemBiz::IsNeedUpdateDest(folder, version), 0);
    EXPECT_EQ(version, L"20260101");
    // Takes no folder, yet has to give the version written under \ZRPda\China_BaseData.
    CSystemBiz::GetChinaBaseDataVersion(version);
    EXPECT_EQ(version, L"20260101");
}
