// Files beyond a module's own (file 0 is the module row's file). The
// platform's second file keeps the name the back-end knows it by.
#pragma once

#include <cstddef>

#include <windows.h>

namespace menuroute {

struct ModuleFileRow {
    ULONG module;
    ULONG fileIndex;
    const wchar_t* name;
    ULONG isPrivate;   // 1: the module's alone; 0: shared by modules
    ULONG hasMore;
};

inline constexpr ModuleFileRow kModuleFiles[] = {
    {0, 1, L"Tarn.exe", 1, 0},
    {2, 1, L"General.dll", 0, 1},
    {2, 2, L"Models.dll", 0, 1},
    {2, 3, L"DbLink.dll", 0, 1},
    {2, 4, L"NetService.dll", 0, 1},
    {2, 5, L"Cache.dll", 0, 1},
    {2, 6, L"Business.dll", 0, 1},
    {2, 7, L"UI.dll", 0, 0},
};

// Modules 0 to 2 report more files after file 0. Module 1 has no file 1
// even so: a caller walking its files stops at the failed call.
inline constexpr ULONG kModulesWithMoreFiles = 3;

}  // namespace menuroute
