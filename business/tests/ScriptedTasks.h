// Tasks whose work a test gives as a function, registered under module
// "Test" by the names below, and a gate a task can wait at.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CZrMsgBusBaseTask.h"

namespace biztest {

// Registers `name` (module "Test"); each run of a created task calls `body`.
// Up to eight names per test.
void RegisterScripted(const std::string& name, std::function<int(HWND)> body, int periodSeconds = 0);

// The names of the scripted tasks that ran (Execute returned), in order.
std::vector<std::string> Runs();
int Deleted();  // scripted tasks destroyed so far

// A manual-reset event a task waits at until the test opens it.
class Gate {
public:
    Gate();
    ~Gate();
    void Open();
    // From the task: marks it as waiting, then waits (virtual time).
    void Pass();
    // Real milliseconds at most; true once a task waits at the gate.
    bool WaitForArrival(int realMs = 20000);

private:
    HANDLE m_event;
    std::atomic<int> m_arrived{0};
};

}  // namespace biztest
