// What the platform's test module saw, read by the tests through the
// library's one export. The module stands in for the common module, the
// system module and business modules, by the class it is created as.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct TestModuleCall {
    std::wstring role;  // "common", "system", "sorting", "asset"
    ULONG key = 0;
    ULONG param = 0;
    std::wstring text;
};

struct TestModuleMessage {
    std::wstring view;  // "title", "status", "wait", "modupdate", "login", "logout", "sorting", ...
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::wstring text;  // a text the message points to, copied while it is handled
};

struct TestModuleState {
    std::vector<std::wstring> created;  // roles in creation order
    std::vector<std::wstring> released;
    std::vector<TestModuleCall> calls;
    std::vector<TestModuleMessage> messages;
    std::vector<std::pair<std::wstring, HWND>> views;
    int liveObjects = 0;
    // References each module holds on the application it was given.
    int heldApplications = 0;
    HRESULT lastDock = S_OK;

    HWND View(const std::wstring& name) const {
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            if (it->first == name) return it->second;
        return nullptr;
    }
};

// Exported by the test module.
using TestModuleStateFn = TestModuleState* (*)();
inline constexpr const char* kTestModuleStateExport = "PlatformTestModuleState";
