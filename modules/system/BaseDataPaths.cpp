#include "BaseDataPaths.h"

#include <windows.h>

BaseDataPaths::BaseDataPaths() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring app = path;
    size_t slash = app.find_last_of(L'\\');
    app = slash == std::wstring::npos ? std::wstring() : app.substr(0, slash);
    package = app + L"\\BaseDataUpdate.zip";
    folder = app + L"\\BaseDataSource\\";
    chinaPackage = app + L"\\china_basedata.zip";
    chinaFolder = app + L"\\China_BaseData\\";
    chinaTemp = app + L"\\China_BaseData_Tmp\\";
}
