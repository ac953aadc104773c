// Where the base-data packages and their unpacked files live.
#pragma once

#include <string>

struct BaseDataPaths {
    std::wstring package;       // <app>\BaseDataUpdate.zip
    std::wstring folder;        // <app>\BaseDataSource\ (trailing backslash)
    std::wstring chinaPackage;  // <app>\china_basedata.zip
    std::wstring chinaFolder;   // <app>\China_BaseData\ (trailing backslash)
    std::wstring chinaTemp;     // <app>\China_BaseData_Tmp\ (trailing backslash)
    BaseDataPaths();
};
