// One row of a configuration key table: where a key of McConfig.ini lives,
// its defaults and limits, and the row's value caches.
#pragma once

#include <string>

inline constexpr int kConfigText = 0;
inline constexpr int kConfigInteger = 1;

// A key as written in a key-table file; ConfigInfo rows are built from it.
struct ConfigKey {
    int id;
    const wchar_t* section;
    const wchar_t* key;
    int valueType;   // kConfigText or kConfigInteger
    int strLength;   // text cache in wide characters, terminator included
    const wchar_t* strDefault;
    int intDefault;
    int intMin;
    int intMax;
};

struct ConfigInfo {
    ConfigInfo() = default;
    explicit ConfigInfo(const ConfigKey& k);
    ConfigInfo(int id, const wchar_t* section, const wchar_t* key, wchar_t* strValue, const wchar_t* strDefault,
               int intValue, int intDefault, int intMin, int intMax, int strLength, int valueType);
    // Copies share the text cache; a row never frees it (caches live as long
    // as the process, and callers may still hold the returned pointer).
    ConfigInfo(const ConfigInfo&) = default;
    ConfigInfo& operator=(const ConfigInfo&) = default;
    ~ConfigInfo() = default;

    int id = 0;
    std::wstring section;
    std::wstring key;
    wchar_t* strValue = nullptr;  // null: not read yet
    std::wstring strDefault;
    int intValue = 0;  // negative: not read yet
    int intDefault = 0;
    int intMin = 0;
    int intMax = 0;
    int strLength = 0;
    int valueType = kConfigText;
};
