/*
 * Implements five dialog views: a settings menu, administrator exit, password change, access paths
 * and transfer timers. The menu maps the chosen text to a view number and opens that view; the
 * others return to view 204, and the menu itself to 201. The exit and password views compare typed
 * text with the stored administrator password, and a successful change writes a new stored form
 * that later checks read. Both empty their password boxes at initialisation and on each show
 * message.
 */
#include "CSettingsViews.h"

#include <string>

#include "AdminPassword.h"
#include "CBizManage.h"
#include "ModuleViews.h"
#include "SystemConfig.h"

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Masks the input and limits typing to digits.
constexpr DWORD kSecret = kEdit | ES_PASSWORD | ES_NUMBER;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr WORD IDC_LABEL = 0xFFFF;

// Takes the item count from the array type, so adding a control needs no separate count. Only a
// pointer to the items is stored, so the array must live as long as the template, as the
// namespace-level arrays here do.
template <size_t N>
constexpr DLGTEMPLATE Template(const DLGITEMTEMPLATE (&items)[N]) {
    return {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", items, static_cast<UINT>(N)};
}

// --- menu ---
constexpr WORD IDC_MENU = 1250;
// LBS_HASSTRINGS is essential: an owner-drawn list without it keeps only item data, and OnOpen
// could not read the chosen text back.
const DLGITEMTEMPLATE kMenuItems[] = {
    {IDC_MENU, WC_LISTBOX, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS,
     0, L"", 4, 4, 152, 152},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 48, 162, 64, 18},
};
const DLGTEMPLATE kMenuTemplate = Template(kMenuItems);

struct MenuEntry {
    const wchar_t* text;
    int view;
};
// The text is both the visible line and the lookup key, so each must be unique; with duplicates
// the first entry would win.
constexpr MenuEntry kEntries[] = {
    {L"服务器设置", 1392}, {L"管理员设置", 209}, {L"蓝牙设置", 1393},
    {L"数据包上传", 211},  {L"其他设置", 208},   {L"程序退出", 210},
};

// --- exit ---
constexpr WORD IDC_EXIT_USER = 1136;
constexpr WORD IDC_EXIT_PASSWORD = 1137;
// The user name box is disabled because the name comes from the configuration and is only
// displayed.
const DLGITEMTEMPLATE kExitItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"用户名:", 10, 40, 40, 12},
    {IDC_EXIT_USER, WC_EDIT, kEdit | WS_DISABLED, 0, L"", 54, 38, 92, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"密  码:", 10, 62, 40, 12},
    {IDC_EXIT_PASSWORD, WC_EDIT, kSecret, 0, L"", 54, 60, 92, 14},
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 14, 96, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 96, 60, 18},
};
const DLGTEMPLATE kExitTemplate = Template(kExitItems);

// --- password ---
constexpr WORD IDC_PSW_USER = 1121;
// Control ids only need to be unique within one dialog, so numbers used by other views can appear
// here again.
constexpr WORD IDC_PSW_OLD = 1362;
constexpr WORD IDC_PSW_NEW = 1363;
constexpr WORD IDC_PSW_AGAIN = 1120;
const DLGITEMTEMPLATE kPasswordItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"用户名:", 6, 24, 56, 12},
    {IDC_PSW_USER, WC_EDIT, kEdit | ES_READONLY, 0, L"", 64, 22, 88, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"旧密码:", 6, 46, 56, 12},
    {IDC_PSW_OLD, WC_EDIT, kSecret, 0, L"", 64, 44, 88, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"新密码:", 6, 68, 56, 12},
    {IDC_PSW_NEW, WC_EDIT, kSecret, 0, L"", 64, 66, 88, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"再输入新密码:", 6, 90, 56, 12},
    {IDC_PSW_AGAIN, WC_EDIT, kSecret, 0, L"", 64, 88, 88, 14},
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 14, 120, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 120, 60, 18},
};
const DLGTEMPLATE kPasswordTemplate = Template(kPasswordItems);

// --- access paths ---
const DLGITEMTEMPLATE kAccessItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"接送货访问地址", 6, 8, 148, 12},
    {1082, WC_EDIT, kEdit, 0, L"", 6, 22, 148, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"中转访问地址", 6, 42, 148, 12},
    {1083, WC_EDIT, kEdit, 0, L"", 6, 56, 148, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"公共访问路径", 6, 76, 148, 12},
    {1084, WC_EDIT, kEdit, 0, L"", 6, 90, 148, 14},
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 14, 120, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 120, 60, 18},
};
const DLGTEMPLATE kAccessTemplate = Template(kAccessItems);

// --- transfer timers ---
#define TIMER_ROW(label, id, y)                                              \
    {IDC_LABEL, WC_STATIC, kLabel, 0, label, 8, y, 70, 12},                  \
        {id, WC_EDIT, kEdit | ES_NUMBER, 0, L"", 80, static_cast<short>((y)-2), 50, 13}, \
        {IDC_LABEL, WC_STATIC, kLabel, 0, L"秒", 134, y, 14, 12}
// Each TIMER_ROW expands to three controls: a caption, a number box and the unit label. The box
// sits two units higher than its texts, so y = 14 puts it at 12. Seven rows, two group boxes and
// two buttons give 7 * 3 + 4 = 25 items.
const DLGITEMTEMPLATE kTimerItems[] = {
    {IDC_LABEL, WC_BUTTON, WS_VISIBLE | BS_GROUPBOX, 0, L"司机", 2, 2, 156, 92},
    TIMER_ROW(L"订单刷新时间：", 1118, 14),
    TIMER_ROW(L"状态反写时间：", 1119, 30),
    TIMER_ROW(L"开单上传时间：", 1018, 46),
    TIMER_ROW(L"订单催单时间：", 1026, 62),
    TIMER_ROW(L"派送任务时间：", 1027, 78),
    {IDC_LABEL, WC_BUTTON, WS_VISIBLE | BS_GROUPBOX, 0, L"理货员/营业员", 2, 98, 156, 46},
    TIMER_ROW(L"数据上传时间:", 1036, 110),
    TIMER_ROW(L"数据刷新时间:", 1120, 126),
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 14, 154, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 154, 60, 18},
};
#undef TIMER_ROW
const DLGTEMPLATE kTimerTemplate = Template(kTimerItems);

// A missing value comes back as a null pointer, which must not be used to build a string, so it
// becomes empty text.
std::wstring ModuleText(int row) {
    const wchar_t* v = SystemMcConfig().GetModuleStrValue(row);
    return v ? v : L"";
}

}  // namespace

// --- menu ---

CSettingsMenuView::CSettingsMenuView() : CModuleDialog(&kMenuTemplate, IDD) {}

CSettingsMenuView::~CSettingsMenuView() {
    // The view owns the font. WM_SETFONT only lends it to the list, which does not delete it.
    if (m_font) ::DeleteObject(m_font);
}

// Needs an exact match. The result 0 means no entry, so 0 cannot serve as a view number in the
// table.
int CSettingsMenuView::EntryView(const std::wstring& text) {
    for (const MenuEntry& e : kEntries)
        if (text == e.text) return e.view;
    return 0;
}

LRESULT CSettingsMenuView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    HWND list = Item(IDC_MENU);
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    // The height follows the dialog: a client area 300 high gives 300 / 10 - 4 = 26. The font is
    // made once and reused if the dialog is initialised again, which avoids leaking the earlier
    // handle.
    if (!m_font) m_font = ::CreateFont(rc.bottom / 10 - 4, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
    ::SendMessage(list, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // The wrapper is looked up after WrapControls has run. If there is none, the same texts are
    // added by plain messages, so the menu is filled either way.
    CFdxListBox* wrapper = ListBoxOf(list);
    for (const MenuEntry& e : kEntries) {
        if (wrapper)
            wrapper->AddString(e.text);
        else
            ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text));
    }
    return TRUE;
}

LRESULT CSettingsMenuView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(201);
    return 0;
}

LRESULT CSettingsMenuView::OnOpen(WORD, WORD, HWND list, BOOL&) {
    const LRESULT index = ::SendMessage(list, LB_GETCURSEL, 0, 0);
    // With nothing selected the list answers LB_ERR, which is negative.
    if (index < 0) return 0;
    const LRESULT n = ::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) return 0;
    // LB_GETTEXTLEN leaves out the terminating null, so the buffer needs one more place. For a
    // five-character entry n is 5, the buffer 6, and the resize below cuts it back to 5 so that
    // the comparison in EntryView can match.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    // The view is found by text and not by index, so the order of lines in the list carries no
    // meaning here.
    if (const int view = EntryView(text)) ShowModuleView(view);
    return 0;
}

// --- exit ---

CAdminExitView::CAdminExitView() : CModuleDialog(&kExitTemplate, IDD) {}

// Rereads the user name each time, so a changed configuration shows up, and empties the password
// box before giving it the focus.
void CAdminExitView::Refresh() {
    SetItemText(IDC_EXIT_USER, ModuleText(SYS_ADMIN_USERNAME));
    SetItemText(IDC_EXIT_PASSWORD, L"");
    ::SetFocus(Item(IDC_EXIT_PASSWORD));
}

LRESULT CAdminExitView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    Refresh();
    WrapControls();
    return TRUE;
}

// Runs on hiding as well as showing, since the flag is not examined, so a typed password does not
// stay in the box after the view is left. The message is passed on as unhandled.
LRESULT CAdminExitView::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Refresh();
    bHandled = FALSE;
    return 0;
}

LRESULT CAdminExitView::OnOK(WORD, WORD, HWND, BOOL&) {
    const std::wstring typed = ItemText(IDC_EXIT_PASSWORD);
    // Empty input gets its own message and is not compared with the stored password at all.
    if (typed.empty()) {
        Box(L"管理员密码不能为空!");
        return 0;
    }
    // The typed text goes to Matches together with the stored form; the two are not compared
    // directly here. Only a match shuts down the module business, and a mismatch leaves the view
    // open for another try.
    if (adminpassword::Matches(typed, ModuleText(SYS_ADMIN_USERPSW)))
        CBizManage::UninitModuleBiz();
    else
        Box(L"密码错误，请正确输入!");
    return 0;
}

LRESULT CAdminExitView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}

// --- password ---

CAdminPasswordView::CAdminPasswordView() : CModuleDialog(&kPasswordTemplate, IDD) {}

// All three password boxes are emptied together, so no part of an abandoned attempt can mix with
// the next one.
void CAdminPasswordView::Refresh() {
    SetItemText(IDC_PSW_USER, ModuleText(SYS_ADMIN_USERNAME));
    SetItemText(IDC_PSW_OLD, L"");
    SetItemText(IDC_PSW_NEW, L"");
    SetItemText(IDC_PSW_AGAIN, L"");
    ::SetFocus(Item(IDC_PSW_OLD));
}

LRESULT CAdminPasswordView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    Refresh();
    WrapControls();
    return TRUE;
}

// Clears the boxes on every show or hide message, which also covers returning here after a
// successful change.
LRESULT CAdminPasswordView::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Refresh();
    bHandled = FALSE;
    return 0;
}

// Applies the limit of six to whichever control sent the command, so one handler can serve several
// boxes.
LRESULT CAdminPasswordView::OnChange(WORD, WORD id, HWND, BOOL&) {
    LimitEditText(Item(id), 6);
    return 0;
}

// The checks form one chain, so the first failure gives the only message and nothing is written
// until all have passed. With a correct old password, new 1234 and repeat 1243, the mismatch
// message appears and the stored password stays.
LRESULT CAdminPasswordView::OnOK(WORD, WORD, HWND, BOOL&) {
    const std::wstring oldPassword = ItemText(IDC_PSW_OLD);
    const std::wstring newPassword = ItemText(IDC_PSW_NEW);
    const std::wstring again = ItemText(IDC_PSW_AGAIN);
    if (oldPassword.empty()) {
        Box(L"管理员密码不能为空!");
    } else if (newPassword.empty()) {
        Box(L"新密码不能为空!");
    } else if (again.empty()) {
        Box(L"确认新密码不能为空!");
    } else if (!adminpassword::Matches(oldPassword, ModuleText(SYS_ADMIN_USERPSW))) {
        Box(L"原密码输入错误，请正确输入原密码!");
    } else if (newPassword != again) {
        Box(L"新密码与确认密码不一致，请正确输入!");
    } else {
        // Writes the result of MakeStored and not the typed text, because Matches expects that
        // form when it reads the same setting.
        SystemMcConfig().SetModuleStrValue(SYS_ADMIN_USERPSW, adminpassword::MakeStored(newPassword).c_str());
        Box(L"密码修改成功!");
    }
    return 0;
}

LRESULT CAdminPasswordView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}

// --- access paths ---

CAccessPathView::CAccessPathView() : CModuleDialog(&kAccessTemplate, IDD) {}

LRESULT CAccessPathView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    return TRUE;
}

LRESULT CAccessPathView::OnOK(WORD, WORD, HWND, BOOL&) {
    // Fields are tested from top to bottom and only the first empty one is reported: with 1083 and
    // 1084 both blank, the message is about 1083.
    if (ItemText(1082).empty())
        Box(L"接送货访问路径不能为空!");
    else if (ItemText(1083).empty())
        Box(L"中转访问路径不能为空!");
    else if (ItemText(1084).empty())
        Box(L"公共访问路径不能为空!");
    return 0;
}

LRESULT CAccessPathView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}

// --- transfer timers ---

CTransferTimerView::CTransferTimerView() : CModuleDialog(&kTimerTemplate, IDD) {}

LRESULT CTransferTimerView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    return TRUE;
}

// Leaves for view 204 without reading the time boxes.
LRESULT CTransferTimerView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}
