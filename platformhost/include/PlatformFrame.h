// The platform object's frame interface, which the launcher uses through its
// IID only (it is not part of TarnIfLib).
//
// What the frame does with the messages posted or sent to it:
//   WM_MODULE_NOTIFY, a tip (HIWORD(wParam) == TIP_TAG)
//       sent on to the title view alone. The frame owns the BSTR: it frees
//       it once the title view has returned (the view reads or copies the
//       text during the call and never frees it), or at once when no title
//       view is docked.
//   WM_MODULE_NOTIFY 11034, 11035
//       to the status view as WM_STATUS_NOTIFY with the same wParam/lParam.
//   WM_MODULE_NOTIFY 1025, 1026, 1027, 1051, 11031
//       the frame's own: login done (the role's menu is shown), logout done
//       (the menu goes, the first docked view comes back), views closed
//       (views whose windows are gone leave the stack), module check (the
//       role's manifest is brought up to date and the common module's
//       module-update view is asked for), exit (the top-level window is
//       asked to close).
//   WM_MODULE_NOTIFY 11025, 11033
//       to the current view.
//   WM_MODULE_NOTIFY, any other code (a task result)
//       to the module-update view while it is docked, then to the current
//       view.
//   WM_STATUS_NOTIFY                        to the status view.
//   WM_TITLE_COUNTER, WM_TITLE_COUNTER_INC,
//   WM_TITLE_TEXT                           to the title view.
//   WM_WAIT_COMMAND                         to the wait view, which the frame
//       shows at kind 5 and hides a moment after kind 0. The texts of kinds
//       1, 4, 8, 22 and 50 are BSTRs the frame frees after the call, like a
//       tip's.
//   WM_UPDATE_DONE                          to the current view.
// Everything is passed on with SendMessage on the frame's thread, so a text
// a message points to is still there while the view handles it.
//
// The title a view is docked with (and the menu level's title) goes to the
// title view as WM_TITLE_TEXT whenever that view comes on top, the text in
// both wParam and lParam; without a title view the frame paints it itself.
#pragma once

#include "TarnIf.h"

DEFINE_GUID(CLSID_Platform, 0x0EE19DAF, 0xD17A, 0x46E3, 0x81, 0x02, 0xF7, 0x79, 0x41, 0x96, 0xE2, 0xAF);
DEFINE_GUID(IID_IZrPlatformFrame, 0xA7E79370, 0x51DB, 0x4077, 0xB4, 0xF4, 0x5D, 0x6C, 0x5B, 0x57, 0x44, 0x15);
// The AppID the platform registers its class under (named "Platform").
DEFINE_GUID(APPID_Platform, 0x3E6A1D52, 0x7C0B, 0x4F49, 0x9B, 0x1E, 0x5D, 0x28, 0xC4, 0x61, 0x0A, 0x73);

struct IZrPlatformFrame : IDispatch {
    // Creates the main frame as a child of `parent`; the platform owns it.
    virtual HRESULT CreateFrame(HWND parent, HWND* frame) = 0;
};
