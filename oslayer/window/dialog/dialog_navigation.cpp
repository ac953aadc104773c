// Keyboard navigation in dialogs: tab order, groups, the default button,
// Enter and Esc.
#include <vector>

#include "oslayer/controls.h"
#include "oslayer/kernel.h"
#include "oslayer/user.h"
#include "window/dialog/dialog_internal.h"

namespace {

// Turns key presses in a dialog into focus moves and button commands. IsDialogMessage asks the
// target control through WM_GETDLGCODE which keys it wants for itself and acts on the others. Tab
// searches a flattened list of the dialog's controls, while the arrow keys search only the
// siblings within one group. Both searches read the window tree anew on each call, so no state is
// kept between keys. Messages that are not used up are dispatched here, so a message loop must not
// dispatch a message for which it got TRUE.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)); }

// Looks only at the window's own style bits, not at those of its parents.
bool Usable(HWND hwnd) {
    DWORD style = StyleOf(hwnd);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's controls in tab order (z-order), the children of nested
// control parents in place of their parent.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // A hidden or disabled container is added as a single item. Its children stay out of the
        // list, and the container itself later fails the Usable test.
        if ((ExStyleOf(child) & WS_EX_CONTROLPARENT) && Usable(child)) {
            CollectControls(child, out);
        } else {
            out.push_back(child);
        }
    }
}

std::vector<HWND> Siblings(HWND control) {
    std::vector<HWND> out;
    // Uses the control's direct parent, not the dialog, so a group inside a nested page stays
    // within that page.
    HWND parent = GetParent(control);
    for (HWND child = parent ? GetWindow(parent, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
        out.push_back(child);
    return out;
}

// Passing the message lets a control decide by the key at hand; null asks for its general answer.
LRESULT DialogCode(HWND control, const MSG* msg) {
    return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Sent and not posted, so the command has been handled when this returns.
void Click(HWND dialog, WORD id, HWND control) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void PressEnter(HWND dialog, HWND focus, LRESULT code) {
    // A focused push button is pressed itself, whichever button is the default.
    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
        Click(dialog, static_cast<WORD>(GetDlgCtrlID(focus)), focus);
        return;
    }
    LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
    // Without a default id Enter means IDOK. If no control has that id, the command is still sent,
    // with a null handle; a disabled button only beeps.
    WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : static_cast<WORD>(IDOK);
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    Click(dialog, id, button);
}

void PressEscape(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    // A disabled Cancel button blocks Esc, just as it blocks WM_CLOSE.
    if (cancel && !IsWindowEnabled(cancel)) return;
    Click(dialog, IDCANCEL, cancel);
}

}  // namespace

// Goes once around the tab order and returns the first usable tab stop. The starting control is
// tried last, so a lone tab stop returns itself; null means that there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::vector<HWND> items;
    CollectControls(dialog, items);
    size_t n = items.size();
    if (n == 0) return nullptr;
    size_t start = n;  // none: the search starts before the first (after the last)
    for (size_t i = 0; i < n; ++i) {
        if (items[i] == control) start = i;
    }
    for (size_t k = 1; k <= n; ++k) {
        size_t i;
        if (start == n) {
            i = previous ? n - k : k - 1;
        } else {
            // Adding n keeps the unsigned value from going below zero. With 4 items, backwards
            // from 0 gives (0 + 4 - 1) % 4 = 3, and forwards from 3 gives 0.
            i = previous ? (start + n - k) % n : (start + k) % n;
        }
        HWND candidate = items[i];
        if ((StyleOf(candidate) & WS_TABSTOP) && Usable(candidate)) return candidate;
    }
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Without a valid starting control the search starts from the dialog's first child.
    if (!control || !IsChild(dialog, control)) {
        control = GetWindow(dialog, GW_CHILD);
        if (!control) return nullptr;
    }
    std::vector<HWND> siblings = Siblings(control);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != control) ++at;
    if (at == siblings.size()) return control;
    // The group: from the nearest WS_GROUP control at or before this one up
    // to the next WS_GROUP control.
    size_t first = at;
    while (first > 0 && !(StyleOf(siblings[first]) & WS_GROUP)) --first;
    size_t end = at + 1;
    while (end < siblings.size() && !(StyleOf(siblings[end]) & WS_GROUP)) ++end;
    size_t size = end - first;
    for (size_t k = 1; k < size; ++k) {
        size_t offset = at - first;
        // Wraps inside the group. For a group at indices 2 to 4, forwards from 4 gives 2 + (2 + 1)
        // % 3 = 2, and backwards from 2 gives 2 + (0 + 3 - 1) % 3 = 4.
        size_t i = first + (previous ? (offset + size - k) % size : (offset + k) % size);
        if (Usable(siblings[i])) return siblings[i];
    }
    // With no other usable member the control itself is returned, which IsDialogMessage takes as
    // no move.
    return control;
}

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !msg->hwnd) return FALSE;
    HWND target = msg->hwnd;
    // Messages for other windows are left to the caller's loop.
    if (target != dialog && !IsChild(dialog, target)) return FALSE;

    switch (msg->message) {
    case WM_KEYDOWN: {
        LRESULT code = DialogCode(target, msg);
        if (code & DLGC_WANTMESSAGE) break;
        switch (msg->wParam) {
        case VK_TAB: {
            // This leaves only the inner switch; the message then reaches the dispatch at the end
            // and the control gets its Tab.
            if (code & DLGC_WANTTAB) break;
            // A held key sets the high bit, which makes the value negative.
            bool back = GetKeyState(VK_SHIFT) < 0;
            HWND from = target == dialog ? nullptr : target;
            if (HWND next = GetNextDlgTabItem(dialog, from, back)) oslayer::dialog::SetDialogFocus(dialog, next, true);
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            if (target == dialog) return TRUE;
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, target, back);
            if (next && next != target) {
                oslayer::dialog::SetDialogFocus(dialog, next, false);
                // Arrows move the check with the focus in a group of automatic radio buttons.
                if ((DialogCode(next, nullptr) & DLGC_RADIOBUTTON) &&
                    (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            PressEnter(dialog, target, code);
            return TRUE;
        case VK_ESCAPE:
            PressEscape(dialog);
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        LRESULT code = DialogCode(target, msg);
        // A control that wants characters receives them, even those of Enter and Esc.
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
        // The characters of the navigation keys handled above go nowhere.
        if (msg->wParam == L'\t' && !(code & DLGC_WANTTAB)) return TRUE;
        if (msg->wParam == L'\r' || msg->wParam == 0x1B) return TRUE;
        break;
    }
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}
