// Finding, creating and docking the module's views, one view object per
// class, kept by the module's view manager; and the navigation hub that maps
// a dialog id to its view and dock title.
#pragma once

#include <windows.h>

#include <string>

#include "CModuleImplBase.h"

// The class key of a view class: a static object that exists once per class.
template <class T>
inline const char kViewClassKey = 0;

template <class T>
T* FindView() {
    CModuleImplBase* impl = CModuleImplBase::Current();
    if (!impl) return nullptr;
    return static_cast<T*>(impl->ViewMgr().FindView(&kViewClassKey<T>));
}

template <class T>
T* CreateView() {
    CModuleImplBase* impl = CModuleImplBase::Current();
    if (!impl) return nullptr;
    T* view = new T();
    impl->ViewMgr().AddView(view, &kViewClassKey<T>);
    view->Create(impl->Frame());
    return view;
}

// Get-or-create; a view whose window is gone gets a new one.
template <class T>
T* GetView() {
    T* view = FindView<T>();
    if (!view) return CreateView<T>();
    if (!view->m_hWnd || !::IsWindow(view->m_hWnd)) {
        CModuleImplBase* impl = CModuleImplBase::Current();
        view->m_hWnd = nullptr;
        view->Create(impl->Frame());
    }
    return view;
}

bool DockModuleView(HWND view, const std::wstring& title);

template <class T>
T* ShowView(const std::wstring& title) {
    T* view = GetView<T>();
    if (view && view->m_hWnd) DockModuleView(view->m_hWnd, title);
    return view;
}

// The hub: docks the view of `dialogId` under its title (202 leaves the
// current id alone; 204 and 205 become the return id).
void ShowModuleView(int dialogId);

namespace navigation {
int CurrentViewId();
int ReturnViewId();
void ClearReturnViewId();
// For the tests: back to the state at load.
void Reset();
}  // namespace navigation

// "登录--" and the device id.
std::wstring LoginTitle();
