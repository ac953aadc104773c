/*
 * Reads an ini value on first request and afterwards hands out the stored text. GetValue holds the
 * lock for the whole call, so two threads asking for the same row cause one read and get the same
 * pointer.
 */
#include "ModuleUpdateConfig.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "CDazovari.h"
#include "CIniWR.h"

namespace {

struct CacheRow {
    int id;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* def;
    int maxLength;
    std::unique_ptr<wchar_t[]> value;
};

struct Cache {
    std::mutex lock;
    std::wstring file;
    CIniWR ini;
    CacheRow rows[3] = {
        {0, L"SOFT_INFO", L"ModulesUrl", L"", 256, nullptr},
        {1, L"SOFT_INFO", L"ModulesDownloadFile", L"", 256, nullptr},
        {2, L"", L"", L"", 0, nullptr},
    };
};

Cache& TheCache() {
    static Cache* const cache = new Cache;  // texts outlive every caller
    return *cache;
}

const wchar_t kEmpty[] = L"";

}  // namespace

const wchar_t* ModuleUpdateConfig::GetValue(int row) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // Row 2 has length 0, so it gives the empty text just as out-of-range numbers do.
    if (row < 0 || row > 2 || cache.rows[row].maxLength <= 0) return kEmpty;
    if (cache.file.empty()) cache.file = std::wstring(CDazovari::GetAppPath()) + L"\\MCConfig.ini";
    CacheRow& r = cache.rows[row];
    if (r.value) return r.value.get();
    auto buffer = std::make_unique<wchar_t[]>(r.maxLength);
    cache.ini.GetPrivateProfileString(r.section, r.key, r.def, buffer.get(), r.maxLength, cache.file.c_str());
    buffer[r.maxLength - 1] = L'\0';
    // Set once and not replaced: callers hold the raw pointer, so a later change of the file is
    // not seen.
    r.value = std::move(buffer);
    return r.value.get();
}
