// What the areas share: the module instance, the area locks, the trace.
#include <array>

#include "DeviceInternal.h"
#include "oslayer/debug.h"
#include "oslayer/kernel.h"
#include "oslayer/message.h"
#include "oslayer/resource.h"

namespace zrdevice {

HINSTANCE ModuleInstance() {
    static const char anchor = 0;
    return oslayer::resource::ModuleOfAddress(&anchor);
}

std::recursive_mutex& AreaLock(Area area) {
    static std::array<std::recursive_mutex, static_cast<size_t>(Area::Count)> locks;
    return locks[static_cast<size_t>(area)];
}

void Trace(const wchar_t* line) { OutputDebugString(line); }

bool DestroyOwnedWindow(HWND window) {
    if (!IsWindow(window)) return true;
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return DestroyWindow(window) != FALSE;
    // Only the owner thread may destroy it; WM_CLOSE makes it do so.
    DWORD_PTR result = 0;
    if (!SendMessageTimeout(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kCloseWaitMs, &result)) {
        Trace(L"ZRDevice: window owner did not close its window\r\n");
        return false;
    }
    return !IsWindow(window);
}

}  // namespace zrdevice
