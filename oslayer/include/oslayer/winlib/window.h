// Window objects: CWindow over a window handle, and the routing hooks the
// window implementations share (see oslayer/winlib.h).
#pragma once

#include <typeinfo>

#include "oslayer/comptr.h"
#include "oslayer/controls.h"
#include "oslayer/cstring.h"
#include "oslayer/dialog.h"
#include "oslayer/gdi.h"
#include "oslayer/listcontrols.h"
#include "oslayer/message.h"
#include "oslayer/resource.h"
#include "oslayer/types.h"
#include "oslayer/user.h"

// The start of WM_COMPAREITEM's structure (the controls send it; the layer
// has no declaration of its own).
struct COMPAREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    HWND hwndItem;
    UINT itemID1;
    ULONG_PTR itemData1;
    UINT itemID2;
    ULONG_PTR itemData2;
    DWORD dwLocaleId;
};
typedef COMPAREITEMSTRUCT* LPCOMPAREITEMSTRUCT;

// CW_USEDEFAULT position and size.
extern RECT rcDefault;

namespace oslayer::winlib {

// One binding of an object to a window (owned by the layer's table).
struct Route;

// What the table calls on the bound object. `process` runs its message map;
// `attach` tells it the window it was created for; `final` tells it that the
// window is gone and the binding dropped (the object may delete itself).
struct RouteHooks {
    BOOL (*process)(void* object, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void (*attach)(void* object, HWND hwnd, Route* route);
    void (*final)(void* object, HWND hwnd);
};

// The procedure of every bound window (and of classes registered here).
LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The dialog procedure of every dialog made by CDialogImpl.
INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Binds `object` on top of whatever procedure the window has; null for a
// null or dead window. `*previous` gets the procedure replaced.
Route* Subclass(HWND hwnd, void* object, const RouteHooks* hooks, WNDPROC* previous);
// Drops the binding and puts the previous procedure back where it can.
// FALSE (nothing changed) when a foreign procedure was put on top of this
// one later, unless `force`.
BOOL Unsubclass(Route* route, BOOL force);
// The bound object is going away: no more calls to it; its window keeps
// working without it.
void Forget(Route* route);
// The procedure beneath the route (the previous one, or the next object
// bound underneath).
LRESULT CallSuper(Route* route, UINT msg, WPARAM wParam, LPARAM lParam);

// The next window of class `className` created on this thread binds to
// `object` with its first message; unhandled messages go to `super`.
// EndCreate drops the request if no such window appeared.
void BeginCreate(void* object, const RouteHooks* hooks, WNDPROC super, LPCWSTR className);
void EndCreate();
// The same for the next dialog on this thread that calls DialogProc.
void BeginDialog(void* object, const RouteHooks* hooks);
void EndDialogBinding();

// Number of live bindings (windows and dialogs) in the process.
size_t RouteCount();

// What SubclassWindow, UnsubclassWindow and DefWindowProc of a bound object
// (CWindowImplBaseT, CContainedWindowT) do with its handle, route and super
// procedure.
inline BOOL BindObject(HWND& hWnd, Route*& route, WNDPROC& super, HWND target, void* object,
                       const RouteHooks* hooks) {
    if (hWnd || route || !target || !::IsWindow(target)) return FALSE;
    WNDPROC previous = nullptr;
    Route* made = Subclass(target, object, hooks, &previous);
    if (!made) return FALSE;
    route = made;
    super = previous;
    hWnd = target;
    return TRUE;
}
inline HWND UnbindObject(HWND& hWnd, Route*& route, WNDPROC& super, BOOL force) {
    if (!route || !Unsubclass(route, force)) return nullptr;
    route = nullptr;
    super = ::DefWindowProc;
    HWND was = hWnd;
    hWnd = nullptr;
    return was;
}
inline LRESULT CallBeneath(Route* route, WNDPROC super, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (route) return CallSuper(route, msg, wParam, lParam);
    return ::CallWindowProc(super ? super : ::DefWindowProc, hWnd, msg, wParam, lParam);
}

// Reflection of a parent's control messages back to the control (as
// OCM_BASE + msg); `handled` FALSE when the message has no such control.
LRESULT ReflectNotifications(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
// The default answer to a reflected message no handler took: DefWindowProc
// of the original message. FALSE for messages that are not reflections.
BOOL DefaultReflectionHandler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Centres `hwnd` on `center` (NULL: its parent, else its owner, else the
// screen), kept on the screen.
BOOL CenterWindow(HWND hwnd, HWND center);
// Line height of the window's font (WM_GETFONT, else the system font).
UINT FontHeight(HWND hwnd);
// The module holding `anchor` when it has the resource, else the executable.
HINSTANCE ResourceModule(const void* anchor, LPCWSTR name, LPCWSTR type);

}  // namespace oslayer::winlib

// ---------------------------------------------------------------- CWindow

class CWindow {
public:
    HWND m_hWnd;

    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}  // NOLINT: implicit like the original
    CWindow& operator=(HWND hWnd) {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const { return m_hWnd; }  // NOLINT

    static LPCWSTR GetWndClassName() { return nullptr; }

    void Attach(HWND hWndNew) { m_hWnd = hWndNew; }
    HWND Detach() {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }
    HWND Create(LPCWSTR className, HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0,
                DWORD exStyle = 0, UINT id = 0, LPVOID param = nullptr) {
        const bool useDefault = rect.left == CW_USEDEFAULT;
        m_hWnd = ::CreateWindowEx(exStyle, className, name, style, useDefault ? CW_USEDEFAULT : rect.left,
                                  useDefault ? CW_USEDEFAULT : rect.top,
                                  useDefault ? CW_USEDEFAULT : rect.right - rect.left,
                                  useDefault ? CW_USEDEFAULT : rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, param);
        return m_hWnd;
    }
    BOOL DestroyWindow() {
        if (!::DestroyWindow(m_hWnd)) return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessage(m_hWnd, msg, wParam, lParam);
    }

    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND SetParent(HWND newParent) { return ::SetParent(m_hWnd, newParent); }
    HWND GetWindow(UINT cmd) const { return ::GetWindow(m_hWnd, cmd); }
    BOOL IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }
    HWND GetTopLevelParent() const {
        HWND h = m_hWnd;
        for (HWND p = h ? ::GetParent(h) : nullptr; p; p = ::GetParent(p)) h = p;
        return h;
    }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLong(m_hWnd, GWL_ID, id)); }
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessage(m_hWnd, id, msg, wParam, lParam);
    }
    HWND GetNextDlgTabItem(HWND control, BOOL previous = FALSE) const {
        return ::GetNextDlgTabItem(m_hWnd, control, previous);
    }
    HWND GetNextDlgGroupItem(HWND control, BOOL previous = FALSE) const {
        return ::GetNextDlgGroupItem(m_hWnd, control, previous);
    }

    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    static HWND GetFocus() { return ::GetFocus(); }
    HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int cmdShow) { return ::ShowWindow(m_hWnd, cmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(const RECT* rc, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rc, erase); }
    BOOL InvalidateRgn(HRGN rgn, BOOL erase = TRUE) { return ::InvalidateRgn(m_hWnd, rgn, erase); }
    BOOL ValidateRect(const RECT* rc) { return ::ValidateRect(m_hWnd, rc); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT* rc = nullptr, HRGN rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rc, rgn, flags);
    }
    BOOL GetUpdateRect(LPRECT rc, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rc, erase); }
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessage(m_hWnd, WM_SETREDRAW, static_cast<WPARAM>(redraw), 0); }

    BOOL GetClientRect(LPRECT rc) const { return ::GetClientRect(m_hWnd, rc); }
    BOOL GetWindowRect(LPRECT rc) const { return ::GetWindowRect(m_hWnd, rc); }
    BOOL ScreenToClient(LPPOINT pt) const { return ::ScreenToClient(m_hWnd, pt); }
    BOOL ScreenToClient(LPRECT rc) const {
        if (!rc) return FALSE;
        return ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc->left)) &&
               ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc->right));
    }
    BOOL ClientToScreen(LPPOINT pt) const { return ::ClientToScreen(m_hWnd, pt); }
    BOOL ClientToScreen(LPRECT rc) const {
        if (!rc) return FALSE;
        return ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rc->left)) &&
               ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rc->right));
    }
    int MapWindowPoints(HWND to, LPPOINT points, UINT count) const {
        return ::MapWindowPoints(m_hWnd, to, points, count);
    }
    int MapWindowPoints(HWND to, LPRECT rc) const {
        return ::MapWindowPoints(m_hWnd, to, reinterpret_cast<LPPOINT>(rc), 2);
    }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL MoveWindow(const RECT* rc, BOOL repaint = TRUE) {
        if (!rc) return FALSE;
        return ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    BOOL SetWindowPos(HWND insertAfter, const RECT* rc, UINT flags) {
        if (!rc) return FALSE;
        return ::SetWindowPos(m_hWnd, insertAfter, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                              flags);
    }
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
    BOOL CenterWindow(HWND center = nullptr) { return oslayer::winlib::CenterWindow(m_hWnd, center); }
    HWND ChildWindowFromPoint(POINT pt) const { return ::ChildWindowFromPoint(m_hWnd, pt); }
    HWND ChildWindowFromPointEx(POINT pt, UINT flags) const { return ::ChildWindowFromPointEx(m_hWnd, pt, flags); }

    int GetWindowText(LPWSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
    int GetWindowText(CString& text) const {
        const int length = GetWindowTextLength();
        LPWSTR buffer = text.GetBuffer(length);
        const int got = ::GetWindowText(m_hWnd, buffer, length + 1);
        text.ReleaseBuffer(got > 0 ? got : 0);
        return text.GetLength();
    }
    int GetWindowTextLength() const {
        const LRESULT n = ::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0);
        return n > 0 ? static_cast<int>(n) : 0;
    }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowText(m_hWnd, text); }

    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) { return ModifyLong(GWL_STYLE, remove, add, flags); }
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) { return ModifyLong(GWL_EXSTYLE, remove, add, flags); }
    LONG_PTR GetWindowLong(int index) const { return ::GetWindowLong(m_hWnd, index); }
    LONG_PTR SetWindowLong(int index, LONG_PTR value) { return ::SetWindowLong(m_hWnd, index, value); }
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLong(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLong(m_hWnd, index, value); }

    HDC GetDC() { return ::GetDC(m_hWnd); }
    HDC GetWindowDC() { return ::GetWindowDC(m_hWnd); }
    int ReleaseDC(HDC hdc) { return ::ReleaseDC(m_hWnd, hdc); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)); }
    void SetFont(HFONT font, BOOL redraw = TRUE) {
        ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw, 0));
    }

    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    static BOOL ReleaseCapture() { return ::ReleaseCapture(); }
    static HWND GetCapture() { return ::GetCapture(); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    BOOL SetDlgItemText(int id, LPCWSTR text) { return ::SetDlgItemText(m_hWnd, id, text); }
    UINT GetDlgItemText(int id, LPWSTR buffer, int maxCount) const {
        return ::GetDlgItemText(m_hWnd, id, buffer, maxCount);
    }
    BOOL GetDlgItemText(int id, CString& text) const {
        CWindow item(GetDlgItem(id));
        if (!item.m_hWnd) {
            text.Empty();
            return FALSE;
        }
        item.GetWindowText(text);
        return TRUE;
    }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) {
        return ::SetDlgItemInt(m_hWnd, id, value, isSigned);
    }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    BOOL CheckRadioButton(int firstId, int lastId, int checkId) {
        return ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
    }
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK) {
        return ::MessageBox(m_hWnd, text ? text : L"", caption ? caption : L"", type);
    }

    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    BOOL GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const {
        return ::GetScrollRange(m_hWnd, bar, minPos, maxPos);
    }
    BOOL SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
        return ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO si) const { return ::GetScrollInfo(m_hWnd, bar, si); }
    int SetScrollInfo(int bar, LPCSCROLLINFO si, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, bar, si, redraw);
    }
    BOOL ShowScrollBar(int bar, BOOL show = TRUE) { return ::ShowScrollBar(m_hWnd, bar, show); }

private:
    BOOL ModifyLong(int index, DWORD remove, DWORD add, UINT flags) {
        const DWORD old = static_cast<DWORD>(::GetWindowLong(m_hWnd, index));
        const DWORD now = (old & ~remove) | add;
        if (now == old) return FALSE;
        ::SetWindowLong(m_hWnd, index, static_cast<LONG_PTR>(now));
        if (flags) {
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
        }
        return TRUE;
    }
};
