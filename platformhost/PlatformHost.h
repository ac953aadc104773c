// The inside of the platform: the frame, the modules it created, the menu
// dispatcher and the menu of the logged-in role.
//
// Start-up (CreateFrame): the menu dispatcher (module table read, common
// manifest written), the common module (function keys 1, 2 and 3: title,
// status and wait views) and the system module (key 1: its login view).
// Login done: the role's manifest and menu are read afresh and the menu is
// docked. Module check: the role's manifest is written afresh, then the
// common module's key 4 (module-update view). Logout done: the menu goes and
// the first docked view (the login view) shows again; the modules stay
// loaded. Frame destroyed: key 255 to every module, newest first, while the
// views still exist; then every module is released.
//
// Modules are handed an application object of their own, not the platform
// object the launcher holds, so their references never keep the platform
// alive: the launcher's one Release ends it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ComRef.h"
#include "MainFrame.h"
#include "MenuRoute.h"
#include "MenuTree.h"
#include "MenuView.h"
#include "ModuleSet.h"

class CZrPlatformApp;

class PlatformHost : private MainFrameEvents, private MenuViewEvents {
public:
    PlatformHost();
    ~PlatformHost() override;
    PlatformHost(const PlatformHost&) = delete;
    PlatformHost& operator=(const PlatformHost&) = delete;

    HRESULT CreateFrame(HWND parent, HWND* frame);
    // Destroys the frame if it is still there and lets go of everything.
    void Close();

    // IZrPlatform and IZrMainFrame, for the platform object and the modules.
    HRESULT FrameWnd(UINT* hwnd);
    HRESULT DockView(UINT hwnd, BSTR title);
    HRESULT EndView(UINT hwnd);
    HRESULT DockBand(Band band, UINT hwnd);
    HRESULT CallModule(REFCLSID clsid, ULONG funcKey, ULONG param, BSTR textParam, VARIANT* exchange);

private:
    void OnFrameCode(UINT code, LPARAM lParam) override;
    void OnFrameDestroying() override;
    void OnFrameDestroyed() override;
    void OnMenuLevel(HWND view, const MenuItem& level) override;
    void OnMenuStart(const MenuItem& item) override;

    HRESULT OnFrameThread(const std::function<HRESULT()>& call);
    void StartSystemModules();
    // Created on first use; `tellUser` shows why when it cannot be had.
    IZrMenuDisp* Dispatcher(bool tellUser);
    IDispatch* App() const;
    std::wstring ModuleFile(ULONG moduleIndex);
    ModuleInfo InfoOf(REFCLSID clsid);
    void RefreshRole(ULONG role, bool tellUser);
    void ShowRoleMenu(ULONG role);
    void DropMenu();
    HRESULT Start(IZrModule* module, ULONG funcKey, ULONG param, BSTR textParam, VARIANT* exchange);

    MainFrame m_frame;
    ModuleSet m_modules;
    ComRef<IZrMenuDisp> m_dispatcher;
    CZrPlatformApp* m_app = nullptr;  // one reference held
    std::unique_ptr<MenuItem> m_menu;
    std::unique_ptr<MenuView> m_menuView;
    // Menus replaced while one of their calls may still be running.
    std::vector<std::unique_ptr<MenuItem>> m_oldMenus;
    std::vector<std::unique_ptr<MenuView>> m_oldMenuViews;
};
