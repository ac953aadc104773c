// The input panel and its input methods.
#include <cstring>
#include <mutex>

#include "devices/sim.h"
#include "oslayer/devices.h"

namespace oslayer::devices {
namespace {

constexpr LONG kScreenWidth = 240;
constexpr LONG kScreenHeight = 320;

// `current` indexes `methods`, so the two must change together under the mutex.
struct Sip {
    std::mutex mutex;
    std::vector<devicesim::InputMethod> methods = {
        {L"硬键盘", {0xF50603D1, 0xCF2F, 0x41D8, {0xA7, 0x4B, 0x65, 0x12, 0x26, 0x63, 0x3F, 0xF0}}},
        {L"汉王栀子花输入法", {0xC762BD63, 0x52D5, 0x4768, {0xAD, 0x7A, 0x14, 0xDB, 0x04, 0xC9, 0x83, 0x08}}},
        {L"拼音", {0x3B8E2A41, 0x6D0C, 0x4F7A, {0x9C, 0x21, 0x5E, 0x40, 0x7B, 0x13, 0xA8, 0x66}}},
    };
    size_t current = 0;
    bool shown = false;
    // The right and bottom edges are exclusive: the panel is 80 rows high and leaves 26 rows free
    // below it.
    RECT rect{0, 214, kScreenWidth, 294};
};

Sip& S() {
    static auto* sip = new Sip;
    return *sip;
}

// Called before the panel's mutex is taken, since it may boot the simulation and looks up the
// driver table. It sets the last error itself on failure.
bool Ready() { return ServiceReady(L"SIP", ERROR_SERVICE_NOT_ACTIVE); }

}  // namespace
}  // namespace oslayer::devices

using namespace oslayer::devices;

BOOL SipShowIM(DWORD flags) {
    if (!Ready()) return FALSE;
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only SIPF_ON counts; without it the panel is hidden.
    s.shown = (flags & SIPF_ON) != 0;
    return TRUE;
}

BOOL SipGetInfo(SIPINFO* info) {
    if (!Ready()) return FALSE;
    if (!info || info->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    info->fdwFlags = SIPF_DOCKED | (s.shown ? SIPF_ON : 0);
    info->rcSipRect = s.rect;
    // The desktop ends where a shown panel begins: row 214 with the initial rectangle, row 320
    // when hidden.
    info->rcVisibleDesktop = RECT{0, 0, kScreenWidth, s.shown ? s.rect.top : kScreenHeight};
    info->dwImDataSize = 0;
    info->pvImData = nullptr;
    return TRUE;
}

BOOL SipSetInfo(SIPINFO* info) {
    if (!Ready()) return FALSE;
    if (!info || info->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The rectangle goes first because it can be refused, leaving visibility unchanged. Both calls
    // lock for themselves, so the mutex must not be held here.
    if (!SipSetDefaultRect(&info->rcSipRect)) return FALSE;
    return SipShowIM(info->fdwFlags & SIPF_ON);
}

int SipEnumIM(IMENUMPROC proc) {
    if (!Ready() || !proc) return 0;
    std::vector<oslayer::devicesim::InputMethod> methods;
    {
        Sip& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The callback gets entries from a copy, so it may call back into this area, for instance
        // to select a method, without deadlock.
        methods = s.methods;
    }
    int count = 0;
    for (const auto& m : methods) {
        IMENUMINFO info{};
        // The zeroed structure and the limit of MAX_PATH - 1 keep a long name terminated.
        wcsncpy(info.szName, m.name.c_str(), MAX_PATH - 1);
        info.clsid = m.clsid;
        // Counted before the call, so an enumeration stopped at the second method returns 2.
        ++count;
        if (!proc(&info)) break;
    }
    return count;
}

BOOL SipGetCurrentIM(CLSID* clsid) {
    if (!Ready()) return FALSE;
    if (!clsid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.methods.empty()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    *clsid = s.methods[s.current].clsid;
    return TRUE;
}

// An unknown id leaves the selection as it was; with duplicate ids the first match wins.
BOOL SipSetCurrentIM(CLSID* clsid) {
    if (!Ready()) return FALSE;
    if (!clsid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.methods.size(); ++i) {
        if (s.methods[i].clsid == *clsid) {
            s.current = i;
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL SipSetDefaultRect(RECT* rect) {
    if (!Ready()) return FALSE;
    // Edges may touch the screen's border, so right 240 and bottom 320 pass, while an empty or
    // inverted rectangle is refused.
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right > kScreenWidth || rect->bottom > kScreenHeight ||
        rect->right <= rect->left || rect->bottom <= rect->top) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.rect = *rect;
    return TRUE;
}

namespace oslayer::devicesim {

void SetInputMethods(const std::vector<InputMethod>& methods) {
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.methods = methods;
    // The old index could lie past the end of a shorter list, so the selection returns to the
    // first method.
    s.current = 0;
}

// Skips the service check, so it tells the stored state even while the SIP service is absent or
// failing.
bool SipShown() {
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.shown;
}

CLSID CurrentInputMethod() {
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An empty list gives an all-zero CLSID instead of an out-of-range access.
    return s.methods.empty() ? CLSID{} : s.methods[s.current].clsid;
}

RECT SipRect() {
    Sip& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.rect;
}

}  // namespace oslayer::devicesim
