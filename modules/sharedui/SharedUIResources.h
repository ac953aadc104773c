// Resource numbers of SharedUI: dialogs, status icon strips, strings and the
// controls of its dialogs.
#pragma once

#include <windows.h>

#include <string>

namespace sharedui {

// Dialogs.
inline constexpr UINT IDD_MODUPDATE = 102;
inline constexpr UINT IDD_TITLE = 202;
inline constexpr UINT IDD_NETSETUP = 206;
inline constexpr UINT IDD_BLUETOOTH = 207;
inline constexpr UINT IDD_TIPS = 208;
inline constexpr UINT IDD_STATUS = 212;
inline constexpr UINT IDD_WAIT = 213;

// Icon strips of 16 x 16 images, white on the mask colour.
inline constexpr UINT IDB_SIGNAL = 205;
inline constexpr UINT IDB_BATTERY = 206;
inline constexpr UINT IDB_BLUETOOTH = 207;
inline constexpr UINT IDB_CAPS = 208;
inline constexpr UINT IDB_HANDWRITING = 209;
inline constexpr UINT IDB_KEYBOARD = 210;
inline constexpr UINT IDB_NETWORK = 211;
inline constexpr COLORREF kMaskColour = RGB(255, 0, 255);
inline constexpr int kIconSize = 16;

// Strings.
inline constexpr UINT IDS_PROJNAME = 100;
inline constexpr UINT IDS_ERROR = 129;
inline constexpr UINT IDS_DONE = 130;
inline constexpr UINT IDS_PROGRESS = 131;
inline constexpr UINT IDS_APPTITLE = 132;
inline constexpr UINT IDS_READY = 57345;

// Status view icons.
inline constexpr int IDC_ICON_BLUETOOTH = 214;
inline constexpr int IDC_ICON_NETWORK = 215;
inline constexpr int IDC_ICON_SIGNAL = 216;
inline constexpr int IDC_ICON_BATTERY = 217;
inline constexpr int IDC_ICON_KEYBOARD = 218;
inline constexpr int IDC_ICON_CAPS = 219;
inline constexpr int IDC_ICON_HANDWRITING = 220;

// Network-setup dialog.
inline constexpr int IDC_NET_GPRS = 203;
inline constexpr int IDC_NET_WIFI = 204;
inline constexpr int IDC_NET_OK = 206;

// Bluetooth dialog.
inline constexpr int IDC_BT_ADDRESS = 221;
inline constexpr int IDC_BT_PIN = 222;
inline constexpr int IDC_BT_SEARCH = 223;
inline constexpr int IDC_BT_LIST = 224;
inline constexpr int IDC_BT_BACK = 225;
inline constexpr int IDC_BT_CONNECT = 226;
inline constexpr int IDC_BT_DISCONNECT = 227;
inline constexpr int IDC_BT_OK = 228;
inline constexpr int IDC_BT_ADDRESS_LABEL = 229;
inline constexpr int IDC_BT_PIN_LABEL = 230;

// Module-update view.
inline constexpr int IDC_UPDATE_PROGRESS = 1000;
inline constexpr int IDC_UPDATE_LAST = 1001;
inline constexpr int IDC_UPDATE_LOG = 1002;

// The module that holds SharedUI's resources (the library, or a test
// program the same code is linked into); registers them on first use.
HINSTANCE ResourceInstance();
// A string of the table; empty when missing.
std::wstring LoadText(UINT id);

}  // namespace sharedui
