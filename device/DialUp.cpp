// GPRS dial-up: asynchronous RAS dialling with a notification window on a
// dial thread of its own, hang-up and the list of active connections.
#include "DialUp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "DeviceInternal.h"
#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/message.h"

namespace zrdevice {
namespace {

// Also the key for unregistering, so the dial thread can remove the class with the name and module
// handle alone.
constexpr const wchar_t* kDialWindowClass = L"RasDialWnd";
constexpr const wchar_t* kDialWindowCaption = L"This is a lame static window";
constexpr DWORD kMaxConnections = 16;
constexpr DWORD kMinimumLimitSeconds = 10;
constexpr DWORD kWindowWaitMs = 10000;
constexpr DWORD kDialThreadJoinMs = 3000;
constexpr DWORD kHangUpPollMs = 100;
// Counts only the pauses between polls: 10000 / 100 gives 100 of them before HangUp gives up.
constexpr DWORD kHangUpLimitMs = 10000;

// What the caller and its dial thread share; it outlives the thread.
struct DialContext {
    HANDLE ready = nullptr;      // the window exists (or could not be made)
    HANDLE connected = nullptr;  // RASCS_Connected arrived
    HANDLE failed = nullptr;     // RASCS_Disconnected arrived
    // Written by the dial thread and read by the caller, which may look before the window exists;
    // hence atomic.
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> abandoned{false};  // the caller stopped waiting for the window
    DWORD error = 0;                     // the dial thread's own
};

// Runs on the dial thread and turns RAS notifications into the two events Dial waits for.
// Intermediate dial states only update the error; connected and disconnected also destroy the
// window, which ends the message loop.
LRESULT DialWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_CREATE has stored the pointer, so the cases below
    // check it.
    auto* context = reinterpret_cast<DialContext*>(GetWindowLong(hwnd, GWL_USERDATA));
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
            SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            return 0;
        }
        case WM_RASDIALEVENT:
            if (!context) return 0;
            // lParam is the RAS error, 0 for none. Only non-zero values are kept, so a later
            // notification without an error does not wipe the cause.
            if (lParam) context->error = static_cast<DWORD>(lParam);
            if (wParam == RASCS_Connected) {
                SetEvent(context->connected);
                DestroyWindow(hwnd);
            } else if (wParam == RASCS_Disconnected) {
                SetEvent(context->failed);
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_DESTROY:
            // The error travels as the WM_QUIT code, becomes the thread's exit code and is read by
            // Dial after the join.
            PostQuitMessage(context ? static_cast<int>(context->error) : 0);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// The dial thread: a window for the dial's notifications and its message
// loop; the exit code is the dial's error.
DWORD DialThread(LPVOID param) {
    auto* context = static_cast<DialContext*>(param);
    WNDCLASS wc{};
    wc.lpfnWndProc = DialWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kDialWindowClass;
    RegisterClass(&wc);  // may be there from an earlier dial
    HWND window = CreateWindowEx(0, kDialWindowClass, kDialWindowCaption, WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                 ModuleInstance(), context);
    // Stored before the ready event is set, because the caller reads it as soon as that wait
    // succeeds.
    context->window = window;
    // Set even when no window could be made, so the caller learns of it at once instead of waiting
    // the full 10 seconds.
    SetEvent(context->ready);
    if (!window) return GetLastError();
    // The order matters: this thread stores the window and then reads the flag, while the caller
    // sets the flag and then reads the window. Whichever comes second sees the other's write, so
    // the window cannot be left open with nobody to close it.
    if (context->abandoned) {
        DestroyWindow(window);
        UnregisterClass(kDialWindowClass, ModuleInstance());
        return ERROR_OPERATION_ABORTED;
    }
    MSG msg{};
    // GetMessage returns 0 for WM_QUIT and -1 on an error; both must end the loop.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    UnregisterClass(kDialWindowClass, ModuleInstance());
    return msg.message == WM_QUIT ? static_cast<DWORD>(msg.wParam) : context->error;
}

// The target must have RAS_MaxEntryName + 1 characters. A longer name is cut, and the last place
// is always terminated because wcsncpy does not do so for a name that fills the room.
void CopyEntryName(WCHAR* to, const wchar_t* entry) {
    wcsncpy(to, entry, RAS_MaxEntryName);
    to[RAS_MaxEntryName] = 0;
}

// The active connection of that exact entry name, or null.
HRASCONN FindConnection(const wchar_t* entry) {
    RASCONN connections[kMaxConnections] = {};
    for (RASCONN& c : connections) c.dwSize = sizeof(RASCONN);
    DWORD bytes = sizeof connections, count = 0;
    // A failed enumeration is treated like having no connection.
    if (RasEnumConnections(connections, &bytes, &count) != 0) return nullptr;
    // Keeps the loop inside the array whatever count is reported.
    count = std::min(count, kMaxConnections);
    for (DWORD i = 0; i < count; ++i) {
        RASCONN& c = connections[i];
        c.szEntryName[RAS_MaxEntryName] = 0;
        if (std::wstring_view(c.szEntryName) == entry) return c.hrasconn;
    }
    return nullptr;
}

// Copes with a partly filled context, as after a failed CreateEvent. Call it only when no dial
// thread is running, since that thread signals these handles.
void CloseAll(DialContext& context) {
    for (HANDLE* h : {&context.ready, &context.connected, &context.failed}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

}  // namespace

// Takes no lock, so the state can be asked while another thread is dialling or hanging up. A null
// entry counts as not active.
bool DialUpActive(const wchar_t* entry) { return entry && FindConnection(entry); }

// Works in stages: start the dial thread, wait for its window, dial with that window as notifier,
// wait for the outcome, then end the thread and clean up. The area lock is held throughout, so a
// HangUp from another thread waits until the dial is over.
bool Dial(const wchar_t* entry, DWORD limitSeconds) {
    AreaGuard guard(AreaLock(Area::DialUp));
    if (!entry) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (FindConnection(entry)) return true;

    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    CopyEntryName(params.szEntryName, entry);
    BOOL passwordStored = FALSE;
    RasGetEntryDialParams(nullptr, &params, &passwordStored);  // the phone book has the credentials

    DialContext context;
    // The events stay set once signalled, so a notification that arrives before the wait begins is
    // not lost.
    context.ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    context.connected = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    context.failed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    if (context.ready && context.connected && context.failed)
        thread = CreateThread(nullptr, 0, DialThread, &context, 0, nullptr);
    if (!thread) {
        explicit_bzero(&params, sizeof params);
        CloseAll(context);
        return false;
    }

    HWND window = nullptr;
    if (WaitForSingleObject(context.ready, kWindowWaitMs) == WAIT_OBJECT_0) {
        window = context.window;
    } else {
        Trace(L"ConnectGprs: gave up waiting for the dial window\r\n");
        // Either the thread sees this and ends, or its window is there to be closed.
        context.abandoned = true;
        if (HWND late = context.window) PostMessage(late, WM_CLOSE, 0, 0);
    }

    HRASCONN connection = nullptr;
    DWORD waited = WAIT_FAILED;
    DWORD dialError = 0;
    if (window) {
        // With a notifier window RasDial returns once the dial has started; 0 means only that, and
        // the outcome comes through the events.
        dialError = RasDial(nullptr, nullptr, &params, RASDIAL_NOTIFIER_HWND, window, &connection);
        if (dialError == 0) {
            HANDLE events[] = {context.connected, context.failed};
            // Index 0 is connected, index 1 failed. A limit of 90 waits 90000 ms; a limit of 3 is
            // raised to 10 and waits 10000 ms.
            waited = WaitForMultipleObjects(2, events, FALSE, std::max(limitSeconds, kMinimumLimitSeconds) * 1000);
        }
    }
    explicit_bzero(&params, sizeof params);  // the credentials stay no longer than needed

    // The window belongs to the dial thread: it closes it and its loop ends.
    if (window) PostMessage(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(thread, kDialThreadJoinMs) == WAIT_TIMEOUT) {
        Trace(L"ConnectGprs: the dial thread is slow to end, still waiting\r\n");
        // The context lives on this stack frame and the thread uses it to the end, so returning or
        // closing the events earlier would leave it with dead memory and handles.
        WaitForSingleObject(thread, INFINITE);
    }
    DWORD threadError = 0;
    GetExitCodeThread(thread, &threadError);
    CloseHandle(thread);
    CloseAll(context);

    // Only the connected event gives WAIT_OBJECT_0; the failed event gives one more, and a timeout
    // or a dial never started gives other values.
    if (waited == WAIT_OBJECT_0) return true;
    // RAS can hand out a connection handle even for a dial that failed, and it must be hung up to
    // free the port.
    if (connection) RasHangUp(connection);
    // The most specific cause wins: RasDial's own error, then the one the dial thread reported,
    // then the wait result. A timeout without any reported error therefore gives WAIT_TIMEOUT,
    // 258. It is set last, so the cleanup calls cannot overwrite it.
    SetLastError(dialError ? dialError : threadError ? threadError : waited);
    return false;
}

// Does nothing for a null entry or one that is not connected. It reports no result, so a caller
// who needs certainty has to ask DialUpActive afterwards.
void HangUp(const wchar_t* entry) {
    AreaGuard guard(AreaLock(Area::DialUp));
    if (!entry) return;
    HRASCONN connection = FindConnection(entry);
    if (!connection) return;
    RasHangUp(connection);
    for (DWORD waited = 0;; waited += kHangUpPollMs) {
        RASCONNSTATUS status{};
        status.dwSize = sizeof status;
        // RasHangUp returns before the line is down. The handle turning invalid is the sign that
        // the connection is gone, and leaving earlier could disturb a following dial.
        if (RasGetConnectStatus(connection, &status) == ERROR_INVALID_HANDLE) return;
        if (waited >= kHangUpLimitMs) {
            Trace(L"DisConnectGprs: gave up waiting for the connection to go\r\n");
            return;
        }
        Sleep(kHangUpPollMs);
    }
}

}  // namespace zrdevice

using zrdevice::Trace;

ZRDEVICE_API int GetGprsStatus(const wchar_t* entry) {
    Trace(L"GetGprsStatus  \r\n");
    return zrdevice::DialUpActive(entry) ? 1 : 0;
}

// Blocks the calling thread until the dial is decided. It returns 1 also when the entry was
// already connected; after a 0, GetLastError has the cause.
ZRDEVICE_API int ConnectGprs(const wchar_t* entry) {
    Trace(L"ConnectGprs  \r\n");
    return zrdevice::Dial(entry, zrdevice::kDialLimitSeconds) ? 1 : 0;
}

ZRDEVICE_API void DisConnectGprs(const wchar_t* entry) {
    Trace(L"DisConnectGprs  \r\n");
    zrdevice::HangUp(entry);
}
