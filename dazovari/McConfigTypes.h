// The older configuration API's addressing: two enumerations of McConfig.ini
// keys and the row types of its three built-in tables.
#pragma once

#include <string>

enum enumStrType {
    STR_KARNIP = 0,
    STR_KARNPORT,
    STR_PDAIP,
    STR_PDAPORT,
    STR_SPAREKARNIP,
    STR_SPAREKARNPORT,
    STR_SPAREPDAIP,
    STR_SPAREPDAPORT,
    STR_DEVICE_DEPTID,
    STR_ACCEPTANDDELIVERYPATH,
    STR_TRANSITPATH,
    STR_COMMPATH,
    STR_SELECTDEPARTURES,
    STR_CARNO,
    STR_USERNAME,
    STR_USERDEPTID,
    STR_DEVICE_ID,
    STR_DEVICE_TYPE,
    STR_DEVICE_SCANKEY,
    STR_DEVICE_BLUETOOTHPORTNUM,
    STR_DEVICE_BLUETOOTHADDRESS,
    STR_SOFT_VERSION,
    STR_DATA_VERSION,
    STR_ADMIN_USERNAME,
    STR_ADMIN_USERPSW,
    STR_USER_STATION,
    STR_SOFT_URL,
    STR_SOFT_ACTIVETIME,
    STR_SOFT_NEWVER,
    STR_SOFT_PRGPATH,
    STR_SOFT_EXCUTEPATH,
    STR_SOFT_DOWNLOADPATH,
    STR_REPAIRDBTIME,
    STR_KEY_COUNT,
    STR_TABLE_ROWS = 100
};

enum enumIntType {
    INT_SERVERINDEX = 0,
    INT_DEVICE_NETTYPE,
    INT_DEVICE_VOLUMELEVEL,
    INT_DEVICE_LIGHTLEVEL,
    INT_DEVICE_SCREENLOCLTIME,
    INT_DEVICE_SCREENLOCLENABLE,
    INT_RCVORDERREFRESH,
    INT_RCVORDEROPERSEND,
    INT_RCVORDERBILLINGSEND,
    INT_RCVORDERREMINDER,
    INT_DERYREFRESHLIST,
    INT_RCVORDERPREPRINTLABEL,
    INT_SENDSCANDATATASK,
    INT_QUERYDATASENDSTATUS,
    INT_SENDSIGNDATATASK,
    INT_LISTREFRESHTIME,
    INT_UPDATESTATE,
    INT_KEY_COUNT,
    INT_TABLE_ROWS = 100
};

// One text key. The cache is owned by the row: null until read or written,
// then `length` wide characters.
struct CONFIGSTRINFO {
    int id = 0;
    wchar_t* cache = nullptr;
    std::wstring section;
    std::wstring key;
    std::wstring strDefault;
    int length = 0;

    CONFIGSTRINFO() = default;
    CONFIGSTRINFO(const CONFIGSTRINFO&) = delete;
    CONFIGSTRINFO& operator=(const CONFIGSTRINFO&) = delete;
    ~CONFIGSTRINFO() { delete[] cache; }
};

// One integer key; a negative value means not read yet.
struct CONFIGINTINFO {
    int id = 0;
    int value = -1;
    std::wstring section;
    std::wstring key;
    int intDefault = 0;
    int intMin = 0;
    int intMax = 0;
};

// One operation code with its network time-outs in seconds.
struct OPERTYPE {
    int id = 0;
    std::string code;
    int connectTimeout = 0;
    int sendTimeout = 0;
    int receiveTimeout = 0;
};
