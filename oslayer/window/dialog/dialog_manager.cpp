// Dialogs from templates: the dialog class and its default procedure,
// modeless and modal creation, the modal loop and EndDialog.
#include <map>
#include <mutex>

#include "oslayer/controls.h"
#include "oslayer/kernel.h"
#include "oslayer/resource.h"
#include "oslayer/text.h"
#include "oslayer/user.h"
#include "window/dialog/dialog_internal.h"

namespace oslayer::dialog {
namespace {

// Builds a dialog window and its controls from a template, answers the messages its dialog
// procedure leaves unhandled, and runs modal dialogs in a nested message loop. The state of a
// dialog is a DialogData in one mutex-guarded map keyed by window; shared ownership lets a running
// modal call read the result after the entry is gone. DefDlgProc gives a message to the dialog
// procedure first and to DefaultDialogHandling second. A modal call creates the window, disables
// the owner and loops until EndDialog sets `ended` or the window no longer exists.
struct Dialogs {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<DialogData>> byWindow;
};

// The object is never deleted, so a window destroyed during process exit still finds a working map
// and mutex.
Dialogs& TheDialogs() {
    static Dialogs* dialogs = new Dialogs;
    return *dialogs;
}

// Takes the entry out under the lock but deletes the GDI objects after releasing it. A second call
// for the same window finds no entry and returns, so nothing is deleted twice.
void Forget(HWND dialog) {
    std::shared_ptr<DialogData> data;
    {
        Dialogs& d = TheDialogs();
        std::lock_guard<std::mutex> lock(d.mutex);
        auto it = d.byWindow.find(dialog);
        if (it == d.byWindow.end()) return;
        data = it->second;
        d.byWindow.erase(it);
    }
    // Only a font made by SetUpFont is owned. A stock font, or one received through WM_SETFONT,
    // belongs to someone else and must survive the dialog.
    if (data->ownFont && data->font) DeleteObject(data->font);
    data->font = nullptr;
    for (HGDIOBJ image : data->images) DeleteObject(image);
    data->images.clear();
    // RunModal may still hold this data; the flag ends its loop when the window was destroyed
    // without EndDialog.
    data->ended = true;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefDlgProc(hwnd, msg, wParam, lParam);
}

// Called before each creation; call_once lets several threads create their first dialogs at once
// and still registers the class a single time.
void EnsureDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = DialogWindowProc;
        // The extra bytes hold the DWL_DLGPROC and DWL_MSGRESULT slots that DefDlgProc reads and
        // writes.
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = WC_DIALOG;
        RegisterClass(&wc);
    });
}

// Asks the control itself through WM_GETDLGCODE instead of comparing class names. `isDefault` is
// written only when the answer is true, so callers test it after the call succeeds. A null control
// gives false, which lets a GetDlgItem result be passed unchecked.
bool IsPushButton(HWND control, bool* isDefault) {
    if (!control) return false;
    LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return false;
    DWORD type = static_cast<DWORD>(GetWindowLong(control, GWL_STYLE)) & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return false;  // owner-drawn buttons keep their style
    *isDefault = (code & DLGC_DEFPUSHBUTTON) != 0;
    return true;
}

// Replaces only the type bits and keeps the other button styles. For example, a low word of 0x2001
// (multi-line, default) with BS_PUSHBUTTON becomes 0x2000. The high word holds general window
// styles and is left out of the message.
void SetButtonType(HWND button, DWORD type) {
    DWORD style = static_cast<DWORD>(GetWindowLong(button, GWL_STYLE)) & 0xFFFFu;
    SendMessage(button, BM_SETSTYLE, (style & ~BS_TYPEMASK) | type, TRUE);
}

// Restores focus to the control remembered for the dialog, or the first
// tab stop.
void RestoreFocus(HWND dialog, DialogData& data) {
    HWND target = data.focus;
    // The remembered control may have been destroyed, moved to another parent or disabled since it
    // was stored.
    if (!target || !IsWindow(target) || !IsChild(dialog, target) || !IsWindowEnabled(target)) {
        target = GetNextDlgTabItem(dialog, nullptr, FALSE);
    }
    // Text is not selected here, so coming back to the dialog leaves an edit control's selection
    // alone.
    if (target) SetDialogFocus(dialog, target, false);
}

void EraseBackground(HWND dialog, HDC hdc) {
    // The dialog sends the colour message to itself so that its procedure can supply the brush.
    // The brush is only borrowed and is not deleted here.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        SendMessage(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(dialog)));
    if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
    RECT rc;
    GetClientRect(dialog, &rc);
    FillRect(hdc, &rc, brush);
}

LRESULT DefaultDialogHandling(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        EraseBackground(dialog, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_GETFONT: {
        // Passing true creates the state on demand, for windows that use this procedure but were
        // not built by CreateFromTemplate.
        auto data = DataOf(dialog, true);
        return data ? reinterpret_cast<LRESULT>(data->font) : 0;
    }
    case WM_SETFONT: {
        auto data = DataOf(dialog, true);
        // CreateFromTemplate sends the dialog its own font. Without this comparison that message
        // would delete the font in use and drop the ownership of it.
        if (data && data->font != reinterpret_cast<HFONT>(wParam)) {
            if (data->ownFont && data->font) DeleteObject(data->font);
            data->font = reinterpret_cast<HFONT>(wParam);
            data->ownFont = false;
        }
        return 0;
    }
    case DM_GETDEFID: {
        auto data = DataOf(dialog, true);
        // The high word tells a real id from "none": PressEnter falls back to IDOK when
        // DC_HASDEFID is absent.
        return data && data->defId ? MAKELRESULT(data->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        auto data = DataOf(dialog, true);
        if (!data) return FALSE;
        bool isDefault = false;
        // The old button loses its default look before the new id is stored, and a button is
        // restyled only if its look has to change. An id of 0 clears the default; an id without a
        // matching control is still stored.
        HWND old = data->defId ? GetDlgItem(dialog, data->defId) : nullptr;
        if (IsPushButton(old, &isDefault) && isDefault) SetButtonType(old, BS_PUSHBUTTON);
        data->defId = static_cast<WORD>(wParam);
        HWND now = data->defId ? GetDlgItem(dialog, data->defId) : nullptr;
        if (IsPushButton(now, &isDefault) && !isDefault) SetButtonType(now, BS_DEFPUSHBUTTON);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND target;
        // A nonzero low word means wParam is the control's handle. Otherwise wParam is a
        // direction, nonzero for backwards.
        if (LOWORD(lParam)) {
            target = reinterpret_cast<HWND>(wParam);
        } else {
            HWND focus = GetFocus();
            // Focus outside the dialog is no starting point; with null the search begins at the
            // first tab stop, or at the last when going backwards.
            if (focus && !IsChild(dialog, focus)) focus = nullptr;
            target = GetNextDlgTabItem(dialog, focus, wParam != 0);
        }
        if (target) SetDialogFocus(dialog, target, !LOWORD(lParam));
        return 0;
    }
    case WM_ACTIVATE: {
        auto data = DataOf(dialog, true);
        if (!data) break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Remembers the control that has the focus at deactivation, so that RestoreFocus can
            // return to it on the next activation.
            HWND focus = GetFocus();
            if (focus && IsChild(dialog, focus)) data->focus = focus;
        } else {
            RestoreFocus(dialog, *data);
        }
        return 0;
    }
    case WM_SETFOCUS: {
        // The dialog itself never keeps the focus: it goes on to a control.
        if (auto data = DataOf(dialog, true)) RestoreFocus(dialog, *data);
        return 0;
    }
    case WM_CLOSE: {
        // Closing acts like pressing Cancel: the dialog procedure gets IDCANCEL and decides what
        // happens, as nothing is destroyed here. A disabled Cancel button blocks closing, while a
        // missing one still posts the command with a null control.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_NCDESTROY:
        Forget(dialog);
        break;
    default:
        break;
    }
    return DefWindowProc(dialog, msg, wParam, lParam);
}

// Dialog units of a template with the font's em: the terminal's CJK faces
// have half-width Latin, so the average character is half the em.
void SetUpFont(LPCDLGTEMPLATE t, DialogData& data) {
    int em = 12;
    if ((t->style & DS_SETFONT) && t->pointSize) {
        HDC screen = GetDC(nullptr);
        int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        // Points become pixels at 72 points to the inch: 9 points at 96 dpi give 9 * 96 / 72 = 12,
        // so baseX is 6 and baseY is 12.
        em = MulDivRound(t->pointSize, dpi > 0 ? dpi : 96, 72);
        if (em <= 0) em = 12;
        // A negative height asks for the character height instead of the cell height, which
        // matches the em used for the dialog units.
        data.font = CreateFont(-em, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                               t->faceName ? t->faceName : L"");
        // If the font can't be made, `font` stays null and unowned, but the units below still
        // follow the requested size.
        data.ownFont = data.font != nullptr;
    } else {
        data.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    data.baseX = (em + 1) / 2;
    data.baseY = em;
}

// Horizontal units are quarters of baseX and vertical ones eighths of baseY. Width and height are
// scaled separately from the position, so equal template sizes give equal pixel sizes anywhere.
// With baseX 6, x = 7 gives 10.5, rounded to 11, and cx = 50 gives 75, so right is 86.
RECT ToPixels(const DialogData& data, int x, int y, int cx, int cy) {
    RECT rc;
    rc.left = MulDivRound(x, data.baseX, 4);
    rc.top = MulDivRound(y, data.baseY, 8);
    rc.right = rc.left + MulDivRound(cx, data.baseX, 4);
    rc.bottom = rc.top + MulDivRound(cy, data.baseY, 8);
    return rc;
}

// Statics of a template name their bitmap or icon by resource number.
void SetTemplateImage(HWND control, HINSTANCE instance, const DLGITEMTEMPLATE& item, DialogData& data) {
    // A null text also passes as a resource number, hence the second test.
    if (!IS_INTRESOURCE(item.text) || !item.text) return;
    WCHAR cls[32];
    if (!GetClassName(control, cls, 32) || _wcsicmp(cls, L"Static") != 0) return;
    DWORD type = item.style & SS_TYPEMASK;
    if (type == SS_BITMAP) {
        if (HBITMAP bitmap = LoadBitmap(instance, item.text)) {
            // Recorded so that Forget deletes the bitmap with the dialog. The icon below is not
            // recorded, because LoadIcon hands out shared handles that must not be destroyed.
            data.images.push_back(bitmap);
            SendMessage(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        }
    } else if (type == SS_ICON) {
        if (HICON icon = LoadIcon(instance, item.text))
            SendMessage(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
}

}  // namespace

// The dialog procedure's answer is the message result itself for these (the
// window-class library's dialog procedure follows the same rule).
bool ResultIsReturned(UINT msg) {
    switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return true;
    // For the remaining messages the procedure's answer only says whether it handled them; the
    // result comes from DWL_MSGRESULT.
    default:
        return false;
    }
}

// Rounds halves away from zero and multiplies in 64 bits, so the product of two ints can't
// overflow. For example, -7 * 6 / 4 is computed as (-42 - 2) / 4 = -11. A zero denominator gives
// -1.
int MulDivRound(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(value) * numerator;
    long long half = (denominator > 0 ? denominator : -denominator) / 2;
    long long q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(q);
}

// Climbs from a control to its top-level window. A modal dialog needs that window as owner, since
// disabling only a child would leave the rest of the window usable.
HWND RootWindow(HWND hwnd) {
    while (hwnd && (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_CHILD)) {
        HWND parent = GetParent(hwnd);
        if (!parent) break;
        hwnd = parent;
    }
    return hwnd;
}

// The lock is dropped for the IsWindow check and the allocation. If another thread adds an entry
// in between, emplace keeps that entry and returns it, so both callers share the same state.
std::shared_ptr<DialogData> DataOf(HWND dialog, bool make) {
    if (!dialog) return nullptr;
    Dialogs& d = TheDialogs();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        auto it = d.byWindow.find(dialog);
        if (it != d.byWindow.end()) return it->second;
    }
    // A dead handle gets no entry, since no WM_NCDESTROY would follow to remove it.
    if (!make || !IsWindow(dialog)) return nullptr;
    auto data = std::make_shared<DialogData>();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.byWindow.emplace(dialog, data).first->second;
}

// Works in a fixed order: hidden window, controls, fonts, WM_INITDIALOG, focus, and showing last.
// For a modal dialog the showing is left to RunModal. Null means failure, or that the dialog was
// destroyed while handling WM_INITDIALOG.
HWND CreateFromTemplate(HINSTANCE instance, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    if (!t || (t->cdit && !t->items)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureDialogClass();
    auto data = std::make_shared<DialogData>();
    data->modal = modal;
    SetUpFont(t, *data);

    // Kept hidden so that the half-built dialog is never seen.
    DWORD style = t->style & ~WS_VISIBLE;
    RECT rc = ToPixels(*data, t->x, t->y, t->cx, t->cy);
    // The template gives the size of the client area, so the frame is added around it. A client
    // area of 200 by 100 with a frame of {-3, -23, 203, 103} gives a window of 206 by 126. The
    // negative left and top move the window so that the client area lands on the template's
    // position.
    RECT frame{0, 0, rc.right - rc.left, rc.bottom - rc.top};
    AdjustWindowRectEx(&frame, style, FALSE, t->exStyle);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = rc.left + frame.left;
    int y = rc.top + frame.top;
    if (!(style & WS_CHILD)) {
        if (style & DS_CENTER) {
            x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
            y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        } else if (parent && !(style & DS_ABSALIGN)) {
            // A pop-up dialog is placed relative to its owner's client area.
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            x += origin.x;
            y += origin.y;
        }
    }

    HWND dialog = CreateWindowEx(t->exStyle, WC_DIALOG, t->caption ? t->caption : L"", style, x, y, width, height,
                                 parent, nullptr, instance, nullptr);
    if (!dialog) {
        // The data is not in the map yet, so Forget would not find this font.
        if (data->ownFont) DeleteObject(data->font);
        return nullptr;
    }
    {
        Dialogs& d = TheDialogs();
        std::lock_guard<std::mutex> lock(d.mutex);
        // Assigns instead of inserting: messages sent during CreateWindowEx may already have made
        // an entry through DataOf, and it must give way to this one.
        d.byWindow[dialog] = data;
    }
    // Set only now, so the dialog procedure does not see the creation messages of the dialog
    // window itself.
    SetWindowLong(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    for (UINT i = 0; i < t->cdit; ++i) {
        const DLGITEMTEMPLATE& item = t->items[i];
        RECT irc = ToPixels(*data, item.x, item.y, item.cx, item.cy);
        // A resource number is not a string pointer; SetTemplateImage uses it after the control
        // exists.
        LPCWSTR text = item.text && !IS_INTRESOURCE(item.text) ? item.text : L"";
        HWND control = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, text,
                                      item.style | WS_CHILD, irc.left, irc.top, irc.right - irc.left,
                                      irc.bottom - irc.top, dialog, reinterpret_cast<HMENU>(uintptr_t{item.id}),
                                      instance, nullptr);
        if (!control) {
            if (t->style & DS_NOFAILCREATE) continue;
            // The error is saved because DestroyWindow may change it. Destroying the dialog also
            // frees the font and images through Forget.
            DWORD error = GetLastError();
            DestroyWindow(dialog);
            SetLastError(error);
            return nullptr;
        }
        if ((t->style & DS_SETFONT) && data->font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(data->font), FALSE);
        SetTemplateImage(control, instance, item, *data);
        bool isDefault = false;
        // If the template has several default buttons, the last one provides the default id.
        if (IsPushButton(control, &isDefault) && isDefault) data->defId = item.id;
    }

    if (t->style & DS_SETFONT) SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(data->font), FALSE);
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT focusFirst = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The dialog procedure may have destroyed the dialog in WM_INITDIALOG.
    if (!IsWindow(dialog)) return nullptr;
    // A nonzero answer asks for the focus on the first tab stop. With zero the procedure has
    // placed the focus itself, and that control is remembered instead.
    if (focusFirst && first && IsWindow(first)) {
        data->focus = first;
        // A hidden DS_CONTROL page must not pull the focus out of the dialog around it; its first
        // control is only remembered.
        if (!(style & DS_CONTROL) || (t->style & WS_VISIBLE)) SetDialogFocus(dialog, first, false);
    } else {
        HWND focus = GetFocus();
        if (focus && IsChild(dialog, focus)) data->focus = focus;
    }
    // EndDialog may have been called in WM_INITDIALOG, and a dialog that has ended must not
    // reappear.
    if ((t->style & WS_VISIBLE) && !modal && !data->ended &&
        !(static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)) & WS_VISIBLE))
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// If EndDialog was already called in WM_INITDIALOG, the dialog is neither shown nor looped, but
// its result is returned and the window destroyed all the same.
INT_PTR RunModal(HWND dialog, const std::shared_ptr<DialogData>& data) {
    if (!data->ended && IsWindow(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        if (GetForegroundWindow() != dialog) SetActiveWindow(dialog);
        HWND focus = GetFocus();
        if (!focus || !IsChild(dialog, focus)) RestoreFocus(dialog, *data);
        MSG msg;
        while (!data->ended && IsWindow(dialog)) {
            if (!GetMessage(&msg, nullptr, 0, 0)) {
                // Whoever runs the outer loop must still see the quit.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // IsDialogMessage has already dispatched a message for which it returns TRUE;
            // dispatching it again would deliver it twice.
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    // EndDialog takes the owner by the same exchange, so only one of the two enables it. This
    // covers a loop that ended by a quit or by direct destruction. The owner must be enabled
    // before the dialog is destroyed, or activation could go to some other window.
    HWND owner = data->ownerToEnable.exchange(nullptr);
    if (owner) EnableWindow(owner, TRUE);
    INT_PTR result = data->result;
    if (IsWindow(dialog)) DestroyWindow(dialog);
    HWND back = data->owner;
    // SetActiveWindow works only on windows of the calling thread.
    if (back && IsWindow(back) && GetWindowThreadProcessId(back, nullptr) == GetCurrentThreadId())
        SetActiveWindow(back);
    return result;
}

// Moves the focus and keeps the look of the push buttons in step with it. Without stored state for
// the dialog, only the focus and the selection change.
void SetDialogFocus(HWND dialog, HWND control, bool selectText) {
    if (!control) return;
    LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
    if (selectText && (code & DLGC_HASSETSEL)) SendMessage(control, EM_SETSEL, 0, -1);
    // A push button with the focus looks like the default one; when the
    // focus leaves the buttons the real default looks so again.
    auto data = DataOf(dialog);
    if (data) {
        bool focusDefault = false;
        bool focusIsButton = IsPushButton(control, &focusDefault);
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            bool isDefault = false;
            if (!IsPushButton(child, &isDefault)) continue;
            // With default id 1, moving the focus to button 2 makes 2 look default and 1 plain.
            // Moving on to an edit control gives the look back to 1. The stored default id does
            // not change.
            bool shouldBeDefault = focusIsButton ? child == control : GetDlgCtrlID(child) == data->defId;
            if (shouldBeDefault != isDefault) SetButtonType(child, shouldBeDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        }
        data->focus = control;
    }
    SetFocus(control);
}

}  // namespace oslayer::dialog

using namespace oslayer::dialog;

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A window of another class may lack the dialog's extra bytes; that is
    // no error of the caller's.
    DWORD lastError = GetLastError();
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLong(dialog, DWL_DLGPROC));
    if (!proc) SetLastError(lastError);
    if (proc) {
        // Cleared so that a procedure that sets no result returns 0 and not the value of an
        // earlier message. A message sent to the same dialog from inside the procedure clears it
        // too, so a result should be set last.
        SetWindowLong(dialog, DWL_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, msg, wParam, lParam);
        if (ResultIsReturned(msg)) {
            // A zero answer to WM_INITDIALOG is meaningful and is returned as it is. For the other
            // messages of this group zero means unhandled, and a colour message goes on to the
            // default brush.
            if (handled || msg == WM_INITDIALOG) return handled;
        } else if (handled) {
            // A handled message skips DefaultDialogHandling, which would otherwise remove the
            // state.
            if (msg == WM_NCDESTROY) Forget(dialog);
            // The procedure may have destroyed the window, and its extra bytes with it.
            return IsWindow(dialog) ? GetWindowLong(dialog, DWL_MSGRESULT) : 0;
        }
    }
    return DefaultDialogHandling(dialog, msg, wParam, lParam);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return CreateFromTemplate(instance, dlgTemplate, parent, proc, param, false);
}

HWND CreateDialogParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    HRSRC found = FindResource(instance, templateName, RT_DIALOG);
    if (!found) return nullptr;
    auto t = static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(instance, found)));
    // A null template is turned down by CreateFromTemplate with ERROR_INVALID_PARAMETER.
    return CreateFromTemplate(instance, t, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc,
                               LPARAM param) {
    HWND owner = RootWindow(parent);
    // The owner stays enabled while the dialog is created and WM_INITDIALOG runs; it is disabled
    // only once the dialog exists.
    HWND dialog = CreateFromTemplate(instance, dlgTemplate, owner, proc, param, true);
    if (!dialog) return -1;
    auto data = DataOf(dialog);
    if (!data) return -1;
    data->owner = owner;
    // An owner that is already disabled is not recorded, so closing this dialog does not enable a
    // window that something else had disabled.
    if (owner && owner != dialog && IsWindowEnabled(owner) && !data->ended) {
        EnableWindow(owner, FALSE);
        data->ownerToEnable = owner;
    }
    return RunModal(dialog, data);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    HRSRC found = FindResource(instance, templateName, RT_DIALOG);
    if (!found) return -1;
    auto t = static_cast<LPCDLGTEMPLATE>(LockResource(LoadResource(instance, found)));
    return DialogBoxIndirectParam(instance, t, parent, proc, param);
}

// Ends the dialog without destroying it: RunModal destroys a modal one after its loop, while a
// modeless one is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto data = DataOf(dialog);
    if (!data) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Stored before `ended`, because RunModal reads the result once it sees that flag.
    data->result = result;
    data->ended = true;
    // The owner takes over before the dialog disappears, so activation
    // and focus go back to it.
    HWND owner = data->ownerToEnable.exchange(nullptr);
    if (owner) EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    // Wakes a modal loop waiting in GetMessage (EndDialog may come from a
    // message another thread sent).
    PostMessage(dialog, WM_NULL, 0, 0);
    return TRUE;
}
