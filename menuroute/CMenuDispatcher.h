// The dispatcher's state and answers behind the COM object: the module rows'
// run-time fields, the linked menu tree, the module count and the current
// role's root. Texts handed out point into the tables.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <windows.h>

#include "MenuTree.h"
#include "ModuleTable.h"

namespace menuroute {

struct ModuleAnswer {
    GUID clsid = GUID_NULL;
    const wchar_t* name = nullptr;
    ULONG buildVersion = 0;
    ULONG installedVersion = 0;
    ULONG hasUpdate = 0;
    ULONG mandatory = 0;
};

struct MenuAnswer {
    LONG key = kNoRow;
    const wchar_t* text = nullptr;
    ULONG hasUpdate = 0;
    ULONG mandatory = 0;
};

struct MenuInfoAnswer {
    ULONG moduleIndex = 0;
    GUID clsid = GUID_NULL;
    const wchar_t* moduleName = nullptr;
    const wchar_t* text = nullptr;
    const wchar_t* subTitle = nullptr;
    ULONG funcKey = 0;
    ULONG param = 0;
    ULONG hasUpdate = 0;
    ULONG mandatory = 0;
};

struct ModuleFileAnswer {
    const wchar_t* name = nullptr;
    ULONG isPrivate = 1;
    ULONG hasMore = 0;
};

class CMenuDispatcher {
public:
    // 0: the common manifest and the module count; 1 to 6: the role's menu
    // and manifest; above 6: role = value >> 8, whose kept versions are cleared.
    void OpenRole(ULONG role);

    // E_FAIL when the index is not below the module count or the row has no name.
    HRESULT GetModule(ULONG index, ModuleAnswer& out) const;
    // Parent -1 is the current root. E_INVALIDARG: not a menu row; E_FAIL: no such child.
    HRESULT GetMenu(LONG parentKey, ULONG itemIndex, MenuAnswer& out) const;
    // Key -1 is the current root. E_INVALIDARG: not a menu row.
    HRESULT GetMenuInfo(LONG key, MenuInfoAnswer& out) const;
    // E_FAIL for a pair the file list does not have.
    HRESULT GetModuleFile(ULONG module, ULONG fileIndex, ModuleFileAnswer& out) const;

private:
    struct ModuleState {
        ULONG installedVersion = 0;   // 0: not read, or no file
        BYTE mandatory = 0;
        BYTE written = 0;
    };

    // The row when the module can be read: below the module count, with a name.
    const ModuleRow* ReadableModule(LONG index) const;
    ULONG HasUpdate(LONG index) const;
    void ReadVersionIfNone(LONG module, const std::wstring& folder);
    void OpenCommon();
    void OpenMenu(ULONG role);
    void ClearVersions(ULONG role);
    // The business modules the role's rows use, each once, in the order of
    // their first row; marks them written.
    std::vector<LONG> SelectRoleModules(ULONG role);
    void WriteModules(const std::wstring& path, const std::vector<LONG>& modules);

    std::array<ModuleState, kModuleTableRows> m_modules{};
    CMenuTree m_tree;
    ULONG m_moduleCount = 0;
    LONG m_root = kNoRow;
    bool m_updateFound = false;   // a written module is below its build version; not handed out
};

}  // namespace menuroute
