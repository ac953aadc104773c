// Keyboard and stylus input: key state, hot keys, keybd_event and
// mouse_event, routing to the focus window and to the window under the
// stylus, and the input-injection API.
#include "input.h"

#include <algorithm>
#include <map>

#include "geometry.h"
#include "manager.h"
#include "message_queue.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

constexpr DWORD kDoubleClickMs = 500;
// This is the full width of the box: the second press may lie up to 4 pixels from the first in
// each direction.
constexpr int kDoubleClickBox = 8;

// With a null hwnd the hot key belongs to the thread, and threadId decides where WM_HOTKEY goes.
// modifiers keeps MOD_KEYUP as registered, so it is masked off when combinations are compared.
struct HotKey {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    int id = 0;
    UINT modifiers = 0;
    UINT vk = 0;
};

struct Devices {
    // Bit 0x80 means the key is down, bit 1 is its toggle state. Left and right modifiers have
    // entries of their own.
    BYTE keys[256] = {};
    std::vector<HotKey> hotKeys;
    std::map<UINT, HotKey> firedDown;  // hot keys whose key is still down
    POINT cursor{};
    bool buttonDown = false;
    HWND lastDown = nullptr;
    DWORD lastDownTime = 0;
    POINT lastDownPoint{};
    HCURSOR cursorShape = nullptr;
    int cursorCount = 0;
    // Numbers the queued stylus entries, so that one can be found again after the lock has been
    // released.
    uint64_t stylusSerial = 0;
};

// Under UserLock.
Devices& Dev() {
    // The object is never freed, so it stays usable for threads still running while static objects
    // are destroyed at exit.
    static Devices* d = new Devices;
    return *d;
}

bool KeyDownIn(const BYTE* keys, int vk) { return (keys[vk] & 0x80) != 0; }

UINT ModifiersOf(const BYTE* keys) {
    UINT m = 0;
    // A modifier counts as held under its generic code or either sided one, since Key marks just
    // the code it was given.
    if (KeyDownIn(keys, VK_SHIFT) || KeyDownIn(keys, VK_LSHIFT) || KeyDownIn(keys, VK_RSHIFT)) m |= MOD_SHIFT;
    if (KeyDownIn(keys, VK_CONTROL) || KeyDownIn(keys, VK_LCONTROL) || KeyDownIn(keys, VK_RCONTROL)) m |= MOD_CONTROL;
    if (KeyDownIn(keys, VK_MENU) || KeyDownIn(keys, VK_LMENU) || KeyDownIn(keys, VK_RMENU)) m |= MOD_ALT;
    if (KeyDownIn(keys, VK_LWIN) || KeyDownIn(keys, VK_RWIN)) m |= MOD_WIN;
    return m;
}

UINT ModifierOfKey(UINT vk) {
    switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: return MOD_SHIFT;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return MOD_CONTROL;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return MOD_ALT;
    case VK_LWIN: case VK_RWIN: return MOD_WIN;
    default: return 0;
    }
}

// Messages carry the generic code of a left or right modifier key.
UINT GenericKey(UINT vk) {
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

void PostHotKey(const HotKey& hk, UINT modifiers) {
    std::shared_ptr<MessageQueue> q;
    if (hk.hwnd) {
        auto w = Lookup(hk.hwnd);
        if (w) q = w->queue;
    } else {
        q = QueueOfThread(hk.threadId);
    }
    // A hot key whose window or thread is gone is dropped silently.
    if (!q || !q->alive) return;
    // The id is widened as a signed value, so a negative id comes through intact. lParam has the
    // modifiers in its low word and the key in its high word.
    q->posted.push_back(MSG{hk.hwnd, WM_HOTKEY, static_cast<WPARAM>(static_cast<intptr_t>(hk.id)),
                            MAKELPARAM(modifiers, hk.vk), GetTickCount(), Dev().cursor});
    q->Wake(QS_HOTKEY | QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

DWORD WakeBits(UINT message) {
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    return message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
}

bool IsStylus(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }

void PostInput(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    InputMessage entry;
    // Used for keys and characters, whose target window is already settled; stylus messages go
    // through QueueStylus.
    entry.msg = MSG{w.hwnd, message, wParam, lParam, GetTickCount(), Dev().cursor};
    w.queue->input.push_back(entry);
    w.queue->Wake(WakeBits(message));
}

// A stylus message for the thread of the window first under the point (or
// the capture); that thread finds its target when it takes messages.
void QueueStylus(Window& w, UINT kind, WPARAM keys, POINT screen) {
    auto& input = w.queue->input;
    // lParam stays 0 for now: client coordinates cannot be computed until Deliver knows the
    // target.
    const MSG msg{w.hwnd, kind, keys, 0, GetTickCount(), screen};
    // Moves not taken yet are merged: only where the stylus is now counts.
    if (kind == WM_MOUSEMOVE && !input.empty() && input.back().hitTest && !input.back().resolving &&
        input.back().msg.message == WM_MOUSEMOVE) {
        // The entry keeps its serial and its place. Only the last entry is considered, so a press
        // between two moves keeps them apart, and one being resolved is left alone because Resolve
        // works from a copy of it.
        input.back().msg = msg;
    } else {
        InputMessage entry;
        entry.msg = msg;
        entry.hitTest = true;
        entry.serial = ++Dev().stylusSerial;
        input.push_back(entry);
    }
    w.queue->Wake(WakeBits(kind));
}

bool Contains(const RECT& rc, POINT pt) {
    // The right and bottom edges lie outside, so adjoining rectangles never both contain a point.
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// Where a stylus message goes once its target is known; `bar` is set for a
// press on a window's frame (its scroll bars take it).
void Deliver(const std::shared_ptr<MessageQueue>& queue, const InputMessage& entry, HWND target, bool captured,
             LRESULT code, HWND& bar) {
    std::lock_guard<std::mutex> lock(UserLock());
    auto& input = queue->input;
    // The lock was free while the target was being found, so old iterators may be invalid and the
    // entry may be gone. The serial finds it again.
    auto it = std::find_if(input.begin(), input.end(), [&](const InputMessage& m) { return m.serial == entry.serial; });
    if (it == input.end()) return;
    const UINT kind = entry.msg.message;
    const POINT pt = entry.msg.pt;
    auto w = Lookup(target);
    // Resolve also uses this branch on purpose, passing HTERROR to remove an entry that a scroll
    // bar takes over.
    if (!w || (!captured && code == HTERROR)) {
        input.erase(it);
        return;
    }
    if (!captured) {
        // A disabled window (the owner of a modal dialog) takes no taps.
        auto root = Lookup(RootOf(target));
        if ((w->style & WS_DISABLED) || !root || (root->style & WS_DISABLED)) {
            input.erase(it);
            return;
        }
    }
    RECT client = ClientScreenRect(*w);
    if (!captured && !Contains(client, pt)) {
        // The target is only noted here; Resolve calls the scroll bar code after this lock is
        // released. Moves and releases over a frame are discarded.
        if (kind == WM_LBUTTONDOWN) bar = target;
        input.erase(it);
        return;
    }
    Devices& d = Dev();
    UINT message = kind;
    if (kind == WM_LBUTTONDOWN) {
        const DWORD now = entry.msg.time;
        // Presses at 1000 ms on (50, 50) and 1400 ms on (53, 46) make a double click: 400 ms
        // apart, 3 and 4 pixels away. The unsigned time difference stays right when the tick count
        // wraps.
        const bool dbl = (w->cls->wc.style & CS_DBLCLKS) && d.lastDown == target &&
                         now - d.lastDownTime <= kDoubleClickMs &&
                         std::abs(pt.x - d.lastDownPoint.x) <= kDoubleClickBox / 2 &&
                         std::abs(pt.y - d.lastDownPoint.y) <= kDoubleClickBox / 2;
        if (dbl) {
            message = WM_LBUTTONDBLCLK;
            // Forgetting the press makes a third quick one count as a new single click.
            d.lastDown = nullptr;
        } else {
            d.lastDown = target;
            d.lastDownTime = now;
            d.lastDownPoint = pt;
        }
    }
    // With capture the point may lie left of or above the client area. The cast to SHORT keeps
    // such values in 16 bits, so -3 travels as 0xFFFD and reads back as -3.
    const int x = pt.x - client.left, y = pt.y - client.top;
    MSG msg{target, message, entry.msg.wParam, MAKELPARAM(static_cast<SHORT>(x), static_cast<SHORT>(y)),
            entry.msg.time, pt};
    if (w->queue == queue) {
        // Rewriting the entry in place keeps its order among the keys and other input in this
        // queue.
        it->msg = msg;
        it->hitTest = false;
        it->resolving = false;
        return;
    }
    // A window of another thread under the point.
    InputMessage moved = *it;
    // The entry was copied first because erasing it ends its life. It joins the end of the other
    // thread's input, and that thread is woken to take it.
    input.erase(it);
    moved.msg = msg;
    moved.hitTest = false;
    moved.resolving = false;
    w->queue->input.push_back(moved);
    w->queue->Wake(WakeBits(message));
}

void Resolve(const std::shared_ptr<MessageQueue>& queue, const InputMessage& entry) {
    // The lock is held only for short stretches below. SendMessage can run a window procedure that
    // calls functions taking UserLock, which is not recursive, so holding it across that call
    // would deadlock.
    const UINT kind = entry.msg.message;
    const POINT pt = entry.msg.pt;
    HWND bar = nullptr;
    HWND tracking = nullptr;
    if (ScrollBarTracking(&tracking)) {
        // A scroll bar thumb or arrow held since this was queued owns it.
        Deliver(queue, entry, nullptr, false, HTERROR, bar);
        ScrollBarMouse(tracking, kind, pt);
        return;
    }
    HWND target = nullptr;
    bool captured;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // A capture handle whose window no longer exists counts as no capture.
        captured = Lookup(Ui().capture) != nullptr;
        if (captured) target = Ui().capture;
    }
    LRESULT code = HTCLIENT;
    if (!captured) {
        target = HitTestWindow(pt, &code);
        bool ask;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto w = Lookup(target);
            // WM_SETCURSOR goes only to enabled windows of this thread; with capture it is not
            // sent at all.
            ask = w && w->threadId == GetCurrentThreadId() && !(w->style & WS_DISABLED) && code != HTERROR;
        }
        if (ask) SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(code, kind));
    }
    // The handler of WM_SETCURSOR may have changed or destroyed windows, so Deliver looks up the
    // target and the queue entry afresh.
    Deliver(queue, entry, target, captured, code, bar);
    if (bar) ScrollBarMouse(bar, kind, pt);
}

void Key(UINT vk, bool up, BYTE scan, bool extended) {
    // The code indexes a table of 256 entries, so higher bits are cut off.
    vk &= 0xFF;
    // The power manager's idle timer (screen lock) follows the user's input.
    oslayer::devicesim::ReportUserActivity();
    std::lock_guard<std::mutex> lock(UserLock());
    Devices& d = Dev();
    // Read before the state changes: it tells a first press from a repeat, both for the toggle bit
    // and for bit 30 of lParam.
    const bool wasDown = KeyDownIn(d.keys, static_cast<int>(vk));
    if (up) {
        d.keys[vk] &= static_cast<BYTE>(~0x80);
    } else {
        if (!wasDown) d.keys[vk] ^= 1;  // toggle state (Caps Lock)
        d.keys[vk] |= 0x80;
    }
    // A modifier key does not count as modifying itself, so a hot key on VK_SHIFT registered
    // without modifiers can match.
    const UINT modifiers = ModifiersOf(d.keys) & ~ModifierOfKey(vk);
    if (!up) {
        for (const HotKey& hk : d.hotKeys) {
            if (hk.vk == vk && (hk.modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) == modifiers) {
                PostHotKey(hk, modifiers);
                // A copy is kept so that the release is recognised even if the registration is
                // removed meanwhile. Returning here keeps the press from the focus window.
                d.firedDown[vk] = hk;
                return;
            }
        }
    } else if (auto it = d.firedDown.find(vk); it != d.firedDown.end()) {
        // Copied out before the erase, which would leave the reference dangling.
        HotKey hk = it->second;
        d.firedDown.erase(it);
        // Only hot keys registered with MOD_KEYUP report the release; for others it continues
        // below as an ordinary key message.
        if (hk.modifiers & MOD_KEYUP) {
            PostHotKey(hk, (hk.modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN)) | MOD_KEYUP);
            return;
        }
    }
    HWND target = Ui().focus ? Ui().focus : Ui().active;
    auto w = Lookup(target);
    if (!w) return;
    const bool alt = (modifiers & MOD_ALT) && !(modifiers & MOD_CONTROL);
    // Alt alone makes system messages, while Ctrl+Alt makes ordinary ones. The Alt key needs its
    // own test because its bit was removed from modifiers above.
    const bool sys = alt || (GenericKey(vk) == VK_MENU && !(modifiers & MOD_CONTROL));
    const UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    // The low word is a repeat count of 1 and the scan code starts at bit 16. The flags follow: 24
    // extended, 29 Alt held, 30 was down before, 31 release. A plain release with scan code 0
    // gives 0xC0000001.
    DWORD lParam = 1u | (static_cast<DWORD>(scan) << 16);
    if (extended) lParam |= 1u << 24;
    if (alt) lParam |= 1u << 29;
    if (up || wasDown) lParam |= 1u << 30;
    if (up) lParam |= 1u << 31;
    // The window gets the generic code, while the key table above keeps left and right apart.
    PostInput(*w, message, GenericKey(vk), static_cast<LPARAM>(lParam));
}

void Mouse(UINT kind, POINT pt) {
    oslayer::devicesim::ReportUserActivity();
    HWND tracking = nullptr;
    // While a scroll bar is being dragged, input goes straight to it and skips the queue. Position
    // and button state are still updated, and the lock is released before ScrollBarMouse is
    // called.
    if (ScrollBarTracking(&tracking)) {
        {
            std::lock_guard<std::mutex> lock(UserLock());
            Dev().cursor = pt;
            Dev().buttonDown = kind == WM_LBUTTONUP ? false : Dev().buttonDown;
        }
        ScrollBarMouse(tracking, kind, pt);
        return;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    Devices& d = Dev();
    d.cursor = pt;
    if (kind == WM_LBUTTONDOWN) d.buttonDown = true;
    if (kind == WM_LBUTTONUP) d.buttonDown = false;
    HWND capture = Lookup(Ui().capture) ? Ui().capture : nullptr;
    auto w = Lookup(capture ? capture : WindowAtLocked(pt));
    if (!w) return;
    // The button state was updated above, so a press carries MK_LBUTTON and a release does not.
    WPARAM keys = d.buttonDown ? MK_LBUTTON : 0;
    const UINT mods = ModifiersOf(d.keys);
    if (mods & MOD_SHIFT) keys |= MK_SHIFT;
    if (mods & MOD_CONTROL) keys |= MK_CONTROL;
    QueueStylus(*w, kind, keys, pt);
}

}  // namespace

namespace oslayer::window {

void ResolveStylusInput(ThreadState& ts) {
    // This copy holds the queue alive through the stretches where the lock is free.
    const std::shared_ptr<MessageQueue> queue = ts.queue;
    // Each round settles the first entry still without a target. The loop normally ends at a
    // return below; the bound stops it if entries keep coming.
    for (int round = 0; round < 10000; ++round) {
        InputMessage entry;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            bool stylusBefore = false;
            auto it = queue->input.begin();
            for (; it != queue->input.end() && !it->hitTest; ++it) {
                stylusBefore = stylusBefore || IsStylus(it->msg.message);
            }
            // A stylus message that already has its target must be taken first, since handling it
            // may change the capture or the windows and so the next target. An entry marked
            // resolving means this is a nested call from a window procedure, which must not
            // resolve it twice.
            if (it == queue->input.end() || it->resolving || stylusBefore) return;
            it->resolving = true;
            entry = *it;
        }
        Resolve(queue, entry);
    }
}

void ForgetHotKeys(HWND hwnd) {
    // The caller holds UserLock. A copy may remain in firedDown, but PostHotKey drops it once the
    // window cannot be found.
    auto& list = Dev().hotKeys;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const HotKey& hk) { return hk.hwnd == hwnd; }), list.end());
}

void ForgetThreadHotKeys(DWORD threadId) {
    auto& list = Dev().hotKeys;
    // Only hot keys without a window are removed here; those tied to a window go with
    // ForgetHotKeys.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const HotKey& hk) { return !hk.hwnd && hk.threadId == threadId; }),
               list.end());
}

namespace input {

void KeyDown(UINT vk) { Key(vk, false, 0, false); }
void KeyUp(UINT vk) { Key(vk, true, 0, false); }

void PressKey(UINT vk, UINT modifiers) {
    // Modifiers go down before the key and come up after it in reverse order, so the key is seen
    // with all of them held.
    if (modifiers & MOD_CONTROL) KeyDown(VK_CONTROL);
    if (modifiers & MOD_ALT) KeyDown(VK_MENU);
    if (modifiers & MOD_SHIFT) KeyDown(VK_SHIFT);
    KeyDown(vk);
    KeyUp(vk);
    if (modifiers & MOD_SHIFT) KeyUp(VK_SHIFT);
    if (modifiers & MOD_ALT) KeyUp(VK_MENU);
    if (modifiers & MOD_CONTROL) KeyUp(VK_CONTROL);
}

void TypeText(const std::wstring& text) {
    // Maps characters to keys and Shift as on a US keyboard. Letters and digits are handled in the
    // loop, where their key codes follow from the character.
    static constexpr struct {
        wchar_t c;
        UINT vk;
        bool shift;
    } kPunctuation[] = {
        {L' ', VK_SPACE, false},   {L'\r', VK_RETURN, false}, {L'\n', VK_RETURN, false}, {L'\t', VK_TAB, false},
        {L'\b', VK_BACK, false},   {L')', '0', true},         {L'!', '1', true},         {L'@', '2', true},
        {L'#', '3', true},         {L'$', '4', true},         {L'%', '5', true},         {L'^', '6', true},
        {L'&', '7', true},         {L'*', '8', true},         {L'(', '9', true},         {L';', VK_OEM_1, false},
        {L':', VK_OEM_1, true},    {L'=', VK_OEM_PLUS, false}, {L'+', VK_OEM_PLUS, true}, {L',', VK_OEM_COMMA, false},
        {L'<', VK_OEM_COMMA, true}, {L'-', VK_OEM_MINUS, false}, {L'_', VK_OEM_MINUS, true},
        {L'.', VK_OEM_PERIOD, false}, {L'>', VK_OEM_PERIOD, true}, {L'/', VK_OEM_2, false}, {L'?', VK_OEM_2, true},
        {L'`', VK_OEM_3, false},   {L'~', VK_OEM_3, true},    {L'[', VK_OEM_4, false},   {L'{', VK_OEM_4, true},
        {L'\\', VK_OEM_5, false},  {L'|', VK_OEM_5, true},    {L']', VK_OEM_6, false},   {L'}', VK_OEM_6, true},
        {L'\'', VK_OEM_7, false},  {L'"', VK_OEM_7, true},
    };
    for (wchar_t c : text) {
        bool caps;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            // Read anew for each character, and the lock is released before PressKey because Key
            // takes it again.
            caps = (Dev().keys[VK_CAPITAL] & 1) != 0;
        }
        if (c >= L'a' && c <= L'z') {
            // Letter keys use the capital's code, so 'a' presses 'A'. With Caps Lock on, Shift
            // reverses it and the result is still lower case.
            PressKey(static_cast<UINT>(c - L'a' + 'A'), caps ? MOD_SHIFT : 0);
            continue;
        }
        if (c >= L'A' && c <= L'Z') {
            // The reverse case: a capital needs Shift only while Caps Lock is off.
            PressKey(static_cast<UINT>(c), caps ? 0 : MOD_SHIFT);
            continue;
        }
        if (c >= L'0' && c <= L'9') {
            PressKey(static_cast<UINT>(c));
            continue;
        }
        bool done = false;
        for (const auto& p : kPunctuation) {
            if (p.c == c) {
                PressKey(p.vk, p.shift ? MOD_SHIFT : 0);
                done = true;
                break;
            }
        }
        if (done) continue;
        // A character with no key in the table, such as a Chinese one, goes to the focus window
        // directly as WM_CHAR. No key state changes and no hot key can fire.
        oslayer::devicesim::ReportUserActivity();
        std::lock_guard<std::mutex> lock(UserLock());
        HWND target = Ui().focus ? Ui().focus : Ui().active;
        if (auto w = Lookup(target)) PostInput(*w, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
}

void MouseDown(int x, int y) { Mouse(WM_LBUTTONDOWN, POINT{x, y}); }
void MouseMove(int x, int y) { Mouse(WM_MOUSEMOVE, POINT{x, y}); }
void MouseUp(int x, int y) { Mouse(WM_LBUTTONUP, POINT{x, y}); }

void Tap(int x, int y) {
    MouseDown(x, y);
    MouseUp(x, y);
}

bool TapWindow(HWND hwnd) {
    POINT pt;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        if (!w) return false;
        // This region excludes visible children and anything covering the window, so the chosen
        // point lies on the window's own client area. With nothing visible there is no tap.
        oslayer::gdi::Region visible = VisibleRegion(*w, true);
        if (visible.Empty()) return false;
        // The middle of the largest visible piece.
        RECT best = visible.Rects().front();
        for (const RECT& rc : visible.Rects()) {
            if ((rc.right - rc.left) * (rc.bottom - rc.top) > (best.right - best.left) * (best.bottom - best.top)) best = rc;
        }
        // The point is settled under the lock, but Tap runs after it is released because Mouse
        // takes it again.
        pt = POINT{(best.left + best.right) / 2, (best.top + best.bottom) / 2};
    }
    Tap(pt.x, pt.y);
    return true;
}

}  // namespace input
}  // namespace oslayer::window

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) {
    Key(vk, (flags & KEYEVENTF_KEYUP) != 0, scan, (flags & KEYEVENTF_EXTENDEDKEY) != 0);
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD, ULONG_PTR) {
    POINT pt;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Button flags without a position act where the cursor already is.
        pt = Dev().cursor;
    }
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        SIZE s = oslayer::gdi::ScreenSize();
        // Absolute positions divide the screen into 65536 steps: on a width of 240, 32768 gives
        // 120 and 65535 gives 239, the last column.
        pt = POINT{static_cast<LONG>(static_cast<uint64_t>(dx & 0xFFFF) * s.cx / 65536),
                   static_cast<LONG>(static_cast<uint64_t>(dy & 0xFFFF) * s.cy / 65536)};
    } else if (flags & MOUSEEVENTF_MOVE) {
        // Relative offsets arrive as unsigned values holding signed numbers, so 0xFFFFFFFF moves
        // by -1.
        pt.x += static_cast<LONG>(dx);
        pt.y += static_cast<LONG>(dy);
    }
    // One call may combine flags; the order move, press, release puts the press at the new
    // position.
    if (flags & MOUSEEVENTF_MOVE) Mouse(WM_MOUSEMOVE, pt);
    if (flags & MOUSEEVENTF_LEFTDOWN) Mouse(WM_LBUTTONDOWN, pt);
    if (flags & MOUSEEVENTF_LEFTUP) Mouse(WM_LBUTTONUP, pt);
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    std::lock_guard<std::mutex> lock(UserLock());
    if (hwnd && !Lookup(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD thread = GetCurrentThreadId();
    auto& list = Dev().hotKeys;
    const UINT mask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
    for (const HotKey& hk : list) {
        // An id is unique per window, or per thread when there is no window. Two threads may
        // therefore use the same id without one.
        const bool same = hk.hwnd == hwnd && hk.id == id && (hwnd || hk.threadId == thread);
        // The combination must be free across all windows and threads; MOD_KEYUP makes no
        // difference. This check precedes the removal below, so a refused call leaves the earlier
        // registration in place.
        if (!same && hk.vk == (vk & 0xFF) && (hk.modifiers & mask) == (modifiers & mask)) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    // Registering an id again replaces its key.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const HotKey& hk) {
                                  return hk.hwnd == hwnd && hk.id == id && (hwnd || hk.threadId == thread);
                              }),
               list.end());
    list.push_back(HotKey{hwnd, thread, id, modifiers, vk & 0xFF});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    std::lock_guard<std::mutex> lock(UserLock());
    const DWORD thread = GetCurrentThreadId();
    auto& list = Dev().hotKeys;
    auto it = std::find_if(list.begin(), list.end(), [&](const HotKey& hk) {
        // The thread matters only when hwnd is null; a window's hot key can be removed from any
        // thread.
        return hk.hwnd == hwnd && hk.id == id && (hwnd || hk.threadId == thread);
    });
    if (it == list.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    list.erase(it);
    return TRUE;
}

SHORT GetKeyState(int vk) {
    vk &= 0xFF;
    BYTE state;
    // Generic codes come from the thread's own table, which follows the messages it has taken.
    // Sided codes such as VK_LSHIFT never appear in those messages, so they are read from the
    // device state.
    if (ThreadState* ts = CurrentIfAny(); ts && GenericKey(static_cast<UINT>(vk)) == static_cast<UINT>(vk)) {
        state = ts->keys[vk];
    } else {
        std::lock_guard<std::mutex> lock(UserLock());
        state = Dev().keys[vk];
    }
    // Bit 0x8000 makes the result negative while the key is down; the low bit is the toggle state.
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

SHORT GetAsyncKeyState(int vk) {
    std::lock_guard<std::mutex> lock(UserLock());
    const BYTE* keys = Dev().keys;
    // This is the state at the moment of the call, whatever the thread has still to take from its
    // queue. Just the down bit is reported.
    bool down = KeyDownIn(keys, vk & 0xFF);
    // A press of the left key marks only VK_LSHIFT, so asking for the generic code must check both
    // sides too.
    if (vk == VK_SHIFT) down = down || KeyDownIn(keys, VK_LSHIFT) || KeyDownIn(keys, VK_RSHIFT);
    if (vk == VK_CONTROL) down = down || KeyDownIn(keys, VK_LCONTROL) || KeyDownIn(keys, VK_RCONTROL);
    if (vk == VK_MENU) down = down || KeyDownIn(keys, VK_LMENU) || KeyDownIn(keys, VK_RMENU);
    return static_cast<SHORT>(down ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> lock(UserLock());
    *pt = Dev().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(UserLock());
    // Only the stored position changes; no move message is queued.
    Dev().cursor = POINT{x, y};
    return TRUE;
}

DWORD GetMessagePos() {
    ThreadState& ts = Current();
    // x goes in the low word and y in the high word, each as a signed 16-bit value, so callers
    // must sign-extend them.
    return static_cast<DWORD>(MAKELONG(static_cast<SHORT>(ts.lastPos.x), static_cast<SHORT>(ts.lastPos.y)));
}

LONG GetMessageTime() { return static_cast<LONG>(Current().lastTime); }

HCURSOR LoadCursor(HINSTANCE, LPCWSTR name) {
    // Only the system's cursors exist; the handle is the cursor's number.
    if (!IsAtomArgument(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> lock(UserLock());
    HCURSOR old = Dev().cursorShape;
    Dev().cursorShape = cursor;
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> lock(UserLock());
    return Dev().cursorShape;
}

int ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> lock(UserLock());
    // The result is the counter after the change, so each hide needs a matching show to return to
    // the earlier value.
    return show ? ++Dev().cursorCount : --Dev().cursorCount;
}

namespace oslayer::window {
// The thread took a key message: its key state follows (GetKeyState).
void TookKeyMessage(ThreadState& ts, const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return;  // characters
    // The table changes as messages are taken, not as keys move. If Ctrl+C was pressed and
    // released before the thread looked, GetKeyState still shows Ctrl down while C is handled.
    const UINT vk = static_cast<UINT>(msg.wParam) & 0xFF;
    if (down) {
        // Repeated downs leave the toggle bit alone, as in Key, so holding Caps Lock flips it
        // once.
        if (!(ts.keys[vk] & 0x80)) ts.keys[vk] ^= 1;
        ts.keys[vk] |= 0x80;
    } else {
        ts.keys[vk] &= static_cast<BYTE>(~0x80);
    }
}
}  // namespace oslayer::window
