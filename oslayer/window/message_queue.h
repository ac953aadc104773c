// Internal to the layer: the per-thread message queue. It is a kernel object
// signalled when new input arrives, so queue waits share the kernel's wait
// machinery and the virtual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "oslayer/kernel.h"
#include "window_table.h"

namespace oslayer::window {

// A message sent from another thread, waiting for its owner thread to serve
// it; signalled once its result is there.
class SentMessage : public KernelObject {
public:
    bool Waitable() const override { return true; }
    bool IsSignalled(DWORD) const override { return done_.load(); }
    const char* Kind() const override { return "SentMessage"; }

    // Sets the result once; later calls (after ReplyMessage) change nothing.
    void Complete(LRESULT result, bool aborted = false);
    bool Done() const { return done_.load(); }
    LRESULT Result() const { return result_; }
    // The window was gone or its thread ended before the message was served.
    bool Aborted() const { return aborted_; }

    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Runs on the owner thread instead of a window procedure (work the
    // window manager marshals to the thread that owns a window).
    std::function<LRESULT()> task;
    bool started = false;  // under UserLock

private:
    std::atomic<bool> done_{false};
    LRESULT result_ = 0;
    bool aborted_ = false;
};

// A key or stylus message of a thread's input. A stylus message comes with
// `hitTest` set and its screen point in msg.pt: the thread that owns the
// window under the point finds its target (WM_NCHITTEST may hand it to a
// window beneath) when it takes messages, and until then it is not taken.
struct InputMessage {
    MSG msg{};
    bool hitTest = false;
    bool resolving = false;
    uint64_t serial = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;  // virtual ms
};

class MessageQueue : public KernelObject {
public:
    explicit MessageQueue(DWORD threadId) : threadId(threadId) {}
    bool Waitable() const override { return true; }
    bool IsSignalled(DWORD) const override { return wake_.load(); }
    const char* Kind() const override { return "MessageQueue"; }

    // Marks new input of the given QS_ kinds and wakes the owner's wait.
    // Call after changing the queue (UserLock may be held).
    void Wake(DWORD bits);
    // The owner clears the wake-up before it looks at the queue, so input
    // that arrives while it looks wakes its next wait.
    void ClearWake() { wake_.store(false); }

    const DWORD threadId;
    // Everything below is under UserLock.
    bool alive = true;
    std::deque<MSG> posted;
    // Keys and stylus input, taken after the posted messages.
    std::deque<InputMessage> input;
    // Work other threads left for this one (messages a window gets because
    // of something another thread did); run where sent messages are served.
    std::deque<std::function<void()>> tasks;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    DWORD newBits = 0;  // kinds added since the last look (GetQueueStatus)
    UINT_PTR nextThreadTimerId = 1;

private:
    std::atomic<bool> wake_{false};
};

// The calling thread's messaging state, made on first use and torn down when
// the thread ends: its windows go away and senders waiting on it get 0.
struct ThreadState {
    ~ThreadState();
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;
    // Messages from other threads this thread is serving, innermost last.
    std::vector<std::shared_ptr<SentMessage>> serving;
    // Key state as of the last key message this thread took (GetKeyState).
    BYTE keys[256] = {};
    // Screen position and time of the last message taken (GetMessagePos).
    POINT lastPos{};
    DWORD lastTime = 0;
};

ThreadState& Current();
// Null when the thread has not used messaging yet.
ThreadState* CurrentIfAny();

// With UserLock held: the thread took a key message from its input, so its
// key state (GetKeyState) follows it.
void TookKeyMessage(ThreadState& ts, const MSG& msg);

// Without UserLock: finds the targets of the stylus messages waiting for a
// hit test in the calling thread's queue, as far as the order of the input
// allows (a stylus message is hit-tested once the ones before it are taken,
// since taking them may move the capture).
void ResolveStylusInput(ThreadState& ts);

// With UserLock held: the queue of a thread, or null.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);

// Serves the messages other threads sent to the calling thread, and runs the
// tasks they left.
void ServeSentMessages(ThreadState& ts);

// With UserLock held: leaves `task` for the queue's thread (it runs without
// the lock). False when the thread has ended.
bool PostTask(MessageQueue& queue, std::function<void()> task);

// Delivers a message to a window on its own thread: now when that is the
// calling thread, else as a task of the owner's queue (so that side effects
// of one thread never block it on another).
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends from the calling thread to a queue of another thread and waits for
// the result, serving messages sent to the caller meanwhile unless `block`.
// False on time-out (ERROR_TIMEOUT) or when the message was not served.
bool SendAcross(std::shared_ptr<MessageQueue> target, std::shared_ptr<SentMessage> message, bool block,
                DWORD milliseconds, LRESULT* result);

// Runs `task` on the thread that owns `hwnd` and returns its result; runs it
// directly when that is the calling thread. 0 when the window is gone.
LRESULT RunOnOwnerThread(HWND hwnd, std::function<LRESULT()> task);

// Calls a window's current procedure on the calling thread; 0 when gone.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// With UserLock held: the earliest due time of the queue's timers, or
// UINT64_MAX.
uint64_t NextTimerDue(const MessageQueue& queue);

// Virtual ms left until `deadline` (UINT64_MAX waits for ever) as a wait
// time-out.
DWORD MillisecondsUntil(uint64_t deadline);

}  // namespace oslayer::window
