// Events: manual and auto reset, named inside the process, with the CE
// event data word.
#include <string>

#include "kernel/handle_table.h"
#include "kernel/named_objects.h"
#include "kernel/wait_internal.h"

namespace oslayer::kernel {
namespace {

// Implements events as kernel objects whose signal, reset mode and data word are shared by the
// handles that refer to them. The API functions turn a handle into an Event through EventOf, then
// change the signal inside ChangeState or touch the data word under WaitLock. The wait code sees
// an event through IsSignalled and Acquire, and Acquire is where an auto-reset event loses its
// signal.
class Event : public KernelObject {
public:
    Event(bool manualReset, bool initialState) : manual_(manualReset), signalled_(initialState) {}

    bool IsSignalled(DWORD) const override { return signalled_; }
    void Acquire(DWORD) override {
        if (!manual_) signalled_ = false;
    }
    bool Waitable() const override { return true; }
    const char* Kind() const override { return "event"; }

    // Guarded by WaitLock.
    bool manual_;
    bool signalled_;
    DWORD data_ = 0;
};

std::shared_ptr<Event> EventOf(HANDLE h) {
    auto event = LookupAs<Event>(h);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace
}  // namespace oslayer::kernel

using oslayer::kernel::Event;
using oslayer::kernel::EventOf;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    auto make = [&] { return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE); };
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return oslayer::kernel::Insert(make());
    }
    bool existed = false;
    // An event that already exists keeps its own reset mode and state; the arguments given here
    // matter only when `make` runs.
    auto event = oslayer::kernel::FindOrCreateNamed<Event>(name, existed, make);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
        return nullptr;
    }
    HANDLE h = oslayer::kernel::Insert(event);
    // Set after Insert so that the caller reads this value: a valid handle with
    // ERROR_ALREADY_EXISTS means the event was opened, not made.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenEvent(DWORD, BOOL, LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The cast yields null for a name held by another kind of object, so that case reports
    // ERROR_FILE_NOT_FOUND just as an unknown name does.
    auto event = std::dynamic_pointer_cast<Event>(oslayer::kernel::FindNamedObject(name));
    if (!event) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return oslayer::kernel::Insert(event);
}

BOOL SetEvent(HANDLE h) {
    auto event = EventOf(h);
    if (!event) return FALSE;
    oslayer::kernel::ChangeState([&] { event->signalled_ = true; });
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    auto event = EventOf(h);
    if (!event) return FALSE;
    oslayer::kernel::ChangeState([&] { event->signalled_ = false; });
    return TRUE;
}

// Releases the threads waiting right now (one of them for an auto-reset
// event) and leaves the event reset; a thread that comes later is not woken.
BOOL PulseEvent(HANDLE h) {
    auto event = EventOf(h);
    if (!event) return FALSE;
    oslayer::kernel::ChangeState([&] {
        // The signal is raised only within this one state change, so that waiters can be satisfied
        // against it, and it is cleared before the change ends.
        event->signalled_ = true;
        oslayer::kernel::ForEachWaiter([&](oslayer::kernel::Waiter& w) {
            bool mine = false;
            // A waiter may wait on several objects; it counts if this event is one of them.
            for (DWORD i = 0; i < w.count && !mine; ++i) mine = w.objects[i].get() == event.get();
            if (mine && w.result == oslayer::kernel::kWaitPending) oslayer::kernel::TrySatisfy(w);
            // An auto-reset event is spent by its first taker.
            return event->signalled_;
        });
        event->signalled_ = false;
    });
    return TRUE;
}

BOOL SetEventData(HANDLE h, DWORD data) {
    auto event = EventOf(h);
    if (!event) return FALSE;
    std::lock_guard<std::mutex> guard(oslayer::kernel::WaitLock());
    event->data_ = data;
    return TRUE;
}

DWORD GetEventData(HANDLE h) {
    auto event = EventOf(h);
    if (!event) return 0;
    std::lock_guard<std::mutex> guard(oslayer::kernel::WaitLock());
    // Clears the error so that a stored value of 0 can be told from a failure, which also returns
    // 0 but leaves ERROR_INVALID_HANDLE.
    SetLastError(ERROR_SUCCESS);
    return event->data_;
}
