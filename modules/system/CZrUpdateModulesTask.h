// Tells the module server which module files the role has installed and
// downloads the module package it offers.
#pragma once

#include <map>
#include <string>

#include "SystemTask.h"

class CZrUpdateModulesTask : public SystemTask {
public:
    // Posts TASK_MODULES_DOWNLOADED with a ModulesDownloadResult (or the
    // downloader's code above 3). Returns 1.
    int Execute(HWND window) override;

    // File name -> "a.b.c.d" from a role manifest; empty when unreadable.
    static std::map<std::string, std::string> ReadRoleManifest(const std::wstring& path);

private:
    void FillModuleUserInfo();
    BaseUserInfo m_user;
};
