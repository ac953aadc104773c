// The system module's rows of McConfig.ini, its web actions and the keys of
// the upload server, which live outside any key table.
#pragma once

#include <string>

#include "CIniWR.h"
#include "CZrMcConfig.h"
#include "ConfigInfo.h"
#include "McConfigKeys.h"
#include "WebActInfo.h"

// Rows of SystemConfigTable, the argument of the module accessors.
enum SystemConfigRow : int {
    // Each value is a position in kSystemConfigKeys, because the table is filled by position.
    // SYS_PDAIP = 16, for example, selects the row of SERVER_ADDRESS / PDAIP. Moving a row there
    // means renumbering here.
    SYS_ADMIN_USERNAME = 0,
    SYS_ADMIN_USERPSW = 1,
    SYS_USER_STATION = 2,
    SYS_URL = 3,
    // Same section and key as row 0 of ModuleUpdateConfig, which keeps its first reading; a value
    // written through this row later does not reach that cache.
    SYS_MODULES_URL = 4,
    SYS_ACTIVE_TIME = 5,
    SYS_NEW_VER = 6,
    SYS_PRG_PATH = 7,
    SYS_EXCUTE_PATH = 8,
    SYS_DOWNLOAD_PATH = 9,
    // Shared in the same way with row 1 of ModuleUpdateConfig.
    SYS_MODULES_DOWNLOAD_FILE = 10,
    // The volume, light and lock-time rows run from 0 to 5 and default to 1; the lock-enable row
    // takes 0 or 1.
    SYS_DEVICE_VOLUMELEVEL = 11,
    SYS_DEVICE_LIGHTLEVEL = 12,
    SYS_DEVICE_SCREENLOCKTIME = 13,
    SYS_DEVICE_SCREENLOCKENABLE = 14,
    SYS_UPDATE_STATE = 15,
    // Rows 16 to 19 are also named by number in kModuleServerRows, which ties each to an edit
    // control, so the two lists must change together.
    SYS_PDAIP = 16,
    SYS_PDAPORT = 17,
    SYS_SPAREPDAIP = 18,
    SYS_SPAREPDAPORT = 19,
    SYS_MODIP = 20,
    SYS_MODPORT = 21,
    SYS_COURIER_SOURCE_ORG_CODE = 22,
};

// Rows of General's key table that the module reads and writes.
enum GeneralConfigRow : int {
    // These numbers index General's table, not this module's. Both enums convert to int, so a
    // mix-up compiles and picks another row: 4 is GEN_CARNO there but SYS_MODULES_URL here.
    GEN_CARNO = 4,
    GEN_USERDEPTID = 6,
    GEN_SOFT_VERSION = 13,
    GEN_DATA_VERSION = 14,
    GEN_SERVERINDEX = 15,
    GEN_SELECT_DEPARTURE = 16,
    GEN_DEVICE_NETTYPE = 17,
    GEN_SOURCE_STATION_SALE_DEPT = 20,
    GEN_STATION_SALE_DEPT_EFF_REGION = 21,
};

// For rows 0 to 22 the id equals the position. The closing row, with empty names and width 0, has
// id 32 but stands at position 23. Section and key texts name entries in ini files already in use,
// so altering one makes the lookup miss the stored value.
inline constexpr ConfigKey kSystemConfigKeys[] = {
    // id, section, key, type, cache width, text default, integer default, min, max
    {0, L"ADMIN_INFO", L"ADMIN_USERNAME", kConfigText, 64, L"Admin", 0, 0, 0},
    {1, L"ADMIN_INFO", L"ADMIN_USERPSW", kConfigText, 64, L"681", 0, 0, 0},
    {2, L"USER_INFO", L"USER_STATION", kConfigText, 64, L"NULL", 0, 0, 0},
    {3, L"SOFT_INFO", L"Url", kConfigText, 256, L"", 0, 0, 0},
    {4, L"SOFT_INFO", L"ModulesUrl", kConfigText, 256, L"", 0, 0, 0},
    {5, L"SOFT_INFO", L"ActiveTime", kConfigText, 256, L"", 0, 0, 0},
    {6, L"SOFT_INFO", L"NewVer", kConfigText, 256, L"", 0, 0, 0},
    {7, L"SOFT_INFO", L"PrgPath", kConfigText, 256, L"", 0, 0, 0},
    {8, L"SOFT_INFO", L"ExcutePath", kConfigText, 256, L"", 0, 0, 0},
    {9, L"SOFT_INFO", L"DownloadPath", kConfigText, 256, L"", 0, 0, 0},
    {10, L"SOFT_INFO", L"ModulesDownloadFile", kConfigText, 256, L"", 0, 0, 0},
    {11, L"DEVICE_INFO", L"DEVICE_VOLUMELEVEL", kConfigInteger, 12, L"", 1, 0, 5},
    {12, L"DEVICE_INFO", L"DEVICE_LIGHTLEVEL", kConfigInteger, 12, L"", 1, 0, 5},
    {13, L"DEVICE_INFO", L"DEVICE_SCREENLOCLTIME", kConfigInteger, 12, L"", 1, 0, 5},
    {14, L"DEVICE_INFO", L"DEVICE_SCREENLOCLENABLE", kConfigInteger, 12, L"", 1, 0, 1},
    {15, L"SOFT_INFO", L"UpdateState", kConfigInteger, 12, L"", 0, 0, 12},
    {16, L"SERVER_ADDRESS", L"PDAIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {17, L"SERVER_ADDRESS", L"PDAPORT", kConfigText, 16, L"8080", 0, 0, 0},
    {18, L"SERVER_ADDRESS", L"SPAREPDAIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {19, L"SERVER_ADDRESS", L"SPAREPDAPORT", kConfigText, 16, L"8080", 0, 0, 0},
    {20, L"SERVER_ADDRESS", L"MODIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {21, L"SERVER_ADDRESS", L"MODPORT", kConfigText, 16, L"8380", 0, 0, 0},
    {22, L"SYNCINFO", L"CourierSourceOrgCode", kConfigText, 256, L"", 0, 0, 0},
    {32, L"", L"", kConfigInteger, 0, L"", 0, 0, 0},
};

// Rows of SystemWebActions.
enum SystemWebActionRow : int {
    // Positions in kSystemWebActionRows, not operation codes: the codes of the first five count
    // from one, so row 3 carries SYS_04.
    SYS_ACT_LOGIN = 0,
    SYS_ACT_LOGOUT = 1,
    SYS_ACT_BASEDATA = 2,
    SYS_ACT_PROGRAM_UPDATE = 3,
    SYS_ACT_MODULE_UPDATE = 4,
    SYS_ACT_LOGIN_QVS = 5,
    SYS_ACT_LOGOUT_QVS = 6,
};

// Constant form of a web action; the fill in SystemConfig.cpp copies it into a WebActInfo and adds
// the index, an empty host and a zero flag.
struct SystemWebActionRowDef {
    const wchar_t* operType;
    const wchar_t* urlPath;
    int connectTimeout;  // seconds
    int receiveTimeout;
    int sendTimeout;
    const wchar_t* description;
};

// The three numbers are the connect, receive and send timeouts in that order: logout waits 30
// seconds to connect, then 20 and 20. The base-data download gets 300 for each.
inline constexpr SystemWebActionRowDef kSystemWebActionRows[] = {
    {L"SYS_01", L"jvt-pda-itf/pdahttpservice", 30, 30, 30, L"PDA登录\t同步"},
    {L"SYS_02", L"jvt-pda-itf/pdahttpservice", 30, 20, 20, L"PDA登出\t同步"},
    {L"SYS_03", L"vsk-inner-service/dowloaddata", 300, 300, 300, L"基础数据下载\t同步"},
    {L"SYS_04", L"MXB/pdahttpservice", 60, 60, 60, L"程序版本更新"},
    {L"SYS_05", L"MXB/pdahttpservice", 60, 60, 60, L"模块版本更新 同步"},
    {L"VT_LOGIN_01", L"com-function-web/padlogin", 60, 60, 60, L"PDA登录QVS 同步"},
    {L"VT_LOGOUT_01", L"com-function-web/padlogin", 60, 60, 60, L"PDA注销QVS 同步"},
};

// Filled during static initialisation of SystemConfig.cpp. The order between source files is not
// fixed, so another file's static initialiser must not count on the contents.
extern ConfigInfo SystemConfigTable[CZrMcConfig::kTableRows];
// Only the first seven entries are filled, one for each row above.
extern WebActInfo SystemWebActions[100];

// A configuration object with the module's table attached.
CZrMcConfig SystemMcConfig();

// [PDALOG_UPLOAD] of McConfig.ini, read and written with CIniWR.
inline constexpr const wchar_t* kUploadSection = L"PDALOG_UPLOAD";
inline constexpr const wchar_t* kUploadServerIndexKey = L"UP_SERVERINDEX";
inline constexpr const wchar_t* kUploadAddressKey = L"UP_ADDRESS";
inline constexpr const wchar_t* kUploadPortKey = L"UP_PORT";
inline constexpr const wchar_t* kUploadAddressSpareKey = L"UP_ADDRESSSPARE";
inline constexpr const wchar_t* kUploadPortSpareKey = L"UP_PORTSPARE";
// Size of the read buffer in characters, used for the main and the spare address alike.
inline constexpr int kUploadAddressChars = 1024;
inline constexpr int kUploadPortDefault = 8080;
inline constexpr const wchar_t* kUploadAddressDefault = kDefaultServerHost;

// Before ReadUploadServer fills it, this selects the main pair, with an empty address and port
// 8080.
struct UploadServerSettings {
    int serverIndex = 0;  // 0: main pair, else the spare pair
    std::wstring address;
    int port = kUploadPortDefault;
    std::wstring spareAddress;
    int sparePort = kUploadPortDefault;
    // Host and port of the selected pair.
    const std::wstring& SelectedAddress() const { return serverIndex == 0 ? address : spareAddress; }
    // Uses the same test as SelectedAddress, so host and port come from one pair; an index of 2
    // selects the spare pair just as 1 does.
    int SelectedPort() const { return serverIndex == 0 ? port : sparePort; }
};

// <app>\McConfig.ini
std::wstring SystemIniPath();
// Keeps nothing between calls: all five values are requested from ini again each time.
UploadServerSettings ReadUploadServer(CIniWR& ini);
// The module's one reader and writer for the views.
CIniWR& SystemIni();
