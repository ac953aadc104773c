/*
 * Runs the frame window: it docks views, lays them out and passes messages on. Proc finds the
 * object for a window and Handle sends each message to a band, to the top view of m_stack or to
 * the owner through m_events. Docking and ending views change m_stack and m_bands first, then
 * Layout places the windows and ShowTop shows the new top with its title. Views can be destroyed
 * without the frame being told, so handles are tested with Alive or cleared by Prune before use.
 * From WM_DESTROY on, m_closing stops docking and forwarding, while message texts are still freed.
 */
#include "MainFrame.h"

#include <algorithm>
#include <vector>

#include "HostWindow.h"
#include "ZrMessageDef.h"

namespace {

constexpr const wchar_t* kFrameClass = L"ZrPlatformFrame";
// Private messages of the frame window.
constexpr UINT kCallMessage = WM_USER + 0x7F0;
constexpr UINT_PTR kWaitTimer = 1;

constexpr COLORREF kBandColour = RGB(56, 60, 100);

// Lives on the stack of the thread waiting in OnFrameThread. The preset result is what that caller
// gets if the frame goes away before it handles the message.
struct FrameCall {
    const std::function<HRESULT()>* call;
    HRESULT result = E_UNEXPECTED;
};

bool Alive(HWND hwnd) { return hwnd && IsWindow(hwnd); }

// The log's wait texts come as BSTR copies.
bool WaitKindHasText(WPARAM kind) {
    // This list decides in Proc, OnWaitCommand and FreeQueuedTexts whether lParam is freed. A text
    // kind left out would leak, and a kind whose lParam is no BSTR must stay out, since
    // SysFreeString would be given it.
    return kind == WAIT_CAPTION || kind == WAIT_LINE_INFO || kind == WAIT_LINE_DEBUG || kind == WAIT_LINE_DATA ||
           kind == WAIT_LINE_ERROR;
}

// The tag in the high word marks a notification whose lParam is a BSTR that the frame frees.
bool IsTip(WPARAM wParam) { return HIWORD(wParam) == TIP_TAG; }

// Views are children of the frame; one made elsewhere becomes one.
void TakeIntoFrame(HWND view, HWND frame) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(view, GWL_STYLE));
    if ((style & WS_CHILD) && GetParent(view) == frame) return;
    // Windows wants WS_POPUP cleared and WS_CHILD set before SetParent, which does not change
    // these styles itself.
    SetWindowLong(view, GWL_STYLE, static_cast<LONG_PTR>((style & ~WS_POPUP) | WS_CHILD));
    SetParent(view, frame);
}

}  // namespace

FrameLayout FrameLayout::For(int width, int height) {
    // On a screen 320 high the title takes 20 + 2 = 22 and the status band 22, so a frame of
    // height 320 leaves 22 to 298 for the views. In a frame of height 30 the title keeps 0 to 22,
    // the status band starts at max(22, 8) = 22 and the view area is empty, never inverted.
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The title view paints a band of 1/16 of the screen and a thin strip below it.
    const int titleHeight = screenHeight / 16 + static_cast<int>(screenHeight * 0.00625);
    const int statusHeight = static_cast<int>(screenHeight * 0.06875);
    FrameLayout l;
    l.title = {0, 0, width, std::min(titleHeight, height)};
    l.status = {0, std::max(l.title.bottom, height - statusHeight), width, height};
    l.views = {0, l.title.bottom, width, l.status.top};
    return l;
}

MainFrame::MainFrame(MainFrameEvents& events) : m_events(events) {}

MainFrame::~MainFrame() {
    // Normally gone by now; a frame left behind must not call into a dead object.
    if (Alive(m_hwnd)) SetWindowLong(m_hwnd, GWL_USERDATA, 0);
}

HWND MainFrame::Create(HWND parent) {
    static const bool registered = hostwindow::RegisterOnce(kFrameClass, Proc);
    (void)registered;
    RECT rc{};
    GetClientRect(parent, &rc);
    // WM_DESTROY left this set, so without the reset a second frame made by the same object would
    // refuse all docking.
    m_closing = false;
    // Passing this lets Owner set m_hwnd during WM_NCCREATE, so handlers that run before
    // CreateWindowEx returns, such as Layout on WM_SIZE, already have the handle.
    m_hwnd = CreateWindowEx(0, kFrameClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rc.right - rc.left,
                            rc.bottom - rc.top, parent, nullptr, nullptr, this);
    return m_hwnd;
}

LRESULT MainFrame::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = hostwindow::Owner(hwnd, msg, lParam, &MainFrame::m_hwnd);
    if (!self) {
        // Texts that reach a frame whose owner is gone are still the frame's to free.
        if (msg == WM_MODULE_NOTIFY && IsTip(wParam)) SysFreeString(reinterpret_cast<BSTR>(lParam));
        if (msg == WM_WAIT_COMMAND && WaitKindHasText(wParam)) SysFreeString(reinterpret_cast<BSTR>(lParam));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    return self->Handle(msg, wParam, lParam);
}

LRESULT MainFrame::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MODULE_NOTIFY:
        return OnModuleNotify(wParam, lParam);
    case WM_STATUS_NOTIFY:
        if (!m_closing && Alive(m_bands[int(Band::Status)]))
            return SendMessage(m_bands[int(Band::Status)], msg, wParam, lParam);
        return 0;
    case WM_TITLE_COUNTER:
    case WM_TITLE_COUNTER_INC:
        if (!m_closing && Alive(m_bands[int(Band::Title)]))
            return SendMessage(m_bands[int(Band::Title)], msg, wParam, lParam);
        return 0;
    case WM_TITLE_TEXT:
        OnTitleText(wParam, lParam);
        return 0;
    case WM_WAIT_COMMAND:
        OnWaitCommand(wParam, lParam);
        return 0;
    case WM_UPDATE_DONE: {
        if (m_closing) return 0;
        // Drops dead views first, so that the message reaches the view that is now on top.
        Prune();
        HWND current = CurrentView();
        return current ? SendMessage(current, msg, wParam, lParam) : 0;
    }
    case WM_TIMER:
        if (wParam == kWaitTimer) {
            // Windows timers repeat, so this one is stopped on its first tick.
            KillTimer(m_hwnd, kWaitTimer);
            if (Alive(m_bands[int(Band::Wait)])) ShowWindow(m_bands[int(Band::Wait)], SW_HIDE);
        }
        return 0;
    // Sent by OnFrameThread, which waits in SendMessage; the FrameCall behind lParam therefore
    // stays valid while the call runs here.
    case kCallMessage: {
        auto* call = reinterpret_cast<FrameCall*>(lParam);
        call->result = (*call->call)();
        return 0;
    }
    case WM_SIZE:
        Layout();
        return 0;
    case WM_SETFOCUS:
        if (HWND top = m_stack.TopView(); Alive(top)) SetFocus(top);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, because Paint fills the whole client area itself;
        // erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_DESTROY:
        // Set before the owner is told, so that anything it calls back into finds docking refused
        // while the views are being torn down.
        m_closing = true;
        KillTimer(m_hwnd, kWaitTimer);
        m_events.OnFrameDestroying();
        FreeQueuedTexts();
        return 0;
    case WM_NCDESTROY: {
        // The child windows are gone by now, so the handles are only forgotten. The owner is told
        // last, when the object is back to an empty state and no member is used afterwards.
        SetWindowLong(m_hwnd, GWL_USERDATA, 0);
        m_hwnd = nullptr;
        m_stack.Clear();
        for (HWND& band : m_bands) band = nullptr;
        m_events.OnFrameDestroyed();
        return 0;
    }
    default:
        return DefWindowProc(m_hwnd, msg, wParam, lParam);
    }
}

LRESULT MainFrame::OnModuleNotify(WPARAM wParam, LPARAM lParam) {
    if (IsTip(wParam)) {
        HWND title = m_bands[int(Band::Title)];
        // SendMessage returns once the title view has handled the text, so it can be freed right
        // after. The free stands outside the test so that a tip is also released when the frame is
        // closing or has no title view.
        if (!m_closing && Alive(title)) SendMessage(title, WM_MODULE_NOTIFY, wParam, lParam);
        SysFreeString(reinterpret_cast<BSTR>(lParam));
        return 1;
    }
    if (m_closing) return 0;
    const UINT code = static_cast<UINT>(wParam);
    switch (code) {
    case STATUS_REPAIR_DB:
    case DB_OPEN_FAILED:
        // The status view starts the repair only on WM_STATUS_NOTIFY.
        if (Alive(m_bands[int(Band::Status)]))
            SendMessage(m_bands[int(Band::Status)], WM_STATUS_NOTIFY, wParam, lParam);
        return 0;
    case FRAME_LOGIN_DONE:
    case FRAME_LOGOUT_DONE:
    case FRAME_VIEWS_CLOSED:
    case FRAME_MODULE_CHECK:
    case FRAME_EXIT_PROGRAM:
        // A login ends only after its module update: an update view still up
        // missed the result that closes it and would cover the role's menu.
        if (code == FRAME_LOGIN_DONE)
            if (HWND update = m_bands[int(Band::ModUpdate)]; Alive(update)) DestroyWindow(update);
        Prune();
        m_events.OnFrameCode(code, lParam);
        return 0;
    // These two skip the module-update view and go straight to the current view.
    case SCAN_RESULT:
    case FRAME_LOW_BATTERY:
        break;
    default:
        // The module-update view closes on the task result that ends the update.
        if (HWND update = m_bands[int(Band::ModUpdate)]; Alive(update))
            SendMessage(update, WM_MODULE_NOTIFY, wParam, lParam);
        break;
    }
    // The update view may have closed while handling the message, and a docked view may have gone
    // with it, so the current view is looked up only after this.
    Prune();
    HWND current = CurrentView();
    return current ? SendMessage(current, WM_MODULE_NOTIFY, wParam, lParam) : 0;
}

void MainFrame::OnWaitCommand(WPARAM wParam, LPARAM lParam) {
    HWND wait = m_bands[int(Band::Wait)];
    if (!m_closing && Alive(wait)) {
        if (wParam == WAIT_TASK_START) {
            // Stops a hide still pending from the previous task. Otherwise a task starting 200 ms
            // after another ended would lose its wait view 300 ms later.
            KillTimer(m_hwnd, kWaitTimer);
            SetWindowPos(wait, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ShowWindow(wait, SW_SHOWNA);
        }
        SendMessage(wait, WM_WAIT_COMMAND, wParam, lParam);
        if (wParam == WAIT_TASK_END) SetTimer(m_hwnd, kWaitTimer, kWaitLingerMs, nullptr);
    }
    // Freed whether or not a wait view took it; the view has finished with the text when
    // SendMessage returns.
    if (WaitKindHasText(wParam)) SysFreeString(reinterpret_cast<BSTR>(lParam));
}

void MainFrame::OnTitleText(WPARAM wParam, LPARAM lParam) {
    if (m_closing) return;
    if (HWND title = m_bands[int(Band::Title)]; Alive(title)) {
        SendMessage(title, WM_TITLE_TEXT, wParam, lParam);
        return;
    }
    // Senders put the text in lParam; some put it in wParam.
    const auto* text = reinterpret_cast<const wchar_t*>(lParam ? lParam : static_cast<LPARAM>(wParam));
    // Without a title view the text is copied here for Paint; the sender's buffer is not kept or
    // freed.
    m_title = text ? text : L"";
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void MainFrame::ApplyTitle(const std::wstring& title) {
    if (HWND view = m_bands[int(Band::Title)]; Alive(view)) {
        // Both parameters carry the text: title views read one or the other.
        SendMessage(view, WM_TITLE_TEXT, reinterpret_cast<WPARAM>(title.c_str()),
                    reinterpret_cast<LPARAM>(title.c_str()));
        return;
    }
    m_title = title;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

HRESULT MainFrame::DockView(HWND view, const std::wstring& title) {
    if (!Alive(m_hwnd) || m_closing) return E_UNEXPECTED;
    // A view that contains the frame is refused, because making it a child of the frame would
    // close a loop of parents.
    if (!Alive(view) || view == m_hwnd || IsChild(view, m_hwnd)) return E_INVALIDARG;
    TakeIntoFrame(view, m_hwnd);
    Prune();
    HWND former = m_stack.TopView();
    // Keeps the remembered first view while it is still stacked. If A was first and its window is
    // gone, leaving B, docking C makes B the first view; with an empty stack it is the new view
    // itself.
    if (!m_stack.Contains(m_firstView)) m_firstView = m_stack.Size() ? m_stack.Entries().front().view : view;
    m_stack.Push(view, title);
    // Below the bands and the views that lie over the others.
    SetWindowPos(view, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Layout();
    // A view docked again while already on top must not be hidden here.
    if (former && former != view) ShowWindow(former, SW_HIDE);
    ShowTop();
    return S_OK;
}

HRESULT MainFrame::EndView(HWND view) {
    if (!Alive(m_hwnd) || m_closing) return E_UNEXPECTED;
    Prune();
    if (!view) view = m_stack.TopView();
    if (!view) return S_FALSE;
    // These two lie over the stack rather than in it, so ending them only hides them. They stay
    // docked, and the next task start can show the wait view again.
    if (view == m_bands[int(Band::Wait)] || view == m_bands[int(Band::ModUpdate)]) {
        ShowWindow(view, SW_HIDE);
        return S_OK;
    }
    if (!m_stack.Contains(view)) return E_INVALIDARG;
    // The last view is kept. S_FALSE is a success code, so callers testing with FAILED see no
    // error.
    if (m_stack.Size() == 1) return S_FALSE;
    // Read before Remove changes the top. Ending a covered view leaves the visible one alone.
    const bool wasTop = view == m_stack.TopView();
    m_stack.Remove(view);
    ShowWindow(view, SW_HIDE);
    if (wasTop) ShowTop();
    return S_OK;
}

HRESULT MainFrame::DockBand(Band band, HWND view) {
    if (!Alive(m_hwnd) || m_closing) return E_UNEXPECTED;
    if (view && (!Alive(view) || view == m_hwnd || IsChild(view, m_hwnd))) return E_INVALIDARG;
    // A reference into m_bands, so the assignment below docks the view, or empties the slot when
    // the view is null.
    HWND& slot = m_bands[int(band)];
    // The old and new view would share the same rectangle, so the old one is hidden.
    if (slot && slot != view && Alive(slot) && (band == Band::Title || band == Band::Status))
        ShowWindow(slot, SW_HIDE);
    slot = view;
    if (view) {
        TakeIntoFrame(view, m_hwnd);
        Layout();
        switch (band) {
        case Band::Title:
        case Band::Status:
            ShowWindow(view, SW_SHOWNA);
            break;
        case Band::Wait:
            // Shown while a task runs.
            ShowWindow(view, SW_HIDE);
            break;
        case Band::ModUpdate:
            SetWindowPos(view, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ShowWindow(view, SW_SHOWNA);
            break;
        }
        if (band == Band::Title) {
            // A title set while no title view was docked went only to m_title, so the new view is
            // given the top view's title now.
            const ViewStack::Entry* top = m_stack.Top();
            if (top) ApplyTitle(top->title);
        }
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return S_OK;
}

HWND MainFrame::CurrentView() {
    HWND top = m_stack.TopView();
    return Alive(top) ? top : nullptr;
}

void MainFrame::SetViewTitle(HWND view, const std::wstring& title) {
    // A covered view's title is just stored; ShowTop applies it once that view comes to the top.
    if (m_stack.SetTitle(view, title) && view == m_stack.TopView()) ApplyTitle(title);
}

void MainFrame::ReturnToFirstView() {
    if (!Alive(m_hwnd) || m_closing) return;
    Prune();
    if (m_stack.Size() == 0) return;
    HWND first = m_stack.Contains(m_firstView) ? m_firstView : m_stack.Entries().front().view;
    // Collected first, because Remove changes the entries this loop walks over.
    std::vector<HWND> others;
    for (const ViewStack::Entry& e : m_stack.Entries())
        if (e.view != first) others.push_back(e.view);
    for (HWND view : others) {
        m_stack.Remove(view);
        ShowWindow(view, SW_HIDE);
    }
    ShowTop();
}

void MainFrame::Undock(HWND view) {
    // Unlike EndView this also takes out the last view, after which ShowTop finds no top and
    // blanks the title.
    if (!view || !m_stack.Contains(view)) return;
    const bool wasTop = view == m_stack.TopView();
    m_stack.Remove(view);
    if (Alive(view)) ShowWindow(view, SW_HIDE);
    if (wasTop && !m_closing) ShowTop();
}

void MainFrame::Prune() {
    // Windows can reuse handle values, so a dead handle left in a slot could later name a
    // stranger's window.
    for (HWND& band : m_bands)
        if (band && !IsWindow(band)) band = nullptr;
    if (m_stack.Prune(Alive) && !m_closing) ShowTop();
}

void MainFrame::ShowTop() {
    const ViewStack::Entry* top = m_stack.Top();
    if (!top) {
        ApplyTitle(L"");
        return;
    }
    // Handle and title are copied because ShowWindow and SendMessage run the views' own code,
    // which may call back into the frame and change the stack under the entry.
    HWND view = top->view;
    const std::wstring title = top->title;
    ShowWindow(view, SW_SHOW);
    ApplyTitle(title);
    HWND focus = GetFocus();
    // Focus already on a control inside the view, such as an edit field, stays there.
    if (focus != view && !IsChild(view, focus)) SetFocus(view);
}

void MainFrame::Layout() {
    if (!Alive(m_hwnd)) return;
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const FrameLayout l = FrameLayout::For(client.right, client.bottom);
    auto move = [](HWND view, const RECT& rc) {
        if (Alive(view))
            SetWindowPos(view, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    };
    move(m_bands[int(Band::Title)], l.title);
    move(m_bands[int(Band::Status)], l.status);
    move(m_bands[int(Band::Wait)], l.views);
    move(m_bands[int(Band::ModUpdate)], l.views);
    // Covered views are moved too, so each has the right size when it is shown again.
    for (const ViewStack::Entry& e : m_stack.Entries()) move(e.view, l.views);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void MainFrame::Paint() {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(m_hwnd, &ps);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const FrameLayout l = FrameLayout::For(client.right, client.bottom);
    HBRUSH band = CreateSolidBrush(kBandColour);
    HBRUSH views = CreateSolidBrush(hostwindow::kViewColour);
    FillRect(hdc, &l.title, band);
    FillRect(hdc, &l.status, band);
    FillRect(hdc, &l.views, views);
    // Only without a living title view does the frame draw the text itself.
    if (!Alive(m_bands[int(Band::Title)]) && !m_title.empty()) {
        RECT text = l.title;
        text.left += 5;
        SetTextColor(hdc, RGB(255, 255, 255));
        SetBkMode(hdc, TRANSPARENT);
        DrawText(hdc, m_title.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    DeleteObject(band);
    DeleteObject(views);
    EndPaint(m_hwnd, &ps);
}

HRESULT MainFrame::OnFrameThread(const std::function<HRESULT()>& call) {
    // With no live window, or on the frame's own thread, the call runs directly, so it must cope
    // with a missing frame itself.
    if (!Alive(m_hwnd) || GetWindowThreadProcessId(m_hwnd, nullptr) == GetCurrentThreadId()) return call();
    FrameCall frameCall{&call};
    SendMessage(m_hwnd, kCallMessage, 0, reinterpret_cast<LPARAM>(&frameCall));
    return frameCall.result;
}

// Posted texts still queued for the frame when it goes would be lost with it.
void MainFrame::FreeQueuedTexts() {
    MSG msg;
    // Runs within WM_DESTROY, on the thread that owns the queue and while the handle is still
    // valid, as PeekMessage needs. Notifications without a text are removed as well and dropped.
    while (PeekMessage(&msg, m_hwnd, WM_MODULE_NOTIFY, WM_MODULE_NOTIFY, PM_REMOVE))
        if (IsTip(msg.wParam)) SysFreeString(reinterpret_cast<BSTR>(msg.lParam));
    while (PeekMessage(&msg, m_hwnd, WM_WAIT_COMMAND, WM_WAIT_COMMAND, PM_REMOVE))
        if (WaitKindHasText(msg.wParam)) SysFreeString(reinterpret_cast<BSTR>(msg.lParam));
}
