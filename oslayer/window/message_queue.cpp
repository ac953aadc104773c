/*
 * Carries calls and work between threads through one queue per thread, found by thread id. A
 * sender puts a SentMessage on the target's queue, wakes it and waits; the owner takes it off
 * under UserLock, runs it without the lock and completes it, which ends the wait. Work that needs
 * no answer goes the same way as a task. Thread state is made on first use, and its destructor
 * closes the queue and releases the senders still waiting.
 */
#include "message_queue.h"

#include <algorithm>
#include <unordered_map>

#include "geometry.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::window {
namespace {

std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>& Queues() {
    // Allocated once and not deleted, so a thread that ends during process exit can still take its
    // entry out.
    static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<MessageQueue>>;
    return *queues;
}

thread_local std::unique_ptr<ThreadState> t_state;

// Keeps the serving stack right and answers the sender even when a window
// procedure unwinds.
class Serving {
public:
    Serving(ThreadState& ts, std::shared_ptr<SentMessage> m) : ts_(ts), m_(std::move(m)) { ts_.serving.push_back(m_); }
    // When a procedure throws, result is still 0 and the sender gets that instead of waiting on.
    ~Serving() {
        ts_.serving.pop_back();
        m_->Complete(result, aborted);
    }
    LRESULT result = 0;
    bool aborted = false;

private:
    ThreadState& ts_;
    std::shared_ptr<SentMessage> m_;
};

void Serve(ThreadState& ts, const std::shared_ptr<SentMessage>& m) {
    Serving serving(ts, m);
    if (m->task) {
        serving.result = m->task();
        return;
    }
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(m->hwnd);
        // The procedure is copied under the lock but called after it, since it may itself need
        // UserLock, which is not recursive. A window that is gone or belongs to another thread
        // leaves proc null, and the sender sees an aborted message.
        if (w && w->threadId == ts.threadId) proc = w->proc;
    }
    if (!proc) {
        serving.aborted = true;
        return;
    }
    serving.result = proc(m->hwnd, m->message, m->wParam, m->lParam);
}

}  // namespace

void SentMessage::Complete(LRESULT result, bool aborted) {
    kernel::ChangeState([&] {
        // The first completion wins: after an early reply, the one from Serving's destructor is
        // dropped. done_ is stored last, so whoever sees it set can read the result and the
        // aborted flag.
        if (done_.load()) return;
        result_ = result;
        aborted_ = aborted;
        done_.store(true);
    });
}

void MessageQueue::Wake(DWORD bits) {
    newBits |= bits;
    kernel::ChangeState([&] { wake_.store(true); });
}

ThreadState::~ThreadState() {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Cleared under the same lock that senders check it with: a message is either refused or
        // already in sent, where the swap below picks it up.
        queue->alive = false;
        auto it = Queues().find(threadId);
        // Erases the entry only if it is still this queue, not another registered under the same
        // id.
        if (it != Queues().end() && it->second == queue) Queues().erase(it);
        // Windows of an ended thread go without messages: nothing of the
        // thread may run any more. What they covered is painted again.
        Exposure exposure;
        for (HWND hwnd : AllWindows()) {
            auto w = Lookup(hwnd);
            if (w && w->threadId == threadId) Erase(hwnd);
        }
        exposure.Expose();
        pending.swap(queue->sent);
        queue->posted.clear();
        queue->input.clear();
        queue->tasks.clear();
        queue->timers.clear();
        ForgetThreadHotKeys(threadId);
    }
    for (auto& m : pending) m->Complete(0, true);
    // These had already left sent when the thread ended in the middle of serving, so the loop
    // above misses them.
    for (auto& m : serving) m->Complete(0, true);
}

ThreadState& Current() {
    if (!t_state) {
        auto ts = std::make_unique<ThreadState>();
        ts->threadId = GetCurrentThreadId();
        ts->queue = std::make_shared<MessageQueue>(ts->threadId);
        {
            std::lock_guard<std::mutex> lock(UserLock());
            Queues()[ts->threadId] = ts->queue;
        }
        t_state = std::move(ts);
    }
    return *t_state;
}

ThreadState* CurrentIfAny() { return t_state.get(); }

std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId) {
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second;
}

// Takes one item per turn, sent messages before tasks, and removes it before running it. A
// procedure that sends and so comes back here continues with the rest of the queue.
void ServeSentMessages(ThreadState& ts) {
    for (;;) {
        std::shared_ptr<SentMessage> m;
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            if (!ts.queue->sent.empty()) {
                m = ts.queue->sent.front();
                ts.queue->sent.pop_front();
                m->started = true;
            } else if (!ts.queue->tasks.empty()) {
                task = std::move(ts.queue->tasks.front());
                ts.queue->tasks.pop_front();
            } else {
                return;
            }
        }
        if (m) {
            Serve(ts, m);
        } else {
            task();
        }
    }
}

bool PostTask(MessageQueue& queue, std::function<void()> task) {
    if (!queue.alive) return false;
    queue.tasks.push_back(std::move(task));
    queue.Wake(QS_SENDMESSAGE);
    return true;
}

void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> target;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return;
        if (w->threadId != GetCurrentThreadId()) {
            // Only values are captured. If the window is gone when the task runs, CallProcedure
            // finds no procedure and does nothing.
            PostTask(*w->queue, [=] { CallProcedure(hwnd, message, wParam, lParam); });
            return;
        }
    }
    CallProcedure(hwnd, message, wParam, lParam);
}

bool SendAcross(std::shared_ptr<MessageQueue> target, std::shared_ptr<SentMessage> message, bool block,
                DWORD milliseconds, LRESULT* result) {
    *result = 0;
    ThreadState& ts = Current();
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (!target->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        target->sent.push_back(message);
        target->Wake(QS_SENDMESSAGE);
    }
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : clock::NowMs() + milliseconds;
    std::shared_ptr<KernelObject> objects[2] = {message, ts.queue};
    for (;;) {
        if (!block) {
            // Cleared before serving, not after: a message arriving in between sets the flag again
            // and the wait below returns at once.
            ts.queue->ClearWake();
            ServeSentMessages(ts);
        }
        if (message->Done()) break;
        // With block set only the first object, the message, is waited for, so calls sent to this
        // thread stay queued until the wait ends.
        DWORD r = kernel::Wait(objects, block ? 1 : 2, false, MillisecondsUntil(deadline));
        if (r == WAIT_FAILED || (r == WAIT_TIMEOUT && clock::NowMs() >= deadline)) {
            {
                // Not served yet: take it back, its parameters may point into
                // the sender's stack.
                std::lock_guard<std::mutex> lock(UserLock());
                // Once started, the message can't be withdrawn; on a time-out the owner goes on
                // and its late result is not read. A result that came just before the check still
                // counts, as the loop then ends through Done.
                if (!message->started) {
                    auto& sent = target->sent;
                    sent.erase(std::remove(sent.begin(), sent.end(), message), sent.end());
                }
            }
            if (!message->Done()) {
                SetLastError(ERROR_TIMEOUT);
                return false;
            }
        }
    }
    *result = message->Result();
    if (message->Aborted()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

LRESULT RunOnOwnerThread(HWND hwnd, std::function<LRESULT()> task) {
    std::shared_ptr<MessageQueue> target;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return 0;
        if (w->threadId != GetCurrentThreadId()) target = w->queue;
    }
    if (!target) return task();
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->task = std::move(task);
    LRESULT result = 0;
    // The return value can be ignored: on failure result stays 0, the answer for a window that is
    // gone.
    SendAcross(target, m, false, INFINITE, &result);
    return result;
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (auto w = Lookup(hwnd)) proc = w->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

uint64_t NextTimerDue(const MessageQueue& queue) {
    uint64_t due = UINT64_MAX;
    for (auto& t : queue.timers) due = std::min(due, t.due);
    return due;
}

DWORD MillisecondsUntil(uint64_t deadline) {
    if (deadline == UINT64_MAX) return INFINITE;
    uint64_t now = clock::NowMs();
    if (now >= deadline) return 0;
    // Capped one below INFINITE so that a far deadline does not become an endless wait; a caller
    // must check the clock again after a time-out. With deadline 5000 and now 4200 it gives 800.
    return static_cast<DWORD>(std::min<uint64_t>(deadline - now, INFINITE - 1));
}

}  // namespace oslayer::window
