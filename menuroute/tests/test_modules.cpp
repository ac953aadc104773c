// The module rows, their files and the installed versions read from the
// files' version records.
#include "MenuDispTest.h"

namespace menuroute_test {
namespace {

// The build version that each module row reports. A row has an update when its installed version
// is lower, so version 0 for a missing file always counts as one.
constexpr ULONG kBuildVersion = 0x01000001;

struct Module {
    HRESULT hr;
    std::wstring clsid;
    std::wstring name;
    ULONG build, installed, hasUpdate, mandatory;
};

class MenuRouteModules : public MenuDispTest {
protected:
    // The outputs start from values the tests do not expect, 77 and a real CLSID, so one left
    // unwritten is noticed. The result code is returned and not checked here, which lets tests ask
    // for rows that must fail.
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
    // Drops the result code, so use it only for rows known to answer.
    ULONG Installed(ULONG index) { return Get(index).installed; }
};

TEST_F(MenuRouteModules, NoModuleBeforeTheCommonManifest) {
    ASSERT_EQ(Open(1), S_OK);
    // These rows exist in the table, but the module count is still 0 when only a role has been
    // opened, so even row 0 is out of range.
    for (ULONG index : {0u, 1u, 17u}) {
        Module m = Get(index);
        EXPECT_EQ(m.hr, E_FAIL) << index;
        EXPECT_EQ(m.name, L"") << index;
    }
    BSTR file = nullptr;
    ULONG isPrivate = 0, hasMore = 9;
    EXPECT_EQ(disp->GetModuleFile(0, 0, &file, &isPrivate, &hasMore), E_FAIL);
    EXPECT_EQ(file, nullptr);
    // A failing call still writes its outputs: no file, isPrivate 1 and hasMore 0. The different
    // starting values make that visible.
    EXPECT_EQ(isPrivate, 1u);
    EXPECT_EQ(hasMore, 0u);
    EXPECT_EQ(disp->GetModuleFile(2, 3, &file, &isPrivate, &hasMore), E_FAIL);
}

TEST_F(MenuRouteModules, EveryRowAfterTheCommonManifest) {
    ASSERT_EQ(Open(0), S_OK);
    for (ULONG i = 0; i < std::size(kModuleTexts); ++i) {
        Module m = Get(i);
        ASSERT_EQ(m.hr, S_OK) << i;
        EXPECT_EQ(m.clsid, kModuleTexts[i].clsid) << i;
        EXPECT_EQ(m.name, kModuleTexts[i].name) << i;
        EXPECT_EQ(m.build, kBuildVersion) << i;
        // Derived from the installed version and not fixed, because some of the first rows may
        // have a file from the build.
        EXPECT_EQ(m.hasUpdate, m.installed < kBuildVersion ? 1u : 0u) << i;
        EXPECT_EQ(m.mandatory, 0u) << i;
    }
    // The business modules are not read by the common manifest.
    for (ULONG i = 5; i < std::size(kModuleTexts); ++i) EXPECT_EQ(Installed(i), 0u) << i;
    // 18 is the first index past the table. The two largest values would be negative as signed
    // numbers and slip past a signed upper-bound check.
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
    // Names are relative to \ZRPda, and rows from 5 on lie in Modules, a prefix that the manifests
    // leave out. Only the files after the first in module 2 are shared, with isPrivate 0. Row 1
    // answers hasMore 1 for its one file and E_FAIL for the next index, so a caller must also stop
    // on E_FAIL.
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
        // The call replaces the pointer without freeing the old string, so the test frees it
        // through this copy.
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
    // Both calls are needed: the common manifest reads row 4, the role's manifest row 15.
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
    // A menu item takes its update flag from its module; key 50 belongs to module 15.
    ASSERT_EQ(disp->GetMenu(-1, 0, &key, nullptr, &hasUpdate, nullptr), S_OK);
    EXPECT_EQ(key, 50);
    EXPECT_EQ(hasUpdate, 1u);
}

TEST_F(MenuRouteModules, InstalledVersionComesFromTheFilesRecord) {
    // The copies carry other modules' names on purpose, so the version can only come from the
    // file's content.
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
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one.
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Modules\\Kestul.dll"), "\x7f" "ELF not really");
    ASSERT_EQ(Open(0), S_OK);
    // A file without a readable version does not fail the call; it counts the same as a missing
    // one.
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
    // Neither manifest reads the file again, because row 15 already holds a version other than 0.
    ASSERT_EQ(Open(4), S_OK);
    ASSERT_EQ(Open(0), S_OK);
    EXPECT_EQ(Installed(15), kGeneralVersion);

    // ...until the role's versions are cleared.
    ASSERT_EQ(Open(0x400), S_OK);
    // Clearing only resets the row to 0. The new file is on disk already, but it is not read until
    // the next Open(4).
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
    // Roles 1, 2 and 4 are opened so that modules outside the driver's list hold versions as well,
    // and a clear that reaches too far would show.
    ASSERT_EQ(Open(1), S_OK);
    ASSERT_EQ(Open(2), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    const ULONG installed[] = {3, 4, 6, 7, 9, 10, 11, 15};
    for (ULONG i : installed) ASSERT_EQ(Installed(i), kGeneralVersion) << i;

    // The second byte names the role to clear, here role 2 with modules 9, 10, 11 and 6. Role 1
    // uses 6, 10 and 11 too, and since a version belongs to the module row it is gone for both
    // roles.
    ASSERT_EQ(Open(0x200), S_OK);
    for (ULONG i : {6u, 9u, 10u, 11u}) EXPECT_EQ(Installed(i), 0u) << i;
    // The driver's menu uses modules 1 and 3 as well; they are not business modules.
    for (ULONG i : {3u, 4u, 7u, 15u}) EXPECT_EQ(Installed(i), kGeneralVersion) << i;
    // 0x200 is 512, the name the file would get if the value were taken as a plain role number.
    EXPECT_FALSE(Exists(L"\\ZRPda\\Role512"));
}

TEST_F(MenuRouteModules, LargeValuesDoNothing) {
    InstallCopy("General.dll", L"\\ZRPda\\Modules\\Kestul.dll");
    ASSERT_EQ(Open(0), S_OK);
    ASSERT_EQ(Open(4), S_OK);
    // 0x704 must not act as role 4 through its low byte, and 0x80000400 must not be cut down to
    // 0x400; either would change row 15.
    for (ULONG value : {7u, 0x700u, 0x704u, 0xFFFFu, 0x80000400u}) {
        ASSERT_EQ(Open(value), S_OK);
        EXPECT_EQ(Installed(15), kGeneralVersion) << value;
    }
    ASSERT_EQ(Open(0x4FF), S_OK);   // the low byte is ignored
    EXPECT_EQ(Installed(15), 0u);
}

}  // namespace
}  // namespace menuroute_test
