// Device settings: volume, backlight and screen-lock sliders, the screen-lock
// switch, and three maintenance actions that take ten clicks in a row.
#pragma once

#include "CFdxBitSlider.h"
#include "CModuleDialog.h"

// Settings take effect through slider and switch messages and not through a final confirmation.
// The slider objects are members because each stays attached to its control until the view is
// destroyed or initialised again, and the click counters live outside the class.
class COtherSettingsView : public CModuleDialog {
public:
    enum { IDD = 208 };
    // What StartScreenLock gets per slider position.
    static constexpr unsigned kLockSecondsPerStep = 5;

    COtherSettingsView();
    ~COtherSettingsView() override;

    // The OK and return buttons, ids 1 and 2, share OnBack: changes were already applied and
    // stored when made, so confirming has nothing left to save.
    BEGIN_MSG_MAP(COtherSettingsView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        MESSAGE_HANDLER(WM_SLIDER_POSITION, OnSlider)
        MESSAGE_HANDLER(WM_USER + 500, OnIgnore)
        COMMAND_ID_HANDLER(1000, OnLockSwitch)
        COMMAND_ID_HANDLER(1007, OnMaintenance)
        COMMAND_ID_HANDLER(1010, OnMaintenance)
        COMMAND_ID_HANDLER(1011, OnMaintenance)
        COMMAND_ID_HANDLER(1, OnBack)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    CFdxBitSlider& Volume() { return m_volume; }
    CFdxBitSlider& Backlight() { return m_backlight; }
    CFdxBitSlider& Lock() { return m_lock; }
    // A slider let go at `position`.
    void OnSliderReleased(int id, int position);
    // Gives 0 for an id that is not a maintenance button. The counters are shared, so all
    // instances report the same number.
    int Clicks(int id) const;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    // The message carries the control id in wParam and the new position in lParam.
    LRESULT OnSlider(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        OnSliderReleased(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    LRESULT OnIgnore(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnLockSwitch(WORD, WORD, HWND, BOOL&);
    LRESULT OnMaintenance(WORD, WORD id, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    void LoadState();
    // Returns false when the lock could not be started; the stored time is then unchanged.
    bool StartLock(int position);

    CFdxBitSlider m_volume;
    CFdxBitSlider m_backlight;
    CFdxBitSlider m_lock;
    // Fetched in OnInitDialog before the first LoadState, which sends to it.
    HWND m_hLockSwitch = nullptr;
};
