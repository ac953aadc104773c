// Threads: waitable handles with exit codes, created suspended on request,
// ended only by returning or ExitThread (there is no way to kill one).
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "kernel/handle_table.h"
#include "kernel/wait_internal.h"

namespace oslayer::kernel {
namespace {

class Thread : public KernelObject {
public:
    bool IsSignalled(DWORD) const override { return finished_; }
    bool Waitable() const override { return true; }
    const char* Kind() const override { return "thread"; }

    // Guarded by WaitLock (start_ and param_ are set before the thread runs).
    DWORD id_ = 0;
    LPTHREAD_START_ROUTINE start_ = nullptr;
    LPVOID param_ = nullptr;
    DWORD suspendCount_ = 0;
    bool finished_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    int priority_ = THREAD_PRIORITY_NORMAL;
};

DWORD NextThreadId() {
    static std::atomic<DWORD> next{1};
    return next.fetch_add(1);
}

// Set by the trampoline before anything asks for the thread's record.
thread_local DWORD t_presetId = 0;

void Finish(Thread& thread, DWORD exitCode) {
    ChangeState([&] {
        AbandonMutexesOf(thread.id_);
        thread.exitCode_ = exitCode;
        thread.finished_ = true;
    });
}

// Per thread: its id and object. Threads started outside the layer get both
// on first use and are marked ended when they exit.
struct ThreadRecord {
    DWORD id;
    std::shared_ptr<Thread> self;
    bool ours = false;
    DWORD pendingExit = 0;

    ThreadRecord() : id(t_presetId ? t_presetId : NextThreadId()) {}
    ~ThreadRecord() {
        if (self && !ours) Finish(*self, pendingExit);
        if (!self) {
            std::lock_guard<std::mutex> guard(WaitLock());
            AbandonMutexesOf(id);
        }
    }
};

ThreadRecord& Record() {
    static thread_local ThreadRecord record;
    return record;
}

// Runs the start routine; the guard also runs when ExitThread unwinds.
void* Trampoline(void* arg) {
    std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
    delete static_cast<std::shared_ptr<Thread>*>(arg);
    t_presetId = self->id_;
    ThreadRecord& record = Record();
    record.self = self;
    record.ours = true;
    {
        std::unique_lock<std::mutex> lock(WaitLock());
        WaitUntil(lock, kNoDeadline, [&] { return self->suspendCount_ == 0; });
    }
    struct Finisher {
        Thread& thread;
        ThreadRecord& record;
        ~Finisher() { Finish(thread, record.pendingExit); }
    } finisher{*self, record};
    record.pendingExit = self->start_(self->param_);
    return nullptr;
}

std::shared_ptr<Thread> ThreadOf(HANDLE h) {
    auto thread = LookupAs<Thread>(h);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

DWORD CurrentThreadId() { return Record().id; }

std::shared_ptr<KernelObject> CurrentThreadObject() {
    ThreadRecord& record = Record();
    if (!record.self) {
        record.self = std::make_shared<Thread>();
        record.self->id_ = record.id;
    }
    return record.self;
}

}  // namespace oslayer::kernel

using oslayer::kernel::Thread;
using oslayer::kernel::ThreadOf;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD creationFlags,
                    LPDWORD threadId) {
    using namespace oslayer::kernel;
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The stack size is left to the host: CE sizes are too small for the
    // sanitizer builds.
    auto thread = std::make_shared<Thread>();
    thread->id_ = NextThreadId();
    thread->start_ = start;
    thread->param_ = param;
    thread->suspendCount_ = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE h = Insert(thread);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* arg = new std::shared_ptr<Thread>(thread);
    pthread_t native;
    int rc = pthread_create(&native, &attr, Trampoline, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        Remove(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = thread->id_;
    return h;
}

DWORD ResumeThread(HANDLE h) {
    auto thread = ThreadOf(h);
    if (!thread) return 0xFFFFFFFFu;
    DWORD previous = 0;
    oslayer::kernel::ChangeState([&] {
        previous = thread->suspendCount_;
        if (previous > 0) --thread->suspendCount_;
    });
    return previous;
}

void ExitThread(DWORD exitCode) {
    oslayer::kernel::Record().pendingExit = exitCode;
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto thread = ThreadOf(h);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard<std::mutex> guard(oslayer::kernel::WaitLock());
    *exitCode = thread->exitCode_;
    return TRUE;
}

DWORD GetCurrentThreadId() { return oslayer::kernel::CurrentThreadId(); }

HANDLE GetCurrentThread() { return oslayer::kernel::kCurrentThreadHandle; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return oslayer::kernel::kCurrentProcessHandle; }

// Priorities are kept for GetThreadPriority; the host scheduler is not asked.
BOOL SetThreadPriority(HANDLE h, int priority) {
    auto thread = ThreadOf(h);
    if (!thread) return FALSE;
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(oslayer::kernel::WaitLock());
    thread->priority_ = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE h) {
    auto thread = ThreadOf(h);
    if (!thread) return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
    std::lock_guard<std::mutex> guard(oslayer::kernel::WaitLock());
    return thread->priority_;
}
