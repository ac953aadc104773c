// Mutexes: thread ownership, recursion, abandonment, and named mutexes
// shared by the processes of one device root.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "child_process.h"
#include "kernel_test_util.h"

using namespace kerneltest;

// Checks mutexes first between threads and then between processes. The thread tests cover repeated
// ownership, release by a thread that is not the owner, and an owner that ends while holding. For
// the process tests RunChild starts this program again with a role; NamedMutexChild.Run acts it
// out on the shared name and answers through its exit code, which the parent compares with
// ChildExit. The main thread's own waits succeed while it owns a mutex, so contention is tried
// from another thread or process.
TEST(Mutex, OwnershipIsRecursiveAndPerThread) {
    Handle mutex(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned twice now
    auto otherTry = [&] {
        HANDLE t = StartThread([&] { return WaitForSingleObject(mutex, 0); });
        WaitForSingleObject(t, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(t, &code);
        CloseHandle(t);
        return code;
    };
    EXPECT_EQ(otherTry(), WAIT_TIMEOUT);
    HANDLE notOwner = StartThread([&] { return ReleaseMutex(mutex) ? 0u : GetLastError(); });
    WaitForSingleObject(notOwner, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(notOwner, &code);
    CloseHandle(notOwner);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_NOT_OWNER));

    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherTry(), WAIT_TIMEOUT);  // still held once
    ASSERT_TRUE(ReleaseMutex(mutex));
    // The initial ownership and the one wait made two holds, and both are now released, so a third
    // release has nothing to give back.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(otherTry(), WAIT_OBJECT_0);
}

TEST(Mutex, OwnerThatEndsLeavesItAbandoned) {
    Handle mutex(CreateMutex(nullptr, FALSE, nullptr));
    HANDLE owner = StartThread([&] { return WaitForSingleObject(mutex, INFINITE); });
    ASSERT_EQ(WaitForSingleObject(owner, INFINITE), WAIT_OBJECT_0);
    CloseHandle(owner);
    // The abandoned result still grants ownership, which is why the release below succeeds. The
    // mark is then gone and the next wait returns the ordinary result.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
}

TEST(Mutex, BlockedWaiterGetsItOnRelease) {
    Handle mutex(CreateMutex(nullptr, TRUE, nullptr));
    std::atomic<bool> got{false};
    HANDLE waiter = StartThread([&] {
        DWORD rc = WaitForSingleObject(mutex, INFINITE);
        got = true;
        ReleaseMutex(mutex);
        return rc;
    });
    ASSERT_TRUE(BlockedAtLeast(1));
    EXPECT_FALSE(got);
    ReleaseMutex(mutex);
    ASSERT_EQ(WaitForSingleObject(waiter, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(got);
    CloseHandle(waiter);
}

// The second process is this test program again, run with a role.
namespace {

constexpr const wchar_t kSharedName[] = L"pdabiz";

// Exit codes by which the child reports. RunSelf answers -1 when the child could not be started or
// did not exit normally, and that matches none of these.
enum ChildExit { kCreatedNew = 2, kSawExisting = 1, kTimedOut = 10, kGot = 11, kGotAbandoned = 12, kFailed = 13 };

int ExitForWait(DWORD rc) {
    if (rc == WAIT_TIMEOUT) return kTimedOut;
    if (rc == WAIT_OBJECT_0) return kGot;
    if (rc == WAIT_ABANDONED_0) return kGotAbandoned;
    return kFailed;
}

// The filter has to match the name of the child test below, or the new process would not run it.
int RunChild(const std::string& role) { return RunSelf("NamedMutexChild.Run", role); }

}  // namespace

TEST(NamedMutexChild, Run) {
    // Must come before CreateMutex: it puts the parent's device root in place, and named mutexes
    // are shared only within one root.
    const char* role = ChildRole();
    if (!role) GTEST_SKIP() << "runs only as the second process of NamedMutex tests";
    std::string r = role;
    HANDLE mutex = CreateMutex(nullptr, FALSE, kSharedName);
    // Read straight after the creation, before another call can change the last error.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // _exit ends the process at once with this code, so the test framework cannot replace it with
    // its own result.
    if (!mutex) _exit(kFailed);
    if (r == "exists") _exit(existed ? kSawExisting : kCreatedNew);
    if (r == "try") _exit(ExitForWait(WaitForSingleObject(mutex, 0)));
    if (r == "wait") {
        int code = ExitForWait(WaitForSingleObject(mutex, INFINITE));
        ReleaseMutex(mutex);
        _exit(code);
    }
    if (r == "hold-and-die") {
        WaitForSingleObject(mutex, INFINITE);
        _exit(0);  // ends owning it
    }
    _exit(kFailed);
}

TEST(NamedMutex, ExistsForOtherProcessesWhileAHandleIsOpen) {
    EXPECT_EQ(RunChild("exists"), kCreatedNew);
    // The child's mutex went away with the child.
    HANDLE mutex = CreateMutex(nullptr, FALSE, kSharedName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(RunChild("exists"), kSawExisting);
    // Within the process as well.
    Handle again(CreateMutex(nullptr, TRUE, kSharedName));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // TRUE above was not granted
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    CloseHandle(again.h);
    // Already closed by hand, so the destructor must not close it a second time.
    again.h = nullptr;
    EXPECT_EQ(RunChild("exists"), kCreatedNew);
}

TEST(NamedMutex, OwnershipReachesAcrossProcesses) {
    Handle mutex(CreateMutex(nullptr, TRUE, kSharedName));
    EXPECT_EQ(RunChild("try"), kTimedOut);

    pid_t waiter = SpawnSelf("NamedMutexChild.Run", "wait");
    ASSERT_GT(waiter, 0);
    // The child blocks while this process owns the mutex.
    for (int i = 0; i < 20; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(waiter, &status, WNOHANG), 0);
        usleep(5000);
    }
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(Reap(waiter), kGot);
    // The waiting child released the mutex before exiting, so the next one gets it normally and
    // not as abandoned.
    EXPECT_EQ(RunChild("try"), kGot);
}

TEST(NamedMutex, OwnerProcessThatDiesLeavesItAbandoned) {
    Handle mutex(CreateMutex(nullptr, FALSE, kSharedName));
    EXPECT_EQ(RunChild("hold-and-die"), 0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
    // Ownership taken over from the dead process was released properly, so another process sees no
    // trace of the abandonment.
    EXPECT_EQ(RunChild("try"), kGot);
}
