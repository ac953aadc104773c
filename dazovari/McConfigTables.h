// The three built-in tables of the older configuration API, row by row.
#pragma once

#include "McConfigTypes.h"

namespace dazovari {

// Used by rows 0, 2, 4 and 6 until McConfig.ini names the servers.
inline constexpr const wchar_t* kDefaultHost = L"127.0.0.1";

// One text key as it is built in. A row carries no id: its position in kStrKeys is its enumStrType
// value, and it supplies the section, key, default and length that CONFIGSTRINFO holds as well.
struct StrKeyRow {
    const wchar_t* section;
    const wchar_t* key;
    // Used when the file gives no value. CONFIGSTRINFO holds this as a std::wstring, which must
    // not be built from a null pointer, so a key without a default has L"" here.
    const wchar_t* strDefault;
    // Size of the cache in wide characters, terminator included: CARNO with 16 keeps at most 15
    // characters of text.
    int length;
};

// The order must match enumStrType, since nothing in a row names its enumerator: STR_CARNO is 13,
// so CARNO has to be the fourteenth row. A surplus row does not compile, but a missing one does,
// leaving null pointers in the last element. Insert a key at the same place in both lists.
inline constexpr StrKeyRow kStrKeys[STR_KEY_COUNT] = {
    {L"SERVER_ADDRESS", L"KARNIP", kDefaultHost, 256},
    {L"SERVER_ADDRESS", L"KARNPORT", L"8080", 16},
    {L"SERVER_ADDRESS", L"PDAIP", kDefaultHost, 256},
    {L"SERVER_ADDRESS", L"PDAPORT", L"8380", 16},
    {L"SERVER_ADDRESS", L"SPAREKARNIP", kDefaultHost, 256},
    {L"SERVER_ADDRESS", L"SPAREKARNPORT", L"80", 16},
    {L"SERVER_ADDRESS", L"SPAREPDAIP", kDefaultHost, 256},
    {L"SERVER_ADDRESS", L"SPAREPDAPORT", L"8080", 16},
    {L"DEVICE_INFO", L"DEVICE_DEPTID", L"", 64},
    {L"REQUEST_PATH", L"ACCEPTANDDELIVERYPATH", L"jvt-pda-itf", 64},
    {L"REQUEST_PATH", L"TRANSITPATH", L"jvt-pda-itf", 64},
    {L"REQUEST_PATH", L"COMMPATH", L"MXB", 64},
    {L"SYNCINFO", L"SelectDepartureS", L"", 1024},
    {L"NATIVEMESSAGE", L"CARNO", L"", 16},
    {L"NATIVEMESSAGE", L"USERNAME", L"865089", 12},
    {L"NATIVEMESSAGE", L"USERDEPTID", L"1111111", 64},
    {L"DEVICE_INFO", L"DEVICE_ID", L"", 64},
    {L"DEVICE_INFO", L"DEVICE_TYPE", L"", 64},
    {L"DEVICE_INFO", L"DEVICE_SCANKEY", L"133,134,135,153", 256},
    {L"DEVICE_INFO", L"DEVICE_BLUETOOTHPORTNUM", L"NULL", 64},
    {L"DEVICE_INFO", L"DEVICE_BLUETOOTHADDRESS", L"NULL", 64},
    {L"SOFT_INFO", L"SOFT_VERSION", L"0.0.0.1", 64},
    {L"DATA_INFO", L"DATA_VERSION", L"", 64},
    {L"ADMIN_INFO", L"ADMIN_USERNAME", L"Admin", 64},
    {L"ADMIN_INFO", L"ADMIN_USERPSW", L"681", 64},
    {L"USER_INFO", L"USER_STATION", L"NULL", 64},
    {L"SOFT_INFO", L"Url", L"", 256},
    {L"SOFT_INFO", L"ActiveTime", L"", 256},
    {L"SOFT_INFO", L"NewVer", L"", 256},
    {L"SOFT_INFO", L"PrgPath", L"", 256},
    {L"SOFT_INFO", L"ExcutePath", L"", 256},
    {L"SOFT_INFO", L"DownloadPath", L"", 256},
    {L"DATA_INFO", L"RepairDbTime", L"1997-12-13 9:10:11", 256},
};

// One integer key as it is built in, again addressed by position alone. Both bounds are inclusive
// and apply to what is read from the file, not to intDefault.
struct IntKeyRow {
    const wchar_t* section;
    const wchar_t* key;
    int intDefault;
    // Keep this at 0 or above: a negative value in CONFIGINTINFO means not read yet, so a negative
    // setting could not be told from an unread one.
    int intMin;
    int intMax;
};

// The order must match enumIntType. With RcvOrderRefresh, 300 in the file is accepted, while 301
// is refused and reads as 60. SERVERINDEX admits 2, yet 1 and 2 both select the spare server,
// because just 0 means the main one.
inline constexpr IntKeyRow kIntKeys[INT_KEY_COUNT] = {
    {L"SERVER_ADDRESS", L"SERVERINDEX", 0, 0, 2},
    {L"DEVICE_INFO", L"DEVICE_NETTYPE", 1, 0, 2},
    {L"DEVICE_INFO", L"DEVICE_VOLUMELEVEL", 1, 0, 5},
    {L"DEVICE_INFO", L"DEVICE_LIGHTLEVEL", 1, 0, 5},
    {L"DEVICE_INFO", L"DEVICE_SCREENLOCLTIME", 1, 0, 5},
    {L"DEVICE_INFO", L"DEVICE_SCREENLOCLENABLE", 1, 0, 1},
    {L"SYNCINFO", L"RcvOrderRefresh", 60, 20, 300},
    {L"SYNCINFO", L"RcvOrderOperSend", 30, 20, 120},
    {L"SYNCINFO", L"RcvOrderBillingSend", 20, 10, 120},
    {L"SYNCINFO", L"RcvOrderReminder", 50, 10, 120},
    {L"SYNCINFO", L"DeryRefreshList", 45, 10, 300},
    {L"SYNCINFO", L"RcvOrderPrePrintLabel", 25, 10, 120},
    {L"SYNCINFO", L"SendScanDataTask", 11, 10, 60},
    {L"SYNCINFO", L"QueryDataSendStatus", 15, 10, 60},
    {L"SYNCINFO", L"SendSignDataTask", 20, 10, 60},
    // The default lies below the minimum: a missing or refused value is 2.
    {L"SYNCINFO", L"ListRefreshTime", 2, 100, 600},
    {L"SOFT_INFO", L"UpdateState", 0, 0, 12},
};

// Connect time-out, then the send and receive time-outs (equal), seconds.
struct OperRow {
    const char* code;
    int connect;
    int transfer;
};

// Position gives the row its index, not the number in the code: ACCT skips 13 and 14, so ACCT_15
// is at index 12 and DERY_01 at 14. A row added in the middle shifts the ids of those after it.
inline constexpr OperRow kOperTypes[] = {
    {"ACCT_01", 60, 100},  {"ACCT_02", 60, 100},  {"ACCT_03", 60, 100},  {"ACCT_04", 60, 100},
    {"ACCT_05", 60, 100},  {"ACCT_06", 60, 100},  {"ACCT_07", 60, 100},  {"ACCT_08", 60, 100},
    {"ACCT_09", 60, 100},  {"ACCT_10", 60, 100},  {"ACCT_11", 60, 100},  {"ACCT_12", 60, 100},
    {"ACCT_15", 60, 100},  {"ACCT_16", 60, 100},
    {"DERY_01", 60, 100},  {"DERY_02", 60, 100},  {"DERY_03", 60, 100},  {"DERY_04", 60, 100},
    {"DERY_05", 60, 100},  {"DERY_06", 60, 100},  {"DERY_07", 60, 50},   {"DERY_08", 60, 100},
    {"LOAD_01", 60, 50},   {"LOAD_02", 60, 50},   {"LOAD_03", 60, 180},  {"LOAD_04", 60, 45},
    {"LOAD_05", 60, 50},   {"LOAD_06", 60, 300},  {"LOAD_07", 60, 80},   {"LOAD_08", 60, 80},
    {"LOAD_09", 60, 80},   {"LOAD_10", 60, 80},   {"LOAD_11", 60, 80},   {"LOAD_12", 60, 80},
    {"LOAD_13", 20, 20},
    {"UNLD_01", 60, 60},   {"UNLD_02", 60, 80},   {"UNLD_03", 60, 60},   {"UNLD_04", 60, 180},
    {"UNLD_05", 60, 20},   {"UNLD_06", 60, 80},   {"UNLD_07", 60, 80},   {"UNLD_08", 60, 80},
    {"UNLD_09", 60, 80},   {"UNLD_10", 60, 80},   {"UNLD_11", 60, 80},   {"UNLD_12", 60, 20},
    {"WRAP_01", 60, 80},   {"WRAP_02", 60, 50},   {"WRAP_03", 60, 45},   {"WRAP_04", 60, 45},
    {"CLEAR_01", 60, 100}, {"CLEAR_02", 60, 100}, {"CLEAR_03", 60, 100}, {"CLEAR_04", 60, 45},
    {"CLEAR_05", 60, 100}, {"CLEAR_06", 60, 50},  {"CLEAR_07", 60, 50},
    {"REG_01", 60, 50},    {"REG_02", 60, 50},    {"REG_03", 60, 50},    {"REG_04", 60, 50},
    {"REG_05", 60, 50},
    {"DERT_01", 60, 80},   {"ARR_01", 60, 50},    {"AID_01", 60, 80},
    {"SYS_01", 60, 60},    {"SYS_02", 60, 60},    {"SYS_03", 60, 100},   {"SYS_04", 60, 150},
    {"SYS_05", 60, 45},
};
// The array takes its size from its rows, so this stops an accidental loss or addition. Change the
// number along with the table, and stay within the 100 elements of m_WbType.
static_assert(sizeof kOperTypes / sizeof kOperTypes[0] == 71);

}  // namespace dazovari
