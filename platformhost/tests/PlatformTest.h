// The platform as the launcher uses it: Platform.dll registered through its
// own DllRegisterServer, the object made with CoCreateInstance and asked for
// a frame inside a parent window of 240 x 320. The menu dispatcher comes
// from the image; the test module is installed in the device root as
// Modules\Kestul.dll, where it serves the common, system and sorting module
// classes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MenuRoute.h"
#include "PlatformFrame.h"
#include "TestModuleState.h"
#include "ZrMessageDef.h"
#include "oslayer/automation.h"
#include "oslayer/dialog.h"
#include "test_window.h"
#include "testsupport/device_root.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace platform_test {

DEFINE_GUID(CLSID_SortingModule, 0x82D76ABC, 0x2B51, 0x49B6, 0xAB, 0xA1, 0x9D, 0x2B, 0x09, 0xFA, 0x50, 0x02);
DEFINE_GUID(CLSID_AssetModule, 0xCC6FF11D, 0x17C4, 0x4AB4, 0xBA, 0x5E, 0xBB, 0xE6, 0x34, 0xD9, 0x6D, 0x1B);

inline constexpr const wchar_t* kPlatformPath = L"\\ZRPda\\Platform.dll";
inline constexpr const wchar_t* kMenuRoutePath = L"\\ZRPda\\MenuRoute.dll";
inline constexpr const wchar_t* kKestulPath = L"\\ZRPda\\Modules\\Kestul.dll";
inline constexpr const wchar_t* kLumbryPath = L"\\ZRPda\\Modules\\Lumbry.dll";

using DllFn = HRESULT (*)();

inline DllFn Export(const std::wstring& terminalPath, const char* name) {
    HMODULE library = LoadLibrary(terminalPath.c_str());
    if (!library) return nullptr;
    // The layer keeps libraries loaded; the extra reference does no harm.
    return reinterpret_cast<DllFn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

inline HRESULT RegisterLibrary(const std::wstring& terminalPath) {
    DllFn registerServer = Export(terminalPath, "DllRegisterServer");
    return registerServer ? registerServer() : E_FAIL;
}

inline std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// The default value (or a named one) of a key under HKEY_CLASSES_ROOT; empty when absent.
inline std::wstring RegistryText(const std::wstring& key, const wchar_t* value = nullptr, bool* found = nullptr) {
    if (found) *found = false;
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    wchar_t text[512] = {};
    DWORD type = 0, size = sizeof(text) - sizeof(wchar_t);
    LONG rc = RegQueryValueEx(h, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return {};
    if (found) *found = true;
    return text;
}

inline void InstallTestModule(const std::wstring& terminalPath) {
    std::string to = testsupport::HostFile(terminalPath);
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    // Never over a copy that may be loaded already.
    std::filesystem::copy_file(PLATFORM_TEST_MODULE, to, std::filesystem::copy_options::skip_existing);
}

inline TestModuleState& ModuleState(const std::wstring& terminalPath = kKestulPath) {
    static TestModuleState none;
    auto state = reinterpret_cast<TestModuleStateFn>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibrary(terminalPath.c_str()), kTestModuleStateExport)));
    return state ? *state() : none;
}

// Every message waiting for this thread, dispatched; timers that are due too.
inline void Pump() {
    MSG msg;
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

inline bool Visible(HWND hwnd) { return hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd); }

inline RECT RectIn(HWND parent, HWND child) {
    RECT rc{};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rc), 2);
    return rc;
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // A box never waits for a person here; the box log tells what was shown.
        oslayer::dialog::SetAutoAnswer(std::vector<int>(64, IDOK));
        ASSERT_EQ(RegisterLibrary(kPlatformPath), S_OK);
        ASSERT_EQ(RegisterLibrary(kMenuRoutePath), S_OK);
        std::filesystem::create_directories(testsupport::HostFile(L"\\ZRPda\\Modules"));
        if (InstallModules()) {
            InstallTestModule(kKestulPath);
            ASSERT_EQ(RegisterLibrary(kKestulPath), S_OK);
        }
        parent = testwin::Make(&parentHandler, nullptr, WS_VISIBLE, L"launcher");
        ASSERT_NE(parent, nullptr);
        MoveWindow(parent, 0, 0, 240, 320, TRUE);
    }

    void TearDown() override {
        if (platformFrame) platformFrame->Release();
        platformFrame = nullptr;
        if (IsWindow(parent)) DestroyWindow(parent);
        Pump();
        oslayer::dialog::SetAutoAnswer({});
        CoUninitialize();
    }

    // Whether SetUp installs and registers the test module.
    virtual bool InstallModules() const { return true; }

    void StartPlatform() {
        ASSERT_EQ(CoCreateInstance(CLSID_Platform, nullptr, CLSCTX_ALL, IID_IZrPlatformFrame,
                                   reinterpret_cast<void**>(&platformFrame)),
                  S_OK);
        ASSERT_EQ(platformFrame->CreateFrame(parent, &frame), S_OK);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(platformFrame->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&platform)), S_OK);
        platform->Release();  // the test's one reference is platformFrame's
        Pump();
    }

    TestModuleState& Module() { return ModuleState(); }

    std::vector<TestModuleMessage> MessagesOf(UINT msg) {
        std::vector<TestModuleMessage> out;
        for (const TestModuleMessage& m : Module().messages)
            if (m.msg == msg) out.push_back(m);
        return out;
    }

    // The last title the title view was given.
    std::wstring LastTitle() {
        std::vector<TestModuleMessage> titles = MessagesOf(WM_TITLE_TEXT);
        return titles.empty() ? std::wstring() : titles.back().text;
    }

    std::vector<TestModuleCall> CallsOf(const std::wstring& role) {
        std::vector<TestModuleCall> out;
        for (const TestModuleCall& c : Module().calls)
            if (c.role == role) out.push_back(c);
        return out;
    }

    // The visible buttons of the frame, top to bottom, as the window list shows them.
    std::vector<std::wstring> MenuRows() {
        std::vector<std::wstring> rows;
        for (const auto& w : oslayer::automation::ListWindows())
            if (w.className == L"Button" && w.visible && IsChild(frame, w.hwnd)) rows.push_back(w.text);
        return rows;
    }

    HWND Row(const std::wstring& text) {
        for (const auto& w : oslayer::automation::ListWindows())
            if (w.className == L"Button" && w.visible && w.text == text && IsChild(frame, w.hwnd)) return w.hwnd;
        return nullptr;
    }

    // A tap on the row, as a person chooses it.
    bool Choose(const std::wstring& text) {
        HWND row = Row(text);
        if (!row) return false;
        SendMessage(row, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessage(row, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        Pump();
        return true;
    }

    void LoginDone(ULONG role) {
        SendMessage(frame, WM_MODULE_NOTIFY, FRAME_LOGIN_DONE, static_cast<LPARAM>(role));
        Pump();
    }

    std::vector<std::wstring> BoxTexts() {
        std::vector<std::wstring> texts;
        for (const auto& box : oslayer::dialog::BoxLog()) texts.push_back(box.text);
        return texts;
    }

    UINT Handle(HWND hwnd) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(hwnd)); }

    testwin::Handler parentHandler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_CLOSE) ++parentCloses;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    int parentCloses = 0;
    HWND parent = nullptr;
    HWND frame = nullptr;
    IZrPlatformFrame* platformFrame = nullptr;
    IZrPlatform* platform = nullptr;  // borrowed from platformFrame
};

}  // namespace platform_test
