// The simulation's timeline: delayed device actions (a dial that connects
// after a while, the user going idle) run on one thread that waits on the
// virtual clock, so tests that step the clock see them happen.
#include <map>
#include <thread>

#include "devices/sim.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::devices {
namespace {

struct Task {
    uint64_t id;
    std::function<void()> run;
};

// Guarded by the kernel's wait lock, whose waits wake on clock changes.
struct Timeline {
    std::multimap<uint64_t, Task> tasks;
    uint64_t nextId = 1;
    bool running = false;
};

Timeline& T() {
    static auto* timeline = new Timeline;  // its thread outlives static destructors
    return *timeline;
}

void RunTimeline() {
    Timeline& t = T();
    std::unique_lock<std::mutex> lock(kernel::WaitLock());
    for (;;) {
        if (t.tasks.empty()) {
            kernel::WaitOnce(lock, kernel::kNoDeadline);
            continue;
        }
        auto first = t.tasks.begin();
        if (clock::NowMs() < first->first) {
            kernel::WaitOnce(lock, first->first);
            continue;
        }
        {
            // The task and what it holds end before the lock is taken again.
            std::function<void()> run = std::move(first->second.run);
            t.tasks.erase(first);
            lock.unlock();
            run();
        }
        lock.lock();
    }
}

}  // namespace

uint64_t After(DWORD milliseconds, std::function<void()> task) {
    Timeline& t = T();
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(kernel::WaitLock());
        id = t.nextId++;
        t.tasks.emplace(clock::NowMs() + milliseconds, Task{id, std::move(task)});
        if (!t.running) {
            t.running = true;
            std::thread(RunTimeline).detach();
        }
    }
    kernel::NotifyAll();
    return id;
}

void Cancel(uint64_t id) {
    Timeline& t = T();
    std::function<void()> dropped;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(kernel::WaitLock());
    for (auto it = t.tasks.begin(); it != t.tasks.end(); ++it) {
        if (it->second.id == id) {
            dropped = std::move(it->second.run);
            t.tasks.erase(it);
            return;
        }
    }
}

}  // namespace oslayer::devices
