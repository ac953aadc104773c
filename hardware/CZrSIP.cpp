/*
 * Switches the input panel between three input methods and remembers which one it last showed. The
 * Show functions and SetIMStatus all end in ToggleLocked, which finds the CLSIDs by name on demand
 * and drives the panel through the core library. SipLock guards the flags and CLSID slots and is
 * taken before the binding lock. The power status call is separate: InitSip resolves it and
 * UninitSip drops it.
 */
#include "CZrSIP.h"

#include <cwchar>
#include <mutex>

#include "DeviceBinding.h"
#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::BoundLibrary;
using hardware::LibraryHold;

int CZrSIP::isKeyBoardShow = 0;
int CZrSIP::isHandInputShow = 0;
int CZrSIP::m_bIsSpellShow = 0;
CLSID* CZrSIP::m_keyBoardCLSID = nullptr;
CLSID* CZrSIP::m_handInputCLSID = nullptr;
CLSID* CZrSIP::m_spellCLSID = nullptr;

CZrSIP::CZrSIP() {}
CZrSIP::~CZrSIP() {}
CZrSIP& CZrSIP::operator=(const CZrSIP&) { return *this; }

namespace {

enum Method { kKeyboard, kSpell, kHandwriting };

// An input method's shown flag, its CLSID slot, the slot's storage and the
// name parts that pick it.
struct MethodSlot {
    int* shown;
    CLSID** clsid;
    CLSID storage;
    const wchar_t* nameParts[5];  // null-terminated
};

// Indexed by Method, so the rows must stay in the enum's order. Four name parts are the most a row
// can hold, as the fifth element has to stay null to end the loop.
MethodSlot g_methods[] = {
    {&CZrSIP::isKeyBoardShow, &CZrSIP::m_keyBoardCLSID, {}, {L"智能", L"硬键盘", L"拼音输入"}},
    {&CZrSIP::m_bIsSpellShow, &CZrSIP::m_spellCLSID, {}, {L"拼音"}},
    {&CZrSIP::isHandInputShow, &CZrSIP::m_handInputCLSID, {}, {L"HWPen", L"PenPower", L"MengtianIM", L"汉王栀子花输入法"}},
};

std::mutex& SipLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Called for each installed input method; the first match fills a slot and later ones are passed
// over. One method can fill several slots: a name containing "拼音输入" also contains "拼音", so it fits
// both keyboard and spell.
int KeepMatchingClsid(IMENUMINFO* info) {
    for (MethodSlot& m : g_methods) {
        if (*m.clsid) continue;
        for (const wchar_t* const* part = m.nameParts; *part; ++part) {
            if (std::wcsstr(info->szName, *part)) {
                // The slot points at its own copy, so the CLSID stays valid after the enumeration.
                m.storage = info->clsid;
                *m.clsid = &m.storage;
                break;
            }
        }
    }
    return 1;  // on to the last input method
}

int ToggleLocked(Method which) {
    LibraryHold hold(BoundLibrary::Core);
    auto enumerate = hold.Find(ex::SipEnumIM);
    auto show = hold.Find(ex::SipShowIM);
    auto setCurrent = hold.Find(ex::SipSetCurrentIM);
    if (!enumerate || !show || !setCurrent) return 0;
    MethodSlot& me = g_methods[which];
    if (!*me.clsid) enumerate(KeepMatchingClsid);

    // The panel is hidden in either case, before a change of input method as well as for a plain
    // hide.
    BOOL hidden = show(SIPF_OFF);
    for (MethodSlot& other : g_methods) {
        if (&other != &me) *other.shown = 0;
    }
    if (*me.shown) {
        *me.shown = 0;
        return hidden;
    }
    int result = 0;
    if (*me.clsid) {
        // On failure the panel stays hidden and the flag stays 0, so the next call tries to show
        // it again.
        if (!setCurrent(*me.clsid)) return 0;
        result = show(SIPF_ON);
    }
    *me.shown = 1;
    return result;
}

int Toggle(Method which) {
    std::lock_guard<std::mutex> lock(SipLock());
    return ToggleLocked(which);
}

}  // namespace

void CZrSIP::InitSip() {
    std::unique_lock<std::shared_mutex> exclusive(hardware::BindingLock());
    hardware::LoadLibrariesLocked();
    // FindLocked is used because the exclusive lock is already held; a LibraryHold would try to
    // take it again and block.
    hardware::ResolvedPowerStatusLocked() = hardware::FindLocked(ex::GetSystemPowerStatusEx);
}

// A later toggle can load the core library again, but the power status call gives 0 until InitSip
// runs once more.
void CZrSIP::UninitSip() {
    std::unique_lock<std::shared_mutex> exclusive(hardware::BindingLock());
    hardware::FreeCoreLocked();
}

int CZrSIP::MyGetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, int update) {
    // The shared lock is kept through the call, so UninitSip cannot free the library meanwhile.
    std::shared_lock<std::shared_mutex> hold(hardware::BindingLock());
    auto fn = hardware::ResolvedPowerStatusLocked();
    return fn ? fn(status, update) : 0;
}

int CZrSIP::ShowKeyBoardSIP() { return Toggle(kKeyboard); }
int CZrSIP::ShowHandInputSIP() { return Toggle(kHandwriting); }
int CZrSIP::ShowSpellSIP() { return Toggle(kSpell); }

int CZrSIP::SetIMStatus(int type, int show) {
    static constexpr Method kByType[] = {kKeyboard, kSpell, kHandwriting};
    if (type < 0 || type > 2) return 1;
    std::lock_guard<std::mutex> lock(SipLock());
    Method which = kByType[type];
    *g_methods[which].shown = show ? 0 : 1;
    ToggleLocked(which);
    return 1;
}

void CZrSIP::HideSipIM() {
    std::lock_guard<std::mutex> lock(SipLock());
    {
        LibraryHold hold(BoundLibrary::Core);
        if (auto show = hold.Find(ex::SipShowIM)) show(SIPF_OFF);
    }
    for (MethodSlot& m : g_methods) *m.shown = 0;
}

int CZrSIP::SetKeyBoardMoveDownUp(int down) {
    LibraryHold hold(BoundLibrary::Core);
    auto getInfo = hold.Find(ex::SipGetInfo);
    auto setDefaultRect = hold.Find(ex::SipSetDefaultRect);
    if (!getInfo || !setDefaultRect) return 0;
    SIPINFO info{};
    info.cbSize = sizeof(SIPINFO);
    if (!getInfo(&info)) return 0;
    LONG width = info.rcSipRect.right - info.rcSipRect.left;
    LONG height = info.rcSipRect.bottom - info.rcSipRect.top;
    // Only the panel's size is taken from its current place. With 240 by 80, down gives top 220
    // and bottom 300; otherwise top 0 and bottom 80.
    RECT place = down ? RECT{0, 300 - height, width, 300} : RECT{0, 0, width, height};
    return setDefaultRect(&place) ? 1 : 0;
}
