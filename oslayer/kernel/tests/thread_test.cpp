// Threads, critical sections, the last error and interlocked operations.
#include <atomic>
#include <set>
#include <vector>

#include <unistd.h>

#include "kernel_test_util.h"

using namespace kerneltest;

// Checks thread start, suspension, exit and identity, along with handle values, the last error,
// critical sections and interlocked operations. Most tests start a thread, wait for its handle and
// read the exit code, which is how a value seen on that thread gets back to the test. The wait has
// to come before the code is read, because a thread that has not finished reports STILL_ACTIVE.
// Locals captured by reference also depend on that wait, since the thread uses them until it ends.
TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    std::atomic<bool> ran{false};
    DWORD id = 0;
    HANDLE t = StartThread(
        [&] {
            ran = true;
            return GetCurrentThreadId();
        },
        CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the suspend count from before the call: 1 for the thread created
    // suspended, and 0 further down, when nothing is left to resume.
    EXPECT_EQ(ResumeThread(t), 1u);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, id);  // the id the thread saw is the one CreateThread gave
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Thread, ExitThreadSetsTheCodeAndRunsDestructors) {
    std::atomic<bool> destroyed{false};
    HANDLE t = StartThread([&]() -> DWORD {
        // Lives on the thread's stack, so destroyed turns true only if ExitThread unwinds the
        // frame instead of ending the thread on the spot.
        struct Flag {
            std::atomic<bool>& f;
            ~Flag() { f = true; }
        } flag{destroyed};
        ExitThread(42);
    });
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(destroyed);
    CloseHandle(t);
}

TEST(Thread, HandleOutlivesThreadAndClosingDoesNotStopIt) {
    Handle go(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE go_h = go, done_h = done;
    // The handle is closed while the thread is still blocked on go, so afterwards the done event
    // is the only sign that it kept running.
    HANDLE t = StartThread([go_h, done_h] {
        WaitForSingleObject(go_h, INFINITE);
        SetEvent(done_h);
        return 0u;
    });
    ASSERT_TRUE(CloseHandle(t));
    EXPECT_FALSE(CloseHandle(t));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
}

TEST(Thread, IdsAndPseudoHandles) {
    std::set<DWORD> ids{GetCurrentThreadId()};
    for (int i = 0; i < 3; ++i) {
        DWORD id = 0;
        HANDLE t = StartThread([] { return GetCurrentThreadId(); }, 0, &id);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        ids.insert(id);
    }
    // The calling thread plus three others. Each thread had ended before the next began, so this
    // also shows that an id is not handed out again straight away.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));

    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Closing the pseudo handle reports success but closes nothing; the next line still uses it.
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
}

TEST(Handles, AreSmallDistinctAndNotReusedSoon) {
    std::set<uintptr_t> seen;
    for (int i = 0; i < 100; ++i) {
        HANDLE h = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        auto value = reinterpret_cast<uintptr_t>(h);
        EXPECT_NE(value, 0u);
        EXPECT_LE(value, 0xFFFFFFFFu);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // Each handle is closed before the next is created, so a table that reused the freed
        // slot's value at once would fail here.
        EXPECT_TRUE(seen.insert(value).second);
        CloseHandle(h);
    }
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(LastError, IsPerThread) {
    SetLastError(1234);
    HANDLE t = StartThread([] {
        DWORD seen = GetLastError();
        SetLastError(99);
        return seen;
    });
    WaitForSingleObject(t, INFINITE);
    // Starts at 1 because the new thread is expected to see 0, untouched by the 1234 set on this
    // one.
    DWORD code = 1;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner's second entry succeeds and adds a hold, so it takes two calls to
    // LeaveCriticalSection before another thread can get in.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    auto otherTry = [&] {
        HANDLE t = StartThread([&] {
            if (!TryEnterCriticalSection(&cs)) return 0u;
            LeaveCriticalSection(&cs);
            return 1u;
        });
        WaitForSingleObject(t, INFINITE);
        // 9 is neither of the thread's two answers, so a code that was not written cannot pass for
        // one.
        DWORD code = 9;
        GetExitCodeThread(t, &code);
        CloseHandle(t);
        return code;
    };
    EXPECT_EQ(otherTry(), 0u);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(otherTry(), 0u);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(otherTry(), 1u);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, OperationsReturnWhatWin32Returns) {
    LONG volatile value = 5;
    // Increment and decrement return the new value, while the exchange calls return the old one.
    // The value goes 5, 6, 5, 9, 12; comparing with 7 leaves 12 in place, and comparing with 12
    // stores 1.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);

    LONG volatile counter = 0;
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(StartThread([&] {
            // Four threads of 10000 increments must add up to exactly 40000; an increment that was
            // not atomic could lose some of them.
            for (int n = 0; n < 10000; ++n) InterlockedIncrement(&counter);
            return 0u;
        }));
    WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(counter, 40000);
}
