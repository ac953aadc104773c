// Notifications a control sends its parent, the parent's reflection of
// them back to the control, and control colours.
#include "manager.h"
#include "message_queue.h"
#include "oslayer/controls.h"

using namespace oslayer;
using namespace oslayer::window;

namespace {

// The start of COMPAREITEMSTRUCT: the window sits after type and id.
struct CompareItemHead {
    UINT CtlType;
    UINT CtlID;
    HWND hwndItem;
};

}  // namespace

namespace oslayer::window {

HWND ReflectionTarget(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND target = nullptr;
    switch (msg) {
    case WM_COMMAND:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        target = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        if (lParam) target = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_DRAWITEM:
        // wParam 0: a menu item, which belongs to nobody else.
        if (wParam && lParam) target = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        break;
    case WM_MEASUREITEM:
        if (wParam && lParam) {
            auto mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
            if (mis->CtlType != ODT_MENU) target = GetDlgItem(parent, static_cast<int>(mis->CtlID));
        }
        break;
    case WM_DELETEITEM:
        if (lParam) target = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
        break;
    case WM_COMPAREITEM:
        if (lParam) target = reinterpret_cast<const CompareItemHead*>(lParam)->hwndItem;
        break;
    default:
        return nullptr;
    }
    // A message from the window itself is not bounced back to it.
    if (!target || target == parent || !IsWindow(target)) return nullptr;
    return target;
}

LRESULT ReflectNotification(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    HWND target = ReflectionTarget(parent, msg, wParam, lParam);
    if (handled) *handled = target ? TRUE : FALSE;
    if (!target) return 0;
    return SendMessage(target, OCM_BASE + msg, wParam, lParam);
}

LRESULT DefReflectedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Unhandled control colours get the system's; the rest means nothing.
    if (msg >= OCM_CTLCOLORMSGBOX && msg <= OCM_CTLCOLORSTATIC) {
        return DefWindowProc(hwnd, msg - OCM_BASE, wParam, lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HBRUSH ControlColor(HWND control, HDC hdc, UINT ctlColorMessage) {
    HWND parent = GetParent(control);
    if (parent) {
        LRESULT r = SendMessage(parent, ctlColorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control));
        if (r) return reinterpret_cast<HBRUSH>(r);
    }
    return reinterpret_cast<HBRUSH>(DefaultControlColor(ctlColorMessage, hdc));
}

LRESULT NotifyParent(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (!parent) return 0;
    const int id = GetDlgCtrlID(control);
    return SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace oslayer::window
