/*
 * Describes the dialogs of SharedUI as constant tables: a template gives style, size in dialog
 * units, font and its controls, and kDialogs pairs it with a resource number. DialogTemplates
 * hands that table to the resource registration. Positions scale with the dialog's font, so
 * changing a font or its size also changes the size on screen.
 */
#include "DialogTemplates.h"

#include "SharedUIResources.h"

namespace sharedui {
namespace {

// Without WS_VISIBLE a dialog stays hidden until code shows it.
constexpr DWORD kChild = WS_CHILD | DS_SETFONT;
// SS_NOTIFY makes a static control report clicks to its parent, which it otherwise would not.
constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE | SS_NOTIFY;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

constexpr wchar_t kSongTi[] = L"宋体";

// Module update: a label, an undriven bar, the last line and the log.
constexpr DLGITEMTEMPLATE kModUpdateItems[] = {
    {0xFFFF, WC_STATIC, kLabel, 0, L"模块更新中", 0, 1, 77, 8},
    {IDC_UPDATE_PROGRESS, PROGRESS_CLASS, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, L"", 0, 12, 155, 14},
    {IDC_UPDATE_LAST, WC_STATIC, kLabel, 0, L"", 0, 27, 155, 20},
    {IDC_UPDATE_LOG, WC_EDIT,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, L"", 0, 49,
     155, 144},
};
// The log ends at 49 + 144 = 193 units, just inside the height of 194.
constexpr DLGTEMPLATE kModUpdate = {kChild, 0, 0, 0, 158, 194, L"", 9, L"MS Sans Serif", kModUpdateItems,
                                    sizeof(kModUpdateItems) / sizeof(kModUpdateItems[0])};

constexpr DLGTEMPLATE kTitle = {kChild, 0, 0, 0, 283, 21, L"", 9, kSongTi, nullptr, 0};

// WS_GROUP on GPRS opens the radio group, WIFI joins it, and WS_GROUP on OK closes it. This order
// lets the automatic radio buttons clear each other.
constexpr DLGITEMTEMPLATE kNetSetupItems[] = {
    {IDC_NET_GPRS, WC_BUTTON, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, L"GPRS", 26, 1,
     33, 10},
    {IDC_NET_WIFI, WC_BUTTON, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, L"WIFI", 70, 1, 32, 10},
    {IDC_NET_OK, WC_BUTTON, kPush | WS_GROUP, 0, L"OK", 111, 0, 31, 16},
};
constexpr DLGTEMPLATE kNetSetup = {kChild, 0, 0, 0, 168, 18, L"", 9, kSongTi, kNetSetupItems,
                                   sizeof(kNetSetupItems) / sizeof(kNetSetupItems[0])};

// LBS_SORT keeps the list in alphabetical order, so a row's index does not tell when it was added.
// ES_PASSWORD masks the PIN as it is typed.
constexpr DLGITEMTEMPLATE kBluetoothItems[] = {
    {IDC_BT_ADDRESS_LABEL, WC_STATIC, kLabel, 0, L"地址:", 6, 3, 23, 8},
    {IDC_BT_ADDRESS, WC_EDIT, kEdit, 0, L"", 31, 1, 118, 14},
    {IDC_BT_PIN_LABEL, WC_STATIC, kLabel, 0, L"PIN码", 6, 21, 25, 8},
    {IDC_BT_PIN, WC_EDIT, kEdit | ES_PASSWORD, 0, L"", 33, 19, 88, 14},
    {IDC_BT_SEARCH, WC_BUTTON, kPush, 0, L"搜索", 122, 19, 31, 14},
    {IDC_BT_LIST, WC_LISTBOX,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 0, L"", 5, 37, 149, 121},
    {IDC_BT_BACK, WC_BUTTON, kPush, 0, L"返回", 0, 165, 38, 14},
    {IDC_BT_CONNECT, WC_BUTTON, kPush, 0, L"连接", 39, 165, 37, 14},
    {IDC_BT_DISCONNECT, WC_BUTTON, kPush, 0, L"断开", 77, 165, 38, 14},
    {IDC_BT_OK, WC_BUTTON, kPush, 0, L"确定", 116, 165, 37, 14},
};
constexpr DLGTEMPLATE kBluetooth = {kChild, 0, 0, 0, 159, 183, L"", 9, L"微软雅黑", kBluetoothItems,
                                    sizeof(kBluetoothItems) / sizeof(kBluetoothItems[0])};

// A popup rather than a child, so it is not clipped to a parent's client area.
constexpr DLGTEMPLATE kTips = {WS_POPUP | DS_SETFONT, 0, 0, 0, 316, 180, L"", 8, L"MS Shell Dlg", nullptr, 0};

// The seven status icons, 15 x 13 units in one row.
constexpr DLGITEMTEMPLATE kStatusItems[] = {
    {IDC_ICON_BLUETOOTH, WC_STATIC, kStatic, 0, L"", 60, 2, 15, 13},
    {IDC_ICON_CAPS, WC_STATIC, kStatic, 0, L"", 74, 2, 15, 13},
    {IDC_ICON_KEYBOARD, WC_STATIC, kStatic, 0, L"", 88, 2, 15, 13},
    {IDC_ICON_HANDWRITING, WC_STATIC, kStatic, 0, L"", 102, 2, 15, 13},
    {IDC_ICON_NETWORK, WC_STATIC, kStatic, 0, L"", 116, 2, 15, 13},
    {IDC_ICON_SIGNAL, WC_STATIC, kStatic, 0, L"", 130, 2, 15, 13},
    {IDC_ICON_BATTERY, WC_STATIC, kStatic, 0, L"", 145, 2, 15, 13},
};
// The last icon ends at 145 + 15 = 160, which leaves 18 units free at the right.
constexpr DLGTEMPLATE kStatus = {kChild, 0, 0, 0, 178, 18, L"", 8, L"MS Shell Dlg", kStatusItems,
                                 sizeof(kStatusItems) / sizeof(kStatusItems[0])};

constexpr DLGTEMPLATE kWait = {kChild, 0, 0, 0, 150, 74, L"", 9, kSongTi, nullptr, 0};

// Numbers need to be unique among dialogs only: 206, 207 and 208 also name bitmaps, but resources
// are looked up by type and number together.
constexpr DialogResource kDialogs[] = {
    {IDD_MODUPDATE, &kModUpdate}, {IDD_TITLE, &kTitle}, {IDD_NETSETUP, &kNetSetup}, {IDD_BLUETOOTH, &kBluetooth},
    {IDD_TIPS, &kTips},           {IDD_STATUS, &kStatus}, {IDD_WAIT, &kWait},
};

}  // namespace

// The table is static, so callers must not free it. A null count is allowed.
const DialogResource* DialogTemplates(size_t* count) {
    if (count) *count = sizeof(kDialogs) / sizeof(kDialogs[0]);
    return kDialogs;
}

}  // namespace sharedui
