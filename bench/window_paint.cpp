// Full repaints per second of a 240 x 320 dialog with twenty standard
// controls, and a cross-thread SendMessage round trip beside a plain
// condition-variable ping-pong in the same run, as a ratio.
// Usage: bench_window_paint [frames] [round trips]
// Runs in a scratch device root unless TERMINAL_ROOT is set.
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "windows.h"

namespace {

// steady_clock cannot be set back or forward, so a clock adjustment during a run leaves the
// measured span intact.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Twenty controls of every kind, laid out in dialog units over the screen
// (160 x 213 units are 240 x 320 pixels with the system font).
constexpr DLGITEMTEMPLATE kItems[] = {
    {100, L"Static", WS_VISIBLE | SS_LEFT, 0, L"运单号 Waybill", 4, 3, 60, 8},
    {101, L"Edit", WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, L"1234567890", 66, 2, 88, 10},
    {102, L"Static", WS_VISIBLE | SS_LEFT, 0, L"密码 Password", 4, 16, 60, 8},
    {103, L"Edit", WS_VISIBLE | ES_PASSWORD | WS_BORDER | WS_TABSTOP, 0, L"secret", 66, 15, 88, 10},
    {104, L"Button", WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 0, L"记住 Remember", 4, 29, 74, 10},
    {105, L"Button", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, L"WLAN", 82, 29, 36, 10},
    {106, L"Button", WS_VISIBLE | BS_AUTORADIOBUTTON, 0, L"GPRS", 120, 29, 36, 10},
    {107, L"ListBox", WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0, L"", 4, 42, 72, 35},
    {108, L"ComboBox", WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, L"", 82, 42, 74, 48},
    {109, L"ComboBox", WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 0, L"", 82, 56, 74, 48},
    {110, L"SysListView32", WS_VISIBLE | LVS_REPORT | WS_BORDER | WS_TABSTOP, 0, L"", 4, 80, 152, 45},
    {111, L"SysTabControl32", WS_VISIBLE | WS_TABSTOP, 0, L"", 4, 128, 152, 21},
    {112, L"msctls_trackbar32", WS_VISIBLE | TBS_HORZ | WS_TABSTOP, 0, L"", 4, 152, 74, 13},
    {113, L"msctls_progress32", WS_VISIBLE | WS_BORDER, 0, L"", 82, 154, 74, 8},
    {114, L"Static", WS_VISIBLE | SS_CENTER, 0, L"状态：正在扫描 Scanning", 4, 168, 152, 8},
    {115, L"Edit", WS_VISIBLE | ES_MULTILINE | WS_BORDER | WS_VSCROLL, 0, L"多行文本\r\nMulti-line text", 4, 178, 152, 18},
    {116, L"Button", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, L"扫描", 4, 198, 36, 11},
    {117, L"Button", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, L"上传", 42, 198, 36, 11},
    {IDOK, L"Button", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, L"确定 OK", 82, 198, 36, 11},
    {IDCANCEL, L"Button", WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, L"取消", 120, 198, 36, 11},
};

// std::size takes the item count from the table, so a row added to kItems reaches the dialog
// without a second edit. The ids in that table are repeated as plain numbers in FillLists (107,
// 108, 110, 111, 113), so renumber both together.
constexpr DLGTEMPLATE kDialog = {
    WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 213, L"", 0, nullptr, kItems, static_cast<UINT>(std::size(kItems))};

// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager; FALSE for the rest leaves
// those messages to the default dialog handling.
INT_PTR DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Counts WM_PAINT of the controls, to show that every frame repaints them all.
long g_paints = 0;
// The procedure each control had before CountingProc replaced it. Entries must outlive the dialog,
// because the controls are still subclassed while DestroyWindow sends them their last messages.
std::map<HWND, WNDPROC> g_procs;

// Counts first and then forwards to the control's former procedure, so the control still draws
// itself and a counted paint costs what a normal one does.
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) ++g_paints;
    return CallWindowProc(g_procs[hwnd], hwnd, msg, wParam, lParam);
}

// Gives the list-like controls rows, columns and tabs, so the repaints have text to draw there.
// SendMessage returns after the control has handled the message, which is why local buffers can be
// passed.
void FillLists(HWND dialog) {
    for (const wchar_t* s : {L"北京", L"上海 Shanghai", L"广州", L"深圳"}) {
        SendDlgItemMessage(dialog, 107, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(dialog, 108, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    SendDlgItemMessage(dialog, 108, CB_SETCURSEL, 0, 0);
    HWND list = GetDlgItem(dialog, 110);
    LVCOLUMN col{};
    // The mask names the members that are valid; the same struct is reused for the second column
    // with a new width and text.
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 110;
    col.pszText = const_cast<LPWSTR>(L"单号");
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
    col.cx = 100;
    col.pszText = const_cast<LPWSTR>(L"City");
    SendMessage(list, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
    for (int r = 0; r < 4; ++r) {
        // Gives 1000000000 for r = 0 up to 1000000003 for r = 3. The string has to live until the
        // insert below returns, since the item holds just a pointer to it.
        std::wstring no = L"100000000" + std::to_wstring(r);
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = no.data();
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    TCITEM tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<LPWSTR>(L"常规");
    SendDlgItemMessage(dialog, 111, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&tab));
    tab.pszText = const_cast<LPWSTR>(L"More");
    SendDlgItemMessage(dialog, 111, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&tab));
    SendDlgItemMessage(dialog, 113, PBM_SETPOS, 50, 0);
}

// Returns frames divided by seconds, so 200 frames in 0.5 s give 400. The result is 0 when the
// dialog cannot be created, which main turns into exit code 1. The count must be above 0, as main
// checks.
double RepaintsPerSecond(int frames) {
    HWND dialog = CreateDialogIndirect(nullptr, &kDialog, nullptr, DialogProc);
    if (!dialog) {
        fprintf(stderr, "cannot create the dialog\n");
        return 0;
    }
    FillLists(dialog);
    int children = 0;
    // Walks the dialog's direct children by sibling order; windows nested inside a control are
    // neither counted nor subclassed.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        ++children;
        // SetWindowLong returns the procedure it replaces, and that is the one CountingProc must
        // call later.
        g_procs[c] = reinterpret_cast<WNDPROC>(
            SetWindowLong(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
    }
    // Paints left over from creating and filling the dialog are done here, before the counter is
    // reset and the clock starts, so they do not count towards the first frame.
    oslayer::window::PaintPending();
    g_paints = 0;
    auto start = std::chrono::steady_clock::now();
    // RDW_UPDATENOW paints before the call returns. Without it the invalid areas of successive
    // rounds would merge, and fewer repaints than frames would be timed.
    for (int i = 0; i < frames; ++i)
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Read before the rectangle query, the printing and the destruction, which keeps their cost
    // out of the result.
    double s = Seconds(start);
    RECT rc;
    GetWindowRect(dialog, &rc);
    // With 20 controls and 200 frames, 4000 counted paints print as 20.0; a lower figure means
    // some controls were not repainted in every frame.
    printf("dialog %ldx%ld with %d controls: %d full repaints in %.3f s (%.1f control paints per frame)\n",
           static_cast<long>(rc.right - rc.left), static_cast<long>(rc.bottom - rc.top), children, frames, s,
           static_cast<double>(g_paints) / frames);
    DestroyWindow(dialog);
    return frames / s;
}

// Answering with wParam + 1 lets the sender feed each answer into the next call and check the
// whole chain by its last value.
LRESULT EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Seconds per SendMessage to a window of another thread.
double SendRoundTrip(int trips) {
    WNDCLASS wc{};
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = L"BenchEcho";
    RegisterClass(&wc);
    // Null means that the window is not ready yet; the owner thread sets it under the mutex.
    HWND target = nullptr;
    std::mutex m;
    std::condition_variable cv;
    // The window belongs to the thread that creates it, so creation, message loop and destruction
    // all have to happen in here for the sends to cross threads.
    std::thread owner([&] {
        HWND hwnd = CreateWindowEx(0, L"BenchEcho", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(m);
            target = hwnd;
        }
        cv.notify_one();
        // GetMessage also serves messages sent from other threads while it waits. It returns 0 for
        // WM_QUIT, which ends the loop.
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
        DestroyWindow(hwnd);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a notification that came before this wait as well as a spurious
        // wake-up.
        cv.wait(lock, [&] { return target != nullptr; });
    }
    DWORD ownerId = GetWindowThreadProcessId(target, nullptr);
    auto start = std::chrono::steady_clock::now();
    WPARAM v = 0;
    // v counts the answered trips: 0 is answered with 1, 1 with 2, and 20000 trips end at 20000. A
    // trip cannot start before the previous answer is back.
    for (int i = 0; i < trips; ++i) v = static_cast<WPARAM>(SendMessage(target, WM_USER, v, 0));
    double s = Seconds(start);
    // WM_QUIT goes to the thread, not to the window. The join must follow before this function
    // returns, because the thread's lambda refers to its locals.
    PostThreadMessage(ownerId, WM_QUIT, 0, 0);
    owner.join();
    if (v != static_cast<WPARAM>(trips)) fprintf(stderr, "SendMessage answered wrongly (%zu)\n", static_cast<size_t>(v));
    return s / trips;
}

// Seconds per round trip of two threads handing a turn back and forth.
double ConditionPingPong(int trips) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // even: ping's turn, odd: pong's
    // Answers an odd turn by making it even. Both sides run the same number of rounds, so neither
    // is left waiting at the end.
    std::thread pong([&] {
        for (int i = 0; i < trips; ++i) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return turn % 2 == 1; });
            ++turn;
            lock.unlock();
            cv.notify_all();
        }
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < trips; ++i) {
        std::unique_lock<std::mutex> lock(m);
        ++turn;
        // Unlocking before the notification spares the woken thread from blocking at once on a
        // mutex still held here.
        lock.unlock();
        cv.notify_all();
        lock.lock();
        // One round takes turn from 0 to 1 here and to 2 in pong, which ends this wait. If pong
        // has already answered, the predicate holds and there is no wait.
        cv.wait(lock, [&] { return turn % 2 == 0; });
    }
    double s = Seconds(start);
    pong.join();
    return s / trips;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 200;
    const int trips = argc > 2 ? atoi(argv[2]) : 20000;
    // atoi gives 0 for text that is no number, so such arguments end here too, and the divisions
    // by frames and trips never see 0.
    if (frames <= 0 || trips <= 0) {
        fprintf(stderr, "usage: bench_window_paint [frames] [round trips]\n");
        return 2;
    }
    // Stays empty when the caller supplied TERMINAL_ROOT, so the clean-up at the end removes just
    // a directory made by this run.
    std::string scratch;
    if (!getenv("TERMINAL_ROOT")) {
        char tmpl[] = "/tmp/bench-window-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        scratch = tmpl;
        setenv("TERMINAL_ROOT", tmpl, 1);
    }
    InitCommonControls();
    double fps = RepaintsPerSecond(frames);
    printf("repaint: %.1f frames/s\n", fps);
    double send = SendRoundTrip(trips);
    double plain = ConditionPingPong(trips);
    printf("cross-thread SendMessage: %.2f us per round trip (%d trips)\n", send * 1e6, trips);
    printf("condition-variable ping-pong: %.2f us per round trip\n", plain * 1e6);
    // A send of 30 us beside a ping-pong of 10 us prints 3.00.
    printf("ratio SendMessage / ping-pong: %.2f\n", plain > 0 ? send / plain : 0.0);
    if (!scratch.empty()) {
        // The error_code overload reports a failed removal without throwing, so the clean-up
        // cannot change the exit code.
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return fps > 0 ? 0 : 1;
}
