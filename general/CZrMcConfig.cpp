/*
 * Serves settings from McConfig.ini in the program folder through tables of rows with section,
 * key, default, limits and a cached value. Getters read the file when the cache has no value;
 * setters write the file first and update the cache only if that succeeded. The general and the
 * module table share the same helpers, which call InitMcConfig before they take the one lock.
 * Server addresses are put together from the general rows or, for the VT servers, kept in m_urlVT.
 */
#include "CZrMcConfig.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "CDazovari.h"
#include "CIniWR.h"
#include "McConfigKeys.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

ConfigInfo CZrMcConfig::m_ConfigData[CZrMcConfig::kTableRows];
// One buffer per thread and address: a returned pointer is untouched by other threads, but the
// next call of the same getter on this thread overwrites it.
thread_local wchar_t CZrMcConfig::m_MainURL[CZrMcConfig::kUrlChars];
thread_local wchar_t CZrMcConfig::m_QVSURL[CZrMcConfig::kUrlChars];
thread_local wchar_t CZrMcConfig::m_RTZURL[CZrMcConfig::kUrlChars];
thread_local std::wstring CZrMcConfig::m_VTMainUrl;
_vtMainUrl CZrMcConfig::m_urlVT;

namespace {

constexpr int kServerIndexRow = 15;
constexpr int kVtAddressChars = 128;

CRITICAL_SECTION m_critConfig;
std::once_flag g_setUp;
std::wstring g_path;  // empty until the program folder is known
CIniWR g_ini;

// Holds the lock for a scope. InitMcConfig must have run before, since it initializes the critical
// section.
class ConfigLock {
public:
    ConfigLock() { EnterCriticalSection(&m_critConfig); }
    ~ConfigLock() { LeaveCriticalSection(&m_critConfig); }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;
};

// Null for rows out of range and for rows without a key. The range test relies on every table
// having kTableRows rows.
ConfigInfo* Row(ConfigInfo* table, int row) {
    if (!table || row < 0 || row >= CZrMcConfig::kTableRows || table[row].key.empty()) return nullptr;
    return &table[row];
}

wchar_t* EmptyText() {
    static thread_local wchar_t empty[1];
    // Cleared on each call because callers get a writable pointer and may have changed it.
    empty[0] = 0;
    return empty;
}

void CopyToCache(ConfigInfo& r, const wchar_t* value) {
    if (r.strLength <= 0) return;
    // An existing array is reused, so pointers that StrValue gave out stay valid. strLength counts
    // the terminator: with 8, at most 7 characters are kept.
    if (!r.strValue) r.strValue = new wchar_t[r.strLength]();
    size_t n = std::min<size_t>(std::wcslen(value), (size_t)r.strLength - 1);
    std::wmemcpy(r.strValue, value, n);
    std::wmemset(r.strValue + n, 0, (size_t)r.strLength - n);
}

// Copies under the lock because CopyToCache rewrites the array in place. It does not load: a row
// not yet read gives an empty text.
std::wstring CachedText(ConfigInfo* table, int row) {
    wchar_t* text = nullptr;
    ConfigLock lock;
    text = Row(table, row) ? table[row].strValue : nullptr;
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

void CZrMcConfig::InitMcConfig() {
    // Lock and rows are set up once, before the first ConfigLock below.
    std::call_once(g_setUp, [] {
        InitializeCriticalSection(&m_critConfig);
        for (const ConfigKey& k : kGeneralConfigKeys) m_ConfigData[k.id] = ConfigInfo(k);
    });
    ConfigLock lock;
    // Tried again on each call until the program folder is known.
    if (g_path.empty()) {
        const wchar_t* folder = CDazovari::GetAppPath();
        if (folder && *folder) g_path = std::wstring(folder) + L"\\McConfig.ini";
    }
}

// The lock stays for the life of the process: a later access from another
// thread would otherwise enter a deleted lock.
void CZrMcConfig::EndMcConfig() {}

wchar_t* CZrMcConfig::StrValue(ConfigInfo* table, int row) {
    InitMcConfig();
    ConfigLock lock;
    ConfigInfo* r = Row(table, row);
    if (!r || r->strLength <= 0) return EmptyText();
    if (!r->strValue) {
        auto* cache = new wchar_t[r->strLength]();
        g_ini.GetPrivateProfileString(r->section.c_str(), r->key.c_str(), r->strDefault.c_str(), cache,
                                      (unsigned long)r->strLength, g_path.c_str());
        r->strValue = cache;
    }
    // This is the cache itself, not a copy; a later SetStr changes the text behind the pointer.
    return r->strValue;
}

int CZrMcConfig::SetStr(ConfigInfo* table, int row, const wchar_t* value) {
    InitMcConfig();
    if (!value) value = L"";
    ConfigLock lock;
    ConfigInfo* r = Row(table, row);
    if (!r || g_path.empty()) return 0;
    if (!g_ini.WritePrivateProfileString(r->section.c_str(), r->key.c_str(), value, g_path.c_str())) return 0;
    // The file has the full value, while the cache may hold a cut one.
    CopyToCache(*r, value);
    return 1;
}

int CZrMcConfig::IntValue(ConfigInfo* table, int row) {
    InitMcConfig();
    ConfigLock lock;
    ConfigInfo* r = Row(table, row);
    if (!r) return 0;
    // Any negative cached value counts as not read yet, so a negative setting goes back to the
    // file each time.
    if (r->intValue >= 0) return r->intValue;
    int v = (int)g_ini.GetPrivateProfileInt(r->section.c_str(), r->key.c_str(), r->intDefault, g_path.c_str());
    // A value outside the limits is replaced by the default, not moved to the nearest limit: with
    // 1 to 10 and default 5, 50 gives 5.
    if (v < r->intMin || v > r->intMax) v = r->intDefault;
    r->intValue = v;
    return v;
}

int CZrMcConfig::SetInt(ConfigInfo* table, int row, int value) {
    InitMcConfig();
    ConfigLock lock;
    ConfigInfo* r = Row(table, row);
    if (!r || g_path.empty()) return 0;
    if (!g_ini.WritePrivateProfileInt(r->section.c_str(), r->key.c_str(), value, g_path.c_str())) return 0;
    r->intValue = value;  // no range check on write
    return 1;
}

int CZrMcConfig::IntLimit(ConfigInfo* table, int row, bool max) {
    InitMcConfig();
    ConfigLock lock;
    ConfigInfo* r = Row(table, row);
    if (!r) return 0;
    return max ? r->intMax : r->intMin;
}

wchar_t* CZrMcConfig::GetStrValue(int row) { return StrValue(m_ConfigData, row); }
int CZrMcConfig::SetStrValue(int row, const wchar_t* value) { return SetStr(m_ConfigData, row, value); }
int CZrMcConfig::GetIntValue(int row) { return IntValue(m_ConfigData, row); }
int CZrMcConfig::SetIntValue(int row, int value) { return SetInt(m_ConfigData, row, value); }
int CZrMcConfig::GetIntMin(int row) { return IntLimit(m_ConfigData, row, false); }
int CZrMcConfig::GetIntMax(int row) { return IntLimit(m_ConfigData, row, true); }

// Only the pointer is kept, so the table must outlive its use. Null leaves the current table in
// place. No lock is taken here.
void CZrMcConfig::SetModuleConfigInfo(ConfigInfo* table) {
    if (table) m_pModuleConfig = table;
}
wchar_t* CZrMcConfig::GetModuleStrValue(int row) { return StrValue(m_pModuleConfig, row); }
int CZrMcConfig::SetModuleStrValue(int row, const wchar_t* value) { return SetStr(m_pModuleConfig, row, value); }
int CZrMcConfig::GetModuleIntValue(int row) { return IntValue(m_pModuleConfig, row); }
int CZrMcConfig::SetModuleIntValue(int row, int value) { return SetInt(m_pModuleConfig, row, value); }
int CZrMcConfig::GetModuleIntMin(int row) { return IntLimit(m_pModuleConfig, row, false); }
int CZrMcConfig::GetModuleIntMax(int row) { return IntLimit(m_pModuleConfig, row, true); }

wchar_t* CZrMcConfig::PairURL(wchar_t* buffer, int addressRow, int portRow) {
    // Rows of the spare server follow those of the main one.
    if (GetIntValue(kServerIndexRow) != 0) {
        // A nonzero server index moves the pair 0, 1 to 2, 3 and the pair 24, 25 to 26, 27.
        addressRow += 2;
        portRow += 2;
    }
    // Called only to fill the cache; CachedText then takes its copy under the lock.
    GetStrValue(portRow);
    std::wstring port = CachedText(m_ConfigData, portRow);
    GetStrValue(addressRow);
    std::wstring url = CachedText(m_ConfigData, addressRow);
    // Without a port the address stands alone, with no colon.
    if (!port.empty()) url += L":" + port;
    size_t n = std::min<size_t>(url.size(), kUrlChars - 1);
    std::wmemcpy(buffer, url.data(), n);
    buffer[n] = 0;
    return buffer;
}

wchar_t* CZrMcConfig::GetMainURL() { return PairURL(m_MainURL, 0, 1); }
wchar_t* CZrMcConfig::GetQVSURL() { return PairURL(m_QVSURL, 24, 25); }
wchar_t* CZrMcConfig::GetRTZURL() { return PairURL(m_RTZURL, 28, 29); }

void CZrMcConfig::LoadVTURL() {
    InitMcConfig();
    for (int i = 0; i < 4; ++i) {
        const VtServerKey& k = kVtServerKeys[i];
        wchar_t address[kVtAddressChars] = {};
        // Taken anew for each server and released at the end of the pass, so other threads can get
        // in between.
        ConfigLock lock;
        g_ini.GetPrivateProfileString(L"SERVER_ADDRESS", k.addressKey, k.addressDefault, address, kVtAddressChars,
                                      g_path.c_str());
        m_urlVT.entries[i].address = address;
        m_urlVT.entries[i].port =
            (int)g_ini.GetPrivateProfileInt(L"SERVER_ADDRESS", k.portKey, k.portDefault, g_path.c_str());
    }
    ConfigLock lock;
    // Set after all four entries are filled, so GetVTURL does not take a half-loaded set for a
    // complete one.
    m_urlVT.loaded = 1;
}

_vtMainUrl& CZrMcConfig::GetVTURL() {
    InitMcConfig();
    bool loaded;
    {
        ConfigLock lock;
        loaded = m_urlVT.loaded != 0;
    }
    // Called after the inner scope has released the lock, as LoadVTURL takes it itself. Two
    // threads may both load here.
    if (!loaded) LoadVTURL();
    return m_urlVT;
}

std::wstring CZrMcConfig::GetVTMainURL(int server) {
    if (server < 0 || server > 3) {
        m_VTMainUrl.clear();
        return m_VTMainUrl;
    }
    GetVTURL();
    // The entry is read under the lock, since SetVTURL may replace the strings at the same time.
    ConfigLock lock;
    const _vtMainUrl::Entry& e = m_urlVT.entries[server];
    m_VTMainUrl = oslayer::text::Format(L"%s:%d", e.address.c_str(), e.port);
    return m_VTMainUrl;
}

void CZrMcConfig::SetVTURL(const _vtMainUrl& urls) {
    InitMcConfig();
    ConfigLock lock;
    m_urlVT = urls;
    // The assignment also copied the caller's flag. Setting it to 1 keeps GetVTURL from loading
    // the file over these values, even when no path is known and they exist only in memory.
    m_urlVT.loaded = 1;
    if (g_path.empty()) return;
    for (int i = 0; i < 4; ++i) {
        const VtServerKey& k = kVtServerKeys[i];
        g_ini.WritePrivateProfileString(L"SERVER_ADDRESS", k.addressKey, urls.entries[i].address.c_str(),
                                        g_path.c_str());
        g_ini.WritePrivateProfileInt(L"SERVER_ADDRESS", k.portKey, urls.entries[i].port, g_path.c_str());
    }
}
