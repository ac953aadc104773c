// Helpers of the kernel conformance tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "kernel/handle_table.h"
#include "oslayer/clock.h"
#include "oslayer/kernel.h"

namespace kerneltest {

// Closes a handle at scope end.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

// The clock in manual mode (or at a scale) for one test, restored after it,
// so the cases also pass when run together in one process.
struct ManualClock {
    ManualClock() { oslayer::clock::SetManual(true); }
    ~ManualClock() { oslayer::clock::SetManual(false); }
};
struct ScaledClock {
    explicit ScaledClock(double scale) { oslayer::clock::SetScale(scale); }
    ~ScaledClock() { oslayer::clock::SetScale(1.0); }
};

// A layer thread running `body`; its result is the exit code.
inline HANDLE StartThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* id = nullptr) {
    auto* owned = new std::function<DWORD()>(std::move(body));
    HANDLE h = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
            return (*f)();
        },
        owned, flags, id);
    if (!h) delete owned;
    return h;
}

// Real-time polling for a condition that another thread makes true soon.
inline bool Eventually(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool BlockedAtLeast(size_t n) {
    return Eventually([n] { return oslayer::kernel::BlockedWaits() >= n; });
}

}  // namespace kerneltest
