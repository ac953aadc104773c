/*
 * Keeps one pending HRESULT per hook; reading and resetting it under one lock hands each injected
 * failure to a single taker.
 */
#include "sqlce/hooks.h"

#include <mutex>

namespace oslayer::sqlce {
namespace {

// Hook values index the array directly, so they must lie between 0 and 4.
constexpr int kHookCount = 5;
std::mutex g_lock;
HRESULT g_injected[kHookCount] = {S_OK, S_OK, S_OK, S_OK, S_OK};

}  // namespace

void InjectFailure(Hook hook, HRESULT hr) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_injected[static_cast<int>(hook)] = hr;
}

void ClearInjectedFailures() {
    std::lock_guard<std::mutex> lock(g_lock);
    for (HRESULT& hr : g_injected) hr = S_OK;
}

HRESULT TakeInjectedFailure(Hook hook) {
    std::lock_guard<std::mutex> lock(g_lock);
    HRESULT hr = g_injected[static_cast<int>(hook)];
    g_injected[static_cast<int>(hook)] = S_OK;
    return hr;
}

}  // namespace oslayer::sqlce
