/*
 * Applies device settings as soon as the user changes them and stores each one only after the
 * device call reports success, apart from the lock switch, whose state is stored directly.
 * LoadState brings the controls back to the stored values at initialisation and on each show
 * message. Three maintenance buttons share a click counter table and act on the tenth press. The
 * sliders are subclassed at initialisation and released by the destructor.
 */
#include "COtherSettingsView.h"

#include <string>

#include "CDazovari.h"
#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "SystemTasks.h"
#include "CUIHardware.h"
#include "CZrCommon.h"
#include "CZrMcConfig.h"
#include "CZrScreen.h"
#include "FolderUtils.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemConfig.h"

namespace {

enum : WORD {
    IDC_LOCK_SWITCH = 1000,
    IDC_CLEAR_DATA_VERSION = 1007,
    IDC_CLEAR_PROGRAM_VERSION = 1010,
    IDC_CLEAR_TEMP = 1011,
    IDC_VOLUME = 1362,
    IDC_BACKLIGHT = 1363,
    IDC_LOCK = 1366,
    // Shared by all static labels, which are never looked up by id.
    IDC_LABEL = 0xFFFF,
};

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kSlider = WS_VISIBLE | WS_TABSTOP;
constexpr int kClicksNeeded = 10;

const DLGITEMTEMPLATE kItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"音量设置:", 4, 6, 60, 12},
    {IDC_VOLUME, TRACKBAR_CLASS, kSlider, 0, L"", 66, 2, 90, 18},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"背光设置:", 4, 28, 60, 12},
    {IDC_BACKLIGHT, TRACKBAR_CLASS, kSlider, 0, L"", 66, 24, 90, 18},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"锁屏时间设置:", 4, 50, 60, 12},
    {IDC_LOCK, TRACKBAR_CLASS, kSlider, 0, L"", 66, 46, 90, 18},
    {IDC_LOCK_SWITCH, WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, L"禁用锁屏", 4, 70, 80, 12},
    {IDC_CLEAR_DATA_VERSION, WC_BUTTON, kButton, 0, L"清除数据版本号", 20, 88, 120, 16},
    {IDC_CLEAR_PROGRAM_VERSION, WC_BUTTON, kButton, 0, L"清除程序版本号", 20, 108, 120, 16},
    {IDC_CLEAR_TEMP, WC_BUTTON, kButton, 0, L"清除临时文件", 20, 128, 120, 16},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 14, 160, 60, 18},
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 86, 160, 60, 18},
};

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

struct Maintenance {
    int id;
    const wchar_t* text;
};
// The position in this table is also the index into g_clicks, and the loops over it run to three,
// so table, counters and loop bounds must change together. The captions repeat those of the
// template because the click count overwrites the button text and it has to be restored.
constexpr Maintenance kMaintenance[] = {
    {IDC_CLEAR_DATA_VERSION, L"清除数据版本号"},
    {IDC_CLEAR_PROGRAM_VERSION, L"清除程序版本号"},
    {IDC_CLEAR_TEMP, L"清除临时文件"},
};

// One counter per maintenance button, for the module.
int g_clicks[3] = {};

// Returns -1 for an id outside the table; callers must test for it before indexing the counters.
int Slot(int id) {
    for (int i = 0; i < 3; ++i)
        if (kMaintenance[i].id == id) return i;
    return -1;
}

// Undoes an earlier attachment first, because the same slider object is used again if the dialog
// is initialised again. The range 1 to 5 is set here, before LoadState sets a position.
void AttachSlider(HWND view, CFdxBitSlider& slider, int id) {
    if (slider.m_hWnd) slider.UnsubclassWindow(TRUE);
    slider.m_hWnd = nullptr;
    slider.SubclassWindow(::GetDlgItem(view, id));
    slider.SetCtrlID(id);
    slider.SetRange(1, 5, TRUE);
}

// Skips the unsubclassing when the window is already gone, but always clears the handle, so a
// second call does nothing.
void DetachSlider(CFdxBitSlider& slider) {
    if (slider.m_hWnd && ::IsWindow(slider.m_hWnd)) slider.UnsubclassWindow(TRUE);
    slider.m_hWnd = nullptr;
}

}  // namespace

COtherSettingsView::COtherSettingsView() : CModuleDialog(&kTemplate, IDD) {}

COtherSettingsView::~COtherSettingsView() {
    DetachSlider(m_volume);
    DetachSlider(m_backlight);
    DetachSlider(m_lock);
}

int COtherSettingsView::Clicks(int id) const {
    const int slot = Slot(id);
    return slot < 0 ? 0 : g_clicks[slot];
}

// The sliders and the switch handle must be in place before LoadState, which sets positions and
// sends the check message through them.
LRESULT COtherSettingsView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    AttachSlider(m_hWnd, m_volume, IDC_VOLUME);
    AttachSlider(m_hWnd, m_backlight, IDC_BACKLIGHT);
    AttachSlider(m_hWnd, m_lock, IDC_LOCK);
    m_hLockSwitch = Item(IDC_LOCK_SWITCH);
    LoadState();
    WrapControls();
    return TRUE;
}

// The lock slider is enabled while its position is set, and only afterwards takes the enabled
// state that the stored switch asks for.
void COtherSettingsView::LoadState() {
    CZrMcConfig config = SystemMcConfig();
    m_volume.SetPos(config.GetModuleIntValue(SYS_DEVICE_VOLUMELEVEL));
    m_backlight.SetPos(config.GetModuleIntValue(SYS_DEVICE_LIGHTLEVEL));
    m_lock.EnableWindow(TRUE);
    m_lock.SetPos(config.GetModuleIntValue(SYS_DEVICE_SCREENLOCKTIME));
    // The flag works in reverse: 1 means locking is off and ticks the box, while 0 leaves locking
    // on and the slider usable.
    const int off = config.GetModuleIntValue(SYS_DEVICE_SCREENLOCKENABLE);
    ::SendMessage(m_hLockSwitch, BM_SETCHECK, off == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    m_lock.EnableWindow(off == 0);
}

// The show flag is not examined, so this runs on hiding as well as showing. Half-finished click
// counts are dropped and captions restored, so presses from one visit do not count towards the
// next. The message stays unhandled for further processing.
LRESULT COtherSettingsView::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    LoadState();
    for (int i = 0; i < 3; ++i) {
        g_clicks[i] = 0;
        SetItemText(kMaintenance[i].id, kMaintenance[i].text);
    }
    bHandled = FALSE;
    return 0;
}

// Turns the slider position into the lock time: position 3 passes 3 * 5 = 15. The position, not
// the product, is stored, and only when the call returns 1; on failure the earlier stored value
// remains.
bool COtherSettingsView::StartLock(int position) {
    if (CZrScreen::StartScreenLock(static_cast<unsigned>(position) * kLockSecondsPerStep) == 1) {
        SystemMcConfig().SetModuleIntValue(SYS_DEVICE_SCREENLOCKTIME, position);
        return true;
    }
    Box(L"锁屏时间设置失败！", L"");
    return false;
}

// The device is changed first and the setting saved only on a result of 1, so a refused volume or
// backlight shows a message and leaves the stored level as it was. Ids other than the three
// sliders are ignored.
void COtherSettingsView::OnSliderReleased(int id, int position) {
    CZrMcConfig config = SystemMcConfig();
    if (id == IDC_VOLUME) {
        if (CZrCommon::SetSystemVolume(position) == 1) {
            CUIHardware::PlaySoundUI(104);
            config.SetModuleIntValue(SYS_DEVICE_VOLUMELEVEL, position);
        } else {
            Box(L"声音设置失败！", L"");
        }
    } else if (id == IDC_BACKLIGHT) {
        if (CZrCommon::SetSystemBacklight(position) == 1) {
            CUIHardware::PlaySoundUI(105);
            config.SetModuleIntValue(SYS_DEVICE_LIGHTLEVEL, position);
        } else {
            Box(L"背光设置失败！", L"");
        }
    } else if (id == IDC_LOCK) {
        StartLock(position);
    }
}

LRESULT COtherSettingsView::OnLockSwitch(WORD, WORD, HWND, BOOL&) {
    // The box is an automatic check box, so its tick has already flipped when the command arrives
    // and this reads the new state.
    const bool ticked = ::SendMessage(m_hLockSwitch, BM_GETCHECK, 0, 0) == BST_CHECKED;
    CZrMcConfig config = SystemMcConfig();
    if (ticked) {
        CZrScreen::StopScreenLock();
        config.SetModuleIntValue(SYS_DEVICE_SCREENLOCKENABLE, 1);
        m_lock.EnableWindow(FALSE);
    } else {
        config.SetModuleIntValue(SYS_DEVICE_SCREENLOCKENABLE, 0);
        m_lock.EnableWindow(TRUE);
        // Turning locking back on needs a fresh start call, which uses the slider's present
        // position and also stores it again.
        StartLock(m_lock.GetPos());
    }
    return 0;
}

LRESULT COtherSettingsView::OnMaintenance(WORD, WORD id, HWND, BOOL&) {
    const int slot = Slot(id);
    if (slot < 0) return 0;
    // Each button has its own count, and pressing another button does not reset it. Presses one to
    // nine only show the number; the tenth sets the counter to zero, restores the caption and goes
    // on to the action.
    ++g_clicks[slot];
    wchar_t text[32] = {};
    _snwprintf(text, 32, L"点击了%d次", g_clicks[slot]);
    SetItemText(id, text);
    if (g_clicks[slot] < kClicksNeeded) return 0;
    g_clicks[slot] = 0;
    SetItemText(id, kMaintenance[slot].text);
    const std::wstring app = CDazovari::GetAppPath();
    // There may be no user, so every use below tests the pointer.
    BaseUserInfo* user = theBiz.pUserInfo;
    if (id == IDC_CLEAR_TEMP) {
        RemoveFolder(app + L"\\Log");
        RemoveFolder(app + L"\\BaseDataSource");
        RemoveFolder(app + L"\\Modules\\Download");
        ::DeleteFile((app + L"\\BaseDataUpdate.zip").c_str());
        Box(L"清除临时文件成功！", L"");
    } else if (id == IDC_CLEAR_DATA_VERSION) {
        // The version is cleared in the saved configuration and in the user object, so the running
        // session does not keep the old value. Without a user the table call receives empty code
        // and type.
        CZrMcConfig::SetStrValue(14, L"");
        if (user) user->pdaDataVer.clear();
        CSystemBiz().BaseData().ClearVTBaseDataTableVer(user ? user->userCode : L"", user ? user->userType : L"");
        Box(L"清除基础数据版本成功！", L"");
    } else if (id == IDC_CLEAR_PROGRAM_VERSION) {
        CZrMcConfig::SetStrValue(13, L"");
        if (user) user->pgmVer.clear();
        Box(L"清除程序版本号成功！", L"");
    }
    return 0;
}

LRESULT COtherSettingsView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}
