// CE point-to-point message queues. Each CreateMsgQueue gives one end (read
// or write); two calls with one name connect their ends. A read end is
// signalled while a message waits, a write end while there is room.
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kernel/handle_table.h"

namespace oslayer::kernel {
namespace {

struct QueueMessage {
    std::vector<BYTE> bytes;
    DWORD flags;
};

// Guarded by WaitLock.
struct Queue {
    // 0 means no limit, so Full() is never true for such a queue.
    DWORD maxMessages = 0;
    DWORD maxMessageBytes = 0;
    bool allowBroken = false;
    std::deque<QueueMessage> messages;
    int readers = 0;
    int writers = 0;
    // Set once and never cleared, which tells a side that has not come yet from one that has gone.
    bool hadReader = false;
    bool hadWriter = false;

    bool Full() const { return maxMessages != 0 && messages.size() >= maxMessages; }
    // Broken: the other side was there and has gone.
    bool ReadBroken() const { return !allowBroken && hadWriter && writers == 0; }
    // Before the first reader opens, hadReader is false and writes may queue up. Once that reader
    // closes, hadReader is true with readers at 0, so the queue is broken until another reader
    // joins.
    bool WriteBroken() const { return !allowBroken && hadReader && readers == 0; }
};

// An end counts as open for as long as the object lives, not just its handle. Constructor and
// destructor both take WaitLock, so neither may run while the calling thread holds it.
class QueueEnd : public KernelObject {
public:
    QueueEnd(std::shared_ptr<Queue> queue, bool read) : queue_(std::move(queue)), read_(read) {
        std::lock_guard<std::mutex> guard(WaitLock());
        if (read_) {
            ++queue_->readers;
            queue_->hadReader = true;
        } else {
            ++queue_->writers;
            queue_->hadWriter = true;
        }
    }
    ~QueueEnd() override {
        // Goes through ChangeState so that the other side, if blocked, wakes and sees the queue as
        // broken.
        ChangeState([&] { --(read_ ? queue_->readers : queue_->writers); });
    }

    bool IsSignalled(DWORD) const override { return read_ ? !queue_->messages.empty() : !queue_->Full(); }
    bool Waitable() const override { return true; }
    const char* Kind() const override { return "msgqueue"; }

    std::shared_ptr<Queue> queue_;
    bool read_;
};

// The weak pointers leave the ends as the owners of a queue; when the last end goes, the queue and
// its unread messages go too.
struct QueueNames {
    std::mutex lock;
    std::map<std::wstring, std::weak_ptr<Queue>> queues;
};

QueueNames& Names() {
    static auto* names = new QueueNames;
    return *names;
}

// The reference returned keeps the end, and so its queue, alive while a read or write blocks, even
// if the handle is closed meanwhile.
std::shared_ptr<QueueEnd> EndOf(HANDLE h, bool read) {
    auto end = LookupAs<QueueEnd>(h);
    if (!end) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (end->read_ != read) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return end;
}

}  // namespace
}  // namespace oslayer::kernel

using namespace oslayer::kernel;

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
    if (!options || options->cbMaxMessage == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto make = [&] {
        auto queue = std::make_shared<Queue>();
        queue->maxMessages = options->dwMaxMessages;
        queue->maxMessageBytes = options->cbMaxMessage;
        queue->allowBroken = (options->dwFlags & MSGQUEUE_ALLOW_BROKEN) != 0;
        return queue;
    };
    std::shared_ptr<Queue> queue;
    bool existed = false;
    if (!name || !*name) {
        queue = make();
    } else {
        QueueNames& names = Names();
        std::lock_guard<std::mutex> guard(names.lock);
        // An unknown name and one whose queue has died both give nullptr here, and the queue is
        // then made anew with this caller's options.
        queue = names.queues[name].lock();
        existed = queue != nullptr;
        // The first creator's sizes hold for both ends.
        if (!queue) names.queues[name] = queue = make();
    }
    HANDLE h = Insert(std::make_shared<QueueEnd>(queue, options->bReadAccess != FALSE));
    // Set on success too, so the caller can tell a new queue from a joined one without seeing an
    // older error.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReadMsgQueue(HANDLE h, LPVOID buffer, DWORD cbBuffer, LPDWORD bytesRead, DWORD timeout, DWORD* flags) {
    auto end = EndOf(h, true);
    if (!end) return FALSE;
    Queue& q = *end->queue_;
    DWORD error = ERROR_SUCCESS;
    {
        std::unique_lock<std::mutex> lock(WaitLock());
        // The result is not needed: the lock is still held, so the queue's state below shows
        // whether a message, a break or the time-out ended the wait.
        WaitUntil(lock, DeadlineAfter(timeout), [&] { return !q.messages.empty() || q.ReadBroken(); });
        // Messages come before the broken check, so what was queued before the last writer left
        // can still be read.
        if (q.messages.empty()) {
            error = q.ReadBroken() ? ERROR_PIPE_NOT_CONNECTED : ERROR_TIMEOUT;
        } else {
            QueueMessage& message = q.messages.front();
            auto size = static_cast<DWORD>(message.bytes.size());
            // Set even when the buffer turns out too small, so the caller learns what size to
            // retry with.
            if (bytesRead) *bytesRead = size;
            // A message too long for the buffer stays queued for a larger one.
            if (size > cbBuffer || (size > 0 && !buffer)) {
                error = ERROR_INSUFFICIENT_BUFFER;
            } else {
                if (size > 0) memcpy(buffer, message.bytes.data(), size);
                if (flags) *flags = message.flags;
                // Ends the life of `message`, so its bytes and flags have to be copied out first.
                q.messages.pop_front();
            }
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // Wakes writers waiting for room. The pop was made under WaitLock, so notifying after its
    // release loses no wake-up.
    NotifyAll();
    return TRUE;
}

BOOL WriteMsgQueue(HANDLE h, LPVOID buffer, DWORD cbData, DWORD timeout, DWORD flags) {
    auto end = EndOf(h, false);
    if (!end) return FALSE;
    Queue& q = *end->queue_;
    // Checked before waiting, as no amount of room would help. The limit is fixed before the queue
    // is shared, so it can be read without the lock.
    if (cbData > q.maxMessageBytes || (cbData > 0 && !buffer)) {
        SetLastError(cbData > q.maxMessageBytes ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    {
        std::unique_lock<std::mutex> lock(WaitLock());
        WaitUntil(lock, DeadlineAfter(timeout), [&] { return !q.Full() || q.WriteBroken(); });
        // Unlike in ReadMsgQueue the break comes first: with no reader left, a write fails even if
        // there is room.
        if (q.WriteBroken()) {
            error = ERROR_PIPE_NOT_CONNECTED;
        } else if (q.Full()) {
            error = ERROR_TIMEOUT;
        } else {
            const BYTE* bytes = static_cast<const BYTE*>(buffer);
            q.messages.push_back({std::vector<BYTE>(bytes, bytes + cbData), flags});
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    NotifyAll();
    return TRUE;
}

// Another end of the queue behind `h` (read or write as the options ask),
// as a driver opens the queue a caller handed it.
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE h, LPMSGQUEUEOPTIONS options) {
    (void)sourceProcess;
    auto end = LookupAs<QueueEnd>(h);
    if (!end || !options) {
        SetLastError(end ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only the direction is taken from the options; the sizes and the broken rule stay those of
    // the shared queue.
    HANDLE opened = Insert(std::make_shared<QueueEnd>(end->queue_, options->bReadAccess != FALSE));
    SetLastError(ERROR_SUCCESS);
    return opened;
}

BOOL CloseMsgQueue(HANDLE h) {
    // The type check keeps this call from closing a handle of another kind.
    if (!LookupAs<QueueEnd>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}
