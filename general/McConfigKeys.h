// General's keys of McConfig.ini. The row number is the argument of the
// CZrMcConfig accessors; rows 33 to 99 of the table stay unused.
#pragma once

#include "ConfigInfo.h"

// Stand-in hosts until a terminal is set up with its servers.
inline constexpr const wchar_t* kDefaultServerHost = L"127.0.0.1";

// The position of an entry must equal its id, as entries are also picked by index. Text widths
// include the terminator, so row 4 with 16 keeps 15 characters. The widths 256 and 16 of the
// address and port rows match the URL buffers of CZrMcConfig (255 + 1 + 15 + 1); a wider row needs
// a larger kUrlChars. Each server group has four rows, main address and port and then the spare
// ones, and row 15 selects between them: 0 takes rows 0 and 1, 1 takes rows 2 and 3. An integer
// read outside min to max gives the default, so 99 in row 7 reads as 1.
inline constexpr ConfigKey kGeneralConfigKeys[] = {
    // id, section, key, type, cache width, text default, integer default, min, max
    {0, L"SERVER_ADDRESS", L"KARNIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {1, L"SERVER_ADDRESS", L"KARNPORT", kConfigText, 16, L"80", 0, 0, 0},
    {2, L"SERVER_ADDRESS", L"SPAREKARNIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {3, L"SERVER_ADDRESS", L"SPAREKARNPORT", kConfigText, 16, L"80", 0, 0, 0},
    {4, L"NATIVEMESSAGE", L"CARNO", kConfigText, 16, L"", 0, 0, 0},
    {5, L"NATIVEMESSAGE", L"USERNAME", kConfigText, 12, L"865089", 0, 0, 0},
    {6, L"NATIVEMESSAGE", L"USERDEPTID", kConfigText, 64, L"1111111", 0, 0, 0},
    {7, L"NATIVEMESSAGE", L"USETYPE", kConfigInteger, 0, L"", 1, 0, 20},
    {8, L"DEVICE_INFO", L"DEVICE_ID", kConfigText, 64, L"", 0, 0, 0},
    {9, L"DEVICE_INFO", L"DEVICE_TYPE", kConfigText, 64, L"", 0, 0, 0},
    {10, L"DEVICE_INFO", L"DEVICE_SCANKEY", kConfigText, 256, L"133,134,135,153", 0, 0, 0},
    {11, L"DEVICE_INFO", L"DEVICE_BLUETOOTHPORTNUM", kConfigText, 64, L"NULL", 0, 0, 0},
    {12, L"DEVICE_INFO", L"DEVICE_BLUETOOTHADDRESS", kConfigText, 64, L"", 0, 0, 0},
    {13, L"SOFT_INFO", L"SOFT_VERSION", kConfigText, 64, L"0.0.0.1", 0, 0, 0},
    {14, L"DATA_INFO", L"DATA_VERSION", kConfigText, 64, L"", 0, 0, 0},
    {15, L"SERVER_ADDRESS", L"SERVERINDEX", kConfigInteger, 12, L"", 0, 0, 2},
    {16, L"SYNCINFO", L"SelectDepartureS", kConfigText, 256, L"", 0, 0, 0},
    {17, L"DEVICE_INFO", L"DEVICE_NETTYPE", kConfigInteger, 12, L"", 1, 0, 2},
    {18, L"TEST", L"TEST_BARCODE", kConfigText, 256, L"12345678", 0, 0, 0},
    {19, L"DATA_INFO", L"RepairDbTime", kConfigText, 256, L"1997-12-13 9:10:11", 0, 0, 0},
    {20, L"DATA_INFO", L"SourceStationSaleDept", kConfigText, 256, L"", 0, 0, 0},
    {21, L"DATA_INFO", L"StationSaleDeptEffRegion", kConfigText, 256, L"", 0, 0, 0},
    {22, L"DEVICE_INFO", L"DEVICE_BLUETOOTHNAME", kConfigText, 256, L"", 0, 0, 0},
    {23, L"DEVICE_INFO", L"DEVICE_BLUETOOTHPIN", kConfigText, 64, L"5817", 0, 0, 0},
    {24, L"SERVER_ADDRESS", L"QVSIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {25, L"SERVER_ADDRESS", L"QVSPORT", kConfigText, 16, L"80", 0, 0, 0},
    {26, L"SERVER_ADDRESS", L"SPAREQVSIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {27, L"SERVER_ADDRESS", L"SPAREQVSPORT", kConfigText, 16, L"80", 0, 0, 0},
    {28, L"SERVER_ADDRESS", L"RTZIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {29, L"SERVER_ADDRESS", L"RTZPORT", kConfigText, 16, L"80", 0, 0, 0},
    {30, L"SERVER_ADDRESS", L"SPARERTZIP", kConfigText, 256, kDefaultServerHost, 0, 0, 0},
    {31, L"SERVER_ADDRESS", L"SPARERTZPORT", kConfigText, 16, L"80", 0, 0, 0},
    {32, L"", L"", kConfigInteger, 0, L"", 0, 0, 0},
};

// The receiving, delivery, transfer and base-data update servers.
struct VtServerKey {
    // Both keys are looked up in the SERVER_ADDRESS section, beside the server rows of the table
    // above.
    const wchar_t* addressKey;
    const wchar_t* portKey;
    // Used with portDefault when the file has no such keys; server 2 then gives the default host
    // with port 8580.
    const wchar_t* addressDefault;
    int portDefault;
};
// The index is the server number of GetVTMainURL and of _vtMainUrl::entries, so order and size
// must stay in step with them. These ports are plain integers, not rows of the table above.
inline constexpr VtServerKey kVtServerKeys[4] = {
    {L"VTRCVIP", L"VTRCVPORT", kDefaultServerHost, 8280},
    {L"VTDELYIP", L"VTDELYPORT", kDefaultServerHost, 8180},
    {L"VTTRANSIP", L"VTTRANSPORT", kDefaultServerHost, 8580},
    {L"VTBDUPGIP", L"VTBDUPGPORT", kDefaultServerHost, 8280},
};
