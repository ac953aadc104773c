// The built-in tasks on the touch and scan threads: database repair against
// the two process-wide databases, the scanner task against the simulated
// scanner, the Bluetooth search against the simulated radio.
#include <gtest/gtest.h>

#include <memory>

#include "BizTestSupport.h"
#include "CBizManage.h"
#include "CDbLink.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "CThreadScanTask.h"
#include "CThreadTouch.h"
#include "CZrBluetooth.h"
#include "CZrDateTime.h"
#include "CZrMcConfig.h"
#include "CZrScanner.h"
#include "GlobalBiz.h"
#include "ScriptedTasks.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"
#include "oslayer/files.h"
#include "oslayer/sqlce.h"
#include "testsupport/device_root.h"

namespace {

using biztest::RecordingFrame;
namespace sim = oslayer::devicesim;

const wchar_t* const kBusiness = L"\\ZRPda\\Modules\\ZRBusinessDB.sdf";
const wchar_t* const kBaseData = L"\\ZRPda\\Modules\\ZRBaseDataDB.db3";

std::string Bytes(const wchar_t* terminalPath) { return testsupport::ReadHostFile(oslayer::files::HostPath(terminalPath)); }

// Fixture for the touch thread's tasks. The frame exists before any worker does, and a test pumps
// it while waiting, because messages sent by a worker are handled on this thread. StartTouch is
// separate from SetUp so a test can first prepare files, clock or radio, or let CBizManage start
// the threads instead.
class TouchTasks : public biztest::BizTest {
protected:
    void SetUp() override {
        biztest::BizTest::SetUp();
        frame = std::make_unique<RecordingFrame>();
        CDbLink::InitHwnd(frame->Handle());
        CLogger::nPdaHwnd = frame->Handle();
    }
    void TearDown() override {
        // The thread ends before the databases it repairs are closed and before the window it
        // reports to is destroyed.
        touch.reset();
        CModuleDA::CloseDbConnect();
        oslayer::sqlce::ClearInjectedFailures();
        frame.reset();
        biztest::BizTest::TearDown();
    }
    void StartTouch() { touch = std::make_unique<CThreadTouch>(frame->Handle()); }
    // Counts the task ends recorded since SetUp, so a test that runs three tasks asks for 3.
    bool PumpUntilTaskEnds(size_t ends = 1) {
        return frame->PumpUntil([&] { return frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END) >= ends; });
    }
    // The lines the wait view was given, in order.
    std::vector<std::wstring> FedLines() const {
        std::vector<std::wstring> lines;
        for (const biztest::Record& r : frame->Of(WM_WAIT_COMMAND))
            if (r.wParam == WAIT_LINE_INFO) lines.push_back(r.text);
        return lines;
    }
    bool WasFed(const std::wstring& line) const {
        for (const std::wstring& l : FedLines())
            if (l == line) return true;
        return false;
    }
    static void MakeDatabases() {
        CModuleDA::InitDbConnect();
        CModuleDA::OpenDbConnect();
        CModuleDA da;
        da.InitModuleDA(CModuleDA::m_BusinessDB);
        ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int, NAME nvarchar(20))"));
        ASSERT_TRUE(da.Execute(L"INSERT INTO T (ID, NAME) VALUES (1, 'eins')"));
    }
    static std::wstring ReadName() {
        CModuleDA da;
        da.InitModuleDA(CModuleDA::m_BusinessDB);
        CDataReader* reader = nullptr;
        // A failed query and a missing row both give the marker text.
        if (!da.ExecReader(L"SELECT NAME FROM T WHERE ID = 1", &reader) || !reader->Read()) return L"<none>";
        return da.GetStr(reader, 0);
    }

    std::unique_ptr<RecordingFrame> frame;
    std::unique_ptr<CThreadTouch> touch;
};

TEST_F(TouchTasks, RepairOfHealthyDatabasesRecordsTheTimeAndReopensBoth) {
    MakeDatabases();
    // SYSTEMTIME has the day of the week third: 1 is Monday, 6 the day, 7 the hour and 8 the
    // minute, so this is 6 May 2024, 07:08:00.
    SYSTEMTIME st{2024, 5, 1, 6, 7, 8, 0, 0};
    CZrDateTime::SetSystemTime(&st);
    CModuleDA::CloseDbConnect();
    // Read while the databases are closed, as at the second reading below, so both copies show the
    // file at rest.
    std::string baseBefore = Bytes(kBaseData);
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    StartTouch();
    ASSERT_EQ(touch->SetRepairDbEvent(), 1);
    ASSERT_TRUE(PumpUntilTaskEnds());

    // The first 13 characters reach as far as the hour; the minutes may move on before the repair
    // records its time.
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(19)).substr(0, 13), L"2024-05-06 07");
    ASSERT_NE(CModuleDA::m_BusinessDB, nullptr);
    EXPECT_TRUE(CModuleDA::m_BusinessDB->IsOpen());
    EXPECT_TRUE(CModuleDA::m_BaseDataDB->IsOpen());
    EXPECT_EQ(ReadName(), L"eins");
    CModuleDA::CloseDbConnect();
    EXPECT_EQ(Bytes(kBaseData), baseBefore);

    // Framed for the wait view, with the task's lines in it.
    std::vector<biztest::Record> wait = frame->Of(WM_WAIT_COMMAND);
    ASSERT_GE(wait.size(), 3u);
    EXPECT_EQ(wait.front().wParam, WAIT_TASK_START);
    EXPECT_EQ(wait.back().wParam, WAIT_TASK_END);
    EXPECT_EQ(wait[1].wParam, WAIT_CAPTION);
    EXPECT_EQ(wait[1].text, L"修复数据库");
    std::string log = biztest::LogText();
    size_t at = 0;
    for (const char* line : {"[INFO ][修复数据库] 修复数据", "[INFO ][修复数据库] 正在修复数据",
                             "[INFO ][修复数据库] 正在修复基础资料数据库", "[INFO ][修复数据库] 正在修复业务数据库",
                             "[INFO ][修复数据库] 数据修复完成"}) {
        // Each search starts at the previous hit, and no two of the texts can match at the same
        // place, so finding all five proves their order.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_TRUE(WasFed(L"数据修复完成"));
    EXPECT_EQ(biztest::Occurrences(log, "[数据库修复] ----------------修复成功----------------------"), 2u);
}

TEST_F(TouchTasks, AFailedRepairOfTheBusinessFileKeepsItAndStillReopens) {
    MakeDatabases();
    StartTouch();
    // Set before the event, so the repair is sure to meet the failure.
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Repair, E_FAIL);
    touch->SetRepairDbEvent();
    ASSERT_TRUE(PumpUntilTaskEnds());
    EXPECT_NE(std::wstring(CZrMcConfig::GetStrValue(19)), L"1997-12-13 9:10:11");
    EXPECT_TRUE(CModuleDA::m_BusinessDB->IsOpen());
    EXPECT_EQ(ReadName(), L"eins");
    std::string log = biztest::LogText();
    EXPECT_NE(log.find("[数据库修复] ----------------修复失败----------------------"), std::string::npos);
    // This line is expected after a failed repair too, so it marks the end of the task and not its
    // success.
    EXPECT_NE(log.find("[INFO ][修复数据库] 数据修复完成"), std::string::npos);
}

// Uses the threads of CBizManage so that the message-bus and touch threads run side by side. The
// gate task keeps the first busy, the repair is asked for, and a second task is queued; then the
// gate opens, and all three must finish with the business database readable.
TEST_F(TouchTasks, RepairWaitsForTheRunningTaskAndKeepsTheNextOffTheClosedDatabases) {
    MakeDatabases();
    biztest::Gate gate;
    std::atomic<bool> runningFound{false};
    std::wstring afterRepair;
    biztest::RegisterScripted("CZrGateTask", [&](HWND) {
        gate.Pass();
        return 1;
    });
    biztest::RegisterScripted("CZrReadTask", [&](HWND) {
        afterRepair = ReadName();
        return 1;
    });
    CBizManage::StartThread(frame->Handle());
    theBiz.taskNames.Push("CZrGateTask");
    theBiz.pThreadMessageBus->SetOtherEvent();
    ASSERT_TRUE(gate.WaitForArrival());
    theBiz.pThreadTouch->SetRepairDbEvent();
    // Waits until the repair has announced itself, so the read task is queued while the repair is
    // pending.
    ASSERT_TRUE(frame->PumpUntil([&] { return WasFed(L"正在修复数据"); }));
    theBiz.taskNames.Push("CZrReadTask");
    theBiz.pThreadMessageBus->SetOtherEvent();
    // At the scale of 0.01 these 3000 virtual milliseconds are about 30 real ones, time for a
    // repair that did not wait to show itself.
    uint64_t until = oslayer::clock::NowMs() + 3000;
    frame->PumpUntil([&] { return oslayer::clock::NowMs() >= until; });
    // The running task still has its databases.
    EXPECT_FALSE(WasFed(L"正在修复基础资料数据库"));
    EXPECT_TRUE(CModuleDA::m_BusinessDB->IsOpen());
    // A run is recorded when its body returns, so the gate task is missing here. The list is never
    // cleared, so both exact comparisons need a process in which no earlier scripted task ran.
    EXPECT_EQ(biztest::Runs(), std::vector<std::string>{});
    gate.Open();
    // The gate task, the read task and the repair have ended.
    ASSERT_TRUE(PumpUntilTaskEnds(3));
    EXPECT_EQ(biztest::Runs(), (std::vector<std::string>{"CZrGateTask", "CZrReadTask"}));
    EXPECT_NE(biztest::LogText().find("[INFO ][修复数据库] 数据修复完成"), std::string::npos);
    // Before the repair closed the databases or after it opened them again.
    EXPECT_EQ(afterRepair, L"eins");
    EXPECT_EQ(ReadName(), L"eins");
    // TearDown resets the fixture's own touch thread, which is unset here, so the test itself
    // stops the workers it started.
    CBizManage::StopThread();
}

TEST_F(TouchTasks, SearchStoresTheListingAndSendsTheCount) {
    ASSERT_EQ(CZrBluetooth::BthPowerOn(), 1);
    sim::BtAdd({L"Printer1", 0x0019A1B2C3D4ull, "1234", true});
    StartTouch();
    touch->SetBlueEvent();
    ASSERT_TRUE(PumpUntilTaskEnds());
    std::vector<biztest::Record> lists = frame->Of(WM_STATUS_NOTIFY, STATUS_BLUETOOTH_LIST);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].lParam, 1);
    // One device gives one line: the name in brackets, the address as 12 lowercase hex digits with
    // leading zeros, then a newline.
    EXPECT_EQ(theBiz.strBlueTList, L"(Printer1)0019a1b2c3d4\n");
    EXPECT_TRUE(WasFed(L"正在搜索蓝牙设备"));
    std::vector<biztest::Record> wait = frame->Of(WM_WAIT_COMMAND);
    ASSERT_GE(wait.size(), 2u);
    EXPECT_EQ(wait[1].text, L"蓝牙搜索");
}

TEST_F(TouchTasks, SearchWithTheRadioOffSendsMinusTwoAndClearsTheListing) {
    // An old listing is planted so the empty text at the end shows that a failed search overwrites
    // it too.
    theBiz.strBlueTList = L"(Old)001122334455\n";
    CZrBluetooth::BthPowerOff();
    StartTouch();
    touch->SetBlueEvent();
    ASSERT_TRUE(PumpUntilTaskEnds());
    std::vector<biztest::Record> lists = frame->Of(WM_STATUS_NOTIFY, STATUS_BLUETOOTH_LIST);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].lParam, -2);
    EXPECT_EQ(theBiz.strBlueTList, L"");
}

class ScanTasks : public biztest::BizTest {
protected:
    // A virtual second lasts 50 real milliseconds here, five times as long as in the touch tests.
    ScanTasks() : biztest::BizTest(0.05) {}
    void SetUp() override {
        biztest::BizTest::SetUp();
        frame = std::make_unique<RecordingFrame>();
        // The engine's trigger window lives on this thread, which pumps.
        ASSERT_EQ(CZrScanner::StartEngine(), 1);
        scan = std::make_unique<CThreadScanTask>(frame->Handle());
    }
    void TearDown() override {
        // The scan thread goes first, since its task reads from the engine and sends to the frame.
        scan.reset();
        CZrScanner::StopEngine();
        frame.reset();
        biztest::BizTest::TearDown();
    }
    std::unique_ptr<RecordingFrame> frame;
    std::unique_ptr<CThreadScanTask> scan;
};

TEST_F(ScanTasks, ScanNowSendsTheBarcodeText) {
    ASSERT_TRUE(sim::Scan(L"123456789012"));
    // Pumps for 50 real milliseconds, one virtual second, between the trigger and the request.
    frame->PumpFor(50);
    ASSERT_EQ(scan->SetScanEvent(), 1);
    ASSERT_TRUE(frame->PumpUntil([&] { return frame->Count(WM_MODULE_NOTIFY, SCAN_RESULT) == 1; }));
    EXPECT_EQ(frame->Of(WM_MODULE_NOTIFY, SCAN_RESULT)[0].text, L"123456789012");
    // Straight from the scan thread: no wait view.
    EXPECT_EQ(frame->Of(WM_WAIT_COMMAND).size(), 0u);
}

TEST_F(ScanTasks, NothingInFrontOfTheScannerGivesTheEmptyTextAfterThreeSeconds) {
    uint64_t asked = oslayer::clock::NowMs();
    scan->SetScanEvent();
    uint64_t answered = 0;
    ASSERT_TRUE(frame->PumpUntil([&] {
        if (frame->Count(WM_MODULE_NOTIFY, SCAN_RESULT) == 0) return false;
        // Taken at the first check that sees the result, so it includes the pump's own delay.
        answered = oslayer::clock::NowMs();
        return true;
    }));
    std::vector<biztest::Record> results = frame->Of(WM_MODULE_NOTIFY, SCAN_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, L"");
    // The scanner's 3-second wait is the lower bound; the 1500 virtual milliseconds allowed above
    // it are 75 real ones for thread switches and pumping.
    EXPECT_GE(answered - asked, 3000u);
    EXPECT_LT(answered - asked, 4500u);
}

}  // namespace
