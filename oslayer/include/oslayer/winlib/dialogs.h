// CDialogImpl: modeless and modal dialogs with message maps.
#pragma once

#include "oslayer/winlib/impl.h"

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
