// FileVersion texts packed into the 32-bit module version.
#include <gtest/gtest.h>

#include "ModuleVersion.h"

namespace {

TEST(MenuRouteVersionText, Packing) {
    struct Case {
        const char* text;
        ULONG packed;
    };
    const Case cases[] = {
        {"1.0.0.39", 1u << 24 | 39},
        {"2.10.300.4", 0x020A2C04},   // 300 cut to 8 bits is 44
        {"1.0.0.3", 0x01000003},
        {"1.0.0.1", 0x01000001},
        {"", 0},
        {"1", 0x01000000},
        {"1.2", 0x01020000},
        {"1.2.3", 0x01020300},
        {"12345.6.7.8", 0xD2060708},   // only "1234" of the first part counts
        {"1.2.3.4.5", 0x01020304},     // the fourth part runs to the end: "4.5"
        {"1.2.3.4444444444444444444", 0x0102031C},   // read whole, cut to 8 bits
        {"1.2.3.256", 0x01020300},
        {"9.x.7.y", 0x09000700},
        {"..", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(menuroute::PackVersionText(c.text), c.packed) << c.text;
}

TEST(MenuRouteVersionText, NoFileNoVersion) {
    EXPECT_EQ(menuroute::ReadInstalledVersion(L"\\ZRPda\\Modules\\Nothing.dll"), 0u);
    EXPECT_EQ(menuroute::ReadInstalledVersion(L"\\ZRPda"), 0u);
}

TEST(MenuRouteVersionText, LauncherFolderIsTheExecutablesFolder) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring full = path;
    EXPECT_EQ(menuroute::LauncherFolder(), full.substr(0, full.rfind(L'\\')));
    EXPECT_EQ(menuroute::LauncherFolder(), L"\\ZRPda");
}

}  // namespace
