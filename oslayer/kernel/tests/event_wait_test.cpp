// Events, semaphores and waits as a CE caller relies on them.
#include <atomic>
#include <chrono>
#include <vector>

#include "kernel/handle_table.h"
#include "kernel_test_util.h"

using namespace kerneltest;

namespace {

// Checks events, semaphores, single and multiple waits, and timeouts through the public calls.
// Waiters starts threads that block on one event and count themselves in woken as they come back.
// A typical test waits until BlockedAtLeast sees its threads blocked, changes an object, then
// looks at who woke and what state is left. Timeout tests replace real time with a manual or
// scaled clock. The threads write to woken through this, so a test has to see AllEnded before its
// Waiters goes out of scope; closing the handles does not stop them.
struct Waiters {
    std::atomic<int> woken{0};
    std::vector<HANDLE> threads;

    Waiters(HANDLE event, int n) {
        for (int i = 0; i < n; ++i) {
            threads.push_back(StartThread([this, event] {
                DWORD rc = WaitForSingleObject(event, INFINITE);
                ++woken;
                return rc;
            }));
        }
    }
    ~Waiters() {
        for (HANDLE t : threads) CloseHandle(t);
    }
    bool AllEnded() {
        return WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE) ==
               WAIT_OBJECT_0;
    }
};

}  // namespace

TEST(Event, AutoResetWakesExactlyOneWaiterPerSet) {
    Handle event(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Waiters waiters(event, 3);
    // All three must be blocked before the set; otherwise a count of one could just mean that the
    // other threads had not reached their wait yet.
    ASSERT_TRUE(BlockedAtLeast(3));
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(Eventually([&] { return waiters.woken == 1; }));
    ASSERT_TRUE(BlockedAtLeast(2));
    // The one set was taken: the event is reset and the others keep waiting.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(waiters.woken, 1);
    SetEvent(event);
    // An event is either set or not and does not count sets. A second SetEvent before this waiter
    // has taken the first could merge with it, and the last thread would never wake.
    ASSERT_TRUE(Eventually([&] { return waiters.woken == 2; }));
    SetEvent(event);
    ASSERT_TRUE(waiters.AllEnded());
    EXPECT_EQ(waiters.woken, 3);
}

TEST(Event, ManualResetWakesAllAndStaysSet) {
    Handle event(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    Waiters waiters(event, 3);
    ASSERT_TRUE(BlockedAtLeast(3));
    SetEvent(event);
    ASSERT_TRUE(waiters.AllEnded());
    // Two waits in a row succeed because a wait does not reset a manual-reset event; only the
    // ResetEvent below does.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, InitialStateIsTakenByTheFirstWait) {
    Handle event(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    // The event is created set and auto-reset, so the first wait succeeds and resets it, and the
    // second finds nothing.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, PulseReleasesCurrentWaitersAndLeavesEventReset) {
    struct Case {
        BOOL manual;
        int released;
    };
    // One pulse frees both waiters of a manual-reset event but a single waiter of an auto-reset
    // one.
    for (Case c : {Case{TRUE, 2}, Case{FALSE, 1}}) {
        SCOPED_TRACE(c.manual ? "manual" : "auto");
        Handle event(CreateEvent(nullptr, c.manual, FALSE, nullptr));
        Waiters waiters(event, 2);
        ASSERT_TRUE(BlockedAtLeast(2));
        ASSERT_TRUE(PulseEvent(event));
        ASSERT_TRUE(Eventually([&] { return waiters.woken == c.released; }));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_EQ(waiters.woken, c.released);
        // Lets the remaining threads end before Waiters is destroyed. In the auto case one thread
        // is left and needs one set; in the manual case both have already ended and the sets
        // change nothing for them.
        SetEvent(event);
        SetEvent(event);
        ASSERT_TRUE(waiters.AllEnded());
    }
    // Nobody waiting: the pulse is lost.
    Handle event(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    PulseEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, NamedEventsShareOneObject) {
    Handle first(CreateEvent(nullptr, TRUE, FALSE, L"StopWorker"));
    ASSERT_NE(first.h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Asks for auto-reset under the same name. If that were honoured, the second of the two waits
    // below would time out.
    Handle second(CreateEvent(nullptr, FALSE, FALSE, L"StopWorker"));
    ASSERT_NE(second.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first.h, second.h);
    SetEvent(first);
    // The object keeps the first creation's manual reset.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

    Handle opened(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"StopWorker"));
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    // Names are compared with case, so the lower-case spelling finds no event.
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"stopworker"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Unnamed events are never shared; a name taken by a mutex is refused.
    Handle a(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    // Mutexes and events share one set of names, so creating an event under a mutex's name fails
    // instead of returning a handle of the wrong kind.
    Handle mutex(CreateMutex(nullptr, FALSE, L"TakenByMutex"));
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, L"TakenByMutex"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Event, NameIsFreedWithTheLastHandle) {
    // Created set, while the second creation asks for an unset event. Had the name outlived its
    // last handle, the wait at the end would succeed on the old object.
    HANDLE h = CreateEvent(nullptr, TRUE, TRUE, L"Transient");
    CloseHandle(h);
    Handle again(CreateEvent(nullptr, TRUE, FALSE, L"Transient"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
}

TEST(Event, EventDataTravelsWithTheEvent) {
    Handle event(CreateEvent(nullptr, FALSE, FALSE, L"DataEvent"));
    // A second handle to the same event: the data is stored through one handle and read through
    // the other, so it belongs to the object and not to the handle.
    Handle other(CreateEvent(nullptr, FALSE, FALSE, L"DataEvent"));
    EXPECT_EQ(GetEventData(event), 0u);
    ASSERT_TRUE(SetEventData(event, 0xC0FFEE));
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
    EXPECT_EQ(GetEventData(other), 0xC0FFEEu);
    EXPECT_FALSE(SetEventData(reinterpret_cast<HANDLE>(uintptr_t{0x7000}), 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WaitMultiple, AnyReportsTheLowestSignalledIndex) {
    Handle e0(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle e1(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle e2(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    HANDLE all[] = {e0, e1, e2};
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
    // Set in reverse order on purpose: the first wait still reports index 1, so position in the
    // array decides, not the time of the set. Each wait resets just the event it reports, which
    // leaves e2 for the second wait and nothing for the third.
    SetEvent(e2);
    SetEvent(e1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);

    HANDLE waiter = StartThread([&] { return WaitForMultipleObjects(3, all, FALSE, INFINITE); });
    ASSERT_TRUE(BlockedAtLeast(1));
    SetEvent(e0);
    ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(waiter);
}

TEST(WaitMultiple, AllTakesNothingUntilEverythingIsSignalled) {
    Handle e0(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    Handle e1(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle sem(CreateSemaphore(nullptr, 1, 5, nullptr));
    HANDLE all[] = {e0, e1, sem};
    // e0 is set and the semaphore has one unit, but e1 is unset, so the whole wait fails. The
    // thread below then needs only e1; had this wait consumed either of the others, the thread
    // would stay blocked.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
    // The auto-reset event and the count were not consumed by the failed wait.
    HANDLE waiter = StartThread([&] { return WaitForMultipleObjects(3, all, TRUE, INFINITE); });
    ASSERT_TRUE(BlockedAtLeast(1));
    SetEvent(e1);
    ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    // Starts at 1 because the expected WAIT_OBJECT_0 is 0; a code that was never written would
    // fail the check.
    DWORD code = 1;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    CloseHandle(waiter);
    // Now all three were taken together.
    EXPECT_EQ(WaitForSingleObject(e0, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
}

TEST(WaitMultiple, BadArgumentsFail) {
    Handle e(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    // The same handle twice is refused when waiting for all. The cases after it try an unknown
    // handle, a count of zero, one handle more than MAXIMUM_WAIT_OBJECTS, and a null handle.
    HANDLE twice[] = {e, e};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE bad[] = {e, reinterpret_cast<HANDLE>(uintptr_t{0x7FF0})};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e.h);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WaitTimeout, ManualClockTimesOutOnlyWhenAdvancedPastTheDeadline) {
    // Has to be in place before the thread starts, so that its deadline is reckoned on the manual
    // clock.
    ManualClock manual;
    Handle event(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> done{false};
    auto realStart = std::chrono::steady_clock::now();
    HANDLE waiter = StartThread([&] {
        DWORD rc = WaitForSingleObject(event, 5000);
        done = true;
        return rc;
    });
    ASSERT_TRUE(BlockedAtLeast(1));
    // One millisecond short of the deadline: 4999 of 5000 leaves the waiter blocked, and the
    // Advance(1) below reaches 5000 exactly and ends it.
    oslayer::clock::Advance(4999);
    ASSERT_TRUE(BlockedAtLeast(1));
    EXPECT_FALSE(done);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
    oslayer::clock::Advance(1);
    ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(waiter, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    // Less than the 5000 ms asked for, which shows that the wait did not run on real time.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(4));
    CloseHandle(waiter);
}

TEST(WaitTimeout, ManualClockWakesSleepers) {
    ManualClock manual;
    DWORD before = GetTickCount();
    HANDLE sleeper = StartThread([] {
        Sleep(60000);
        return 7u;
    });
    // A sleeping thread counts as a blocked wait too. Advancing before it sleeps would start its
    // 60000 ms from a later moment, and the two steps of 30000 would not be enough.
    ASSERT_TRUE(BlockedAtLeast(1));
    oslayer::clock::Advance(30000);
    EXPECT_EQ(WaitForSingleObject(sleeper, 0), WAIT_TIMEOUT);
    oslayer::clock::Advance(30000);
    ASSERT_EQ(WaitForSingleObject(sleeper, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - before, 60000u);
    CloseHandle(sleeper);
}

TEST(WaitTimeout, ScaledClockRunsALongWaitQuickly) {
    // At scale 0.01 the 5000 virtual milliseconds take about 50 real ones. The lower bound of 45
    // leaves a little room for rounding, and the upper bound of two seconds leaves room for a busy
    // machine.
    ScaledClock fast(0.01);
    Handle event(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    uint64_t virtualStart = oslayer::clock::NowMs();
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_TIMEOUT);
    auto real = std::chrono::steady_clock::now() - realStart;
    EXPECT_GE(oslayer::clock::NowMs() - virtualStart, 5000u);
    EXPECT_GE(real, std::chrono::milliseconds(45));
    EXPECT_LT(real, std::chrono::seconds(2));
}

TEST(Semaphore, CountsAndRefusesOverRelease) {
    Handle sem(CreateSemaphore(nullptr, 2, 3, nullptr));
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // The two waits took the count from 2 to 0, so previous is 0 and adding 3 reaches the maximum
    // exactly. One more is then refused.
    ASSERT_TRUE(ReleaseSemaphore(sem, 3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(CreateSemaphore(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    Handle named(CreateSemaphore(nullptr, 0, 1, L"Slots"));
    Handle again(CreateSemaphore(nullptr, 0, 1, L"Slots"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Raises the shared count from 0 to 1, and the wait through the other handle takes that unit.
    ReleaseSemaphore(named, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
}
