// The step controller: what follows each step's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CIniWR.h"
#include "UpdateWorker.h"
#include "UpdaterConfig.h"

namespace {

using updater::StepController;

// Turns every call into one line of text in a single list, so the order between logs, boxes and
// signals can be checked as well. No step is run: a signal is only noted.
class RecordingHost : public updater::ControllerHost {
public:
    std::vector<std::wstring> events;
    void Log(const std::wstring& t) override { events.push_back(L"log " + t); }
    void Box(const std::wstring& t) override { events.push_back(L"box " + t); }
    void Signal(int e) override { events.push_back(L"signal " + std::to_wstring(e)); }
    void Restart() override { events.push_back(L"restart"); }
    void End() override { events.push_back(L"end"); }
};

// A series of reports and the events expected at its end. Only the end is compared, so a row may
// leave out the lines that come before.
struct Road {
    const char* what;
    std::vector<std::pair<int, LPARAM>> reports;
    std::vector<std::wstring> tail;  // the last events
};

// The rows hold the branches of the controller that depend on the step and its result alone; those
// that depend on the stored state have their own test below.
TEST(StepController, FollowsEachReport) {
    const Road roads[] = {
        {"state 1 goes straight to the unpack", {{2, 1}}, {L"log 获得更新信息成功", L"signal 6", L"log 开始解压安装包"}},
        {"state 3 downloads again", {{2, 3}}, {L"signal 5", L"log 重新下载安装包"}},
        {"any other state downloads", {{2, 0}}, {L"signal 3", L"log 开始下载安装包"}},
        {"unsafe instructions end with a box", {{2, updater::kInvalidInstructions}},
         {L"box 程序更新失败", L"restart", L"end"}},
        {"a failed download ends without restart", {{3, 0}},
         {L"log 下载安装包失败", L"box 请确定网络是否正常！或将此信息反馈给推广专员", L"end"}},
        {"a download reaches the unpack", {{3, 1}}, {L"signal 6", L"log 开始解压程序安装包"}},
        {"first unpack failure resumes", {{6, 0}}, {L"log 解压程序安装包失败1次", L"signal 4", L"log 开始续传下载安装包"}},
        {"second downloads again", {{6, 0}, {6, 0}}, {L"log 解压程序安装包失败2次", L"signal 5", L"log 开始重新下载安装包"}},
        {"third asks, then downloads again",
         {{6, 0}, {6, 0}, {6, 0}},
         {L"box 解压程序安装包失败，是否继续重新下载？", L"signal 5", L"log 开始重新下载安装包"}},
        {"fourth gives up and restarts",
         {{6, 0}, {6, 0}, {6, 0}, {6, 0}},
         {L"box 解压程序安装包失败，请将错误信息反馈给推广专员。", L"restart", L"end"}},
        {"a failed backup asks and goes on", {{7, 0}}, {L"box 备份原始程序失败，是否继续更新？", L"signal 8", L"log 开始替换新程序"}},
        {"a failed replacement rolls back", {{8, 0}}, {L"signal 11", L"log 替换新程序失败,开始回滚"}},
        {"a failed clean-up still records", {{9, 0}},
         {L"signal 10", L"box 请手动删除Backup、DownLoad文件夹！", L"log 开始注册程序更新信息"}},
        {"a failed version record ends", {{10, 0}}, {L"box 程序更新失败", L"end"}},
        {"rollback done", {{11, 1}}, {L"box 程序更新失败，回滚成功，请联系推广专员反馈问题！", L"restart", L"end"}},
        {"rollback failed", {{11, 0}}, {L"box 程序更新失败，回滚失败，请联系推广专员反馈问题！", L"restart", L"end"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        RecordingHost host;
        // A new controller for each row, so the count of unpack failures starts at 0. The row with
        // four failures therefore reaches the fourth branch by its own reports.
        StepController controller(host);
        for (auto [step, result] : road.reports) controller.OnReport(step, result);
        // Stops here when too few events came; the subtraction below would otherwise go before the
        // start of the list.
        ASSERT_GE(host.events.size(), road.tail.size());
        std::vector<std::wstring> tail(host.events.end() - (long)road.tail.size(), host.events.end());
        EXPECT_EQ(tail, road.tail);
    }
}

// The first three failures only ask for another download; the fourth stores state 2. Without that
// record the next start would not know that the update had failed.
TEST(StepController, FourUnpackFailuresRecordTheFailureBeforeTheRestart) {
    RecordingHost host;
    StepController controller(host);
    for (int i = 0; i < 4; ++i) controller.OnReport(6, 0);
    // Read from the cache here and from the file below, so both must hold the 2.
    EXPECT_EQ(updater::UpdaterConfig::GetInt(updater::UpdaterConfig::kUpdateState), 2);
    CIniWR ini;
    // The default 9 differs from the expected value, so a missing key cannot pass for a stored 2.
    EXPECT_EQ(ini.GetPrivateProfileInt(L"SOFT_INFO", L"UpdateState", 9, L"\\ZRPda\\McConfig.ini"), 2u);
}

// Step 10 reports 1 in each case, and only the state stored beforehand changes what the user is
// told.
TEST(StepController, VersionRecordFollowsTheStoredState) {
    struct Case {
        int state;
        std::vector<std::wstring> tail;
    };
    // Set through the configuration class, so the controller gets these texts from the cache when
    // it builds its boxes.
    updater::UpdaterConfig::SetStr(updater::UpdaterConfig::kActiveTime, L"2030-01-01 08:00:00");
    updater::UpdaterConfig::SetStr(updater::UpdaterConfig::kNewVer, L"2.0.1");
    const Case cases[] = {
        {1, {L"log 程序下载成功", L"box 程序下载成功，生效时间为:2030-01-01 08:00:00", L"restart", L"end"}},
        {0, {L"log 程序更新成功", L"box 程序更新成功，已升级至2.0.1", L"restart", L"end"}},
        // Storing 0 failed and an older value stayed: still restart and end.
        {3, {L"log 程序更新失败", L"restart", L"end"}},
    };
    for (const Case& c : cases) {
        // Plays the part of the worker, which stores the state before it reports.
        updater::UpdaterConfig::SetInt(updater::UpdaterConfig::kUpdateState, c.state);
        RecordingHost host;
        StepController controller(host);
        controller.OnReport(10, 1);
        // The whole list is compared here, so an additional log line or signal would fail the test
        // too.
        EXPECT_EQ(host.events, c.tail) << c.state;
    }
}

// Downloading may still be cancelled, because no program file has been touched by then. The lock
// comes with the successful unpack, in the same report that signals the backup.
TEST(StepController, LocksOkAndCancelFromTheBackupOn) {
    RecordingHost host;
    StepController controller(host);
    controller.OnReport(2, 0);
    controller.OnReport(3, 1);
    EXPECT_FALSE(controller.Locked());
    controller.OnReport(6, 1);
    EXPECT_TRUE(controller.Locked());
}

}  // namespace
