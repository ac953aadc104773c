// A role's menu as the menu dispatcher gives it, read whole once the role is
// open, so that showing and choosing rows needs no further calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MenuRoute.h"

struct MenuItem {
    // The dispatcher's module row of the "返回" entries: the dispatcher itself.
    static constexpr ULONG kDispatcherModule = 1;

    LONG key = -1;  // -1 for the role's root
    std::wstring text;
    std::wstring subTitle;  // the title of what the row opens
    ULONG moduleIndex = 0;
    CLSID clsid = GUID_NULL;  // zero when the dispatcher cannot read the module
    std::wstring moduleName;
    ULONG funcKey = 0;
    ULONG param = 0;
    std::wstring textParam;
    std::vector<MenuItem> children;

    bool IsBack() const { return moduleIndex == kDispatcherModule; }
    bool IsSubMenu() const { return !children.empty(); }
};

// The current role's tree below its root; null when the dispatcher has no
// current root.
std::unique_ptr<MenuItem> ReadMenuTree(IZrMenuDisp* dispatcher);
