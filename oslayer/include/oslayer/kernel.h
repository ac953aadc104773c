// Kernel objects: one handle table for events, mutexes, semaphores, threads,
// processes, files, message queues.
#pragma once

#include "oslayer/types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif
#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif

#define EVENT_ALL_ACCESS 0x001F0003u
#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u

// Last error, per thread.
DWORD GetLastError();
void SetLastError(DWORD err);

BOOL CloseHandle(HANDLE h);

// Events. Named events are shared inside the process by name.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
BOOL PulseEvent(HANDLE h);
BOOL SetEventData(HANDLE h, DWORD data);
DWORD GetEventData(HANDLE h);

// Mutexes. Named mutexes are shared by every process of one device root;
// creating an existing one sets ERROR_ALREADY_EXISTS.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE h);

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount);

// Recursive critical sections.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// Threads. There is no TerminateThread: threads are stopped cooperatively.
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, DWORD stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD creationFlags, LPDWORD threadId);
DWORD ResumeThread(HANDLE h);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode);
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();
BOOL SetThreadPriority(HANDLE h, int priority);
int GetThreadPriority(HANDLE h);

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// CE point-to-point message queues (waitable: signalled while readable).
#define MSGQUEUE_NOPRECOMMIT 0x00000001u
#define MSGQUEUE_ALLOW_BROKEN 0x00000002u
#define MSGQUEUE_MSGALERT 0x00000001u
struct MSGQUEUEOPTIONS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;  // 0: no limit
    DWORD cbMaxMessage;
    BOOL bReadAccess;
};
typedef MSGQUEUEOPTIONS* LPMSGQUEUEOPTIONS;
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
BOOL ReadMsgQueue(HANDLE h, LPVOID buffer, DWORD cbBuffer, LPDWORD bytesRead, DWORD timeout, DWORD* flags);
BOOL WriteMsgQueue(HANDLE h, LPVOID buffer, DWORD cbData, DWORD timeout, DWORD flags);
// Opens another end of an existing queue; sourceProcess is ignored (one
// process sees its own queues).
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE h, LPMSGQUEUEOPTIONS options);
BOOL CloseMsgQueue(HANDLE h);

LONG InterlockedIncrement(LONG volatile* p);
LONG InterlockedDecrement(LONG volatile* p);
LONG InterlockedExchange(LONG volatile* p, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* p, LONG value);
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);

namespace oslayer {
// The layer's generic handle object; kernel areas derive from it. A handle
// keeps its object alive until CloseHandle, and waits hold a reference.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waitable objects override these three; called with the wait lock held.
    virtual bool IsSignalled(DWORD threadId) const { (void)threadId; return false; }
    virtual void Acquire(DWORD threadId) { (void)threadId; }
    virtual bool Waitable() const { return false; }
    virtual const char* Kind() const = 0;
    // Objects whose state changes in another process (named mutexes,
    // processes without a reaper) answer true: waits on them re-check every
    // few milliseconds instead of waiting for NotifyAll alone.
    virtual bool NeedsPolling() const { return false; }
    // Asked just before Acquire: true when the last owner ended without
    // releasing (the wait then reports WAIT_ABANDONED_0 + i).
    virtual bool Abandoned() const { return false; }
    // IsSignalled answered true but a wait for all did not complete; undoes
    // anything IsSignalled took (a cross-process lock probe).
    virtual void CancelProbe(DWORD threadId) { (void)threadId; }
};
}  // namespace oslayer
