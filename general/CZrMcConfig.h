// Typed access to McConfig.ini through key tables: General's own table and
// the table a module attaches to its instances. Values are cached per row.
#pragma once

#include <string>

#include "ConfigInfo.h"

// The receiving, delivery, transfer and base-data update servers.
struct _vtMainUrl {
    struct Entry {
        std::wstring address;
        int port = 0;
    };
    unsigned char loaded = 0;
    Entry entries[4];
};

class CZrMcConfig {
public:
    // Rows of every key table (General's and the modules').
    static constexpr int kTableRows = 100;

    static void InitMcConfig();
    static void EndMcConfig();

    // The row's cached text, owned by the table; overwritten in place by the
    // next SetStrValue of the row. An unknown row gives an empty text.
    static wchar_t* GetStrValue(int row);
    // 1 when the file was written (and the cache updated), else 0.
    static int SetStrValue(int row, const wchar_t* value);
    static int GetIntValue(int row);
    static int SetIntValue(int row, int value);
    static int GetIntMin(int row);
    static int GetIntMax(int row);

    // The module's own table of kTableRows rows; null is ignored.
    void SetModuleConfigInfo(ConfigInfo* table);
    wchar_t* GetModuleStrValue(int row);
    int SetModuleStrValue(int row, const wchar_t* value);
    int GetModuleIntValue(int row);
    int SetModuleIntValue(int row, int value);
    int GetModuleIntMin(int row);
    int GetModuleIntMax(int row);

    // "host" or "host:port" of the selected server of a pair, in a buffer
    // of the calling thread that the next call of the same function reuses.
    static wchar_t* GetMainURL();
    static wchar_t* GetQVSURL();
    static wchar_t* GetRTZURL();

    static void LoadVTURL();
    static _vtMainUrl& GetVTURL();
    // "host:port" of server 0 to 3; empty for any other number.
    static std::wstring GetVTMainURL(int server);
    static void SetVTURL(const _vtMainUrl& urls);

    static ConfigInfo m_ConfigData[kTableRows];

private:
    static wchar_t* StrValue(ConfigInfo* table, int row);
    static int SetStr(ConfigInfo* table, int row, const wchar_t* value);
    static int IntValue(ConfigInfo* table, int row);
    static int SetInt(ConfigInfo* table, int row, int value);
    static int IntLimit(ConfigInfo* table, int row, bool max);
    static wchar_t* PairURL(wchar_t* buffer, int addressRow, int portRow);

    // Address (255), colon, port (15) and terminator.
    static constexpr int kUrlChars = 255 + 1 + 15 + 1;
    static thread_local wchar_t m_MainURL[kUrlChars];
    static thread_local wchar_t m_QVSURL[kUrlChars];
    static thread_local wchar_t m_RTZURL[kUrlChars];
    static thread_local std::wstring m_VTMainUrl;
    static _vtMainUrl m_urlVT;

    ConfigInfo* m_pModuleConfig = nullptr;
};
