// Conformance: timers on the virtual clock (manual mode, nothing sleeps) and
// where WM_TIMER stands in the retrieval order.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "test_window.h"

using namespace testwin;
using oslayer::clock::Advance;

namespace {

// The timer messages waiting now, taken out.
std::vector<std::pair<HWND, WPARAM>> DueTimers() {
    // The filter takes WM_TIMER and leaves other messages in the queue. The loop ends under a
    // manual clock because taking a timer message moves that timer's next due time a period ahead
    // while the time stands still.
    std::vector<std::pair<HWND, WPARAM>> out;
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) out.emplace_back(msg.hwnd, msg.wParam);
    return out;
}

// Global because a timer procedure is a plain function without a context argument. A test that
// uses it clears it first.
std::vector<std::pair<HWND, UINT_PTR>> g_timerProcCalls;
// Runs inside DispatchMessage on the thread that dispatches, so the list needs no lock here.
void CALLBACK RecordTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
    g_timerProcCalls.emplace_back(hwnd, id);
}

}  // namespace

TEST(SetTimer, FiresWhenTheVirtualClockReachesItOncePerPeriod) {
    ManualClock manual;
    HWND hwnd = Make();
    using T = std::vector<std::pair<HWND, WPARAM>>;
    EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
    EXPECT_EQ(DueTimers(), T{});
    // Set at 0 with a period of 100, the timer is due at 100: nothing at 99, one message at 100.
    Advance(99);
    EXPECT_EQ(DueTimers(), T{});
    Advance(1);
    EXPECT_EQ(DueTimers(), (T{{hwnd, 1}}));
    EXPECT_EQ(DueTimers(), T{});  // next one a period after it was taken

    // A late reader gets one WM_TIMER, not one per missed period.
    Advance(350);
    // The clock stands at 450, past 200, 300 and 400, yet one message comes out. The next period
    // counts from this retrieval, so it is due at 550. A fixed grid would fire at 500 and fail the
    // empty check at 549.
    EXPECT_EQ(DueTimers(), (T{{hwnd, 1}}));
    Advance(99);
    EXPECT_EQ(DueTimers(), T{});
    Advance(1);
    EXPECT_EQ(DueTimers(), (T{{hwnd, 1}}));

    // Setting the same id again replaces the timer and restarts its period.
    Advance(50);
    // Set at 600, the new timer is due at 800. The replaced one was due at 650 and would show up
    // in the check at 750.
    EXPECT_EQ(SetTimer(hwnd, 1, 200, nullptr), 1u);
    Advance(150);
    EXPECT_EQ(DueTimers(), T{});
    Advance(50);
    EXPECT_EQ(DueTimers(), (T{{hwnd, 1}}));

    // PM_NOREMOVE shows it without restarting it.
    Advance(200);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    // Still at 1000, the moment of the peek: had PM_NOREMOVE restarted the period, nothing would
    // be due before 1200.
    EXPECT_EQ(DueTimers(), (T{{hwnd, 1}}));

    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    Advance(1000);
    EXPECT_EQ(DueTimers(), T{});
    DestroyWindow(hwnd);
}

TEST(SetTimer, TimersAreKeptPerWindowAndIdAndDieWithTheWindow) {
    ManualClock manual;
    HWND a = Make();
    HWND b = Make();
    // Both windows use id 1, so a timer is identified by window and id together. The due times
    // 100, 200 and 300 differ from the order in which the timers are set.
    SetTimer(a, 1, 100, nullptr);
    SetTimer(a, 2, 300, nullptr);
    SetTimer(b, 1, 200, nullptr);
    using T = std::vector<std::pair<HWND, WPARAM>>;
    Advance(300);
    // All due: the earliest due comes first.
    EXPECT_EQ(DueTimers(), (T{{a, 1}, {b, 1}, {a, 2}}));
    DestroyWindow(a);
    Advance(1000);
    // One message although several periods of b's timer have passed, and none for the two timers
    // of the destroyed window.
    EXPECT_EQ(DueTimers(), (T{{b, 1}}));
    EXPECT_FALSE(KillTimer(a, 1));
    DestroyWindow(b);
}

TEST(SetTimer, ThreadTimersGetNewIdsAndCallTheirTimerProc) {
    ManualClock manual;
    // The peeks below use no filter, so a message left on this thread by an earlier test would be
    // taken for a timer.
    Drain();
    g_timerProcCalls.clear();
    // Without a window the id passed in does not name a new timer; the returned id is what
    // KillTimer and a later SetTimer need.
    UINT_PTR first = SetTimer(nullptr, 0, 100, RecordTimerProc);
    UINT_PTR second = SetTimer(nullptr, 0, 100, RecordTimerProc);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Moves the second timer from 100 to 500, so at 100 the first one alone is due.
    EXPECT_EQ(SetTimer(nullptr, second, 500, RecordTimerProc), second);  // names an existing one: replaced
    Advance(100);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, first);
    DispatchMessage(&msg);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(g_timerProcCalls, (std::vector<std::pair<HWND, UINT_PTR>>{{nullptr, first}}));

    // A posted WM_TIMER naming some procedure does not get it called.
    PostMessage(nullptr, WM_TIMER, 12345, reinterpret_cast<LPARAM>(&RecordTimerProc));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(g_timerProcCalls.size(), 1u);
    // Thread timers have no window to end with. Left running, they would show up in later tests on
    // this thread.
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST(SetTimer, WmTimerComesAfterSentAndPostedMessages) {
    ManualClock manual;
    Log log;
    Handler h = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg >= WM_USER || msg == WM_TIMER) log.Add(w, msg);
        return DefWindowProc(w, msg, wParam, lParam);
    };
    HWND hwnd = Make(&h);
    SetTimer(hwnd, 1, 10, nullptr);
    Advance(10);
    PostMessage(hwnd, WM_USER + 1, 0, 0);
    PostMessage(hwnd, WM_USER + 2, 0, 0);
    // Sent from another thread, because a send from the window's own thread would call the
    // procedure directly and prove nothing about retrieval order.
    std::thread sender([&] { SendMessage(hwnd, WM_USER + 3, 0, 0); });
    // Waits until the send is pending without serving it, so sent, posted and timer messages are
    // all ready before the first peek.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER) KillTimer(hwnd, 1);
        DispatchMessage(&msg);
    }
    sender.join();
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2, WM_TIMER}));
    DestroyWindow(hwnd);
}

TEST(SetTimer, WakesAThreadBlockedInGetMessageWhenTheClockIsAdvanced) {
    ManualClock manual;
    std::latch armed(1);
    MSG got{};
    BOOL result = FALSE;
    // Counted before the worker starts; otherwise its wait could already be included and
    // WaitUntilBlocked would not return.
    size_t before = BlockedWaitsBeforeThreads();
    std::thread worker([&] {
        HWND hwnd = Make();
        SetTimer(hwnd, 7, 250, nullptr);
        armed.count_down();
        result = GetMessage(&got, nullptr, 0, 0);
        EXPECT_EQ(got.hwnd, hwnd);
        DestroyWindow(hwnd);
    });
    armed.wait();
    // The clock moves once the worker is blocked, so the test covers waking a waiting thread and
    // not finding a timer that is already due.
    WaitUntilBlocked(before);
    Advance(249);
    Advance(1);
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(got.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(got.wParam, 7u);
}

TEST(SetTimer, ATimerSetFromAnotherThreadReArmsTheOwnersWait) {
    ManualClock manual;
    std::latch created(1);
    HWND hwnd = nullptr;
    MSG got{};
    size_t before = BlockedWaitsBeforeThreads();
    std::thread owner([&] {
        hwnd = Make();
        created.count_down();
        GetMessage(&got, nullptr, 0, 0);  // blocked with no timer at all
        // Destroyed here because DestroyWindow is refused from a thread that does not own the
        // window.
        DestroyWindow(hwnd);
    });
    created.wait();
    WaitUntilBlocked(before);
    SetTimer(hwnd, 3, 100, nullptr);
    // The owner wakes for the new timer and waits for its due time.
    WaitUntilBlocked(before);
    Advance(100);
    owner.join();
    EXPECT_EQ(got.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(got.wParam, 3u);
}
