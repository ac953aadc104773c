// The window-class library: window objects over the layer's windows, in the
// style of the classic C++ window libraries. CWindow wraps a handle;
// CWindowImpl / CContainedWindow / CDialogImpl route a window's messages to
// an object's message map; thin wrappers give the standard controls member
// functions.
//
// Routing: an object is bound to a window through a table inside the layer
// (HWND -> chain of bound objects), no generated code. The bound window's
// procedure is oslayer::winlib::WindowProc; unhandled messages go to the
// procedure the window had before. When WM_NCDESTROY has been handled the
// object is detached (m_hWnd becomes NULL) and OnFinalMessage runs - but only
// once no message of that window is being handled by the object any more,
// nor a message of another window already destroyed on the same thread (a
// child control whose forwarded key closed its view), children first. So a
// handler may destroy its own window and OnFinalMessage may delete the
// object. Destroyed from outside any handler, the object is told before
// DestroyWindow returns. Destroying a bound object whose window lives on
// unbinds it (its window keeps working without it).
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

// ---------------------------------------------------------------- message maps

class CMessageMap {
public:
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

// A map is a chain of tests in ProcessWindowMessage; the first handler that
// leaves bHandled TRUE ends it. Sections after ALT_MSG_MAP(id) serve map id.
#define BEGIN_MSG_MAP(theClass)                                                                             \
public:                                                                                                     \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,         \
                              DWORD dwMsgMapID = 0) {                                                       \
        BOOL bHandled = TRUE;                                                                               \
        (void)hWnd;                                                                                         \
        (void)uMsg;                                                                                         \
        (void)wParam;                                                                                       \
        (void)lParam;                                                                                       \
        (void)lResult;                                                                                      \
        (void)bHandled;                                                                                     \
        switch (dwMsgMapID) {                                                                               \
        case 0:

#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }

#define MESSAGE_HANDLER(msg, func)                         \
    if (uMsg == static_cast<UINT>(msg)) {                  \
        bHandled = TRUE;                                   \
        lResult = func(uMsg, wParam, lParam, bHandled);    \
        if (bHandled) return TRUE;                         \
    }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                     \
    if (static_cast<UINT>(uMsg - static_cast<UINT>(msgFirst)) <=                                            \
        static_cast<UINT>(static_cast<UINT>(msgLast) - static_cast<UINT>(msgFirst))) {                      \
        bHandled = TRUE;                                                                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                     \
        if (bHandled) return TRUE;                                                                          \
    }

#define WINLIB_COMMAND_CALL(func)                                                                          \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);           \
        if (bHandled) return TRUE;                                                                          \
    }

#define COMMAND_HANDLER(id, code, func)                                                                     \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) && static_cast<WORD>(code) == HIWORD(wParam)) \
    WINLIB_COMMAND_CALL(func)

#define COMMAND_ID_HANDLER(id, func) \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) WINLIB_COMMAND_CALL(func)

#define COMMAND_CODE_HANDLER(code, func) \
    if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) WINLIB_COMMAND_CALL(func)

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                        \
    if (uMsg == WM_COMMAND &&                                                                               \
        static_cast<WORD>(LOWORD(wParam) - static_cast<WORD>(idFirst)) <=                                   \
            static_cast<WORD>(static_cast<WORD>(idLast) - static_cast<WORD>(idFirst)))                      \
    WINLIB_COMMAND_CALL(func)

#define COMMAND_RANGE_CODE_HANDLER(idFirst, idLast, code, func)                                             \
    if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam) &&                                  \
        static_cast<WORD>(LOWORD(wParam) - static_cast<WORD>(idFirst)) <=                                   \
            static_cast<WORD>(static_cast<WORD>(idLast) - static_cast<WORD>(idFirst)))                      \
    WINLIB_COMMAND_CALL(func)

#define WINLIB_NOTIFY_CALL(func)                                                                           \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);              \
        if (bHandled) return TRUE;                                                                          \
    }

#define WINLIB_NMHDR() (reinterpret_cast<LPNMHDR>(lParam))

#define NOTIFY_HANDLER(id, cd, func)                                                                        \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom &&               \
        static_cast<UINT>(cd) == WINLIB_NMHDR()->code)                                                      \
    WINLIB_NOTIFY_CALL(func)

#define NOTIFY_ID_HANDLER(id, func) \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom) WINLIB_NOTIFY_CALL(func)

#define NOTIFY_CODE_HANDLER(cd, func) \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT>(cd) == WINLIB_NMHDR()->code) WINLIB_NOTIFY_CALL(func)

#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func)                                                         \
    if (uMsg == WM_NOTIFY && lParam &&                                                                      \
        WINLIB_NMHDR()->idFrom - static_cast<UINT_PTR>(idFirst) <=                                          \
            static_cast<UINT_PTR>(idLast) - static_cast<UINT_PTR>(idFirst))                                 \
    WINLIB_NOTIFY_CALL(func)

#define CHAIN_MSG_MAP(theChainClass)                                                                        \
    {                                                                                                       \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;          \
    }

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                \
    {                                                                                                       \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;        \
    }

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                          \
    {                                                                                                       \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE; \
    }

#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                                  \
    {                                                                                                       \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))           \
            return TRUE;                                                                                    \
    }

// In a parent's map: control messages go back to the control that sent
// them, as OCM_BASE + msg.
#define REFLECT_NOTIFICATIONS()                                                                             \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = ::oslayer::winlib::ReflectNotifications(hWnd, uMsg, wParam, lParam, bHandled);            \
        if (bHandled) return TRUE;                                                                          \
    }

// In a control's map, after its own OCM_ handlers.
#define DEFAULT_REFLECTION_HANDLER()                                                                        \
    if (::oslayer::winlib::DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                           \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) && static_cast<WORD>(code) == HIWORD(wParam)) \
    WINLIB_COMMAND_CALL(func)

#define REFLECTED_COMMAND_ID_HANDLER(id, func) \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) WINLIB_COMMAND_CALL(func)

#define REFLECTED_COMMAND_CODE_HANDLER(code, func) \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) WINLIB_COMMAND_CALL(func)

#define REFLECTED_NOTIFY_HANDLER(id, cd, func)                                                              \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom &&              \
        static_cast<UINT>(cd) == WINLIB_NMHDR()->code)                                                      \
    WINLIB_NOTIFY_CALL(func)

#define REFLECTED_NOTIFY_ID_HANDLER(id, func) \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom) WINLIB_NOTIFY_CALL(func)

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func) \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT>(cd) == WINLIB_NMHDR()->code) WINLIB_NOTIFY_CALL(func)

// ---------------------------------------------------------------- window traits and classes

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
public:
    static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;

// The class a CWindowImpl registers. A superclass (m_lpszOrigName set)
// starts from the named class and keeps its procedure as the super
// procedure. Registered once per process; a null name gets a made-up one.
struct CWndClassInfo {
    WNDCLASS m_wc;
    LPCWSTR m_lpszOrigName;
    WNDPROC pWndProc;
    ATOM m_atom;
    wchar_t m_szAutoName[48];
    // Registers (once) and returns the class name to create with; `superProc`
    // gets the procedure unhandled messages go to.
    LPCWSTR Register(WNDPROC* superProc);
};

#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                     \
    static CWndClassInfo& GetWndClassInfo() {                                                                \
        static CWndClassInfo wc = {{static_cast<UINT>(style), ::oslayer::winlib::WindowProc, 0, 0, nullptr,  \
                                    nullptr, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(bkgnd) + 1), \
                                    nullptr, WndClassName},                                                   \
                                   nullptr,                                                                   \
                                   nullptr,                                                                   \
                                   0,                                                                         \
                                   {0}};                                                                      \
        return wc;                                                                                           \
    }

#define DECLARE_WND_CLASS(WndClassName) DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                               \
    static CWndClassInfo& GetWndClassInfo() {                                                                \
        static CWndClassInfo wc = {{0, ::oslayer::winlib::WindowProc, 0, 0, nullptr, nullptr, nullptr, nullptr, \
                                    nullptr, WndClassName},                                                   \
                                   OrigWndClassName,                                                          \
                                   nullptr,                                                                   \
                                   0,                                                                         \
                                   {0}};                                                                      \
        return wc;                                                                                           \
    }

// ---------------------------------------------------------------- window implementations

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
public:
    const MSG* m_pCurrentMsg = nullptr;

    CWindowImplRoot() = default;
    CWindowImplRoot(const CWindowImplRoot& other) : TBase(other), CMessageMap() {}
    CWindowImplRoot& operator=(const CWindowImplRoot& other) {
        TBase::operator=(other);
        return *this;
    }
    virtual ~CWindowImplRoot() {
        if (m_route) oslayer::winlib::Forget(m_route);
    }

    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // REFLECT_NOTIFICATIONS for this window.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        return oslayer::winlib::ReflectNotifications(this->m_hWnd, uMsg, wParam, lParam, bHandled);
    }
    static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
        return oslayer::winlib::DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult);
    }

protected:
    oslayer::winlib::Route* m_route = nullptr;

    // Runs the object's map with the current message set.
    BOOL RunMessageMap(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
        MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* previous = m_pCurrentMsg;
        m_pCurrentMsg = &msg;
        const BOOL handled = this->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        m_pCurrentMsg = previous;
        return handled;
    }

    // What the table calls on a bound TImpl (a window or dialog
    // implementation over this root): its map, and OnFinalMessage once the
    // window is gone.
    template <class TImpl>
    static const oslayer::winlib::RouteHooks* HooksOf() {
        static const oslayer::winlib::RouteHooks hooks = {
            [](void* object, HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) -> BOOL {
                return static_cast<TImpl*>(object)->RunMessageMap(h, m, w, l, r);
            },
            [](void* object, HWND h, oslayer::winlib::Route* route) {
                auto self = static_cast<TImpl*>(object);
                self->m_hWnd = h;
                self->m_route = route;
            },
            [](void* object, HWND h) {
                auto self = static_cast<TImpl*>(object);
                self->m_route = nullptr;
                self->m_hWnd = nullptr;
                self->OnFinalMessage(h);
            }};
        return &hooks;
    }
};

template <class TBase = CWindow>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
public:
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProc;

    CWindowImplBaseT() = default;
    // A copy shares the handle but not the binding.
    CWindowImplBaseT(const CWindowImplBaseT& other)
        : CWindowImplRoot<TBase>(other), m_pfnSuperWindowProc(other.m_pfnSuperWindowProc) {}
    CWindowImplBaseT& operator=(const CWindowImplBaseT& other) {
        if (this != &other && !this->m_route) {
            CWindowImplRoot<TBase>::operator=(other);
            m_pfnSuperWindowProc = other.m_pfnSuperWindowProc;
        }
        return *this;
    }

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return oslayer::winlib::WindowProc(hWnd, uMsg, wParam, lParam);
    }
    virtual WNDPROC GetWindowProc() { return oslayer::winlib::WindowProc; }
    // Called once WM_NCDESTROY is done and the object is detached.
    virtual void OnFinalMessage(HWND) {}

    // Routes an existing window's messages to this object. FALSE for a null
    // or dead window, or while this object already has a window.
    BOOL SubclassWindow(HWND hWnd) {
        return oslayer::winlib::BindObject(this->m_hWnd, this->m_route, m_pfnSuperWindowProc, hWnd, this, Hooks());
    }
    // Gives the window back its previous procedure; NULL when it cannot (not
    // bound, or a foreign procedure on top and not `force`).
    HWND UnsubclassWindow(BOOL force = FALSE) {
        return oslayer::winlib::UnbindObject(this->m_hWnd, this->m_route, m_pfnSuperWindowProc, force);
    }

    // A bound object learns of the end through its binding (and may be gone
    // by the time ::DestroyWindow returns), so only an unbound one is
    // cleared here.
    BOOL DestroyWindow() {
        if (!this->m_route) return TBase::DestroyWindow();
        return ::DestroyWindow(this->m_hWnd);
    }

    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return oslayer::winlib::CallBeneath(this->m_route, m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
    LRESULT DefWindowProc() {
        const MSG* msg = this->m_pCurrentMsg;
        return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
    }

    HWND Create(HWND hWndParent, RECT rect, LPCWSTR szWindowName, DWORD dwStyle, DWORD dwExStyle, UINT nID,
                LPCWSTR className, WNDPROC superProc, LPVOID lpCreateParam) {
        if (this->m_hWnd || this->m_route || !className) return nullptr;
        oslayer::winlib::BeginCreate(this, Hooks(), superProc, className);
        const bool useDefault = rect.left == CW_USEDEFAULT;
        HWND hWnd = ::CreateWindowEx(dwExStyle, className, szWindowName, dwStyle,
                                     useDefault ? CW_USEDEFAULT : rect.left, useDefault ? CW_USEDEFAULT : rect.top,
                                     useDefault ? CW_USEDEFAULT : rect.right - rect.left,
                                     useDefault ? CW_USEDEFAULT : rect.bottom - rect.top, hWndParent,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr, lpCreateParam);
        oslayer::winlib::EndCreate();
        // A class of that name that does not route here: the window would
        // run without this object.
        if (hWnd && ::IsWindow(hWnd) && this->m_hWnd != hWnd) {
            ::DestroyWindow(hWnd);
            return nullptr;
        }
        return hWnd;
    }

private:
    static const oslayer::winlib::RouteHooks* Hooks() {
        return CWindowImplRoot<TBase>::template HooksOf<CWindowImplBaseT>();
    }
};

typedef CWindowImplBaseT<CWindow> CWindowImplBase;

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase> {
public:
    DECLARE_WND_CLASS(nullptr)

    static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
    static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

    HWND Create(HWND hWndParent, RECT rect = rcDefault, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, UINT nID = 0, LPVOID lpCreateParam = nullptr) {
        WNDPROC superProc = ::DefWindowProc;
        LPCWSTR className = T::GetWndClassInfo().Register(&superProc);
        if (!className) return nullptr;
        return CWindowImplBaseT<TBase>::Create(hWndParent, rect, szWindowName, T::GetWndStyle(dwStyle),
                                               T::GetWndExStyle(dwExStyle), nID, className, superProc,
                                               lpCreateParam);
    }
    HWND Create(HWND hWndParent, const RECT* rect, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, UINT nID = 0, LPVOID lpCreateParam = nullptr) {
        return Create(hWndParent, rect ? *rect : rcDefault, szWindowName, dwStyle, dwExStyle, nID, lpCreateParam);
    }
};

// A window of someone else's (usually a child control) whose messages run
// section `msgMapId` of an owner's message map.
template <class TBase = CWindow>
class CContainedWindowT : public TBase {
public:
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProc;
    LPCWSTR m_lpszClassName = nullptr;
    CMessageMap* m_pObject = nullptr;
    DWORD m_dwMsgMapID = 0;
    const MSG* m_pCurrentMsg = nullptr;

    CContainedWindowT(LPCWSTR className, CMessageMap* object, DWORD msgMapId = 0)
        : m_lpszClassName(className), m_pObject(object), m_dwMsgMapID(msgMapId) {}
    explicit CContainedWindowT(CMessageMap* object = nullptr, DWORD msgMapId = 0)
        : m_pObject(object), m_dwMsgMapID(msgMapId) {}
    // A copy shares the handle and the owner but not the binding.
    CContainedWindowT(const CContainedWindowT& other)
        : TBase(other),
          m_pfnSuperWindowProc(other.m_pfnSuperWindowProc),
          m_lpszClassName(other.m_lpszClassName),
          m_pObject(other.m_pObject),
          m_dwMsgMapID(other.m_dwMsgMapID) {}
    CContainedWindowT& operator=(const CContainedWindowT& other) {
        if (this != &other && !m_route) {
            TBase::operator=(other);
            m_pfnSuperWindowProc = other.m_pfnSuperWindowProc;
            m_lpszClassName = other.m_lpszClassName;
            m_pObject = other.m_pObject;
            m_dwMsgMapID = other.m_dwMsgMapID;
        }
        return *this;
    }
    ~CContainedWindowT() {
        if (m_route) oslayer::winlib::Forget(m_route);
    }

    void SwitchObject(CMessageMap* object, DWORD msgMapId) {
        m_pObject = object;
        m_dwMsgMapID = msgMapId;
    }
    DWORD SwitchMessageMap(DWORD msgMapId) {
        const DWORD old = m_dwMsgMapID;
        m_dwMsgMapID = msgMapId;
        return old;
    }
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    BOOL SubclassWindow(HWND hWnd) {
        return oslayer::winlib::BindObject(this->m_hWnd, m_route, m_pfnSuperWindowProc, hWnd, this, Hooks());
    }
    HWND UnsubclassWindow(BOOL force = FALSE) {
        return oslayer::winlib::UnbindObject(this->m_hWnd, m_route, m_pfnSuperWindowProc, force);
    }
    // Creates a window of the class given at construction and binds it
    // (from the messages after its creation on).
    HWND Create(HWND hWndParent, RECT rect = rcDefault, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, UINT nID = 0, LPVOID lpCreateParam = nullptr) {
        if (this->m_hWnd || !m_lpszClassName) return nullptr;
        CWindow made;
        if (!made.Create(m_lpszClassName, hWndParent, rect, szWindowName, dwStyle, dwExStyle, nID, lpCreateParam))
            return nullptr;
        if (!SubclassWindow(made.m_hWnd)) {
            made.DestroyWindow();
            return nullptr;
        }
        return this->m_hWnd;
    }

    // A bound object learns of the end through its binding (and may be gone
    // by the time ::DestroyWindow returns), so only an unbound one is
    // cleared here.
    BOOL DestroyWindow() {
        if (!m_route) return TBase::DestroyWindow();
        return ::DestroyWindow(this->m_hWnd);
    }

    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return oslayer::winlib::CallBeneath(m_route, m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
    LRESULT DefWindowProc() {
        const MSG* msg = m_pCurrentMsg;
        return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
    }

protected:
    oslayer::winlib::Route* m_route = nullptr;

private:
    static const oslayer::winlib::RouteHooks* Hooks() {
        static const oslayer::winlib::RouteHooks hooks = {
            [](void* object, HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r) -> BOOL {
                auto self = static_cast<CContainedWindowT*>(object);
                if (!self->m_pObject) return FALSE;
                MSG msg{h, m, w, l, 0, {0, 0}};
                const MSG* previous = self->m_pCurrentMsg;
                self->m_pCurrentMsg = &msg;
                const BOOL handled = self->m_pObject->ProcessWindowMessage(h, m, w, l, r, self->m_dwMsgMapID);
                self->m_pCurrentMsg = previous;
                return handled;
            },
            [](void* object, HWND h, oslayer::winlib::Route* route) {
                auto self = static_cast<CContainedWindowT*>(object);
                self->m_hWnd = h;
                self->m_route = route;
            },
            [](void* object, HWND) {
                auto self = static_cast<CContainedWindowT*>(object);
                self->m_route = nullptr;
                self->m_hWnd = nullptr;
            }};
        return &hooks;
    }
};

typedef CContainedWindowT<CWindow> CContainedWindow;

// ---------------------------------------------------------------- dialogs

template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
public:
    CDialogImplBaseT() = default;
    CDialogImplBaseT(const CDialogImplBaseT& other) : CWindowImplRoot<TBase>(other) {}
    CDialogImplBaseT& operator=(const CDialogImplBaseT& other) {
        if (this != &other && !this->m_route) CWindowImplRoot<TBase>::operator=(other);
        return *this;
    }

    static INT_PTR DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return oslayer::winlib::DialogProc(hWnd, uMsg, wParam, lParam);
    }
    virtual DLGPROC GetDialogProc() { return oslayer::winlib::DialogProc; }
    // Called once WM_NCDESTROY is done and the object is detached.
    virtual void OnFinalMessage(HWND) {}

    BOOL MapDialogRect(LPRECT rc) { return ::MapDialogRect(this->m_hWnd, rc); }

protected:
    // The dialog made by the next Create/DoModal binds to this object.
    void BeginBinding() {
        oslayer::winlib::BeginDialog(this, CWindowImplRoot<TBase>::template HooksOf<CDialogImplBaseT>());
    }
    void EndBinding() { oslayer::winlib::EndDialogBinding(); }
};

typedef CDialogImplBaseT<CWindow> CDialogImplBase;

// T gives its template either as `enum { IDD = id }` (a dialog resource of
// T's module, or of the executable) or as a GetDialogTemplate() returning an
// LPCDLGTEMPLATE (a C++ template table). T may also define
// GetResourceInstance() to choose the module.
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
public:
    // Modeless; NULL when the dialog could not be made.
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) {
        if (this->m_hWnd || this->m_route) return nullptr;
        T* self = static_cast<T*>(this);
        this->BeginBinding();
        HWND hWnd = nullptr;
        if constexpr (requires(T& t) { t.GetDialogTemplate(); }) {
            hWnd = ::CreateDialogIndirectParam(self->GetResourceInstance(), self->GetDialogTemplate(), hWndParent,
                                               oslayer::winlib::DialogProc, dwInitParam);
        } else {
            hWnd = ::CreateDialogParam(self->GetResourceInstance(), MAKEINTRESOURCE(T::IDD), hWndParent,
                                       oslayer::winlib::DialogProc, dwInitParam);
        }
        this->EndBinding();
        return hWnd;
    }
    // Runs the dialog until EndDialog; -1 when it could not be made.
    INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
        if (this->m_hWnd || this->m_route) return -1;
        T* self = static_cast<T*>(this);
        this->BeginBinding();
        INT_PTR result = -1;
        if constexpr (requires(T& t) { t.GetDialogTemplate(); }) {
            result = ::DialogBoxIndirectParam(self->GetResourceInstance(), self->GetDialogTemplate(), hWndParent,
                                              oslayer::winlib::DialogProc, dwInitParam);
        } else {
            result = ::DialogBoxParam(self->GetResourceInstance(), MAKEINTRESOURCE(T::IDD), hWndParent,
                                      oslayer::winlib::DialogProc, dwInitParam);
        }
        this->EndBinding();
        return result;
    }
    BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }
    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

    // The module of T's code when it has the dialog, else the executable.
    HINSTANCE GetResourceInstance() {
        if constexpr (requires { T::IDD; }) {
            return oslayer::winlib::ResourceModule(&typeid(T), MAKEINTRESOURCE(T::IDD), RT_DIALOG);
        } else {
            return oslayer::winlib::ResourceModule(&typeid(T), nullptr, nullptr);
        }
    }
};

// ---------------------------------------------------------------- owner draw

// Owner-draw part of a control or parent. A control that draws its own items
// writes CHAIN_MSG_MAP_ALT(COwnerDraw<T>, 1) in its map (the reflected
// OCM_DRAWITEM ... arrive there); a parent drawing its children's items
// chains section 0 (WM_DRAWITEM ...). T overrides DrawItem, and MeasureItem,
// CompareItem, DeleteItem as it needs.
template <class T>
class COwnerDraw {
public:
    BEGIN_MSG_MAP(COwnerDraw<T>)
        MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(WM_COMPAREITEM, OnCompareItem)
        MESSAGE_HANDLER(WM_DELETEITEM, OnDeleteItem)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(OCM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(OCM_COMPAREITEM, OnCompareItem)
        MESSAGE_HANDLER(OCM_DELETEITEM, OnDeleteItem)
    END_MSG_MAP()

    LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    }
    LRESULT OnCompareItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        return static_cast<T*>(this)->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
    }
    LRESULT OnDeleteItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        return TRUE;
    }

    // Defaults.
    void DrawItem(LPDRAWITEMSTRUCT) {}
    // The line height of the control's font (a menu item: the menu height).
    void MeasureItem(LPMEASUREITEMSTRUCT mis) {
        if (mis->CtlType == ODT_MENU) {
            mis->itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENU));
            return;
        }
        HWND self = static_cast<T*>(this)->m_hWnd;
        HWND control = self;
        if (self && static_cast<UINT>(::GetDlgCtrlID(self)) != mis->CtlID) {
            HWND child = ::GetDlgItem(self, static_cast<int>(mis->CtlID));
            if (child) control = child;
        }
        mis->itemHeight = oslayer::winlib::FontHeight(control);
    }
    int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
    void DeleteItem(LPDELETEITEMSTRUCT) {}
};

// ---------------------------------------------------------------- control wrappers

template <class TBase>
class CStaticT : public TBase {
public:
    CStaticT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CStaticT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_STATIC; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(this->SendMessage(STM_GETICON)); }
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(this->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(this->SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(
            this->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
};
typedef CStaticT<CWindow> CStatic;

template <class TBase>
class CButtonT : public TBase {
public:
    CButtonT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CButtonT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_BUTTON; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    UINT GetState() const { return static_cast<UINT>(this->SendMessage(BM_GETSTATE)); }
    void SetState(BOOL highlight) { this->SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
    int GetCheck() const { return static_cast<int>(this->SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { this->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetButtonStyle() const { return static_cast<UINT>(this->GetStyle()) & 0xFFFFu; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
        this->SendMessage(BM_SETSTYLE, style, MAKELPARAM(redraw, 0));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(this->SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(this->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    void Click() { this->SendMessage(BM_CLICK); }
};
typedef CButtonT<CWindow> CButton;

template <class TBase>
class CEditT : public TBase {
public:
    CEditT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CEditT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_EDIT; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    // Start in the low, end in the high word.
    DWORD GetSel() const { return static_cast<DWORD>(this->SendMessage(EM_GETSEL)); }
    void GetSel(int& start, int& end) const {
        DWORD s = 0;
        DWORD e = 0;
        this->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s);
        end = static_cast<int>(e);
    }
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        this->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        if (!noScroll) this->SendMessage(EM_SCROLLCARET);
    }
    void SetSel(DWORD selection, BOOL noScroll = FALSE) {
        SetSel(static_cast<int>(LOWORD(selection)), static_cast<int>(HIWORD(selection)), noScroll);
    }
    void SetSelAll(BOOL noScroll = FALSE) { SetSel(0, -1, noScroll); }
    void SetSelNone(BOOL noScroll = FALSE) { SetSel(-1, 0, noScroll); }
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
        this->SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    void LimitText(int maxChars = 0) { this->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxChars)); }
    void SetLimitText(UINT maxChars) { this->SendMessage(EM_SETLIMITTEXT, maxChars); }
    UINT GetLimitText() const { return static_cast<UINT>(this->SendMessage(EM_GETLIMITTEXT)); }
    void SetPasswordChar(wchar_t ch) { this->SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch)); }
    wchar_t GetPasswordChar() const { return static_cast<wchar_t>(this->SendMessage(EM_GETPASSWORDCHAR)); }
    BOOL GetModify() const { return this->SendMessage(EM_GETMODIFY) != 0; }
    void SetModify(BOOL modified = TRUE) { this->SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
    int GetLineCount() const { return static_cast<int>(this->SendMessage(EM_GETLINECOUNT)); }
    int LineIndex(int line = -1) const { return static_cast<int>(this->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    int LineLength(int charIndex = -1) const {
        return static_cast<int>(this->SendMessage(EM_LINELENGTH, static_cast<WPARAM>(charIndex)));
    }
    int LineFromChar(int charIndex = -1) const {
        return static_cast<int>(this->SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(charIndex)));
    }
    BOOL SetReadOnly(BOOL readOnly = TRUE) {
        return this->SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)) != 0;
    }
    BOOL CanUndo() const { return this->SendMessage(EM_CANUNDO) != 0; }
    BOOL Undo() { return this->SendMessage(EM_UNDO) != 0; }
    void EmptyUndoBuffer() { this->SendMessage(EM_EMPTYUNDOBUFFER); }
    int GetFirstVisibleLine() const { return static_cast<int>(this->SendMessage(EM_GETFIRSTVISIBLELINE)); }
    void SetMargins(UINT left, UINT right, WORD flags = EC_LEFTMARGIN | EC_RIGHTMARGIN) {
        this->SendMessage(EM_SETMARGINS, flags, MAKELPARAM(left, right));
    }
    void Clear() { this->SendMessage(WM_CLEAR); }
    void Copy() { this->SendMessage(WM_COPY); }
    void Cut() { this->SendMessage(WM_CUT); }
    void Paste() { this->SendMessage(WM_PASTE); }
};
typedef CEditT<CWindow> CEdit;

template <class TBase>
class CListBoxT : public TBase {
public:
    CListBoxT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CListBoxT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_LISTBOX; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetCount() const { return static_cast<int>(this->SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetSel(int index) const { return static_cast<int>(this->SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    int GetCaretIndex() const { return static_cast<int>(this->SendMessage(LB_GETCARETINDEX)); }
    int SetCaretIndex(int index, BOOL scroll = TRUE) {
        return static_cast<int>(this->SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index), MAKELPARAM(scroll, 0)));
    }
    int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(this->SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(this->SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { this->SendMessage(LB_RESETCONTENT); }
    int GetText(int index, LPWSTR buffer) const {
        return static_cast<int>(this->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    int GetText(int index, CString& text) const {
        const int length = GetTextLen(index);
        if (length < 0) {
            text.Empty();
            return length;
        }
        LPWSTR buffer = text.GetBuffer(length);
        const int got = GetText(index, buffer);
        text.ReleaseBuffer(got >= 0 ? got : 0);
        return got;
    }
    int GetTextLen(int index) const { return static_cast<int>(this->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(this->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(this->SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    int GetItemHeight(int index) const {
        return static_cast<int>(this->SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
    }
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(this->SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), MAKELPARAM(height, 0)));
    }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(this->SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            this->SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            this->SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int GetItemRect(int index, LPRECT rc) const {
        return static_cast<int>(this->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
    }
    // Index in the low word; the high word is 1 outside the items.
    DWORD ItemFromPoint(POINT pt) const {
        return static_cast<DWORD>(this->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    }
};
typedef CListBoxT<CWindow> CListBox;

template <class TBase>
class CComboBoxT : public TBase {
public:
    CComboBoxT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CComboBoxT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_COMBOBOX; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetCount() const { return static_cast<int>(this->SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int AddString(LPCWSTR text) { return static_cast<int>(this->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(this->SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(this->SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { this->SendMessage(CB_RESETCONTENT); }
    int GetLBText(int index, LPWSTR buffer) const {
        return static_cast<int>(this->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    int GetLBText(int index, CString& text) const {
        const int length = GetLBTextLen(index);
        if (length < 0) {
            text.Empty();
            return length;
        }
        LPWSTR buffer = text.GetBuffer(length);
        const int got = GetLBText(index, buffer);
        text.ReleaseBuffer(got >= 0 ? got : 0);
        return got;
    }
    int GetLBTextLen(int index) const {
        return static_cast<int>(this->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(this->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(this->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    int FindString(int startAfter, LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(CB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int startAfter, LPCWSTR text) const {
        return static_cast<int>(
            this->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int startAfter, LPCWSTR text) {
        return static_cast<int>(
            this->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    // Start in the low, end in the high word.
    DWORD GetEditSel() const { return static_cast<DWORD>(this->SendMessage(CB_GETEDITSEL)); }
    BOOL SetEditSel(int start, int end) {
        return this->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end)) != CB_ERR;
    }
    void ShowDropDown(BOOL show = TRUE) { this->SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
    BOOL GetDroppedState() const { return this->SendMessage(CB_GETDROPPEDSTATE) != 0; }
    void GetDroppedControlRect(LPRECT rc) const {
        this->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rc));
    }
    int GetItemHeight(int index) const {
        return static_cast<int>(this->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
    }
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(this->SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
    }
    BOOL LimitText(int maxChars) { return this->SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(maxChars)) != 0; }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(CB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(this->SendMessage(CB_SETTOPINDEX, static_cast<WPARAM>(index))); }
};
typedef CComboBoxT<CWindow> CComboBox;

template <class TBase>
class CHeaderCtrlT : public TBase {
public:
    CHeaderCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CHeaderCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_HEADER; }
    int GetItemCount() const { return static_cast<int>(this->SendMessage(HDM_GETITEMCOUNT)); }
    BOOL GetItem(int index, LPHDITEM item) const {
        return this->SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, const HDITEM* item) {
        return this->SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    int InsertItem(int index, const HDITEM* item) {
        return static_cast<int>(this->SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) { return this->SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL GetItemRect(int index, LPRECT rc) const {
        return this->SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    int HitTest(LPHDHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
};
typedef CHeaderCtrlT<CWindow> CHeaderCtrl;

template <class TBase>
class CListViewCtrlT : public TBase {
public:
    CListViewCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CListViewCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_LISTVIEW; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }

    int GetItemCount() const { return static_cast<int>(this->SendMessage(LVM_GETITEMCOUNT)); }
    void SetItemCount(int count) { this->SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count)); }
    int InsertItem(const LVITEM* item) {
        return static_cast<int>(this->SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, LPCWSTR text) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(&item);
    }
    int InsertItem(UINT mask, int index, LPCWSTR text, UINT state, UINT stateMask, int image, LPARAM lParam) {
        LVITEM item{};
        item.mask = mask;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.state = state;
        item.stateMask = stateMask;
        item.iImage = image;
        item.lParam = lParam;
        return InsertItem(&item);
    }
    BOOL DeleteItem(int index) { return this->SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL DeleteAllItems() { return this->SendMessage(LVM_DELETEALLITEMS) != 0; }

    BOOL GetItem(LPLVITEM item) const {
        return this->SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(const LVITEM* item) {
        return this->SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, int subItem, UINT mask, LPCWSTR text, int image, UINT state, UINT stateMask,
                 LPARAM lParam) {
        LVITEM item{};
        item.mask = mask;
        item.iItem = index;
        item.iSubItem = subItem;
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        item.state = state;
        item.stateMask = stateMask;
        item.lParam = lParam;
        return SetItem(&item);
    }
    // Length of the text copied.
    int GetItemText(int index, int subItem, LPWSTR buffer, int maxCount) const {
        if (!buffer || maxCount <= 0) return 0;
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = buffer;
        item.cchTextMax = maxCount;
        return static_cast<int>(this->SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    BOOL GetItemText(int index, int subItem, CString& text) const {
        text.Empty();
        // Grow until the text fits with room to spare.
        for (int size = 128; size <= (1 << 20); size *= 4) {
            LPWSTR buffer = text.GetBuffer(size);
            const int got = GetItemText(index, subItem, buffer, size + 1);
            text.ReleaseBuffer(got > 0 && got <= size ? got : 0);
            if (got < size) return TRUE;
        }
        return TRUE;
    }
    BOOL SetItemText(int index, int subItem, LPCWSTR text) {
        LVITEM item{};
        item.iSubItem = subItem;
        item.pszText = const_cast<LPWSTR>(text);
        return this->SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    DWORD_PTR GetItemData(int index) const {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
    }
    BOOL SetItemData(int index, DWORD_PTR data) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        item.lParam = static_cast<LPARAM>(data);
        return SetItem(&item);
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(this->SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
    }
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEM item{};
        item.state = state;
        item.stateMask = mask;
        return this->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    BOOL SetItemState(int index, LPLVITEM item) {
        return this->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(this->SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
    }
    int GetSelectedIndex() const { return GetNextItem(-1, LVNI_ALL | LVNI_SELECTED); }
    UINT GetSelectedCount() const { return static_cast<UINT>(this->SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetSelectionMark() const { return static_cast<int>(this->SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int index) {
        return static_cast<int>(this->SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(index)));
    }
    // Selects and focuses the item and scrolls it into view.
    BOOL SelectItem(int index) {
        if (!SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED)) return FALSE;
        return EnsureVisible(index, FALSE);
    }
    BOOL EnsureVisible(int index, BOOL partialOK) {
        return this->SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), MAKELPARAM(partialOK, 0)) != 0;
    }
    int GetTopIndex() const { return static_cast<int>(this->SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(this->SendMessage(LVM_GETCOUNTPERPAGE)); }
    int FindItem(LVFINDINFO* info, int start) const {
        return static_cast<int>(this->SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info)));
    }

    int InsertColumn(int column, const LVCOLUMN* info) {
        return static_cast<int>(this->SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
    }
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
        LVCOLUMN info{};
        info.mask = LVCF_TEXT | LVCF_FMT;
        info.pszText = const_cast<LPWSTR>(heading);
        info.fmt = format;
        if (width != -1) {
            info.mask |= LVCF_WIDTH;
            info.cx = width;
        }
        if (subItem != -1) {
            info.mask |= LVCF_SUBITEM;
            info.iSubItem = subItem;
        }
        return InsertColumn(column, &info);
    }
    BOOL DeleteColumn(int column) { return this->SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)) != 0; }
    BOOL GetColumn(int column, LVCOLUMN* info) const {
        return this->SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)) != 0;
    }
    BOOL SetColumn(int column, const LVCOLUMN* info) {
        return this->SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)) != 0;
    }
    int GetColumnWidth(int column) const {
        return static_cast<int>(this->SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    BOOL SetColumnWidth(int column, int width) {
        return this->SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)) != 0;
    }
    CHeaderCtrlT<CWindow> GetHeader() const {
        return CHeaderCtrlT<CWindow>(reinterpret_cast<HWND>(this->SendMessage(LVM_GETHEADER)));
    }
    DWORD GetExtendedListViewStyle() const {
        return static_cast<DWORD>(this->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }
    // A zero mask changes every extended style bit.
    DWORD SetExtendedListViewStyle(DWORD exStyle, DWORD mask = 0) {
        return static_cast<DWORD>(this->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, static_cast<LPARAM>(exStyle)));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF color) { return this->SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)) != 0; }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF color) {
        return this->SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color)) != 0;
    }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(this->SendMessage(LVM_GETTEXTBKCOLOR)); }
    BOOL SetTextBkColor(COLORREF color) {
        return this->SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(color)) != 0;
    }
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM lParamSort) {
        return this->SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(lParamSort), reinterpret_cast<LPARAM>(compare)) != 0;
    }
    BOOL SortItemsEx(PFNLVCOMPARE compare, LPARAM lParamSort) {
        return this->SendMessage(LVM_SORTITEMSEX, static_cast<WPARAM>(lParamSort), reinterpret_cast<LPARAM>(compare)) !=
               0;
    }
    BOOL Scroll(int dx, int dy) { return this->SendMessage(LVM_SCROLL, static_cast<WPARAM>(dx), dy) != 0; }
    BOOL Scroll(SIZE size) { return Scroll(size.cx, size.cy); }
    BOOL GetItemRect(int index, LPRECT rc, UINT code) const {
        if (!rc) return FALSE;
        rc->left = static_cast<LONG>(code);
        return this->SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    BOOL GetSubItemRect(int index, int subItem, int code, LPRECT rc) const {
        if (!rc) return FALSE;
        rc->top = subItem;
        rc->left = code;
        return this->SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    int HitTest(LPLVHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int HitTest(POINT pt, UINT* flags) const {
        LVHITTESTINFO info{};
        info.pt = pt;
        const int index = HitTest(&info);
        if (flags) *flags = info.flags;
        return index;
    }
    int SubItemHitTest(LPLVHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    BOOL RedrawItems(int first, int last) {
        return this->SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last) != 0;
    }
    BOOL Update(int index) { return this->SendMessage(LVM_UPDATE, static_cast<WPARAM>(index)) != 0; }
    int GetStringWidth(LPCWSTR text) const {
        return static_cast<int>(this->SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(text)));
    }
};
typedef CListViewCtrlT<CWindow> CListViewCtrl;

template <class TBase>
class CTrackBarCtrlT : public TBase {
public:
    CTrackBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CTrackBarCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return TRACKBAR_CLASS; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetPos() const { return static_cast<int>(this->SendMessage(TBM_GETPOS)); }
    void SetPos(int pos, BOOL redraw = TRUE) { this->SendMessage(TBM_SETPOS, static_cast<WPARAM>(redraw), pos); }
    int GetRangeMin() const { return static_cast<int>(this->SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(this->SendMessage(TBM_GETRANGEMAX)); }
    void GetRange(int& minimum, int& maximum) const {
        minimum = GetRangeMin();
        maximum = GetRangeMax();
    }
    void SetRange(int minimum, int maximum, BOOL redraw = TRUE) {
        this->SendMessage(TBM_SETRANGE, static_cast<WPARAM>(redraw), MAKELPARAM(minimum, maximum));
    }
    void SetRangeMin(int minimum, BOOL redraw = FALSE) {
        this->SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum);
    }
    void SetRangeMax(int maximum, BOOL redraw = FALSE) {
        this->SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
    }
    // The previous page size.
    int SetPageSize(int size) { return static_cast<int>(this->SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int GetPageSize() const { return static_cast<int>(this->SendMessage(TBM_GETPAGESIZE)); }
    int SetLineSize(int size) { return static_cast<int>(this->SendMessage(TBM_SETLINESIZE, 0, size)); }
    int GetLineSize() const { return static_cast<int>(this->SendMessage(TBM_GETLINESIZE)); }
    void SetTicFreq(int frequency) { this->SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
    void ClearTics(BOOL redraw = FALSE) { this->SendMessage(TBM_CLEARTICS, static_cast<WPARAM>(redraw)); }
    void GetThumbRect(LPRECT rc) const { this->SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rc)); }
    void GetChannelRect(LPRECT rc) const { this->SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rc)); }
    void SetSelection(int start, int end, BOOL redraw = TRUE) {
        this->SendMessage(TBM_SETSEL, static_cast<WPARAM>(redraw), MAKELPARAM(start, end));
    }
    void ClearSel(BOOL redraw = FALSE) { this->SendMessage(TBM_CLEARSEL, static_cast<WPARAM>(redraw)); }
};
typedef CTrackBarCtrlT<CWindow> CTrackBarCtrl;

template <class TBase>
class CTabCtrlT : public TBase {
public:
    CTabCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CTabCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return WC_TABCONTROL; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    int GetItemCount() const { return static_cast<int>(this->SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int index, LPTCITEM item) const {
        return this->SendMessage(TCM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    BOOL SetItem(int index, const TCITEM* item) {
        return this->SendMessage(TCM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    int InsertItem(int index, const TCITEM* item) {
        return static_cast<int>(this->SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, LPCWSTR text) {
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(index, &item);
    }
    BOOL DeleteItem(int index) { return this->SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
    BOOL DeleteAllItems() { return this->SendMessage(TCM_DELETEALLITEMS) != 0; }
    int GetCurSel() const { return static_cast<int>(this->SendMessage(TCM_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(this->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetCurFocus() const { return static_cast<int>(this->SendMessage(TCM_GETCURFOCUS)); }
    void SetCurFocus(int index) { this->SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(index)); }
    BOOL GetItemRect(int index, LPRECT rc) const {
        return this->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)) != 0;
    }
    void AdjustRect(BOOL larger, LPRECT rc) {
        this->SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rc));
    }
    int HitTest(LPTCHITTESTINFO info) const {
        return static_cast<int>(this->SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int GetRowCount() const { return static_cast<int>(this->SendMessage(TCM_GETROWCOUNT)); }
    // Old width in the low, old height in the high word.
    DWORD SetItemSize(int width, int height) {
        return static_cast<DWORD>(this->SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(width, height)));
    }
    void SetPadding(int cx, int cy) { this->SendMessage(TCM_SETPADDING, 0, MAKELPARAM(cx, cy)); }
};
typedef CTabCtrlT<CWindow> CTabCtrl;

template <class TBase>
class CProgressBarCtrlT : public TBase {
public:
    CProgressBarCtrlT(HWND hWnd = nullptr) : TBase(hWnd) {}  // NOLINT
    CProgressBarCtrlT& operator=(HWND hWnd) {
        this->m_hWnd = hWnd;
        return *this;
    }
    static LPCWSTR GetWndClassName() { return PROGRESS_CLASS; }
    HWND Create(HWND parent, RECT rect = rcDefault, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT id = 0, LPVOID param = nullptr) {
        return TBase::Create(GetWndClassName(), parent, rect, name, style, exStyle, id, param);
    }
    // Previous range: low in the low, high in the high word.
    DWORD SetRange(int lower, int upper) {
        return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)));
    }
    DWORD SetRange32(int lower, int upper) {
        return static_cast<DWORD>(this->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper));
    }
    void GetRange(PPBRANGE range) const { this->SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(range)); }
    int GetRangeLimit(BOOL lowLimit) const {
        return static_cast<int>(this->SendMessage(PBM_GETRANGE, static_cast<WPARAM>(lowLimit)));
    }
    int SetPos(int pos) { return static_cast<int>(this->SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(this->SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(this->SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(this->SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    int StepIt() { return static_cast<int>(this->SendMessage(PBM_STEPIT)); }
    COLORREF SetBarColor(COLORREF color) {
        return static_cast<COLORREF>(this->SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color)));
    }
    COLORREF SetBkColor(COLORREF color) {
        return static_cast<COLORREF>(this->SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
    }
};
typedef CProgressBarCtrlT<CWindow> CProgressBarCtrl;

// A window implementation over a list box: the class is a superclass of
// "ListBox" (its procedure handles whatever the map leaves).
template <class T, class TBase = CListBox, class TWinTraits = CControlWinTraits>
class CListBoxImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

// The same for the other standard controls.
template <class T, class TBase = CComboBox, class TWinTraits = CControlWinTraits>
class CComboBoxImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

template <class T, class TBase = CEdit, class TWinTraits = CControlWinTraits>
class CEditImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

template <class T, class TBase = CButton, class TWinTraits = CControlWinTraits>
class CButtonImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};

template <class T, class TBase = CListViewCtrl, class TWinTraits = CControlWinTraits>
class CListViewCtrlImpl : public CWindowImpl<T, TBase, TWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(nullptr, TBase::GetWndClassName())
};
