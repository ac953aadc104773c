// The logged-in user, department and terminal.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DestInfo.h"

class BaseUserInfo {
public:
    // pdaType := DEVICE_TYPE of McConfig.ini.
    void Init();
    // Empties every text and container and logs the user out; sysInt1 stays.
    void Clear();
    int IfLogonSuc() const { return logonSuc; }
    // Copies the login data of another record but not sysInt1, the user
    // list, the destination maps, sysText7, sysText8 or the sales-department
    // texts. A null pointer or this object changes nothing.
    BaseUserInfo* operator=(const BaseUserInfo* other);

    std::wstring userType;
    std::wstring userCode;
    std::wstring userName;
    int sysInt1 = 0;
    std::wstring sysText1;
    std::wstring sysText2;
    std::wstring deptName;
    std::wstring deptCode;
    std::wstring sysText3;
    std::wstring userKind;
    std::vector<std::wstring> userCodes;
    std::map<std::wstring, DestInfo> longDestDepts;
    std::map<std::wstring, DestInfo> shortDestDepts;
    std::wstring sysText4;
    std::wstring pdaCode;
    std::wstring pdaType;
    std::wstring cityName;
    std::wstring areaCode;
    std::wstring deptCity;
    std::wstring pgmVer;
    std::wstring pdaDataVer;
    std::wstring sysText5;
    std::wstring sysText6;
    int logonSuc = 0;
    std::wstring sysText7;
    std::wstring sysText8;
    std::wstring departureFieldCode;
    std::wstring courierSourceOrgCode;
    std::wstring sourceStationSaleDept;
    std::wstring stationSaleDeptEffRegion;
};
