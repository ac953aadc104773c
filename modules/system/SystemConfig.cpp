/*
 * Fills the module's configuration and web-action tables from the constant rows in the header
 * while static objects are initialised, and hands out configuration objects attached to the first
 * table. The upload server settings take another path: they are read key by key through a CIniWR.
 */
#include "SystemConfig.h"

#include <iterator>

#include "CDazovari.h"

ConfigInfo SystemConfigTable[CZrMcConfig::kTableRows];
WebActInfo SystemWebActions[100];

namespace {

// Has to stay below the two tables: objects in one source file are initialised in order of
// definition, so the tables are constructed before this fills them. Entries past the last constant
// row are left as constructed.
const bool g_tablesFilled = [] {
    for (size_t i = 0; i < std::size(kSystemConfigKeys); ++i) {
        SystemConfigTable[i] = ConfigInfo(kSystemConfigKeys[i]);
        SystemConfigTable[i].strValue = nullptr;
        SystemConfigTable[i].intValue = -1;
    }
    for (size_t i = 0; i < std::size(kSystemWebActionRows); ++i) {
        const SystemWebActionRowDef& row = kSystemWebActionRows[i];
        WebActInfo& act = SystemWebActions[i];
        act.index = static_cast<int>(i);
        act.operType = row.operType;
        act.urlPath = row.urlPath;
        act.host.clear();
        act.flag = 0;
        act.connectTimeout = row.connectTimeout;
        act.receiveTimeout = row.receiveTimeout;
        act.sendTimeout = row.sendTimeout;
        act.description = row.description;
    }
    return true;
}();

}  // namespace

CZrMcConfig SystemMcConfig() {
    (void)g_tablesFilled;
    CZrMcConfig config;
    config.SetModuleConfigInfo(SystemConfigTable);
    return config;
}

std::wstring SystemIniPath() { return std::wstring(CDazovari::GetAppPath()) + L"\\McConfig.ini"; }

// Each read passes its own default: index 0, the default host and port 8080, the same for the main
// and the spare pair.
UploadServerSettings ReadUploadServer(CIniWR& ini) {
    std::wstring file = SystemIniPath();
    UploadServerSettings s;
    std::wstring buffer(kUploadAddressChars, L'\0');
    s.serverIndex = static_cast<int>(ini.GetPrivateProfileInt(kUploadSection, kUploadServerIndexKey, 0, file.c_str()));
    ini.GetPrivateProfileString(kUploadSection, kUploadAddressKey, kUploadAddressDefault, buffer.data(),
                                kUploadAddressChars, file.c_str());
    // Assigning from c_str() cuts the text at its terminator; assigning the buffer itself would
    // carry all 1024 characters.
    s.address = buffer.c_str();
    s.port = static_cast<int>(ini.GetPrivateProfileInt(kUploadSection, kUploadPortKey, kUploadPortDefault, file.c_str()));
    // The buffer is reused, so the main address is wiped before the spare one is read.
    std::fill(buffer.begin(), buffer.end(), L'\0');
    ini.GetPrivateProfileString(kUploadSection, kUploadAddressSpareKey, kUploadAddressDefault, buffer.data(),
                                kUploadAddressChars, file.c_str());
    s.spareAddress = buffer.c_str();
    s.sparePort =
        static_cast<int>(ini.GetPrivateProfileInt(kUploadSection, kUploadPortSpareKey, kUploadPortDefault, file.c_str()));
    return s;
}

// Built on the first call; later callers share the same object.
CIniWR& SystemIni() {
    static CIniWR ini;
    return ini;
}
