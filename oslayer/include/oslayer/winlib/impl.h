// Window traits, window classes, CWindowImpl and CContainedWindow.
#pragma once

#include "oslayer/winlib/msgmap.h"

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
