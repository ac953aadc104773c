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

// Takes ownership of the BSTR and frees it, so the caller must not use it again. The length comes
// from SysStringLen rather than a terminator, so embedded nulls survive into the comparison; a
// null BSTR gives an empty string.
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
    // Terminal paths name places on the device. They are mapped to a host path first, because
    // std::filesystem works on the host's files.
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

// The module rows by index: class and name, written out as text so that a
// mistyped GUID in the table shows.
struct ModuleText {
    const wchar_t* clsid;
    const wchar_t* name;
};

// The position in this array is the module index, 0 to 17, so its order must follow kModuleTable
// without the end row.
inline const ModuleText kModuleTexts[] = {
    {L"{0EE19DAF-D17A-46E3-8102-F7794196E2AF}", L"平台"},
    {L"{B5093252-5131-474F-B8A4-1ED2EDBE7BE1}", L"菜单"},
    {L"{5EC95952-1742-47B7-93E9-AAB57DCD74F3}", L"公共模块"},
    {L"{A188E731-66E1-4FE1-8ABC-57F32E292BEB}", L"系统模块"},
    {L"{237F9408-8F3A-4E00-AC1C-51C4C9540B2D}", L"测试模块"},
    {L"{C1CD0FEF-B546-41E0-9D82-91ECB38283DF}", L"系统设置"},
    {L"{5264F541-041F-43C4-B069-BBF232C92B3D}", L"装车模块"},
    {L"{53783755-A3D3-4B3A-BFFF-F8408FCBD34F}", L"卸车模块"},
    {L"{4B04B317-E5F3-4B87-9E85-6DFE32458D90}", L"清仓模块"},
    {L"{F11E6AF0-4989-48ED-9787-20F9691A7C9A}", L"接货模块"},
    {L"{3C19BC76-281D-4872-8CA0-2772835EB530}", L"送货模块"},
    {L"{02AA95D6-D758-4CF2-B863-4780780791F3}", L"综合模块"},
    {L"{821D60EA-524B-43FF-97ED-164AF27BE063}", L"快递接货模块"},
    {L"{6A3AEF06-7B34-4A2C-BEB5-D295C34D477B}", L"包装模块"},
    {L"{64421397-CE9C-4091-9896-F7E3EFCAA0E2}", L"快递送货模块"},
    {L"{82D76ABC-2B51-49B6-ABA1-9D2B09FA5002}", L"分拣模块"},
    {L"{CC6FF11D-17C4-4AB4-BA5E-BBE634D96D1B}", L"资产盘点模块"},
    {L"{27FB99FD-E25E-4319-9CEB-83C2C4AF3622}", L"快递装车模块"},
};

// Packed versions of the deliverables the tests install.
constexpr ULONG kGeneralVersion = 0x01000001;    // General.dll, 1.0.0.1
constexpr ULONG kMenuRouteVersion = 0x01000003;  // MenuRoute.dll, 1.0.0.3

// Each test gets a freshly created dispatcher, reached only through the DLL's exports and COM
// interfaces. The fixture owns one reference to it and one load of the library.
class MenuDispTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = LoadLibrary(L"MenuRoute.dll");
        // A failed ASSERT leaves SetUp at once, but TearDown still runs; that is why the members
        // start as null and the clean-up checks them.
        ASSERT_NE(m_library, nullptr);
        m_getClassObject = Proc<DllGetClassObjectFn>("DllGetClassObject");
        m_canUnloadNow = Proc<DllFn>("DllCanUnloadNow");
        ASSERT_NE(m_getClassObject, nullptr);
        ASSERT_NE(m_canUnloadNow, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(m_getClassObject(CLSID_ZrMenuDisp, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        HRESULT hr = factory->CreateInstance(nullptr, IID_IZrMenuDisp, reinterpret_cast<void**>(&disp));
        // The factory is released before the result is checked, so a failed creation does not
        // leave a reference to it behind.
        factory->Release();
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(disp, nullptr);
    }

    void TearDown() override {
        // The object goes before the library, since its Release code lies in the DLL and must
        // still be mapped when it is called.
        ReleaseDisp();
        if (m_library) FreeLibrary(m_library);
    }

    void ReleaseDisp() {
        if (disp) disp->Release();
        // Clearing the pointer lets a test release the object early to look at the state
        // afterwards; the second call from TearDown then does nothing.
        disp = nullptr;
    }

    template <class F>
    F Proc(const char* name) {
        // GetProcAddress returns a generic function pointer. Going through void* avoids compiler
        // warnings about casting between unlike function types; F must match the export's real
        // signature, as nothing checks it. A missing export gives null.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }

    HRESULT Open(ULONG role) { return disp->OpenRole(role, nullptr); }

    IZrMenuDisp* disp = nullptr;
    HMODULE m_library = nullptr;
    DllGetClassObjectFn m_getClassObject = nullptr;
    DllFn m_canUnloadNow = nullptr;
};

}  // namespace menuroute_test
