/*
 * Fills, empties and copies the record of the logged-in user. Clear and the pointer assignment
 * name their fields one by one, so a new field reaches neither until it is added there. Clear also
 * empties pdaType, so Init has to run after it before the device type can be read again.
 */
#include "BaseUserInfo.h"

#include "CZrMcConfig.h"

namespace {
constexpr int kDeviceTypeRow = 9;  // DEVICE_INFO / DEVICE_TYPE
}

void BaseUserInfo::Init()
{
    // A missing row gives an empty text, because building a std::wstring from a null pointer is
    // undefined.
    const wchar_t* type = CZrMcConfig::GetStrValue(kDeviceTypeRow);
    pdaType = type ? type : L"";
}

void BaseUserInfo::Clear()
{
    for (std::wstring* text : {&userType, &userCode, &userName, &sysText1, &sysText2, &deptName, &deptCode,
                               &sysText3, &userKind, &sysText4, &pdaCode, &pdaType, &cityName, &areaCode,
                               &deptCity, &pgmVer, &pdaDataVer, &sysText5, &sysText6, &sysText7, &sysText8,
                               &departureFieldCode, &courierSourceOrgCode, &sourceStationSaleDept,
                               &stationSaleDeptEffRegion}) {
        text->clear();
    }
    userCodes.clear();
    longDestDepts.clear();
    shortDestDepts.clear();
    logonSuc = 0;
}

// Takes a pointer and so stands beside the implicit copy assignment: `a = b` copies the whole
// record, `a = &b` only the fields below.
BaseUserInfo* BaseUserInfo::operator=(const BaseUserInfo* other)
{
    if (other == nullptr || other == this) {
        return this;
    }
    userType = other->userType;
    userCode = other->userCode;
    userName = other->userName;
    sysText1 = other->sysText1;
    sysText2 = other->sysText2;
    deptName = other->deptName;
    deptCode = other->deptCode;
    sysText3 = other->sysText3;
    userKind = other->userKind;
    sysText4 = other->sysText4;
    pdaCode = other->pdaCode;
    pdaType = other->pdaType;
    cityName = other->cityName;
    areaCode = other->areaCode;
    deptCity = other->deptCity;
    pgmVer = other->pgmVer;
    pdaDataVer = other->pdaDataVer;
    sysText5 = other->sysText5;
    sysText6 = other->sysText6;
    logonSuc = other->logonSuc;
    departureFieldCode = other->departureFieldCode;
    courierSourceOrgCode = other->courierSourceOrgCode;
    return this;
}
