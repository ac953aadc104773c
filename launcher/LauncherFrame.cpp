// The launcher's frame window: creates the platform's main frame inside it,
// keeps it sized to the client area, and ends the run when it closes.
#include "LauncherStart.h"
#include "UpdFileUtils.h"
#include "oslayer/automation.h"
#include "oslayer/liveview.h"

namespace launcher {
namespace {

constexpr UINT kExitCommand = 57665;
constexpr UINT_PTR kLiveViewTimer = 1;

// The one instance behind State(), shared by the window procedure and RunFrame. platform holds our
// single reference until ReleasePlatform nulls it; platformFrame stays null until the platform has
// made its frame.
struct FrameState {
    IZrPlatformFrame* platform = nullptr;
    HWND platformFrame = nullptr;
    bool liveViewSeen = false;
};

FrameState& State() {
    static FrameState state;
    return state;
}

void FitClient(HWND hwnd) {
    FrameState& st = State();
    if (!st.platformFrame) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    MoveWindow(st.platformFrame, 0, 0, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

// Runs inside CreateWindowEx. It returns 0 on failure too: -1 would destroy the window and make
// CreateWindowEx return null, whereas this way the message box is shown and the posted WM_CLOSE
// ends the run through the normal loop.
LRESULT OnCreate(HWND hwnd) {
    FrameState& st = State();
    st.platformFrame = nullptr;
    st.platform = EnsurePlatformRegistered();
    if (st.platform) {
        HWND frame = nullptr;
        if (SUCCEEDED(st.platform->CreateFrame(hwnd, &frame)) && frame) {
            st.platformFrame = frame;
            FitClient(hwnd);
            return 0;
        }
        // Nulls st.platform as well, so the release at the end of RunFrame then has nothing left
        // to do.
        ReleasePlatform(st.platform);
    }
    MessageBox(hwnd, kCreateFailedText, nullptr, MB_ICONINFORMATION | MB_OK);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            // A person closing the live view ends the terminal it shows.
            SetTimer(hwnd, kLiveViewTimer, 500, nullptr);
            return OnCreate(hwnd);
        case WM_SIZE:
            FitClient(hwnd);
            return 0;
        case WM_TIMER:
            if (wParam == kLiveViewTimer) {
                bool running = oslayer::liveview::Running();
                // Latches once the live view has been seen. Before that, a false Running() does
                // not close the window, so a run with no live view, or with one still starting,
                // goes on.
                if (running) State().liveViewSeen = true;
                else if (State().liveViewSeen) PostMessage(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == kExitCommand) {
                PostMessage(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case WM_DESTROY:
            KillTimer(hwnd, kLiveViewTimer);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    // WM_CLOSE has no case of its own: the default handling destroys the window, and WM_DESTROY
    // then posts the quit message that ends the loop in RunFrame.
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

int RunFrame(int showCommand) {
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = kFrameClass;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, kFrameClass, kFrameClass, WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                               wc.hInstance, nullptr);
    if (!hwnd) return 0;
    ShowWindow(hwnd, showCommand);
    UpdateWindow(hwnd);
    MSG msg{};
    // GetMessage gives 0 for WM_QUIT and -1 on an error; the test for > 0 stops on both.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Must come before LauncherMain calls CoUninitialize, since the platform is a COM object.
    ReleasePlatform(State().platform);
    State().platformFrame = nullptr;
    return (int)msg.wParam;
}

}  // namespace

int LauncherMain(int showCommand) {
    HANDLE first = nullptr;
    HRESULT hr = ActivatePreviousInstance(&first);
    if (hr == S_FALSE) return 1;
    if (FAILED(hr)) return (int)hr;
    // An update cut short (the updater killed while replacing files) is
    // completed first, so the system never starts on a mix of versions.
    updater::files::FinishPendingReplace(LauncherFolder());
    if (LaunchUpdaterIfDue()) return 0;
    // ActivatePreviousInstance can return S_OK with another copy still running, when that copy
    // showed no window during its tries. This second mutex stops the start in that case.
    // GetLastError has to be read before any other call, as CreateMutex also returns a valid
    // handle for an existing name.
    HANDLE run = CreateMutex(nullptr, TRUE, kRunMutex);
    if (!run || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (run) CloseHandle(run);
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    InitCommonControlsEx(&icc);
    // The terminal is driven through its automation socket and, with a
    // display, the live view.
    oslayer::automation::StartServer();
    oslayer::liveview::StartIfAsked();
    int result = RunFrame(showCommand);
    oslayer::liveview::Stop();
    oslayer::automation::StopServer();
    CoUninitialize();
    ReleaseMutex(run);
    CloseHandle(run);
    if (first) CloseHandle(first);
    return result;
}

}  // namespace launcher
