// The menu dispatcher's interface (type library MenuRouteLib). Every BSTR
// handed out is newly allocated and freed by the caller.
#pragma once

#include "TarnIf.h"

DEFINE_GUID(LIBID_MenuRouteLib, 0x5E9C10D1, 0x44DE, 0x441B, 0xA5, 0x1F, 0x75, 0x5F, 0x91, 0x86, 0x05, 0xD7);
DEFINE_GUID(IID_IZrMenuDisp, 0xBD2F50CB, 0xCC27, 0x475A, 0xB9, 0x14, 0xC9, 0x4A, 0xF9, 0x31, 0xDB, 0x72);
// The same GUID stands as text in row 1 of the module table; the two must change together.
DEFINE_GUID(CLSID_ZrMenuDisp, 0xB5093252, 0x5131, 0x474F, 0xB8, 0xA4, 0x1E, 0xD2, 0xED, 0xBE, 0x7B, 0xE1);
DEFINE_GUID(APPID_MenuRoute, 0xFFF46604, 0x3263, 0x4C99, 0xAB, 0x68, 0x81, 0x28, 0xAF, 0x54, 0xEF, 0x7D);

// Callers in other binaries reach these methods by their position in the vtable, so reordering,
// inserting or changing a signature breaks them unless the interface gets a new IID.
struct IZrMenuDisp : IDispatch {
    virtual HRESULT get_Version(ULONG* pVal) = 0;
    virtual HRESULT OpenRole(ULONG ulRole, BSTR bstrText) = 0;
    virtual HRESULT GetModule(ULONG index, CLSID* clsid, BSTR* bstrName, ULONG* ulBuildVersion,
                              ULONG* ulInstalledVersion, ULONG* bHasUpdate, ULONG* bMandatry) = 0;
    virtual HRESULT GetMenu(LONG nParentMenuKey, ULONG nItemIndex, LONG* nMenuKey, BSTR* bstrMenuName,
                            ULONG* bHasUpdate, ULONG* bMandatry) = 0;
    virtual HRESULT GetMenuInfo(LONG nMenuKey, ULONG* ModuleIndex, CLSID* clsid, BSTR* bstrModuleName,
                                BSTR* bstrMenuName, BSTR* bstrSubMenuTitle, ULONG* ulFuncKey, ULONG* ulParam,
                                BSTR* bstrParam, ULONG* bHasUpdate, ULONG* bMandatry) = 0;
    // File 0 is the module's own file. A caller counts fileIndex up from there while bHasMore is
    // set, and must also stop when a call fails.
    virtual HRESULT GetModuleFile(ULONG ModuleIndex, ULONG fileIndex, BSTR* bstrFileName, ULONG* bPrivate,
                                  ULONG* bHasMore) = 0;
};
