// Posting, sending and retrieving messages. Retrieval order: messages sent
// from other threads are served first, then posted messages in order, then
// WM_QUIT, then keys and stylus input, then WM_PAINT, then WM_TIMER of the
// earliest due timer.
#include <algorithm>

#include "caret.h"
#include "geometry.h"
#include "kernel/handle_table.h"
#include "manager.h"
#include "message_queue.h"
#include "oslayer/clock.h"
#include "shared_windows.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// As on Windows: a queue that nobody reads stops taking posts here rather
// than growing without bound.
constexpr size_t kMaxPosted = 10000;

// A filter of -1 asks for messages that belong to no window. WindowMatches tests for it, and
// PeekCore lets it past the Lookup check, since it names no real window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Needs UserLock. Both refusals come before the push, so a failed post leaves the queue as it was
// and the last error tells why. The caller takes `time` beforehand, which gives a broadcast the
// same tick for its local windows.
bool PostLocked(MessageQueue& q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
    if (!q.alive) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    // With 9999 entries waiting one more post fits and makes 10000; the next fails. Input, timers,
    // paint and the quit flag are held outside `posted`, so they do not count towards the limit.
    if (q.posted.size() >= kMaxPosted) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    q.posted.push_back(MSG{hwnd, message, wParam, lParam, time, POINT{0, 0}});
    q.Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

// Both ends are inclusive. 0 and 0 means no filter, and a reversed range such as 0x200 to 0x100
// lets everything through as well. 0 to 5 is a real range, since only two zeros count as none.
bool InRange(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    if (first > last) return true;
    return message >= first && message <= last;
}

// With UserLock held.
bool WindowMatches(HWND filter, HWND hwnd) {
    // A null filter takes everything, thread messages included. A window filter takes that window
    // and its descendants; a message with a null window fails both tests, and the `hwnd &&` keeps
    // the null handle out of IsDescendant.
    if (!filter) return true;
    if (filter == kThreadMessagesOnly) return hwnd == nullptr;
    return hwnd == filter || (hwnd && IsDescendant(filter, hwnd));
}

// With UserLock held.
DWORD StatusBits(const MessageQueue& q) {
    // Worked out from what the queue holds now, not from kept flags, so a bit goes away by itself
    // once its messages are taken. A pending quit counts as a posted message, or a waiting thread
    // would not wake for WM_QUIT.
    DWORD bits = 0;
    if (!q.posted.empty() || q.quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const MSG& m : q.posted) {
        if (m.message == WM_HOTKEY) bits |= QS_HOTKEY;
    }
    for (const InputMessage& entry : q.input) {
        const MSG& m = entry.msg;
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
            bits |= QS_KEY;
        } else if (m.message == WM_MOUSEMOVE) {
            bits |= QS_MOUSEMOVE;
        } else {
            // Whatever is neither a key nor a move counts as a button.
            bits |= QS_MOUSEBUTTON;
        }
    }
    if (!q.sent.empty() || !q.tasks.empty()) bits |= QS_SENDMESSAGE;
    // A timer due exactly now counts, as it does in PeekCore. If the two tests differed, a wait
    // could end with no WM_TIMER to fetch.
    if (NextTimerDue(q) <= clock::NowMs()) bits |= QS_TIMER;
    if (NextPaintLocked(q.threadId, nullptr)) bits |= QS_PAINT;
    return bits;
}

// What the caller does once the lock is released.
struct AfterPeek {
    // Set only when PeekCore removes the tap. A look without PM_REMOVE leaves it null, so the same
    // tap does not activate its window twice.
    HWND clicked = nullptr;  // a tap that may activate its window
};

// 1 with a message, 0 without, -1 for a bad window filter.
int PeekCore(ThreadState& ts, MSG* out, HWND hwnd, UINT first, UINT last, UINT flags, AfterPeek& after) {
    // Runs before UserLock is taken: a window procedure served here may call functions that lock
    // it, and a std::mutex cannot be locked again by the thread that holds it.
    ServeSentMessages(ts);
    const bool remove = (flags & PM_REMOVE) != 0;
    const DWORD tick = GetTickCount();
    std::lock_guard<std::mutex> lock(UserLock());
    // Checked after the sent messages are served, since one of them may have destroyed the window.
    // Without the -1, GetMessage would wait on a window that no longer exists.
    if (hwnd && hwnd != kThreadMessagesOnly && !Lookup(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    MessageQueue& q = *ts.queue;
    // Cleared even if nothing matches below: GetQueueStatus reports as new what came after the
    // last look.
    q.newBits = 0;
    // The caret blinks while its thread takes messages.
    UpdateCaretLocked(ts.threadId);
    // The oldest match wins; messages that fail the filter keep their place. The loop returns
    // right after the erase, because `it` is no longer valid then.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, first, last) || !WindowMatches(hwnd, it->hwnd)) continue;
        *out = *it;
        if (remove) {
            q.posted.erase(it);
            ts.lastTime = out->time;
        }
        return 1;
    }
    // WM_QUIT belongs to no window, yet a filtered loop must still end.
    if (q.quit && InRange(WM_QUIT, first, last)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, tick, POINT{0, 0}};
        // Without PM_REMOVE the flag stays, and the next call finds WM_QUIT again.
        if (remove) q.quit = false;
        return 1;
    }
    // With a tap still to be hit-tested, then a move, then a key in the queue, the tap and the
    // move are passed over and the key is returned. Keys may overtake the stylus, but stylus
    // messages keep their order among themselves.
    bool stylusWaits = false;
    for (auto it = q.input.begin(); it != q.input.end(); ++it) {
        const bool stylus = it->msg.message >= WM_MOUSEFIRST && it->msg.message <= WM_MOUSELAST;
        // Nothing of the stylus overtakes a tap whose window is not known yet.
        if (it->hitTest) stylusWaits = true;
        if (it->hitTest || (stylusWaits && stylus)) continue;
        if (!InRange(it->msg.message, first, last) || !WindowMatches(hwnd, it->msg.hwnd)) continue;
        *out = it->msg;
        if (remove) {
            // The entry is gone from here on, so the lines below work on the copy in `out`.
            q.input.erase(it);
            if (out->message >= WM_KEYFIRST && out->message <= WM_KEYLAST) TookKeyMessage(ts, *out);
            if (out->message == WM_LBUTTONDOWN || out->message == WM_LBUTTONDBLCLK) after.clicked = out->hwnd;
            ts.lastPos = out->pt;
            ts.lastTime = out->time;
        }
        return 1;
    }
    if (InRange(WM_PAINT, first, last)) {
        // WM_PAINT stays until the window is painted (BeginPaint).
        if (HWND paint = NextPaintLocked(ts.threadId, hwnd)) {
            *out = MSG{paint, WM_PAINT, 0, 0, tick, POINT{0, 0}};
            return 1;
        }
    }
    if (InRange(WM_TIMER, first, last)) {
        const uint64_t now = clock::NowMs();
        Timer* due = nullptr;
        // Picks the longest overdue timer. At now = 1000 with timers due at 990, 950 and 1010, the
        // one at 950 wins and the last is not due yet. On equal times the earlier entry in the
        // list stays.
        for (auto& t : q.timers) {
            if (t.due <= now && WindowMatches(hwnd, t.hwnd) && (!due || t.due < due->due)) due = &t;
        }
        if (due) {
            *out = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), tick, POINT{0, 0}};
            // Counted from now, not from the old due time, so missed ticks are dropped instead of
            // arriving in a burst. A 50 ms timer due at 100 but taken at 280 comes next at 330.
            if (remove) due->due = now + due->elapse;
            return 1;
        }
    }
    return 0;
}

// Sleeps until the queue is woken or until the next timer or caret blink, whichever is sooner. It
// does not report why it returned; callers loop and look again.
void WaitForInput(ThreadState& ts) {
    uint64_t due;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        due = std::min(NextTimerDue(*ts.queue), NextCaretBlinkLocked(ts.threadId));
    }
    // The copy keeps the queue alive during the wait and has the pointer type that Wait takes.
    // UserLock is already released here, or no other thread could post the message being waited
    // for.
    std::shared_ptr<KernelObject> queue = ts.queue;
    kernel::Wait(&queue, 1, false, MillisecondsUntil(due));
}

// A window of this thread has its procedure called directly; one of another thread goes through
// SendAcross. `result` must not be null, and it is zeroed first so that a failed send yields 0.
bool SendCore(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout, LRESULT* result) {
    *result = 0;
    if (hwnd == HWND_BROADCAST) {
        // The handles are copied under the lock and sent to without it. A window destroyed
        // meanwhile fails Lookup in its own call, and the loop goes on. The full timeout is handed
        // to each target, not shared among them.
        std::vector<HWND> targets;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            targets = TopLevel();
        }
        LRESULT ignored;
        for (HWND target : targets) SendCore(target, message, wParam, lParam, flags, timeout, &ignored);
        return true;
    }
    // One of these is filled in under the lock and used after it is released, since the procedure
    // may itself send, post or paint, which takes UserLock again. A null `target` means the window
    // is ours.
    std::shared_ptr<MessageQueue> target;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (w->threadId == GetCurrentThreadId()) {
            proc = w->proc;
        } else {
            target = w->queue;
        }
    }
    if (!target) {
        *result = proc ? proc(hwnd, message, wParam, lParam) : 0;
        return true;
    }
    // Shared ownership lets the record outlive this call if the send gives up while the receiver
    // still holds it.
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->message = message;
    m->wParam = wParam;
    m->lParam = lParam;
    return SendAcross(target, m, (flags & SMTO_BLOCK) != 0, timeout, result);
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const DWORD tick = GetTickCount();
    if (!hwnd) {
        auto queue = Current().queue;
        std::lock_guard<std::mutex> lock(UserLock());
        return PostLocked(*queue, nullptr, msg, wParam, lParam, tick);
    }
    if (hwnd == HWND_BROADCAST) {
        {
            std::lock_guard<std::mutex> lock(UserLock());
            // A full queue does not stop the broadcast: the outcome of each post is ignored, and
            // the caller gets TRUE.
            for (HWND target : TopLevel()) {
                if (auto w = Lookup(target)) PostLocked(*w->queue, target, msg, wParam, lParam, tick);
            }
        }
        for (const auto& other : shared::OtherWindows()) shared::PostToOther(other.hwnd, msg, wParam, lParam);
        return TRUE;
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // A local window settles the matter, even if its queue refuses the post. An unknown handle
        // alone goes on to the other processes, after the lock is released.
        if (auto w = Lookup(hwnd)) return PostLocked(*w->queue, hwnd, msg, wParam, lParam, tick);
    }
    // A window of another process of the device root.
    if (!shared::IsLocalSlot(hwnd) && shared::PostToOther(hwnd, msg, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// The message carries a null window, so a window filter does not find it and DispatchMessage calls
// no window procedure for it.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    const DWORD tick = GetTickCount();
    std::shared_ptr<MessageQueue> queue;
    if (threadId == GetCurrentThreadId()) queue = Current().queue;
    std::lock_guard<std::mutex> lock(UserLock());
    // Another thread must already have a queue; otherwise the post fails.
    if (!queue) queue = QueueOfThread(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostLocked(*queue, nullptr, msg, wParam, lParam, tick);
}

// A failed send also returns 0, which looks the same as a window answering 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result;
    SendCore(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           DWORD_PTR* result) {
    LRESULT r;
    bool ok = SendCore(hwnd, msg, wParam, lParam, flags, timeout, &r);
    // Written on failure too, as 0.
    if (result) *result = static_cast<DWORD_PTR>(r);
    return ok ? TRUE : FALSE;
}

// `serving` is a stack of the messages from other threads being handled now, the innermost last. A
// direct call within one thread does not go on it.
BOOL InSendMessage() {
    ThreadState* ts = CurrentIfAny();
    return ts && !ts->serving.empty();
}

BOOL ReplyMessage(LRESULT result) {
    ThreadState* ts = CurrentIfAny();
    // Answers the innermost served message before its procedure returns. The Done() test makes a
    // second reply to the same message fail.
    if (!ts || ts->serving.empty() || ts->serving.back()->Done()) return FALSE;
    ts->serving.back()->Complete(result);
    return TRUE;
}

// Returns -1 for a null `msg` or a bad filter, 0 for WM_QUIT and nonzero otherwise. A loop that
// tests only for nonzero would take -1 for a message.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    ThreadState& ts = Current();
    for (;;) {
        // Must come before the look at the queue. A message that arrives after the look then
        // leaves the wake set, and WaitForInput returns at once; cleared later, that wake would be
        // lost and the thread would sleep with a message pending.
        ts.queue->ClearWake();
        // PeekCore passes over taps not yet hit-tested, so they are resolved first.
        ResolveStylusInput(ts);
        AfterPeek after;
        int r = PeekCore(ts, msg, hwnd, filterMin, filterMax, PM_REMOVE, after);
        if (r < 0) return -1;
        // A window may eat the tap that activates it (WM_MOUSEACTIVATE).
        if (after.clicked && ActivateForClick(after.clicked, msg->message)) continue;
        if (r > 0) return msg->message != WM_QUIT;
        WaitForInput(ts);
    }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadState& ts = Current();
    // Goes round again only when a window ate its tap, so that the caller gets the message behind
    // it. Unlike GetMessage it does not wait.
    for (;;) {
        ResolveStylusInput(ts);
        AfterPeek after;
        const int r = PeekCore(ts, msg, hwnd, filterMin, filterMax, removeFlags, after);
        if (after.clicked && ActivateForClick(after.clicked, msg->message)) continue;
        // A bad filter (-1) becomes FALSE here; the last error set by PeekCore tells it from an
        // empty queue.
        return r > 0;
    }
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure of one of this thread's timers is called: a posted
        // WM_TIMER must not make us jump to any address it carries.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool known = false;
        {
            auto queue = Current().queue;
            std::lock_guard<std::mutex> lock(UserLock());
            // Window, id and procedure must all match. A timer killed after its message was
            // fetched no longer matches, and the message is dropped.
            known = std::any_of(queue->timers.begin(), queue->timers.end(), [&](const Timer& t) {
                return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
            });
        }
        // Called without the lock, so the procedure may set or kill timers.
        if (known) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    if (msg->message == WM_PAINT) {
        // Not sent straight to the procedure: DeliverPaint also clears the marks of a window that
        // does not call BeginPaint.
        DeliverPaint(msg->hwnd);
        return 0;
    }
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(msg->hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A window procedure runs only on the thread that owns the window; SendMessage is the way
        // across threads.
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        proc = w->proc;
    }
    return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// Sets a flag instead of posting, so a full queue cannot refuse it. Messages already posted are
// fetched first. A second call before WM_QUIT is taken just replaces the exit code.
void PostQuitMessage(int exitCode) {
    auto queue = Current().queue;
    std::lock_guard<std::mutex> lock(UserLock());
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->Wake(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

BOOL WaitMessage() {
    ThreadState& ts = Current();
    for (;;) {
        ts.queue->ClearWake();
        ServeSentMessages(ts);
        {
            std::lock_guard<std::mutex> lock(UserLock());
            // Sent messages were served just above and GetMessage does not return them, so they
            // must not end the wait.
            if (StatusBits(*ts.queue) & ~QS_SENDMESSAGE) return TRUE;
        }
        WaitForInput(ts);
    }
}

// The high word tells what is waiting now, the low word what is new among it. With flags of
// QS_POSTMESSAGE (0x0008) and a fresh post the result is 0x00080008; asked again with nothing new
// it is 0x00080000.
DWORD GetQueueStatus(UINT flags) {
    ThreadState& ts = Current();
    std::lock_guard<std::mutex> lock(UserLock());
    MessageQueue& q = *ts.queue;
    const DWORD current = StatusBits(q);
    // Masked with `current`, so that something which came and was already taken is not reported.
    // Bits not asked for stay in newBits for a later call.
    const DWORD added = q.newBits & current & flags;
    q.newBits &= ~flags;
    return ((current & flags) << 16) | added;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    // The queue takes one slot of the wait itself, so at most MAXIMUM_WAIT_OBJECTS - 1 handles
    // fit, 63 on Windows.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = kernel::Lookup(handles[i]);
        if (!object || !object->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    if (!wakeMask) return kernel::Wait(objects.data(), count, waitAll, milliseconds);
    ThreadState& ts = Current();
    // The queue goes last, at index `count`, which makes its result WAIT_OBJECT_0 + count.
    objects.push_back(ts.queue);
    // Fixed once, so wakes that do not end the call do not stretch it: after a wake at 200 ms of a
    // 500 ms wait, 300 ms remain.
    const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : clock::NowMs() + milliseconds;
    for (;;) {
        ts.queue->ClearWake();
        bool input;
        uint64_t due = UINT64_MAX;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            input = (StatusBits(*ts.queue) & wakeMask) != 0;
            // Otherwise a due timer would cut the wait short for a caller that did not ask for
            // timers.
            if (wakeMask & QS_TIMER) due = NextTimerDue(*ts.queue);
        }
        if (input && (!waitAll || count == 0)) return WAIT_OBJECT_0 + count;
        if (input) {
            // Input stays until this thread takes it, so only the handles
            // are left to wait for.
            return kernel::Wait(objects.data(), count, true, MillisecondsUntil(deadline));
        }
        // With waitAll the queue is waited for alone first, which leaves the handles untouched
        // until there is input.
        DWORD r = waitAll ? kernel::Wait(&objects.back(), 1, false, MillisecondsUntil(std::min(deadline, due)))
                          : kernel::Wait(objects.data(), count + 1, false, MillisecondsUntil(std::min(deadline, due)));
        if (r == WAIT_FAILED) return r;
        if (r == WAIT_TIMEOUT) {
            // The wait may have ended for the timer rather than the deadline. The next round then
            // finds QS_TIMER set.
            if (clock::NowMs() >= deadline) return WAIT_TIMEOUT;
            continue;
        }
        // The queue may have been woken by a kind of message outside wakeMask, so its slot leads
        // to another look and not to a return.
        if (!waitAll && r != WAIT_OBJECT_0 + count) return r;
    }
}
