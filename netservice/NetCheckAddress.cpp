/*
 * Reads the address from McConfig.ini in the folder CDazovari gives; a setting that is present but
 * empty also yields the default.
 */
#include "NetCheckAddress.h"

#include "CDazovari.h"
#include "CIniWR.h"

std::wstring NetCheckAddress() {
    const wchar_t* folder = CDazovari::GetAppPath();
    std::wstring file = std::wstring(folder ? folder : L"") + L"\\McConfig.ini";
    wchar_t value[64] = {};
    CIniWR ini;
    ini.GetPrivateProfileString(kNetCheckSection, kNetCheckKey, kNetCheckDefault, value, 64, file.c_str());
    return value[0] ? std::wstring(value) : std::wstring(kNetCheckDefault);
}
