// The module rows, their files and the installed versions read from the
// files' version records.
#include "MenuDispTest.h"

namespace menuroute_test {
namespace {

struct ModuleRow {
    const wchar_t* clsid;
    const wchar_t* name;
};
const ModuleRow kModules[] = {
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
constexpr ULONG kBuildVersion = 0x01000001;

struct Module {
    HRESULT hr;
    std::wstring clsid;
    std::wstring name;
    ULONG build, installed, hasUpdate, mandatory;
};

class MenuRouteModules : public MenuDispTest {
protected:
    Module Get(ULONG index) {
        CLSID clsid = CLSID_ZrMenuDisp;
        BSTR name = nullptr;
        Module m{};
        m.build = m.installed = m.hasUpdate = m.mandatory = 77;
        m.hr = disp->GetModule(index, &clsid, &name, &m.build, &m.installed, &m.hasUpdate, &m.mandatory);
        m.clsid = GuidText(clsid);
        m.name = TakeText(name);
        return m;
    }
    ULONG Installed(ULONG index) { return Get(index).installed; }
};

TEST_F(MenuRouteModules, NoModuleBeforeTheCommonManifest) {
    ASSERT_EQ(Open(1), S_OK);
    for (ULONG index : {0u, 1u, 17u}) {
        Module m = Get(index);
        EXPECT_EQ(m.hr, E_FAIL) << index;
        EXPECT_EQ(m.name, L"") << index;
    }
    BSTR file = nullptr;
    ULONG isPrivate = 0, hasMore = 9;
    EXPECT_EQ(disp->GetModuleFile(0, 0, &file, &isPrivate, &hasMore), E_FAIL);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(isPrivate, 1u);
    EXPECT_EQ(hasMore, 0u);
    EXPECT_EQ(disp->GetModuleFile(2, 3, &file, &isPrivate, &hasMore), E_FAIL);
}

TEST_F(MenuRouteModules, EveryRowAfterTheCommonManifest) {
    ASSERT_EQ(Open(0), S_OK);
    for (ULONG i = 0; i < std::size(kModules); ++i) {
        Module m = Get(i);
        ASSERT_EQ(m.hr, S_OK) << i;
        EXPECT_EQ(m.clsid, kModules[i].clsid) << i;
        EXPECT_EQ(m.name, kModules[i].name) << i;
        EXPECT_EQ(m.build, kBuildVersion) << i;
        EXPECT_EQ(m.hasUpdate, m.installed < kBuildVersion ? 1u : 0u) << i;
        EXPECT_EQ(m.mandatory, 0u) << i;
    }
    // The business modules are not read by the common manifest.
    for (ULONG i = 5; i < std::size(kModules); ++i) EXPECT_EQ(Installed(i), 0u) << i;
    for (ULONG index : {18u, 19u, 0x80000000u, 0xFFFFFFFFu}) {
        Module m = Get(index);
        EXPECT_EQ(m.hr, E_FAIL) << index;
        EXPECT_EQ(m.name, L"") << index;
    }
}

TEST_F(MenuRouteModules, ModuleFiles) {
    ASSERT_EQ(Open(0), S_OK);
    struct Case {
        ULONG module, file;
        HRESULT hr;
        const wchar_t* name;
        ULONG isPrivate, hasMore;
    };
    const Case cases[] = {
        {0, 0, S_OK, L"Platform.dll", 1, 1},
        {0, 1, S_OK, L"Tarn.exe", 1, 0},
        {0, 2, E_FAIL, nullptr, 1, 0},
        {1, 0, S_OK, L"MenuRoute.dll", 1, 1},
        {1, 1, E_FAIL, nullptr, 1, 0},
        {2, 0, S_OK, L"SharedUI.dll", 1, 1},
        {2, 1, S_OK, L"General.dll", 0, 1},
        {2, 2, S_OK, L"Models.dll", 0, 1},
        {2, 3, S_OK, L"DbLink.dll", 0, 1},
        {2, 4, S_OK, L"NetService.dll", 0, 1},
        {2, 5, S_OK, L"Cache.dll", 0, 1},
        {2, 6, S_OK, L"Business.dll", 0, 1},
        {2, 7, S_OK, L"UI.dll", 0, 0},
        {2, 8, E_FAIL, nullptr, 1, 0},
        {3, 0, S_OK, L"System.dll", 1, 0},
        {3, 1, E_FAIL, nullptr, 1, 0},
        {4, 0, S_OK, L"Vexmo.dll", 1, 0},
        {5, 0, S_OK, L"Modules\\Harlit.dll", 1, 0},
        {15, 0, S_OK, L"Modules\\Kestul.dll", 1, 0},
        {17, 0, S_OK, L"Modules\\Morvex.dll", 1, 0},
        {17, 1, E_FAIL, nullptr, 1, 0},
        {18, 0, E_FAIL, nullptr, 1, 0},
        {0xFFFFFFFF, 0, E_FAIL, nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        BSTR name = SysAllocString(L"stale");
        BSTR given = name;
        ULONG isPrivate = 7, hasMore = 7;
        EXPECT_EQ(disp->GetModuleFile(c.module, c.file, &name, &isPrivate, &hasMore), c.hr)
            << c.module << "/" << c.file;
        SysFreeString(given);
        EXPECT_EQ(TakeText(name), c.name ? c.name : L"") << c.module << "/" << c.file;
        EXPECT_EQ(isPrivate, c.isPrivate) << c.module << "/" << c.file;
        EXPECT_EQ(hasMore, c.hasMore) << c.module << "/" << c.file;
    }
}

TEST_F(MenuRouteModules, MissingFileIsVersionZeroWithAnUpdate) {
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    for (ULONG index : {4u, 15u}) {   // Vexmo.dll and Modules\Kestul.dll are nowhere
        Module m = Get(index);
        ASSERT_EQ(m.hr, S_OK);
        EXPECT_EQ(m.installed, 0u) << index;
        EXPECT_EQ(m.hasUpdate, 1u) << index;
    }
    LONG key = 0;
    ULONG hasUpdate = 0;
    ASSERT_EQ(disp->GetMenu(-1, 0, &key, nullptr, &hasUpdate, nullptr), S_OK);
    EXPECT_EQ(key, 50);
    EXPECT_EQ(hasUpdate, 1u);
}

TEST_F(MenuRouteModules, InstalledVersionComesFromTheFilesRecord) {
    InstallCopy("MenuRoute.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    InstallCopy("General.dll", L"\\ZRPda\\Vexmo.dll");
    ASSERT_EQ(Open(0), S_OK);
    EXPECT_EQ(Installed(4), kGeneralVersion);
    EXPECT_EQ(Get(4).hasUpdate, 0u);
    EXPECT_EQ(Installed(15), 0u);   // read by the role's manifest, not before
    ASSERT_EQ(Open(4), S_OK);
    Module m = Get(15);
    EXPECT_EQ(m.installed, kMenuRouteVersion);
    EXPECT_EQ(m.hasUpdate, 0u);
    LONG key = 0;
    ULONG hasUpdate = 9;
    ASSERT_EQ(disp->GetMenu(-1, 0, &key, nullptr, &hasUpdate, nullptr), S_OK);
    EXPECT_EQ(hasUpdate, 0u);
}

TEST_F(MenuRouteModules, FileWithoutVersionRecordIsVersionZero) {
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Modules\\Kestul.dll"), "\x7f" "ELF not really");
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    EXPECT_EQ(Installed(15), 0u);
    EXPECT_EQ(Get(15).hasUpdate, 1u);
}

TEST_F(MenuRouteModules, VersionsAreKeptUntilTheRoleClearsThem) {
    InstallCopy("General.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    ASSERT_EQ(Installed(15), kGeneralVersion);

    // A newer file is not seen while the row holds a version...
    InstallCopy("MenuRoute.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(4), S_OK);
    ASSERT_EQ(Open(0), S_OK);
    EXPECT_EQ(Installed(15), kGeneralVersion);

    // ...until the role's versions are cleared.
    ASSERT_EQ(Open(0x400), S_OK);
    EXPECT_EQ(Installed(15), 0u);
    EXPECT_EQ(Get(15).hasUpdate, 1u);
    ASSERT_EQ(Open(4), S_OK);
    EXPECT_EQ(Installed(15), kMenuRouteVersion);
}

TEST_F(MenuRouteModules, ClearingTheDriverRoleTouchesOnlyItsBusinessModules) {
    for (const wchar_t* file : {L"\\ZRPda\\System.dll", L"\\ZRPda\\Vexmo.dll", L"\\ZRPda\\Modules\\Brinwe.dll",
                                L"\\ZRPda\\Modules\\Custam.dll", L"\\ZRPda\\Modules\\Ennoth.dll",
                                L"\\ZRPda\\Modules\\Fastow.dll", L"\\ZRPda\\Modules\\Gorvik.dll",
                                L"\\ZRPda\\Modules\\Kestul.dll"})
        InstallCopy("General.dll", file);
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(1), S_OK);
    ASSERT_EQ(Open(2), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    const ULONG installed[] = {3, 4, 6, 7, 9, 10, 11, 15};
    for (ULONG i : installed) ASSERT_EQ(Installed(i), kGeneralVersion) << i;

    ASSERT_EQ(Open(0x200), S_OK);
    for (ULONG i : {6u, 9u, 10u, 11u}) EXPECT_EQ(Installed(i), 0u) << i;
    // The driver's menu uses modules 1 and 3 as well; they are not business modules.
    for (ULONG i : {3u, 4u, 7u, 15u}) EXPECT_EQ(Installed(i), kGeneralVersion) << i;
    EXPECT_FALSE(Exists(L"\\ZRPda\\Role512"));
}

TEST_F(MenuRouteModules, LargeValuesDoNothing) {
    InstallCopy("General.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    for (ULONG value : {7u, 0x700u, 0x704u, 0xFFFFu, 0x80000400u}) {
        ASSERT_EQ(Open(value), S_OK);
        EXPECT_EQ(Installed(15), kGeneralVersion) << value;
    }
    ASSERT_EQ(Open(0x4FF), S_OK);   // the low byte is ignored
    EXPECT_EQ(Installed(15), 0u);
}

}  // namespace
}  // namespace menuroute_test
