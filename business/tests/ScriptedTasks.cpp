/*
 * Lets a test supply a task's work as a function. RegisterScripted stores name and body in a
 * numbered slot and registers that slot's maker; the created task looks its body up by slot when
 * it executes. The scripts are shared under a lock between the test and the workers, and they last
 * as long as the process.
 */
#include "ScriptedTasks.h"

#include <chrono>
#include <map>
#include <thread>

#include "TFactory.h"

namespace biztest {
namespace {

struct Scripts {
    std::mutex lock;
    std::map<int, std::string> names;
    std::map<int, std::function<int(HWND)>> bodies;
    std::vector<std::string> runs;
    int deleted = 0;
};

Scripts& S() {
    static Scripts* const s = new Scripts;
    return *s;
}

class ScriptedTask : public CZrMsgBusBaseTask {
public:
    explicit ScriptedTask(int slot) : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal), m_slot(slot) {}
    ~ScriptedTask() override {
        std::lock_guard<std::mutex> guard(S().lock);
        ++S().deleted;
    }
    int Execute(HWND frame) override {
        // Copied out so the body runs without the lock; a body waiting at a gate would otherwise
        // block Runs and Deleted.
        std::function<int(HWND)> body;
        std::string name;
        {
            std::lock_guard<std::mutex> guard(S().lock);
            body = S().bodies[m_slot];
            name = S().names[m_slot];
        }
        int result = body ? body(frame) : 1;
        std::lock_guard<std::mutex> guard(S().lock);
        S().runs.push_back(name);
        return result;
    }

private:
    int m_slot;
};

// The factory takes a plain function pointer, which carries no data, so the slot number is built
// into the function.
template <int Slot>
CZrMsgBusBaseTask* Make() {
    return new ScriptedTask(Slot);
}

using CreateFn = CZrMsgBusBaseTask* (*)();
constexpr CreateFn kMakers[] = {&Make<0>, &Make<1>, &Make<2>, &Make<3>, &Make<4>, &Make<5>, &Make<6>, &Make<7>};

}  // namespace

void RegisterScripted(const std::string& name, std::function<int(HWND)> body, int periodSeconds) {
    int slot;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // Slots count up from 0 and are not reused; kMakers covers 0 to 7.
        slot = static_cast<int>(S().names.size());
        S().names[slot] = name;
        S().bodies[slot] = std::move(body);
    }
    // The script is stored first, because a worker may create and run the task once its name is
    // registered.
    if (periodSeconds > 0)
        TFactory<CZrMsgBusBaseTask>::SyncRegist("Test", name, periodSeconds, kMakers[slot]);
    else
        TFactory<CZrMsgBusBaseTask>::Regist("Test", name, kMakers[slot]);
}

std::vector<std::string> Runs() {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().runs;
}

int Deleted() {
    std::lock_guard<std::mutex> guard(S().lock);
    return S().deleted;
}

Gate::Gate() : m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
Gate::~Gate() {
    Open();
    CloseHandle(m_event);
}
void Gate::Open() { SetEvent(m_event); }
void Gate::Pass() {
    // Counted before the wait. An Open that falls in between is not lost, because a manual-reset
    // event stays set.
    ++m_arrived;
    WaitForSingleObject(m_event, INFINITE);
}
bool Gate::WaitForArrival(int realMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (m_arrived.load() == 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace biztest
