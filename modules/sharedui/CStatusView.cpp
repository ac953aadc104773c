/*
 * Shows the status band and turns messages and icon clicks into changes on it. Other code sends
 * WM_STATUS_NOTIFY with a code in wParam and a value in lParam; the value becomes an image number
 * on one icon, a battery box, or a message passed on to the Bluetooth dialog. Icons and image
 * lists share one index, the control id minus the first icon's id. OnInitDialog must have attached
 * the icons before a notification can change them. The clock has no state of its own: the timer
 * only asks for a repaint, and OnPaint reads the time.
 */
#include "CStatusView.h"

#include "BatteryWarning.h"
#include "BoxPaint.h"
#include "CZrCommon.h"
#include "GlobalBiz.h"

using namespace sharedui;

namespace {

// The ids from first to last must stay consecutive: the distance from kFirstIcon is the index into
// m_icons and m_imageLists, both seven long. A new icon needs a row in kIconStrips and a larger
// array as well.
constexpr int kFirstIcon = IDC_ICON_BLUETOOTH;
constexpr int kLastIcon = IDC_ICON_HANDWRITING;

// Which strip each icon shows, by control id.
struct IconStrip {
    int control;
    UINT bitmap;
};
constexpr IconStrip kIconStrips[] = {
    {IDC_ICON_BLUETOOTH, IDB_BLUETOOTH}, {IDC_ICON_CAPS, IDB_CAPS},       {IDC_ICON_KEYBOARD, IDB_KEYBOARD},
    {IDC_ICON_HANDWRITING, IDB_HANDWRITING}, {IDC_ICON_NETWORK, IDB_NETWORK}, {IDC_ICON_SIGNAL, IDB_SIGNAL},
    {IDC_ICON_BATTERY, IDB_BATTERY},
};

constexpr int kSignalImages = 5;  // 0: no signal, 1-4 bars
// What the radio reports when it has no reading.
constexpr LPARAM kNoSignalReading = 99;

// Clamps a reading to the images of the strip: 99 and negative values give 0, 3 stays 3, and 7
// gives 4.
int SignalImage(LPARAM value) {
    if (value == kNoSignalReading || value < 0) return 0;
    return value > kSignalImages - 1 ? kSignalImages - 1 : int(value);
}

}  // namespace

CStatusView::~CStatusView() {
    // The window goes first, while the icons' image lists still exist and OnDestroy can still run
    // on a whole object. Freeing the lists first would leave live icons holding dead handles.
    if (IsWindow()) DestroyWindow();
    for (HIMAGELIST& list : m_imageLists) {
        if (list) ImageList_Destroy(list);
        list = nullptr;
    }
}

// Callers in this file use the result without a null check, which holds only because they pass ids
// from the icon range.
CStatusIcon* CStatusView::Icon(int id) {
    if (id < kFirstIcon || id > kLastIcon) return nullptr;
    return &m_icons[size_t(id - kFirstIcon)];
}

LRESULT CStatusView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const IconStrip& strip : kIconStrips) {
        CStatusIcon* icon = Icon(strip.control);
        icon->SubclassWindow(GetDlgItem(strip.control));
        HIMAGELIST& list = m_imageLists[size_t(strip.control - kFirstIcon)];
        // The lists belong to this object, not to the window, so a dialog created a second time
        // reuses them and loads no bitmap again.
        if (!list) {
            list = ImageList_Create(kIconSize, kIconSize, ILC_COLOR24 | ILC_MASK, 0, 1);
            HBITMAP bitmap = LoadBitmap(ResourceInstance(), MAKEINTRESOURCE(strip.bitmap));
            // The image list takes its own copy of the pixels, cut into kIconSize-wide images,
            // with kMaskColour made transparent. That is why the bitmap can be deleted right
            // after.
            if (list && bitmap) ImageList_AddMasked(list, bitmap, kMaskColour);
            if (bitmap) DeleteObject(bitmap);
        }
        icon->SetImageList(list);
    }
    Icon(IDC_ICON_BLUETOOTH)->SetState(2);
    m_netSetup.Create(m_hWnd);
    Icon(IDC_ICON_NETWORK)->SetState(0);
    SetTimer(kClockTimer, kClockPeriodMs);
    return 0;
}

LRESULT CStatusView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    KillTimer(kClockTimer);
    if (m_netSetup.IsWindow()) m_netSetup.DestroyWindow();
    // Left unhandled on purpose, so that the default processing of WM_DESTROY still runs.
    bHandled = FALSE;
    return 0;
}

LRESULT CStatusView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(m_hWnd, &ps);
    HGDIOBJ oldFont = SelectObject(hdc, GetFont());
    RECT client{};
    GetClientRect(&client);
    // The erase handler paints nothing, so the whole client area has to be filled here before the
    // text goes on.
    FillSolid(hdc, client, kBandColour);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    // Month, day, hour and minute with leading zeros: 7 March, 9:05 gives "03-07 09:05". That is
    // 11 characters, well within the buffer.
    _snwprintf(text, 32, L"%02d-%02d %02d:%02d", now.wMonth, now.wDay, now.wHour, now.wMinute);
    m_clockText = text;
    DrawLine(hdc, m_clockText, {5, 3, 200, client.bottom}, RGB(255, 255, 255), CLR_INVALID, DT_LEFT | kTextFlags);
    SelectObject(hdc, oldFont);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CStatusView::OnTimer(UINT, WPARAM, LPARAM, BOOL&) {
    Invalidate(FALSE);
    return 0;
}

// The value packs two numbers as band * 1000 + percent: 3015 is band 3 at 15 percent. Off mains, a
// row opens its box once when the percentage lies strictly between its bounds; for a row from 10
// to 20, 15 does and 10 or 20 does not. On mains the row is armed again above its upper bound, so
// from 21 in that example.
void CStatusView::OnBattery(LPARAM lParam) {
    const auto band = static_cast<uint16_t>(lParam / 1000);
    const auto percent = static_cast<uint16_t>(lParam % 1000);
    BatteryWarning* rows = BatteryWarnings();
    for (int i = 0; i < kBatteryWarningRows; ++i) {
        BatteryWarning& row = rows[i];
        if (band != kMainsBand && row.lower < percent && percent < row.upper && !row.shown) {
            // Marked before the box opens: a reading handled while it is open
            // must not open a second one under it.
            row.shown = 1;
            MessageBox(row.text, L"", MB_OK);
        } else if (band == kMainsBand && percent > row.upper) {
            row.shown = 0;
        }
    }
    Icon(IDC_ICON_BATTERY)->SetState(band);
}

LRESULT CStatusView::OnStatusNotify(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
    switch (static_cast<UINT>(wParam)) {
    case STATUS_BLUETOOTH:
        // Bluetooth state 3 means no icon at all; another value shows the icon again and is used
        // as the image number unchanged.
        if (lParam == 3) {
            Icon(IDC_ICON_BLUETOOTH)->ShowWindow(SW_HIDE);
        } else {
            Icon(IDC_ICON_BLUETOOTH)->ShowWindow(SW_SHOW);
            Icon(IDC_ICON_BLUETOOTH)->SetState(int(lParam));
        }
        break;
    case STATUS_BATTERY:
        OnBattery(lParam);
        break;
    case STATUS_SIGNAL:
        Icon(IDC_ICON_SIGNAL)->SetState(SignalImage(lParam));
        break;
    case STATUS_NETWORK:
        // Values outside 0 to 3 fall back to image 0, so an unexpected one cannot select an image
        // outside that range.
        Icon(IDC_ICON_NETWORK)->SetState(lParam < 0 || lParam > 3 ? 0 : int(lParam));
        break;
    case STATUS_CAPS:
        Icon(IDC_ICON_CAPS)->SetState(lParam < 0 || lParam > 2 ? 0 : int(lParam));
        break;
    case STATUS_REPAIR_DB:
    case DB_OPEN_FAILED:
        if (CThreadTouch* touch = theBiz.pThreadTouch) touch->SetRepairDbEvent();
        break;
    default:
        // Codes not known here go on to the Bluetooth dialog. Posting returns at once, without
        // waiting for the dialog, and the handle is tested because that window can be destroyed
        // independently of this view.
        if (m_bluetoothDialog && ::IsWindow(m_bluetoothDialog)) ::PostMessage(m_bluetoothDialog, msg, wParam, lParam);
        break;
    }
    return 0;
}

void CStatusView::ReturnFocus() {
    // The last edit field may have been destroyed since it was recorded, hence the window test;
    // without a live one the focus stays where it is.
    if (HWND edit = theBiz.hLastEdit; edit && ::IsWindow(edit)) ::SetFocus(edit);
}

LRESULT CStatusView::OnKeyboard(WORD, WORD, HWND, BOOL&) {
    CZrCommon::SwitchInputMethods(1);
    ReturnFocus();
    return 0;
}

LRESULT CStatusView::OnHandwriting(WORD, WORD, HWND, BOOL&) {
    CZrCommon::SwitchInputMethods(0);
    ReturnFocus();
    return 0;
}

LRESULT CStatusView::OnNetwork(WORD, WORD, HWND, BOOL&) {
    if (!m_netSetup.IsWindow()) return 0;
    RECT rc{};
    // GetWindowRect gives screen coordinates, but a child is placed in its parent's client
    // coordinates. Without the mapping a band starting at y = 300 would put the dialog 300 pixels
    // too low inside the band.
    GetWindowRect(&rc);
    // The dialog is a child of this view: its rectangle in our client coordinates.
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(&rc), 2);
    m_netSetup.SetWindowPos(HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_SHOWWINDOW);
    return 0;
}

LRESULT CStatusView::OnBluetooth(WORD, WORD, HWND, BOOL&) {
    if (!m_bluetoothDialog || !::IsWindow(m_bluetoothDialog)) return 0;
    // The dialog fills the space between the title and status bands. On a screen 600 high, top is
    // 37 and the height is 600 - 41 - 37 = 522, so it ends at 559 and leaves 41 for the lower
    // band. A second click hides it again, since the visibility is toggled.
    const int top = m_screenHeight / 16;
    const int height = m_screenHeight - int(m_screenHeight * 0.06875) - m_screenHeight / 16;
    ::SetWindowPos(m_bluetoothDialog, HWND_TOP, 0, top, m_screenWidth, height, SWP_NOACTIVATE);
    ::ShowWindow(m_bluetoothDialog, ::IsWindowVisible(m_bluetoothDialog) ? SW_HIDE : SW_SHOW);
    return 0;
}
