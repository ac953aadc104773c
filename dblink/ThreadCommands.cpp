/*
 * Keeps a process-wide set of owners and tells each of them when a watched thread ends. The
 * owners' constructor and Unregister keep the set current; WatchThisThread arms a thread-local
 * object whose destructor makes the calls.
 */
#include "ThreadCommands.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <set>

namespace dblink {
namespace {

struct Owners {
    std::mutex lock;
    std::set<ThreadCommandOwner*> all;
};

// Never destroyed: threads may end during static destruction.
Owners& TheOwners() {
    static Owners* owners = new Owners;
    return *owners;
}

struct ThreadEnd {
    bool watching = false;
    ~ThreadEnd() {
        // The process's main thread ends with the process: nothing to free.
        if (!watching || ::syscall(SYS_gettid) == ::getpid()) return;
        Owners& owners = TheOwners();
        // Held during the calls, so Unregister waits and no owner goes away in mid-loop.
        // DropThread must therefore not register or unregister an owner.
        std::lock_guard<std::mutex> lock(owners.lock);
        std::thread::id id = std::this_thread::get_id();
        for (ThreadCommandOwner* owner : owners.all) owner->DropThread(id);
    }
};

}  // namespace

ThreadCommandOwner::ThreadCommandOwner() {
    Owners& owners = TheOwners();
    std::lock_guard<std::mutex> lock(owners.lock);
    owners.all.insert(this);
    m_registered = true;
}

ThreadCommandOwner::~ThreadCommandOwner() { Unregister(); }

void ThreadCommandOwner::Unregister() {
    // ThreadCommands' destructor has already run this when the base's does; the flag makes the
    // second call do nothing.
    if (!m_registered) return;
    Owners& owners = TheOwners();
    std::lock_guard<std::mutex> lock(owners.lock);
    owners.all.erase(this);
    m_registered = false;
}

void ThreadCommandOwner::WatchThisThread() {
    thread_local ThreadEnd end;
    end.watching = true;
}

}  // namespace dblink
