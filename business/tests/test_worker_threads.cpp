// The five worker threads: start and stop for the process, tasks launched by
// name and run on the communication thread with their results reaching the
// frame, the periodic path, and shutdown while a task is blocked sending to
// a busy window.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "BaseUserInfo.h"
#include "BizTestSupport.h"
#include "CBizManage.h"
#include "CDbLink.h"
#include "CHardware.h"
#include "CLogger.h"
#include "CThreadCommunication.h"
#include "CThreadMessageBus.h"
#include "CThreadScanTask.h"
#include "CThreadSyncCommunication.h"
#include "CThreadTouch.h"
#include "CZrException.h"
#include "CZrMsgBusTaskList.h"
#include "GlobalBiz.h"
#include "ScriptedTasks.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"

namespace {

using biztest::Gate;
using biztest::RecordingFrame;
using biztest::RegisterScripted;
using biztest::Runs;
using Names = std::vector<std::string>;

class WorkerThreads : public biztest::BizTest {
protected:
    void SetUp() override {
        biztest::BizTest::SetUp();
        frame = std::make_unique<RecordingFrame>();
    }
    void TearDown() override {
        // A task still waiting at a gate would never return, and StopThread waits for the running
        // task, so the gates open first. The frame goes last because the threads post and send to
        // its window until they have stopped.
        gate.Open();
        second.Open();
        CBizManage::StopThread();
        frame.reset();
        biztest::BizTest::TearDown();
    }
    void Start() { CBizManage::InitModuleBiz(frame->Handle()); }
    static void Launch(const std::string& name) {
        // The name must be in the queue before the signal, or the message bus thread could wake,
        // find nothing and go back to waiting.
        theBiz.taskNames.Push(name);
        theBiz.pThreadMessageBus->SetOtherEvent();
    }
    bool PumpUntilRuns(size_t count) {
        // Waits by pumping, not by sleeping: a task that sends to the frame is blocked until this
        // thread handles its messages.
        return frame->PumpUntil([&] { return Runs().size() >= count; });
    }

    std::unique_ptr<RecordingFrame> frame;
    Gate gate;
    Gate second;
};

TEST_F(WorkerThreads, StartGivesEveryLibraryTheFrameAndStopsWithATaskSendingToIt) {
    std::atomic<LRESULT> answer{0};
    RegisterScripted("CZrSendTask", [&](HWND f) {
        answer = SendMessage(f, WM_MODULE_NOTIFY, TASK_LOGIN_OK, 1);
        return 1;
    });
    Start();
    ASSERT_NE(theBiz.pThreadTouch, nullptr);
    ASSERT_NE(theBiz.pThreadMessageBus, nullptr);
    ASSERT_NE(theBiz.pThreadCommunication, nullptr);
    ASSERT_NE(theBiz.pThreadSyncCommunication, nullptr);
    ASSERT_NE(theBiz.pThreadScanTask, nullptr);
    ASSERT_NE(theBiz.pUserInfo, nullptr);
    EXPECT_EQ(CLogger::nPdaHwnd, frame->Handle());
    EXPECT_EQ(CDbLink::m_hPostWnd, frame->Handle());
    EXPECT_EQ(CHardware::m_hPostWnd, frame->Handle());
    EXPECT_EQ(CLogger::nLogLevel, 0);
    EXPECT_EQ(CLogger::nLogPeriod, 8);

    Launch("CZrSendTask");
    // The frame's thread is busy shutting down when the task sends to it.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000000, QS_SENDMESSAGE), WAIT_OBJECT_0);
    CBizManage::UninitModuleBiz();

    // The recording window answers 77, so the value proves that the send was handled; it would
    // still be 0 if the task had been cut off.
    EXPECT_EQ(answer.load(), 77);
    EXPECT_EQ(Runs(), Names{"CZrSendTask"});
    EXPECT_EQ(biztest::Deleted(), 1);
    EXPECT_EQ(theBiz.pThreadTouch, nullptr);
    EXPECT_EQ(theBiz.pThreadMessageBus, nullptr);
    EXPECT_EQ(theBiz.pThreadCommunication, nullptr);
    EXPECT_EQ(theBiz.pThreadSyncCommunication, nullptr);
    EXPECT_EQ(theBiz.pThreadScanTask, nullptr);
    EXPECT_EQ(theBiz.pUserInfo, nullptr);

    // The exit notice is posted, not sent, so it reaches the records only when the queue is pumped
    // after the shutdown has returned.
    frame->PumpUntil([&] { return frame->Count(WM_MODULE_NOTIFY, FRAME_EXIT_PROGRAM) == 1; });
    EXPECT_EQ(frame->Count(WM_MODULE_NOTIFY, TASK_LOGIN_OK), 1u);
    EXPECT_EQ(frame->Count(WM_WAIT_COMMAND, WAIT_TASK_START), 1u);
    EXPECT_EQ(frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END), 1u);
    auto exit = frame->Of(WM_MODULE_NOTIFY, FRAME_EXIT_PROGRAM);
    ASSERT_EQ(exit.size(), 1u);
    EXPECT_EQ(exit[0].lParam, reinterpret_cast<LPARAM>(CHardware::GetDllHinstance()));
    std::string log = biztest::LogText();
    EXPECT_NE(log.find("[INFO ][退出程序] 开始关闭后台线程"), std::string::npos);
    EXPECT_NE(log.find("[INFO ][退出程序] 开始关闭反初始化设备"), std::string::npos);
    EXPECT_NE(log.find("[INFO ][退出程序] 开始关闭主进程"), std::string::npos);
}

TEST_F(WorkerThreads, StopWaitsForATaskBlockedOnABusyWindowOfAnotherThread) {
    std::latch ready(1);
    std::atomic<bool> sendArrived{false}, quit{false};
    std::atomic<HWND> busy{nullptr};
    std::atomic<uint64_t> servedAt{0};
    std::thread owner([&] {
        // Created inside this thread because a window's messages are handled by the thread that
        // created it; the send then depends on this thread and not on the one calling StopThread.
        RecordingFrame window;
        busy = window.Handle();
        ready.count_down();
        // A send waits here while the window's thread stays busy for 3 s.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000000, QS_SENDMESSAGE);
        sendArrived = true;
        Sleep(3000);
        // Taken before the pump starts, so the send cannot have been answered earlier. A stop time
        // at or after it shows that StopThread waited the busy period out.
        servedAt = oslayer::clock::NowMs();
        window.PumpUntil([&] { return quit.load(); });
    });
    // The task reads the window handle, so it must be stored before the task can be launched.
    ready.wait();
    std::atomic<LRESULT> answer{0};
    RegisterScripted("CZrSendTask", [&](HWND) {
        answer = SendMessage(busy.load(), WM_MODULE_NOTIFY, TASK_LOGIN_OK, 1);
        return 1;
    });
    Start();
    Launch("CZrSendTask");
    ASSERT_TRUE(frame->PumpUntil([&] { return sendArrived.load(); }));
    CBizManage::StopThread();
    uint64_t stoppedAt = oslayer::clock::NowMs();
    // Joined, not abandoned: the send finished and the task is gone.
    EXPECT_NE(servedAt.load(), 0u);
    EXPECT_GE(stoppedAt, servedAt.load());
    EXPECT_EQ(answer.load(), 77);
    EXPECT_EQ(Runs(), Names{"CZrSendTask"});
    EXPECT_EQ(biztest::Deleted(), 1);
    EXPECT_EQ(theBiz.pThreadCommunication, nullptr);
    // The window has to keep pumping until StopThread has returned, so its thread is released only
    // now.
    quit = true;
    owner.join();
}

TEST_F(WorkerThreads, LaunchesBehindOneSignalAllRun) {
    RegisterScripted("CZrTaskA", nullptr);
    RegisterScripted("CZrTaskB", nullptr);
    Start();
    theBiz.taskNames.Push("CZrTaskA");
    theBiz.taskNames.Push("CZrTaskB");
    // One signal stands for two names, so the message bus thread has to take everything in the
    // queue per wake-up; taking one name would leave CZrTaskB waiting.
    theBiz.pThreadMessageBus->SetOtherEvent();
    ASSERT_TRUE(PumpUntilRuns(2));
    EXPECT_EQ(Runs(), (Names{"CZrTaskA", "CZrTaskB"}));
}

TEST_F(WorkerThreads, TasksLaunchedWhileOneRunsAllRunAfterIt) {
    RegisterScripted("CZrGateTask", [&](HWND) {
        gate.Pass();
        return 1;
    });
    for (const char* name : {"CZrTaskA", "CZrTaskB", "CZrTaskC"}) RegisterScripted(name, nullptr);
    Start();
    Launch("CZrGateTask");
    // Makes sure the communication thread is held inside the gate task, so the launches that
    // follow really meet a running task.
    ASSERT_TRUE(gate.WaitForArrival());
    for (const char* name : {"CZrTaskA", "CZrTaskB", "CZrTaskC"}) Launch(name);
    // Queued behind the running task before it ends.
    ASSERT_TRUE(frame->PumpUntil([] {
        return CZrMsgBusTaskList::IsExistedTask("CZrTaskC") == 1;
    }));
    gate.Open();
    ASSERT_TRUE(PumpUntilRuns(4));
    EXPECT_EQ(Runs(), (Names{"CZrGateTask", "CZrTaskA", "CZrTaskB", "CZrTaskC"}));
    // A run is recorded before its end notice reaches the frame, so the fourth notice needs a wait
    // of its own.
    ASSERT_TRUE(frame->PumpUntil([&] { return frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END) == 4; }));
    EXPECT_EQ(frame->Count(WM_WAIT_COMMAND, WAIT_TASK_START), 4u);
}

TEST_F(WorkerThreads, ANameQueuedOrRunningAlreadyIsNotQueuedAgain) {
    RegisterScripted("CZrGateTask", [&](HWND) {
        gate.Pass();
        return 1;
    });
    RegisterScripted("CZrTaskA", nullptr);
    Start();
    Launch("CZrGateTask");
    ASSERT_TRUE(gate.WaitForArrival());
    Launch("CZrGateTask");
    Launch("CZrTaskA");
    // CZrTaskA was launched after the repeated name, so its presence in the list shows that the
    // repeat has already been dealt with.
    ASSERT_TRUE(frame->PumpUntil([] { return CZrMsgBusTaskList::IsExistedTask("CZrTaskA") == 1; }));
    gate.Open();
    ASSERT_TRUE(PumpUntilRuns(2));
    frame->PumpFor(50);
    EXPECT_EQ(Runs(), (Names{"CZrGateTask", "CZrTaskA"}));
    // Two tasks that ran plus the repeated one, which was created first and then deleted when the
    // list would not take it.
    EXPECT_EQ(biztest::Deleted(), 3);  // the refused copy too
    EXPECT_EQ(biztest::Occurrences(biztest::LogText(),
                                   "[MARKER][CThreadMessageBus::ThreadOtherEventFunc] 存在同步事件正在执行,任务名称:CZrGateTask"),
              1u);
}

TEST_F(WorkerThreads, AnUnregisteredNameRunsNothingAndLogsNothing) {
    RegisterScripted("CZrTaskA", nullptr);
    Start();
    Launch("CZrNoSuchTask");
    Launch("CZrTaskA");
    // The known task comes second in the queue, so its run proves that the unknown name was passed
    // over and did not stop the queue.
    ASSERT_TRUE(PumpUntilRuns(1));
    frame->PumpUntil([&] { return frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END) == 1; });
    EXPECT_EQ(frame->Count(WM_WAIT_COMMAND, WAIT_TASK_START), 1u);
    EXPECT_EQ(biztest::LogText().find("CZrNoSuchTask"), std::string::npos);
}

TEST_F(WorkerThreads, ALoggedLineOfATaskReachesTheWaitView) {
    RegisterScripted("CZrFeedTask", [](HWND) {
        CLogger::GetLogFile()->Write(L"INFO ", L"CZrFeedTask", L"正在处理%d", 1);
        return 1;
    });
    Start();
    Launch("CZrFeedTask");
    ASSERT_TRUE(frame->PumpUntil([&] { return frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END) == 1; }));
    std::vector<biztest::Record> wait = frame->Of(WM_WAIT_COMMAND);
    // Start, caption, line and end: the tag of the log call becomes the caption and its formatted
    // text the line.
    ASSERT_EQ(wait.size(), 4u);
    EXPECT_EQ(wait[0].wParam, WAIT_TASK_START);
    EXPECT_EQ(wait[1].wParam, WAIT_CAPTION);
    EXPECT_EQ(wait[1].text, L"CZrFeedTask");
    EXPECT_EQ(wait[2].wParam, WAIT_LINE_INFO);
    EXPECT_EQ(wait[2].text, L"正在处理1");
    EXPECT_EQ(wait[3].wParam, WAIT_TASK_END);
    EXPECT_EQ(CLogger::nLogReface, 0);
    std::string log = biztest::LogText();
    EXPECT_NE(log.find("[DEBUG][CThreadCommunication-执行的任务] 任务类型：CZrFeedTask 任务主键："), std::string::npos);
}

TEST_F(WorkerThreads, FedLinesAreNotOverwrittenByTheNextLine) {
    // When the log posts pointers to its own buffers, later lines can overwrite earlier ones
    // before the frame reads them, and the comparison below would not hold.
    if (!biztest::FeedPostsCopies()) GTEST_SKIP() << "the daily log still posts its own line buffers";
    RegisterScripted("CZrFeedTask", [](HWND) {
        for (int i = 1; i <= 20; ++i) CLogger::GetLogFile()->Write(L"INFO ", L"CZrFeedTask", L"第%d行", i);
        return 1;
    });
    Start();
    // The frame reads the lines only after the task has written them all.
    Launch("CZrFeedTask");
    ASSERT_TRUE(frame->PumpUntil([] { return Runs().size() == 1; }));
    ASSERT_TRUE(frame->PumpUntil([&] { return frame->Count(WM_WAIT_COMMAND, WAIT_TASK_END) == 1; }));
    std::vector<std::wstring> lines;
    for (const biztest::Record& r : frame->Of(WM_WAIT_COMMAND, WAIT_LINE_INFO)) lines.push_back(r.text);
    ASSERT_EQ(lines.size(), 20u);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(lines[i - 1], L"第" + std::to_wstring(i) + L"行");
}

TEST_F(WorkerThreads, ATaskThatThrowsEndsOnlyItself) {
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    RegisterScripted("CZrBadTask", [](HWND) -> int { throw CZrException(L"任务失败了"); });
    RegisterScripted("CZrTaskA", nullptr);
    Start();
    Launch("CZrBadTask");
    Launch("CZrTaskA");
    // Waits for deletions, not runs: a task that throws never reaches the list of runs, but its
    // worker still has to delete it.
    ASSERT_TRUE(frame->PumpUntil([] { return biztest::Deleted() == 2; }));
    EXPECT_EQ(Runs(), Names{"CZrTaskA"});
    EXPECT_EQ(CZrMsgBusTaskList::IsExistedTask("CZrBadTask"), 0);
    EXPECT_NE(biztest::LogText().find("任务失败了"), std::string::npos);
}

TEST_F(WorkerThreads, RemovalByModuleSparesTheRunningTaskForItsWorker) {
    RegisterScripted("CZrGateTask", [&](HWND) {
        gate.Pass();
        return 1;
    });
    RegisterScripted("CZrTaskA", nullptr);
    Start();
    Launch("CZrGateTask");
    ASSERT_TRUE(gate.WaitForArrival());
    Launch("CZrTaskA");
    ASSERT_TRUE(frame->PumpUntil([] { return CZrMsgBusTaskList::IsExistedTask("CZrTaskA") == 1; }));
    // Both tasks leave the list here, but only the queued one is deleted at once. The running one
    // is still in use by the communication thread, which deletes it after the gate opens and
    // brings the count to 2.
    EXPECT_EQ(CZrMsgBusTaskList::RemoveTask(std::string("Test")), 1);
    EXPECT_EQ(biztest::Deleted(), 1);  // the queued one
    EXPECT_EQ(CZrMsgBusTaskList::IsExistedTask("CZrGateTask"), 0);
    gate.Open();
    ASSERT_TRUE(frame->PumpUntil([] { return biztest::Deleted() == 2; }));
    // Leaves time for a second deletion, or a run of the removed task, to show up before the final
    // counts.
    frame->PumpFor(50);
    EXPECT_EQ(Runs(), Names{"CZrGateTask"});
    EXPECT_EQ(biztest::Deleted(), 2);
}

TEST_F(WorkerThreads, TheFixedEventsQueueWithoutWakingTheCommunicationThread) {
    RegisterScripted("CZrLoginTask", nullptr);
    RegisterScripted("CZrTaskA", nullptr);
    Start();
    theBiz.pThreadMessageBus->SetLoginEvent();
    theBiz.pThreadMessageBus->SetPrgUpdateEvent();
    ASSERT_TRUE(frame->PumpUntil([] { return CZrMsgBusTaskList::IsExistedTask("CZrLoginTask") == 1; }));
    frame->PumpFor(30);
    EXPECT_TRUE(Runs().empty());
    Launch("CZrTaskA");
    // The launch wakes the communication thread, which then works through the list. CZrLoginTask
    // was queued earlier, so it runs first.
    ASSERT_TRUE(PumpUntilRuns(2));
    EXPECT_EQ(Runs(), (Names{"CZrLoginTask", "CZrTaskA"}));
    // This test registers no task for the update event, so its handler logs that adding failed. A
    // name launched through taskNames that nobody registered is dropped without a log line.
    ASSERT_TRUE(frame->PumpUntil([] {
        return biztest::LogText().find("[INFO ][CThreadMessageBus::ThreadPrgUpdateFunc] 添加任务失败") !=
               std::string::npos;
    }));
    EXPECT_EQ(theBiz.pThreadMessageBus->SetDownload(), 1);
}

TEST_F(WorkerThreads, PeriodicTasksRunWhileAUserIsLoggedOnAndNeverBesideAnOrdinaryTask) {
    std::atomic<bool> ordinaryRunning{false};
    std::atomic<int> overlaps{0}, ticks{0}, busySeen{0};
    RegisterScripted("CZrTickTask", [&](HWND) {
        if (ordinaryRunning) ++overlaps;
        // The worker has to show itself busy for as long as a periodic task runs, so at the end
        // this count must equal the number of ticks.
        if (theBiz.pThreadSyncCommunication->GetBusyFlag() == 1) ++busySeen;
        ++ticks;
        return 1;
    }, 1);
    RegisterScripted("CZrGateTask", [&](HWND) {
        ordinaryRunning = true;
        gate.Pass();
        ordinaryRunning = false;
        return 1;
    });
    Start();
    // Five timer ticks without a logged-on user.
    uint64_t until = oslayer::clock::NowMs() + 5000;
    frame->PumpUntil([&] { return oslayer::clock::NowMs() >= until; });
    EXPECT_EQ(ticks.load(), 0);

    theBiz.pUserInfo->logonSuc = 1;
    ASSERT_TRUE(frame->PumpUntil([&] { return ticks.load() >= 2; }));
    Launch("CZrGateTask");
    ASSERT_TRUE(gate.WaitForArrival());
    // Read while the gate task is held, as the base for both limits below: at most one more tick
    // while it blocks, and at least three more once it has ended.
    int before = ticks.load();
    until = oslayer::clock::NowMs() + 4000;
    frame->PumpUntil([&] { return oslayer::clock::NowMs() >= until; });
    EXPECT_LE(ticks.load(), before + 1);  // at most the one already running
    gate.Open();
    ASSERT_TRUE(frame->PumpUntil([&] { return ticks.load() >= before + 3; }));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(busySeen.load(), ticks.load());
    // Stops further periodic runs before the test's counters go out of scope.
    theBiz.pUserInfo->logonSuc = 0;
}

TEST_F(WorkerThreads, ASecondStartChangesNothing) {
    Start();
    CThreadTouch* touch = theBiz.pThreadTouch;
    BaseUserInfo* user = theBiz.pUserInfo;
    RecordingFrame other;
    // Passes a different window, so any handle taken over by the second start would differ from
    // the first frame's in the checks below.
    CBizManage::InitModuleBiz(other.Handle());
    EXPECT_EQ(theBiz.pThreadTouch, touch);
    EXPECT_EQ(theBiz.pUserInfo, user);
    EXPECT_EQ(CLogger::nPdaHwnd, frame->Handle());
    EXPECT_EQ(CHardware::m_hPostWnd, frame->Handle());
}

TEST_F(WorkerThreads, StoppingTwiceStopsTheThreadsOnceAndTellsTheFrameTwice) {
    Start();
    CBizManage::UninitModuleBiz();
    CBizManage::UninitModuleBiz();
    // The second call finds no threads to stop but still posts the exit notice, which is why the
    // log has one thread shutdown line and two for the main process.
    ASSERT_TRUE(frame->PumpUntil([&] { return frame->Count(WM_MODULE_NOTIFY, FRAME_EXIT_PROGRAM) == 2; }));
    std::string log = biztest::LogText();
    EXPECT_EQ(biztest::Occurrences(log, "开始关闭后台线程"), 1u);
    EXPECT_EQ(biztest::Occurrences(log, "开始关闭主进程"), 2u);
}

TEST_F(WorkerThreads, ASignalForAnEventAThreadLacksIsRefused) {
    Start();
    // Events are looked up by name per thread: the scan thread has no such event and returns 0,
    // while the touch thread has it and returns 1.
    EXPECT_EQ(theBiz.pThreadScanTask->SetEventHandle("Event_Blue"), 0);
    EXPECT_EQ(theBiz.pThreadTouch->SetEventHandle("Event_Blue"), 1);
    EXPECT_EQ(theBiz.pThreadTouch->SetHasTaskToDisposeEvent(), 1);
}

}  // namespace
