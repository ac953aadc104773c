/*
 * Lets the user pick WIFI or GPRS on a small dialog and brings the network up on a worker thread,
 * so that the dialog need not wait. The radio handlers record the choice in m_selectedType; OnOk
 * applies and stores it, then signals m_openEvent. The worker wakes on that event, runs
 * OpenSequence and posts the outcome as a tip. m_selectedType is atomic because both threads use
 * it.
 */
#include "CZrNetWorkSetup.h"

#include "BoxPaint.h"
#include "CDazovari.h"
#include "CHardware.h"
#include "CIniWR.h"
#include "CLogger.h"
#include "CZrMcConfig.h"
#include "CZrNetControl.h"
#include "ZrMessageDef.h"

using namespace sharedui;

namespace {

constexpr int kNetTypeKey = 17;
constexpr const wchar_t* kModule = L"CZrNetWorkSetup";

template <class... A>
void Debug(const wchar_t* format, A... args) {
    // Written only while nLogLevel is below 1: level 0 logs, level 1 does not.
    if (CLogger::nLogLevel < 1) CLogger::GetLogFile()->Write(L"DEBUG", kModule, format, args...);
}

void PostTip(const std::wstring& text) {
    // The message is handled after this call may have returned, so it carries its own copy of the
    // text.
    BSTR tip = SysAllocString(text.c_str());
    if (!tip) return;
    // The frame frees the text; one that never reaches it is freed here.
    if (!PostMessage(CHardware::m_hPostWnd, WM_MODULE_NOTIFY, MAKEWPARAM(CZrNetWorkSetup::kTipSound, TIP_TAG),
                     reinterpret_cast<LPARAM>(tip)))
        SysFreeString(tip);
}

}  // namespace

CZrNetWorkSetup::~CZrNetWorkSetup() {
    // The worker reaches this object through a raw pointer, so it has to end before the window and
    // the members go.
    Stop();
    if (IsWindow()) DestroyWindow();
}

// Type 2 with result -3 gives "打开GPRS失败！拨号失败！请重试！". A type other than GPRS reads as WIFI, and an
// unlisted result leaves out the reason.
std::wstring CZrNetWorkSetup::FailureText(int selectedType, int result) {
    std::wstring text = selectedType == kTypeGprs ? L"打开GPRS失败！" : L"打开WIFI失败！";
    switch (result) {
    case -3:
        text += L"拨号失败！";
        break;
    case -2:
        text += L"网络模块电源打开失败！";
        break;
    case -1:
        text += L"没有设置网络访问类型！";
        break;
    default:
        break;
    }
    return text + L"请重试！";
}

std::wstring CZrNetWorkSetup::ProbeAddress() {
    const wchar_t* folder = CDazovari::GetAppPath();
    // A null path becomes an empty one, since a wstring must not be built from null.
    const std::wstring file = std::wstring(folder ? folder : L"") + L"\\McConfig.ini";
    wchar_t address[64] = {};
    CIniWR().GetPrivateProfileString(kProbeSection, kProbeKey, kDefaultProbeAddress, address, 64, file.c_str());
    return address;
}

LRESULT CZrNetWorkSetup::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_selectedType = -1;
    // Existing handles are kept, so creating the dialog again starts no second worker. Both events
    // reset themselves once a wait has taken them.
    if (!m_exitEvent) m_exitEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_openEvent) m_openEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!m_worker && m_exitEvent && m_openEvent) {
        // Both events must exist by now, as WorkerProc copies their handles once at its start.
        m_worker = CreateThread(nullptr, 0, WorkerProc, this, CREATE_SUSPENDED, nullptr);
        if (m_worker) ResumeThread(m_worker);
    }
    // Invisible until the status view places it.
    MoveWindow(90, 0, 0, 0, FALSE);
    m_wifi.Attach(GetDlgItem(IDC_NET_WIFI));
    m_gprs.Attach(GetDlgItem(IDC_NET_GPRS));
    InitialSelection();
    return 0;
}

LRESULT CZrNetWorkSetup::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Wrappers only: the buttons go with the dialog.
    m_wifi.Detach();
    m_gprs.Detach();
    // Left unhandled so that default processing still sees the message.
    bHandled = FALSE;
    return 0;
}

void CZrNetWorkSetup::PostNetworkState(LPARAM state) { ::PostMessage(GetParent(), WM_STATUS_NOTIFY, STATUS_NETWORK, state); }

void CZrNetWorkSetup::InitialSelection() {
    const int available = CZrNetControl::GetAvailableNetworkType();
    int value = CZrMcConfig::GetIntValue(kNetTypeKey);
    // Anything but 1 or 2 falls back to GPRS and is written back: a stored 7 becomes 2.
    if (value != kTypeWlan && value != kTypeGprs) {
        CZrMcConfig::SetIntValue(kNetTypeKey, kTypeGprs);
        value = kTypeGprs;
    }
    switch (available) {
    case 3:
        m_wifi.EnableWindow(TRUE);
        m_gprs.EnableWindow(TRUE);
        break;
    case 1:
        m_wifi.EnableWindow(TRUE);
        m_gprs.EnableWindow(FALSE);
        break;
    case 2:
        m_wifi.EnableWindow(FALSE);
        m_gprs.EnableWindow(TRUE);
        break;
    case -1:
        m_wifi.EnableWindow(FALSE);
        m_gprs.EnableWindow(FALSE);
        PostNetworkState(0);
        break;
    default:
        break;
    }
    if (value == kTypeWlan) {
        m_wifi.SetCheck(BST_CHECKED);
        m_gprs.SetCheck(BST_UNCHECKED);
        PostNetworkState(2);
    } else {
        m_gprs.SetCheck(BST_CHECKED);
        m_wifi.SetCheck(BST_UNCHECKED);
        PostNetworkState(3);
    }
    m_selectedType = value;
}

LRESULT CZrNetWorkSetup::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    // Validates the update region; without it Windows would keep sending WM_PAINT.
    HDC hdc = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(&client);
    FillSolid(hdc, client, kBandColour);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CZrNetWorkSetup::OnWifi(WORD, WORD, HWND, BOOL&) {
    // Just noted here; network and configuration stay untouched until OK.
    m_selectedType = kTypeWlan;
    return 0;
}

LRESULT CZrNetWorkSetup::OnGprs(WORD, WORD, HWND, BOOL&) {
    m_selectedType = kTypeGprs;
    return 0;
}

LRESULT CZrNetWorkSetup::OnOk(WORD, WORD, HWND, BOOL&) {
    const int type = m_selectedType;
    const int r = CZrNetControl::SetNetworkType(type);
    Debug(L"SetNetworkType(%d)! %d!", type, r);
    CZrMcConfig::SetIntValue(kNetTypeKey, type);
    PostNetworkState(type == kTypeWlan ? 2 : 3);
    ShowWindow(SW_HIDE);
    // Signalled last, so the type is set before the worker opens the network. Further presses
    // during a running open merge into one more run, as the event is either set or not.
    if (m_openEvent) SetEvent(m_openEvent);
    return 0;
}

DWORD WINAPI CZrNetWorkSetup::WorkerProc(LPVOID param) {
    auto* self = static_cast<CZrNetWorkSetup*>(param);
    const HANDLE events[2] = {self->m_exitEvent, self->m_openEvent};
    for (;;) {
        // With both events set the lower index wins, so an exit goes ahead of a waiting open.
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 + 1) {
            self->OpenSequence();
            continue;
        }
        // The exit event, or the wait itself failed.
        break;
    }
    Debug(L"线程关闭");
    return 0;
}

void CZrNetWorkSetup::OpenSequence() {
    const std::wstring address = ProbeAddress();
    const int set = CZrNetControl::SetTargetIP(address.c_str());
    Debug(L"SetTargetIP(%s) %d!", address.c_str(), set);
    Debug(L"IsNetworkAlive() %d!", CZrNetControl::IsNetworkAlive());
    // Posted ahead of the slow call, so the user can read it while the network opens.
    PostTip(L"正在打开网络！请耐心等待1~2分钟...");
    const int r = CZrNetControl::OpenNetwork();
    std::wstring text;
    // Negative results are failures; zero and above count as success.
    if (r < 0) {
        text = FailureText(m_selectedType, r);
        Debug(L"OpenNetwork failed!%d", r);
    } else {
        text = L"网络打开成功！";
        Debug(L"OpenNetwork susccess!");
    }
    PostTip(text);
}

void CZrNetWorkSetup::Stop() {
    if (m_worker) {
        SetEvent(m_exitEvent);
        // The event handles below may be closed only after the worker has stopped waiting on them.
        WaitForSingleObject(m_worker, INFINITE);
        CloseHandle(m_worker);
        m_worker = nullptr;
    }
    if (m_exitEvent) CloseHandle(m_exitEvent);
    if (m_openEvent) CloseHandle(m_openEvent);
    m_exitEvent = m_openEvent = nullptr;
}
