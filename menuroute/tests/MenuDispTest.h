// The dispatcher as the platform gets it: MenuRoute.dll loaded with
// LoadLibrary, the object made by its class factory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MenuRoute.h"
#include "testsupport/device_root.h"

namespace menuroute_test {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllFn = HRESULT (*)();

inline std::wstring TakeText(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

inline std::wstring GuidText(REFGUID guid) {
    wchar_t text[64] = {};
    StringFromGUID2(guid, text, 64);
    return text;
}

// Places a built deliverable (with its version record) at a terminal path of
// the test's device root.
inline void InstallCopy(const char* deliverable, const std::wstring& terminalPath) {
    std::string to = testsupport::HostFile(terminalPath);
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(testsupport::ImageProgramDir() + "/" + deliverable, to,
                               std::filesystem::copy_options::overwrite_existing);
}

inline std::string ReadManifestFile(const std::wstring& terminalPath) {
    return testsupport::ReadHostFile(testsupport::HostFile(terminalPath));
}

inline bool Exists(const std::wstring& terminalPath) {
    return std::filesystem::exists(testsupport::HostFile(terminalPath));
}

// Packed versions of the deliverables the tests install.
constexpr ULONG kGeneralVersion = 0x01000001;    // General.dll, 1.0.0.1
constexpr ULONG kMenuRouteVersion = 0x01000003;  // MenuRoute.dll, 1.0.0.3

class MenuDispTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = LoadLibrary(L"MenuRoute.dll");
        ASSERT_NE(m_library, nullptr);
        m_getClassObject = Proc<DllGetClassObjectFn>("DllGetClassObject");
        m_canUnloadNow = Proc<DllFn>("DllCanUnloadNow");
        ASSERT_NE(m_getClassObject, nullptr);
        ASSERT_NE(m_canUnloadNow, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(m_getClassObject(CLSID_ZrMenuDisp, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        HRESULT hr = factory->CreateInstance(nullptr, IID_IZrMenuDisp, reinterpret_cast<void**>(&disp));
        factory->Release();
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(disp, nullptr);
    }

    void TearDown() override {
        ReleaseDisp();
        if (m_library) FreeLibrary(m_library);
    }

    void ReleaseDisp() {
        if (disp) disp->Release();
        disp = nullptr;
    }

    template <class F>
    F Proc(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }

    HRESULT Open(ULONG role) { return disp->OpenRole(role, nullptr); }

    IZrMenuDisp* disp = nullptr;
    HMODULE m_library = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
    DllFn m_canUnloadNow = nullptr;
};

}  // namespace menuroute_test
