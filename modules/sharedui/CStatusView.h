// The status band at the bottom of the frame: date and time, the seven
// status icons, the low-battery boxes, and the doors to the network-setup
// and Bluetooth dialogs.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <array>
#include <string>

#include "CStatusIcon.h"
#include "CZrNetWorkSetup.h"
#include "SharedUIResources.h"
#include "ZrMessageDef.h"

// Owns its icons, their image lists and the network-setup dialog, but only borrows the Bluetooth
// dialog, whose handle is given to it from outside.
class CStatusView : public CDialogImpl<CStatusView> {
public:
    enum { IDD = sharedui::IDD_STATUS };
    static constexpr UINT_PTR kClockTimer = 1;
    // One minute, the smallest unit the clock shows.
    static constexpr UINT kClockPeriodMs = 60000;

    CStatusView() = default;
    ~CStatusView() override;
    // A copy would hold the same image list handles, and both destructors would destroy them.
    CStatusView(const CStatusView&) = delete;
    CStatusView& operator=(const CStatusView&) = delete;

    // Clicks on the five listed icons are handled here by control id. REFLECT_NOTIFICATIONS comes
    // last and sends remaining child notifications back to the control they came from, so an icon
    // can handle its own.
    BEGIN_MSG_MAP(CStatusView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_STATUS_NOTIFY, OnStatusNotify)
        COMMAND_ID_HANDLER(sharedui::IDC_ICON_KEYBOARD, OnKeyboard)
        COMMAND_ID_HANDLER(sharedui::IDC_ICON_HANDWRITING, OnHandwriting)
        COMMAND_ID_HANDLER(sharedui::IDC_ICON_NETWORK, OnNetwork)
        COMMAND_ID_HANDLER(sharedui::IDC_ICON_BLUETOOTH, OnBluetooth)
        COMMAND_ID_HANDLER(sharedui::IDC_ICON_CAPS, OnCaps)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    // The handle is not owned and may be null. It is tested with IsWindow before each use, so a
    // dialog destroyed later does no harm, but one created anew has to be set again.
    void SetBluetoothDialog(HWND dialog) { m_bluetoothDialog = dialog; }

    // The icon of a control id (214-220); null for another id.
    CStatusIcon* Icon(int id);
    // Empty until the first paint, and afterwards the text of the latest one.
    const std::wstring& ClockText() const { return m_clockText; }
    CZrNetWorkSetup& NetworkSetup() { return m_netSetup; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    // Erases nothing, since OnPaint fills the whole client area; this avoids a flash between the
    // two.
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStatusNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnKeyboard(WORD, WORD, HWND, BOOL&);
    LRESULT OnHandwriting(WORD, WORD, HWND, BOOL&);
    LRESULT OnNetwork(WORD, WORD, HWND, BOOL&);
    LRESULT OnBluetooth(WORD, WORD, HWND, BOOL&);
    // Takes the click and does nothing: this icon only displays a state.
    LRESULT OnCaps(WORD, WORD, HWND, BOOL&) { return 0; }
    void OnBattery(LPARAM lParam);
    void ReturnFocus();

    // Read once in OnInitDialog and used to size the Bluetooth dialog; zero before that.
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    std::wstring m_clockText;
    CZrNetWorkSetup m_netSetup;
    // In control order 214 to 220.
    std::array<CStatusIcon, 7> m_icons;
    // Filled when the dialog is first initialised and freed in the destructor, so they outlive the
    // window itself.
    std::array<HIMAGELIST, 7> m_imageLists{};
    HWND m_bluetoothDialog = nullptr;
};
