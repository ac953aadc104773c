// The screen lock: after the user has left the terminal alone for the set
// time, a full-screen window shows the frozen screen with a padlock and
// swallows taps and keys until the unlock hot key.
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "DeviceInternal.h"
#include "LockResources.h"
#include "ZRDevice.h"
#include "oslayer/devices.h"
#include "oslayer/gdi.h"
#include "oslayer/kernel.h"
#include "oslayer/resource.h"
#include "oslayer/text.h"
#include "oslayer/user.h"

namespace zrdevice {
namespace {

constexpr int kHotKeyId = 0xC001;
// Used by StartScreenLock while unlockKey is 0.
constexpr UINT kDefaultUnlockKey = 116;  // F5
constexpr UINT_PTR kHintTimer = 1;
constexpr UINT kHintMs = 3000;
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kSymbolX = 180;
constexpr int kSymbolY = 240;
constexpr RECT kHintRect = {0, 120, 240, 170};
constexpr COLORREF kHintShadow = 0x336666;
constexpr COLORREF kHintColour = 0x77EEFF;
constexpr LANGID kChinesePrc = 2052;
constexpr size_t kKeyTextMax = 64;
// 2147483 seconds: times 1000 this is 2147483000, which fits an int and stays below INFINITE, so a
// long time-out can't become an endless wait.
constexpr int kMaxSeconds = INT_MAX / 1000;
const wchar_t* const kWindowClass = L"LockWindow";

// Posted by the watcher: the lock window does its drawing on its own thread.
constexpr UINT kLockNow = WM_USER + 1;
// Sent by StopScreenLock, not posted, so that the unlock is normally done before the stop goes on.
// kReactivate is what the window posts to itself.
constexpr UINT kUnlockNow = WM_USER + 2;
constexpr UINT kReactivate = WM_USER + 3;

// Shared by three parties: callers of the exported functions, the watcher thread, and the thread
// that called StartScreenLock, which owns the window. That thread must keep dispatching messages,
// because the posted lock request, the hot key and painting are all handled there. The watcher
// changes nothing here; it only reads and posts.
struct ScreenLock {
    // Recursive because StartScreenLock calls StopScreenLock while holding it, both to restart and
    // to clean up after a failure.
    std::recursive_mutex control;  // start and stop
    // Atomic, as is the next flag: the watcher and IsScreenLocked read them without taking a
    // mutex.
    std::atomic<bool> running{false};
    std::atomic<bool> locked{false};
    bool hintShown = false;
    DWORD timeoutMs = 0;
    bool classRegistered = false;
    HWND window = nullptr;
    bool hotKey = false;
    HANDLE watcher = nullptr;

    // Held across both the null test and SetEvent, so a handle can't be closed between the two.
    std::mutex events;  // the handles other threads set
    HANDLE resetEvent = nullptr;
    HANDLE stopEvent = nullptr;
    // Belongs to the caller: it is signalled here but never closed, and it survives a stop.
    HANDLE callerEvent = nullptr;

    std::mutex key;  // unlock key and its text
    // 0 selects the default key. StartScreenLock reads this when it registers the hot key.
    UINT unlockKey = 0;
    std::wstring keyText;

    // Window-thread state.
    HDC pictureDC = nullptr;
    HBITMAP picture = nullptr;
    // The bitmap the DC was created with; it has to go back in before the picture can be deleted.
    HGDIOBJ pictureOld = nullptr;
    HBITMAP symbol = nullptr;
    HFONT font = nullptr;
    std::wstring hintFormat;
    std::wstring defaultKeyText;
};

ScreenLock& State() {
    static ScreenLock lock;
    return lock;
}

// The same event reports locking and unlocking. Both callers set `locked` first, so a woken thread
// can tell which it was from IsScreenLocked.
void SignalCaller(ScreenLock& s) {
    std::lock_guard<std::mutex> guard(s.events);
    if (s.callerEvent) SetEvent(s.callerEvent);
}

// A missing string gives an empty text; a longer one is cut to 127 characters.
std::wstring LoadText(UINT id) {
    wchar_t buffer[128] = {};
    int n = LoadString(ModuleInstance(), id, buffer, 128);
    return std::wstring(buffer, n > 0 ? size_t(n) : 0);
}

// Blends the padlock into the frozen picture with its own alpha, on 32-bit
// copies of both areas.
void BlendSymbol(ScreenLock& s) {
    if (!s.symbol) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kLockSymbolSize;
    info.bmiHeader.biHeight = -kLockSymbolSize;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel is one uint32_t and rows have no padding, so the loop below can run over
    // the square with a single index.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* screenBits = nullptr;
    void* symbolBits = nullptr;
    HBITMAP screenCopy = CreateDIBSection(s.pictureDC, &info, DIB_RGB_COLORS, &screenBits, nullptr, 0);
    HBITMAP symbolCopy = CreateDIBSection(s.pictureDC, &info, DIB_RGB_COLORS, &symbolBits, nullptr, 0);
    HDC screenDC = CreateCompatibleDC(s.pictureDC);
    HDC symbolDC = CreateCompatibleDC(s.pictureDC);
    HDC sourceDC = CreateCompatibleDC(s.pictureDC);
    if (screenCopy && symbolCopy && screenDC && symbolDC && sourceDC) {
        HGDIOBJ oldScreen = SelectObject(screenDC, screenCopy);
        HGDIOBJ oldSymbol = SelectObject(symbolDC, symbolCopy);
        HGDIOBJ oldSource = SelectObject(sourceDC, s.symbol);
        BitBlt(screenDC, 0, 0, kLockSymbolSize, kLockSymbolSize, s.pictureDC, kSymbolX, kSymbolY, SRCCOPY);
        BitBlt(symbolDC, 0, 0, kLockSymbolSize, kLockSymbolSize, sourceDC, 0, 0, SRCCOPY);
        auto* screen = static_cast<uint32_t*>(screenBits);
        const auto* symbol = static_cast<const uint32_t*>(symbolBits);
        for (int i = 0; i < kLockSymbolSize * kLockSymbolSize; ++i) {
            // The symbol's top byte is its alpha; its colours are not premultiplied, as the blend
            // multiplies them itself.
            uint32_t alpha = symbol[i] >> 24;
            uint32_t blended = screen[i] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t under = (screen[i] >> shift) & 0xFF;
                uint32_t over = (symbol[i] >> shift) & 0xFF;
                // Example: under 100, over 200, alpha 128 gives (100 * 127 + 200 * 128) / 256 =
                // 149. The largest possible result is 255 * 255 / 256 = 254, so no channel spills
                // into the next.
                blended |= ((under * (255 - alpha) + over * alpha) / 256) << shift;
            }
            screen[i] = blended;
        }
        BitBlt(s.pictureDC, kSymbolX, kSymbolY, kLockSymbolSize, kLockSymbolSize, screenDC, 0, 0, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old ones go back
        // before the clean-up.
        SelectObject(screenDC, oldScreen);
        SelectObject(symbolDC, oldSymbol);
        SelectObject(sourceDC, oldSource);
    }
    // Each handle is tested by itself, since any of the five creations may have failed.
    if (sourceDC) DeleteDC(sourceDC);
    if (symbolDC) DeleteDC(symbolDC);
    if (screenDC) DeleteDC(screenDC);
    if (symbolCopy) DeleteObject(symbolCopy);
    if (screenCopy) DeleteObject(screenCopy);
}

// Also runs when there is no picture; the handles are left null, so a second call does nothing.
void ReleasePicture(ScreenLock& s) {
    if (s.pictureDC) {
        SelectObject(s.pictureDC, s.pictureOld);
        DeleteDC(s.pictureDC);
    }
    if (s.picture) DeleteObject(s.picture);
    s.pictureDC = nullptr;
    s.picture = nullptr;
    s.pictureOld = nullptr;
}

// On the lock window's thread.
void Lock(ScreenLock& s) {
    // A posted kLockNow can arrive after a stop, or after the hot key has already locked. Locking
    // twice would copy the lock window itself into the picture.
    if (!s.running || s.locked || !s.window) return;
    SipShowIM(SIPF_OFF);
    ReleasePicture(s);
    HDC screen = GetDC(nullptr);
    s.pictureDC = CreateCompatibleDC(screen);
    s.picture = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    // Without a picture the lock still goes ahead; only the frozen image is lost.
    if (s.pictureDC && s.picture) {
        s.pictureOld = SelectObject(s.pictureDC, s.picture);
        // Must come before the window is shown, or the copy would contain the lock window and not
        // the user's screen.
        BitBlt(s.pictureDC, 0, 0, kScreenWidth, kScreenHeight, screen, 0, 0, SRCCOPY);
        BlendSymbol(s);
    }
    ReleaseDC(nullptr, screen);
    SetWindowPos(s.window, HWND_TOPMOST, 0, 0, kScreenWidth, kScreenHeight, SWP_SHOWWINDOW);
    ShowWindow(s.window, SW_SHOW);
    SetForegroundWindow(s.window);
    InvalidateRect(s.window, nullptr, FALSE);
    s.locked = true;
    SignalCaller(s);
}

// On the lock window's thread.
void Unlock(ScreenLock& s) {
    // Cleared before hiding: the window loses activation when hidden, and WM_ACTIVATE would
    // otherwise ask for it back.
    s.locked = false;
    if (s.window) {
        KillTimer(s.window, kHintTimer);
        s.hintShown = false;
        ShowWindow(s.window, SW_HIDE);
    }
    ReleasePicture(s);
    SignalCaller(s);
}

void PaintLockWindow(ScreenLock& s, HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (s.pictureDC) BitBlt(hdc, 0, 0, kScreenWidth, kScreenHeight, s.pictureDC, 0, 0, SRCCOPY);
    if (s.hintShown) {
        std::wstring keyText;
        {
            std::lock_guard<std::mutex> guard(s.key);
            // Copied under the mutex so that it isn't held while drawing.
            keyText = s.keyText;
        }
        if (keyText.empty()) keyText = s.defaultKeyText;
        std::wstring hint = oslayer::text::Format(s.hintFormat.c_str(), keyText.c_str());
        HGDIOBJ oldFont = s.font ? SelectObject(hdc, s.font) : nullptr;
        SetBkMode(hdc, TRANSPARENT);
        RECT rc = kHintRect;
        // The shadow goes first, at the rectangle itself; the bright text then covers it one pixel
        // up and to the left.
        SetTextColor(hdc, kHintShadow);
        DrawText(hdc, hint.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK);
        rc = kHintRect;
        OffsetRect(&rc, -1, -1);
        SetTextColor(hdc, kHintColour);
        DrawText(hdc, hint.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK);
        if (oldFont) SelectObject(hdc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

// WM_CREATE arrives inside CreateWindowEx, before `window` is assigned, so the handlers use hwnd
// where they can.
LRESULT LockWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ScreenLock& s = State();
    switch (msg) {
        case WM_CREATE:
            s.symbol = LoadBitmap(ModuleInstance(), MAKEINTRESOURCE(kLockSymbolBitmap));
            s.font = CreateFont(20, 0, 0, 0, FW_HEAVY, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
            s.hintFormat =
                LoadText(GetUserDefaultLangID() == kChinesePrc ? kHintChineseString : kHintEnglishString);
            s.defaultKeyText = LoadText(kDefaultKeyString);
            return 0;
        case WM_DESTROY:
            if (s.symbol) DeleteObject(s.symbol);
            if (s.font) DeleteObject(s.font);
            s.symbol = nullptr;
            s.font = nullptr;
            return 0;
        case WM_PAINT: PaintLockWindow(s, hwnd); return 0;
        // Claims the background is erased, which avoids a flash before WM_PAINT copies the picture
        // over it.
        case WM_ERASEBKGND: return 1;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
            if (s.locked) {
                if (!s.hintShown) {
                    s.hintShown = true;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
                // Setting the same timer again restarts it, so the hint goes 3 seconds after the
                // last tap or key, not the first.
                SetTimer(hwnd, kHintTimer, kHintMs, nullptr);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kHintTimer) {
                // Window timers repeat until killed; this one should fire once. The repaint then
                // covers the hint with the picture.
                KillTimer(hwnd, kHintTimer);
                s.hintShown = false;
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_HOTKEY:
            if (static_cast<int>(wParam) == kHotKeyId) {
                // The hot key works both ways: on an unlocked screen it locks at once, without
                // waiting for the time-out.
                if (s.locked)
                    Unlock(s);
                else
                    Lock(s);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // Posted: activating again while the activation moves would nest.
            if (LOWORD(wParam) == WA_INACTIVE && s.locked) PostMessage(hwnd, kReactivate, 0, 0);
            break;
        case kReactivate:
            if (s.locked) SetActiveWindow(hwnd);
            return 0;
        case kLockNow: Lock(s); return 0;
        case kUnlockNow:
            // Unlock signals the caller's event even if nothing was locked, so the test belongs
            // here.
            if (s.locked) Unlock(s);
            return 0;
        default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Waits for inactivity, then for the time-out; posts the lock to the window.
DWORD WatcherMain(LPVOID) {
    ScreenLock& s = State();
    HANDLE active = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_ACTIVE_EVENT);
    HANDLE inactive = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_INACTIVE_EVENT);
    // These copies stay valid for the thread's life, because StopScreenLock joins it before
    // closing the events.
    HANDLE stop = s.stopEvent;
    HANDLE reset = s.resetEvent;
    if (active && inactive) {
        for (;;) {
            // The stop event comes first in each array, so it wins when several events are
            // signalled together.
            HANDLE idle[2] = {stop, inactive};
            if (WaitForMultipleObjects(2, idle, FALSE, INFINITE) != WAIT_OBJECT_0 + 1 || !s.running) break;
            HANDLE counting[3] = {stop, reset, active};
            DWORD woke;
            do {
                // Every reset starts the full time again: with 60 seconds set and a reset after
                // 50, the lock comes at 110. Activity ends the count and sends the outer loop back
                // to waiting for inactivity.
                woke = WaitForMultipleObjects(3, counting, FALSE, s.timeoutMs);
            } while (woke == WAIT_OBJECT_0 + 1 && s.running);
            if (woke == WAIT_OBJECT_0 || !s.running) break;
            if (woke == WAIT_TIMEOUT) {
                if (!s.locked) PostMessage(s.window, kLockNow, 0, 0);
                // Waits for the user to come back before counting again; otherwise an idle
                // terminal would time out over and over.
                HANDLE back[2] = {stop, active};
                if (WaitForMultipleObjects(2, back, FALSE, INFINITE) != WAIT_OBJECT_0 + 1 || !s.running) break;
            } else if (woke != WAIT_OBJECT_0 + 2) {
                break;
            }
        }
    }
    if (active) CloseHandle(active);
    if (inactive) CloseHandle(inactive);
    return 0;
}

bool OnWindowThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

}  // namespace
}  // namespace zrdevice

using namespace zrdevice;

ZRDEVICE_API int StopScreenLock() {
    Trace(L"StopScreenLock  \r\n");
    ScreenLock& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.control);
    if (s.locked) {
        // The window's own thread does the unlocking, since it owns the timer and the picture. The
        // wait is bounded, so a hung window can't block the stop for good. When already on that
        // thread, or without a window, Unlock is called directly.
        if (s.window && !OnWindowThread(s.window)) {
            DWORD_PTR result = 0;
            SendMessageTimeout(s.window, kUnlockNow, 0, 0, SMTO_ABORTIFHUNG, kCloseWaitMs, &result);
        } else {
            Unlock(s);
        }
    }
    // Cleared before the watcher is woken, since it checks this after its waits; it also makes
    // Lock ignore a kLockNow still in the queue.
    s.running = false;
    if (s.hotKey) {
        UnregisterHotKey(s.window, kHotKeyId);
        s.hotKey = false;
    }
    if (s.watcher) {
        SetEvent(s.stopEvent);
        // Can't deadlock even on the window's thread: the watcher posts its messages and never
        // waits for the window.
        WaitForSingleObject(s.watcher, INFINITE);
        CloseHandle(s.watcher);
        s.watcher = nullptr;
    }
    {
        // ScreenLockTimerReset doesn't take `control`, so this mutex is what keeps it off a closed
        // handle.
        std::lock_guard<std::mutex> events(s.events);
        if (s.resetEvent) CloseHandle(s.resetEvent);
        if (s.stopEvent) CloseHandle(s.stopEvent);
        s.resetEvent = nullptr;
        s.stopEvent = nullptr;
    }
    if (s.window) {
        DestroyOwnedWindow(s.window);
        s.window = nullptr;
    }
    s.classRegistered = false;
    // Comes after the window is destroyed, as a class with a live window can't be unregistered.
    // The result is 0 if no class was registered, for example when the lock was never started.
    return UnregisterClass(kWindowClass, ModuleInstance());
}

ZRDEVICE_API int StartScreenLock(int seconds) {
    Trace(L"StartScreenLock  \r\n");
    // Negative times and times whose milliseconds overflow are refused too.
    if (seconds <= 0 || seconds > kMaxSeconds) return 0;
    ScreenLock& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.control);
    // Starting again replaces the running lock, so the new time and unlock key take effect.
    if (s.running || s.window || s.classRegistered) StopScreenLock();

    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LockWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kWindowClass;
    bool ok = RegisterClass(&wc) != 0;
    s.classRegistered = ok;
    if (ok) {
        s.window = CreateWindowEx(0, kWindowClass, L"", WS_POPUP, 0, 0, kScreenWidth, kScreenHeight, nullptr, nullptr,
                                  ModuleInstance(), nullptr);
        ok = s.window != nullptr;
    }
    if (ok) {
        UINT key;
        {
            std::lock_guard<std::mutex> keyGuard(s.key);
            key = s.unlockKey ? s.unlockKey : kDefaultUnlockKey;
        }
        ok = RegisterHotKey(s.window, kHotKeyId, 0, key) != FALSE;
        s.hotKey = ok;
    }
    if (ok) {
        // Both events reset themselves: one reset restarts the count once, where a manual-reset
        // event would keep the watcher's inner loop spinning.
        std::lock_guard<std::mutex> events(s.events);
        // Made before the watcher runs, so that a stop or reset never misses it.
        s.resetEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        s.stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        ok = s.resetEvent && s.stopEvent;
    }
    if (ok) {
        // The time and `running` must be set before the thread exists: the watcher reads the time
        // without a lock and quits as soon as it finds `running` false.
        s.timeoutMs = static_cast<DWORD>(seconds) * 1000;
        s.running = true;
        s.locked = false;
        s.watcher = CreateThread(nullptr, 0, WatcherMain, nullptr, 0, nullptr);
        ok = s.watcher != nullptr;
    }
    if (!ok) {
        // Undoes a start that failed at any step, since each part is tested before it is released.
        StopScreenLock();
        return 0;
    }
    return 1;
}

ZRDEVICE_API void ScreenLockTimerReset() {
    ScreenLock& s = State();
    std::lock_guard<std::mutex> events(s.events);
    if (s.running && s.resetEvent) SetEvent(s.resetEvent);
}

ZRDEVICE_API int IsScreenLocked() { return State().locked ? 1 : 0; }

ZRDEVICE_API int SetScreenLockEvent(HANDLE event) {
    ScreenLock& s = State();
    std::lock_guard<std::mutex> events(s.events);
    s.callerEvent = event;
    return 1;
}

ZRDEVICE_API int SetScreenLockHotkey(int virtualKey, const wchar_t* keyText) {
    ScreenLock& s = State();
    std::lock_guard<std::mutex> guard(s.key);
    // Zero and negative keys go back to the default.
    s.unlockKey = virtualKey > 0 ? static_cast<UINT>(virtualKey) : 0;
    // Reads at most 64 characters, so longer texts are cut; a null text makes the hint use the
    // default key name.
    s.keyText = keyText ? std::wstring(keyText, wcsnlen(keyText, kKeyTextMax)) : std::wstring();
    return 1;
}
