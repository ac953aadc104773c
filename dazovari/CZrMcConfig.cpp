/*
 * Serves settings from McConfig.ini beside the program and builds the service addresses from them.
 * Table rows get their keys, defaults and limits at load; a row is read from the file at its first
 * request and answered from memory afterwards, while the setters write the file first and then the
 * memory. Accessors hold m_critConfig through ConfigLock, which first lets InitMcConfig create the
 * section and find the path. The two base addresses are cached separately and stay as built until
 * ResertURL drops them.
 */
#include "CZrMcConfig.h"

#include <cwchar>
#include <mutex>

#include "../general/CIniWR.h"
#include "CDazovari.h"
#include "McConfigTables.h"

using namespace dazovari;

CRITICAL_SECTION* CZrMcConfig::m_critConfig = nullptr;
CONFIGSTRINFO CZrMcConfig::m_ConfigStrDatas[STR_TABLE_ROWS];
CONFIGINTINFO CZrMcConfig::m_ConfigIntDatas[INT_TABLE_ROWS];
OPERTYPE CZrMcConfig::m_WbType[100];
wchar_t* CZrMcConfig::KarnServiceURL = nullptr;
wchar_t* CZrMcConfig::PdaServiceURL = nullptr;
unsigned long CZrMcConfig::dwUpdateDataCount = 20;
unsigned long CZrMcConfig::dwUpperCritical = 25;

namespace {

constexpr size_t kUrlChars = 600;

std::wstring g_iniPath;  // empty: not known yet
CIniWR g_ini;

// Guards the creation and removal of m_critConfig, which cannot guard its own existence.
std::mutex& InitLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Pointers handed out earlier by the two base address getters are invalid after this.
void FreeUrls() {
    delete[] CZrMcConfig::KarnServiceURL;
    CZrMcConfig::KarnServiceURL = nullptr;
    delete[] CZrMcConfig::PdaServiceURL;
    CZrMcConfig::PdaServiceURL = nullptr;
}

// Fills the tables from their rows when the library is loaded.
struct TableBuilder {
    TableBuilder() {
        for (int i = 0; i < STR_TABLE_ROWS; ++i) {
            CONFIGSTRINFO& row = CZrMcConfig::m_ConfigStrDatas[i];
            row.id = i;
            // Rows beyond the key list get only their number. Their empty section and key make
            // HasKey turn them away, so they never reach the file.
            if (i >= STR_KEY_COUNT) continue;
            row.section = kStrKeys[i].section;
            row.key = kStrKeys[i].key;
            row.strDefault = kStrKeys[i].strDefault;
            row.length = kStrKeys[i].length;
        }
        for (int i = 0; i < INT_TABLE_ROWS; ++i) {
            CONFIGINTINFO& row = CZrMcConfig::m_ConfigIntDatas[i];
            row.id = i;
            if (i >= INT_KEY_COUNT) continue;
            row.section = kIntKeys[i].section;
            row.key = kIntKeys[i].key;
            row.intDefault = kIntKeys[i].intDefault;
            row.intMin = kIntKeys[i].intMin;
            row.intMax = kIntKeys[i].intMax;
        }
        constexpr int kOperCount = sizeof kOperTypes / sizeof kOperTypes[0];
        for (int i = 0; i < 100; ++i) {
            OPERTYPE& row = CZrMcConfig::m_WbType[i];
            row.id = i;
            if (i >= kOperCount) continue;
            row.code = kOperTypes[i].code;
            row.connectTimeout = kOperTypes[i].connect;
            // One transfer value serves both sending and receiving.
            row.sendTimeout = kOperTypes[i].transfer;
            row.receiveTimeout = kOperTypes[i].transfer;
        }
    }
    ~TableBuilder() { FreeUrls(); }
};
// Must stay below the table definitions: statics of one source file are constructed in order, and
// the builder writes into those tables.
TableBuilder g_tables;

// Holds m_critConfig for one accessor, setting path and lock up first.
class ConfigLock {
public:
    // Locks may nest on one thread, as when ServiceURL calls GetIntValue and GetStrValue while
    // holding its own.
    ConfigLock() {
        CZrMcConfig::InitMcConfig();
        EnterCriticalSection(CZrMcConfig::m_critConfig);
    }
    ~ConfigLock() { LeaveCriticalSection(CZrMcConfig::m_critConfig); }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;
};

bool ValidStr(int row) { return row >= 0 && row < STR_TABLE_ROWS; }
bool ValidInt(int row) { return row >= 0 && row < INT_TABLE_ROWS; }

// Empty rows have no key; they are never looked up in the file.
bool HasKey(const std::wstring& section, const std::wstring& key) {
    return !g_iniPath.empty() && !section.empty() && !key.empty();
}

// Holds at least one zero, so even a row of length 0 yields a valid empty text.
wchar_t* NewZeroed(int length) { return new wchar_t[length > 0 ? length : 1](); }

}  // namespace

// May be called any number of times. The section is created once, but the path is looked for again
// as long as it is empty; until it is found, getters use the defaults and setters return 0.
void CZrMcConfig::InitMcConfig() {
    std::lock_guard<std::mutex> lock(InitLock());
    if (!m_critConfig) {
        m_critConfig = new CRITICAL_SECTION;
        InitializeCriticalSection(m_critConfig);
    }
    if (g_iniPath.empty()) {
        const wchar_t* folder = CDazovari::GetAppPath();
        if (folder && *folder) g_iniPath = std::wstring(folder) + L"\\McConfig.ini";
    }
}

// No accessor may be inside the section at this moment. A later one creates a new section through
// InitMcConfig; the path and the cached rows remain.
void CZrMcConfig::EndMcConfig() {
    std::lock_guard<std::mutex> lock(InitLock());
    if (!m_critConfig) return;
    DeleteCriticalSection(m_critConfig);
    delete m_critConfig;
    m_critConfig = nullptr;
}

// Needed after a change of host, port or server index, since the setters leave the built addresses
// alone.
void CZrMcConfig::ResertURL() {
    ConfigLock lock;
    FreeUrls();
}

int CZrMcConfig::GetIntMin(enumIntType row) {
    ConfigLock lock;
    return ValidInt(row) ? m_ConfigIntDatas[row].intMin : 0;
}

int CZrMcConfig::GetIntMax(enumIntType row) {
    ConfigLock lock;
    return ValidInt(row) ? m_ConfigIntDatas[row].intMax : 0;
}

int CZrMcConfig::GetIntValue(enumIntType row) {
    ConfigLock lock;
    if (!ValidInt(row)) return 0;
    CONFIGINTINFO& info = m_ConfigIntDatas[row];
    // A negative value counts as not read yet.
    if (info.value < 0) {
        int value = info.intDefault;
        if (HasKey(info.section, info.key))
            value = static_cast<int>(g_ini.GetPrivateProfileInt(info.section.c_str(), info.key.c_str(),
                                                                info.intDefault, g_iniPath.c_str()));
        // A value outside the limits is replaced by the default, not moved to the nearest limit:
        // with limits 1 to 10 and default 5, a 50 in the file gives 5.
        info.value = (value < info.intMin || value > info.intMax) ? info.intDefault : value;
    }
    return info.value;
}

int CZrMcConfig::SetIntValue(enumIntType row, int value) {
    ConfigLock lock;
    if (!ValidInt(row)) return 0;
    CONFIGINTINFO& info = m_ConfigIntDatas[row];
    if (!HasKey(info.section, info.key)) return 0;
    // The memory follows only a successful write, so it does not show a value the file refused.
    bool written = g_ini.WritePrivateProfileInt(info.section.c_str(), info.key.c_str(), value, g_iniPath.c_str());
    if (written) info.value = value;
    return written ? 1 : 0;
}

wchar_t* CZrMcConfig::GetStrValue(enumStrType row) {
    ConfigLock lock;
    if (!ValidStr(row)) {
        // An invalid row still gets a non-null text, which lets callers build a string from the
        // result without a test.
        static wchar_t empty[1] = {};
        return empty;
    }
    CONFIGSTRINFO& info = m_ConfigStrDatas[row];
    // The buffer belongs to the table and is kept for later calls. SetStrValue overwrites it in
    // place, so a caller that holds the pointer sees the new text.
    if (!info.cache) {
        wchar_t* buffer = NewZeroed(info.length);
        if (HasKey(info.section, info.key))
            g_ini.GetPrivateProfileString(info.section.c_str(), info.key.c_str(), info.strDefault.c_str(), buffer,
                                          static_cast<unsigned long>(info.length), g_iniPath.c_str());
        else if (info.length > 0)
            std::wcsncpy(buffer, info.strDefault.c_str(), static_cast<size_t>(info.length) - 1);
        info.cache = buffer;
    }
    return info.cache;
}

int CZrMcConfig::SetStrValue(enumStrType row, const wchar_t* value) {
    ConfigLock lock;
    if (!ValidStr(row)) return 0;
    CONFIGSTRINFO& info = m_ConfigStrDatas[row];
    if (!HasKey(info.section, info.key)) return 0;
    if (!value) value = L"";  // a null value would remove the key
    // A refused value (a line break in it) must not show in the cache either.
    if (!g_ini.WritePrivateProfileString(info.section.c_str(), info.key.c_str(), value, g_iniPath.c_str())) return 0;
    if (!info.cache) info.cache = NewZeroed(info.length);
    if (info.length > 0) {
        // wcsncpy adds no terminator when the value is too long, so the last place is set by hand:
        // a length of 16 keeps 15 characters. For a shorter value it fills the rest with zeros,
        // leaving nothing of the old text.
        std::wcsncpy(info.cache, value, static_cast<size_t>(info.length) - 1);
        info.cache[info.length - 1] = L'\0';
    }
    return 1;
}

// The cache is taken by reference, so the new buffer lands in the public member that FreeUrls
// later releases.
wchar_t* CZrMcConfig::ServiceURL(wchar_t*& cache, enumStrType host, enumStrType port, enumStrType spareHost,
                                 enumStrType sparePort) {
    ConfigLock lock;
    // Any server index but 0 selects the spare host and port. The choice takes effect only while
    // the cache is empty.
    bool spare = GetIntValue(INT_SERVERINDEX) != 0;
    std::wstring portText = GetStrValue(spare ? sparePort : port);
    std::wstring hostText = GetStrValue(spare ? spareHost : host);
    if (!cache) {
        std::wstring url = L"http://" + hostText + (portText.empty() ? std::wstring() : L":" + portText);
        cache = new wchar_t[kUrlChars]();
        std::wcsncpy(cache, url.c_str(), kUrlChars - 1);
    }
    return cache;
}

wchar_t* CZrMcConfig::GetKarnServiceHostURL() {
    return ServiceURL(KarnServiceURL, STR_KARNIP, STR_KARNPORT, STR_SPAREKARNIP, STR_SPAREKARNPORT);
}

wchar_t* CZrMcConfig::GetPdaServiceHostURL() {
    return ServiceURL(PdaServiceURL, STR_PDAIP, STR_PDAPORT, STR_SPAREPDAIP, STR_SPAREPDAPORT);
}

std::wstring CZrMcConfig::WebURL(const wchar_t* base, enumStrType path) {
    ConfigLock lock;
    return std::wstring(base) + L"/" + GetStrValue(path) + L"/pdahttpservice";
}

std::wstring CZrMcConfig::GetPDAWebURL() { return WebURL(GetPdaServiceHostURL(), STR_COMMPATH); }
// This address and the transit one share the Karn base and differ only in the path row.
std::wstring CZrMcConfig::GetWebURLDriver() { return WebURL(GetKarnServiceHostURL(), STR_ACCEPTANDDELIVERYPATH); }
std::wstring CZrMcConfig::GetWebURLTransitPath() { return WebURL(GetKarnServiceHostURL(), STR_TRANSITPATH); }
