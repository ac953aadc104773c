// Window and thread timers on the virtual clock. A timer is not a queued
// message: WM_TIMER is made when the queue is otherwise empty and the timer
// is due, so a slow receiver gets one WM_TIMER, not a backlog.
#include <algorithm>

#include "message_queue.h"
#include "oslayer/clock.h"

using namespace oslayer::window;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::shared_ptr<MessageQueue> queue = hwnd ? nullptr : Current().queue;
    std::lock_guard<std::mutex> lock(UserLock());
    if (hwnd) {
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        queue = w->queue;
    }
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (!hwnd && it == timers.end()) {
        // A thread timer gets a new id unless `id` names one of its timers.
        auto inUse = [&](UINT_PTR candidate) {
            return std::any_of(timers.begin(), timers.end(),
                               [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
        };
        while (inUse(queue->nextThreadTimerId) || queue->nextThreadTimerId == 0) ++queue->nextThreadTimerId;
        id = queue->nextThreadTimerId++;
    }
    Timer timer{hwnd, id, elapse, proc, oslayer::clock::NowMs() + elapse};
    if (it != timers.end()) {
        *it = timer;
    } else {
        timers.push_back(timer);
    }
    // A thread blocked in GetMessage must re-arm its wait for the new due time.
    queue->Wake(0);
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<MessageQueue> queue;
    if (!hwnd) queue = Current().queue;
    std::lock_guard<std::mutex> lock(UserLock());
    if (hwnd) {
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        queue = w->queue;
    }
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}
