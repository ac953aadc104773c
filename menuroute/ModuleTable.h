// The modules the dispatcher knows, in table order. The installed version,
// mandatory and written fields of a row change at run time and live in the
// dispatcher's state beside this table.
#pragma once

#include <cstddef>

#include <windows.h>

#include "TarnIf.h"

namespace menuroute {

// A GUID from its registry text, checked when the table is compiled.
consteval GUID Guid(const char (&text)[39]) {
    auto hex = [&](int at, int digits) {
        unsigned long long v = 0;
        for (int i = 0; i < digits; ++i) {
            char c = text[at + i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) throw "not a GUID";  // stops the compilation
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    };
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
        throw "not a GUID";
    GUID g{static_cast<DWORD>(hex(1, 8)), static_cast<WORD>(hex(10, 4)), static_cast<WORD>(hex(15, 4)), {}};
    g.Data4[0] = static_cast<BYTE>(hex(20, 2));
    g.Data4[1] = static_cast<BYTE>(hex(22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(hex(25 + 2 * i, 2));
    return g;
}

struct ModuleRow {
    LONG index;            // the row's position; -1 ends the table
    GUID clsid;
    const wchar_t* name;
    const wchar_t* file;   // relative to the launcher's folder
    ULONG buildVersion;
};

inline constexpr ULONG kBuild = ZrPackVersion(1, 0, 0, 1);

inline constexpr ModuleRow kModuleTable[] = {
    {0, Guid("{0EE19DAF-D17A-46E3-8102-F7794196E2AF}"), L"平台", L"Platform.dll", kBuild},
    {1, Guid("{B5093252-5131-474F-B8A4-1ED2EDBE7BE1}"), L"菜单", L"MenuRoute.dll", kBuild},
    {2, Guid("{5EC95952-1742-47B7-93E9-AAB57DCD74F3}"), L"公共模块", L"SharedUI.dll", kBuild},
    {3, Guid("{A188E731-66E1-4FE1-8ABC-57F32E292BEB}"), L"系统模块", L"System.dll", kBuild},
    {4, Guid("{237F9408-8F3A-4E00-AC1C-51C4C9540B2D}"), L"测试模块", L"Vexmo.dll", kBuild},
    {5, Guid("{C1CD0FEF-B546-41E0-9D82-91ECB38283DF}"), L"系统设置", L"Modules\\Harlit.dll", kBuild},
    {6, Guid("{5264F541-041F-43C4-B069-BBF232C92B3D}"), L"装车模块", L"Modules\\Brinwe.dll", kBuild},
    {7, Guid("{53783755-A3D3-4B3A-BFFF-F8408FCBD34F}"), L"卸车模块", L"Modules\\Custam.dll", kBuild},
    {8, Guid("{4B04B317-E5F3-4B87-9E85-6DFE32458D90}"), L"清仓模块", L"Modules\\Dovrel.dll", kBuild},
    {9, Guid("{F11E6AF0-4989-48ED-9787-20F9691A7C9A}"), L"接货模块", L"Modules\\Ennoth.dll", kBuild},
    {10, Guid("{3C19BC76-281D-4872-8CA0-2772835EB530}"), L"送货模块", L"Modules\\Fastow.dll", kBuild},
    {11, Guid("{02AA95D6-D758-4CF2-B863-4780780791F3}"), L"综合模块", L"Modules\\Gorvik.dll", kBuild},
    {12, Guid("{821D60EA-524B-43FF-97ED-164AF27BE063}"), L"快递接货模块", L"Modules\\Hulmar.dll", kBuild},
    {13, Guid("{6A3AEF06-7B34-4A2C-BEB5-D295C34D477B}"), L"包装模块", L"Modules\\Istrel.dll", kBuild},
    {14, Guid("{64421397-CE9C-4091-9896-F7E3EFCAA0E2}"), L"快递送货模块", L"Modules\\Jorvan.dll", kBuild},
    {15, Guid("{82D76ABC-2B51-49B6-ABA1-9D2B09FA5002}"), L"分拣模块", L"Modules\\Kestul.dll", kBuild},
    {16, Guid("{CC6FF11D-17C4-4AB4-BA5E-BBE634D96D1B}"), L"资产盘点模块", L"Modules\\Lumbry.dll", kBuild},
    {17, Guid("{27FB99FD-E25E-4319-9CEB-83C2C4AF3622}"), L"快递装车模块", L"Modules\\Morvex.dll", kBuild},
    {-1, GUID_NULL, nullptr, nullptr, 0},
};

inline constexpr size_t kModuleTableRows = sizeof(kModuleTable) / sizeof(kModuleTable[0]);

// Rows 0 to 4 are the shell (platform, dispatcher, common and system module,
// test module); rows from here on are the business modules.
inline constexpr LONG kFirstShellModule = 0;
inline constexpr LONG kLastShellModule = 4;
inline constexpr LONG kFirstBusinessModule = 5;
inline constexpr LONG kLastBusinessModule = 17;

}  // namespace menuroute
