// The modules the platform has created, one object per class, each handed
// the platform once. A class that is not registered while its file lies in
// the program folder is registered from that file first; a module that
// cannot be had is told to the user in a message box.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "ComRef.h"
#include "TarnIf.h"

struct ModuleInfo {
    CLSID clsid = GUID_NULL;
    std::wstring name;  // for the user
    std::wstring file;  // relative to the program folder; may be empty
};

class ModuleSet {
public:
    // The module of the class, created and given `application` on first use;
    // null when it cannot be had (with `tellUser` the user is told why, in a
    // box owned by `boxOwner`). The result stays valid while the set holds
    // the module.
    IZrModule* Get(const ModuleInfo& info, IDispatch* application, HWND boxOwner, bool tellUser = true,
                   HRESULT* result = nullptr);
    IZrModule* Find(REFCLSID clsid) const;
    size_t Count() const { return m_modules.size(); }

    // Function key 255 to every module, newest first, with the module's file
    // name without folder and extension as its text ("System").
    void ShutDownAll();
    // Lets go of every module, newest first. No module is created afterwards.
    void ReleaseAll();

    // The folder of the running program ("\ZRPda").
    static std::wstring ProgramFolder();
    // Registers the library at a terminal path through its DllRegisterServer.
    static bool RegisterLibrary(const std::wstring& terminalPath);

private:
    struct Loaded {
        CLSID clsid;
        ComRef<IZrModule> module;
        std::wstring unloadName;
    };
    HRESULT Create(const ModuleInfo& info, ComRef<IZrModule>& module);

    std::list<Loaded> m_modules;  // in creation order; stable while modules call back
    bool m_closed = false;
};
