#include <gtest/gtest.h>

#include "SystemConfig.h"
#include "SystemTestSupport.h"

using systest::AppPath;

namespace {

void Ini(const std::string& text) { systest::WriteFile(AppPath() + L"\\McConfig.ini", text); }

}  // namespace

TEST(SystemConfig, IntegerRowsFallBackToTheirDefaultOutsideTheRange) {
    struct Case {
        const char* ini;
        int row;
        int expected;
    } cases[] = {
        {"[DEVICE_INFO]\r\nDEVICE_SCREENLOCLTIME=9\r\n", SYS_DEVICE_SCREENLOCKTIME, 1},
        {"", SYS_DEVICE_SCREENLOCKTIME, 1},
        {"[DEVICE_INFO]\r\nDEVICE_SCREENLOCLTIME=4\r\n", SYS_DEVICE_SCREENLOCKTIME, 4},
        {"[SOFT_INFO]\r\nUpdateState=12\r\n", SYS_UPDATE_STATE, 12},
        {"[SOFT_INFO]\r\nUpdateState=13\r\n", SYS_UPDATE_STATE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Ini(c.ini);
        // Row caches live for the process: start each case from unread rows.
        for (ConfigInfo& row : SystemConfigTable) row.intValue = -1;
        CZrMcConfig config = SystemMcConfig();
        EXPECT_EQ(config.GetModuleIntValue(c.row), c.expected);
    }
}

TEST(SystemConfig, AbsentOrEmptyTextKeysGiveTheirDefaults) {
    Ini("[SERVER_ADDRESS]\r\nPDAPORT=\r\nPDAIP=10.1.2.3\r\n");
    CZrMcConfig config = SystemMcConfig();
    EXPECT_STREQ(config.GetModuleStrValue(SYS_PDAPORT), L"8080");
    EXPECT_STREQ(config.GetModuleStrValue(SYS_SPAREPDAPORT), L"8080");
    EXPECT_STREQ(config.GetModuleStrValue(SYS_PDAIP), L"10.1.2.3");
    EXPECT_STREQ(config.GetModuleStrValue(SYS_ADMIN_USERNAME), L"Admin");
    EXPECT_STREQ(config.GetModuleStrValue(SYS_MODPORT), L"8380");
    // Every object of the module shares the rows and their caches.
    CZrMcConfig other = SystemMcConfig();
    ASSERT_EQ(other.SetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE, L"W01"), 1);
    EXPECT_STREQ(config.GetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE), L"W01");
    EXPECT_NE(systest::ReadFile(AppPath() + L"\\McConfig.ini").find("CourierSourceOrgCode=W01"), std::string::npos);
}

TEST(SystemConfig, WebActionRowsAndEndRow) {
    SystemMcConfig();
    WebActInfo logout = SystemWebActions[SYS_ACT_LOGOUT];
    EXPECT_EQ(logout.operType, L"SYS_02");
    EXPECT_EQ(logout.connectTimeout, 30);
    EXPECT_EQ(logout.receiveTimeout, 20);
    EXPECT_EQ(logout.sendTimeout, 20);
    EXPECT_EQ(SystemWebActions[SYS_ACT_BASEDATA].urlPath, L"vsk-inner-service/dowloaddata");
    EXPECT_EQ(SystemWebActions[SYS_ACT_LOGIN].description, L"PDA登录\t同步");
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(SystemWebActions[i].index, i);
        EXPECT_TRUE(SystemWebActions[i].host.empty());
    }
    logout.setIp(L"h:1");
    EXPECT_EQ(logout.toUrl(), L"http://h:1/jvt-pda-itf/pdahttpservice");
    EXPECT_EQ(SystemConfigTable[23].id, 32);
    EXPECT_EQ(SystemConfigTable[22].key, L"CourierSourceOrgCode");
    EXPECT_EQ(SystemConfigTable[22].intValue, -1);
}

TEST(SystemConfig, UploadServerWithoutItsSectionIsTheDefaultHostMainPair) {
    Ini("");
    UploadServerSettings s = ReadUploadServer(SystemIni());
    EXPECT_EQ(s.serverIndex, 0);
    EXPECT_EQ(s.SelectedAddress(), kUploadAddressDefault);
    EXPECT_EQ(s.SelectedPort(), 8080);
    Ini("[PDALOG_UPLOAD]\r\nUP_SERVERINDEX=1\r\nUP_ADDRESSSPARE=up2.example\r\nUP_PORTSPARE=9090\r\n");
    s = ReadUploadServer(SystemIni());
    EXPECT_EQ(s.SelectedAddress(), L"up2.example");
    EXPECT_EQ(s.SelectedPort(), 9090);
}
