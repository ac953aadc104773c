// The views a module has created, owned by the manager: it closes them all
// when the module unloads and deletes what is left with itself.
//
// Every view has exactly one owner. A view that deletes itself (for
// example in OnFinalMessage) must first call RemoveView(this): the manager
// then forgets it and never posts to it or deletes it again.
#pragma once

#include <windows.h>

#include <vector>

#include <oslayer/winlib.h>

class CModuleViewMgr {
public:
    using View = CWindowImplRoot<CWindow>;

    CModuleViewMgr();
    virtual ~CModuleViewMgr();
    // Owned views cannot have two owners.
    CModuleViewMgr(const CModuleViewMgr&) = delete;
    CModuleViewMgr& operator=(const CModuleViewMgr&) = delete;

    // The frame window that hears of the closing views (WM_MODULE_NOTIFY).
    void SetPostWnd(HWND hWnd) { m_hPostWnd = hWnd; }
    HWND GetPostWnd() const { return m_hPostWnd; }

    // Takes ownership of `view`; `classKey` names its class (the address of
    // a static object of that class).
    void AddView(View* view, const void* classKey = nullptr);
    // Gives up `view` without deleting it; false when it is not held.
    bool RemoveView(View* view);
    // The first view of the class, or null.
    View* FindView(const void* classKey) const;
    int GetViewCount() const { return static_cast<int>(m_views.size()); }
    View* GetViewAt(int index) const;
    const void* GetClassKeyAt(int index) const;

    // Posts the frame the count of views going away, then WM_CLOSE to each
    // view whose window still exists (the views close themselves).
    void DeleteAllViews();

    // Kept for the owner.
    DWORD m_dwUser[4] = {};

private:
    std::vector<View*> m_views;
    std::vector<const void*> m_classKeys;  // parallel to m_views
    HWND m_hPostWnd = nullptr;
};
