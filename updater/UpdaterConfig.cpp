/*
 * Keeps the updater's settings in one static table guarded by one lock. The first read of a key
 * goes to the ini file and fills its cache; later reads use the cache, and writes go to the file
 * and the cache. The row numbers of the header index the arrays directly, so both must keep the
 * same order.
 */
#include "UpdaterConfig.h"

#include <mutex>
#include <optional>

#include "CIniWR.h"
#include "UpdFileUtils.h"

namespace updater {
namespace {

struct StrKey {
    const wchar_t* key;
    // Unset means not read yet, which differs from a key read as empty text.
    std::optional<std::wstring> cached;
};
struct IntKey {
    const wchar_t* key;
    int defaultValue, minimum, maximum;
    // -1 marks a value not read yet; this works because the permitted range starts at 0.
    int cached = -1;
};

constexpr size_t kLength = 256;
const wchar_t kSection[] = L"SOFT_INFO";

struct Table {
    std::mutex lock;
    std::wstring path;
    StrKey strs[7] = {{L"Url", {}},    {L"ActiveTime", {}}, {L"NewVer", {}},      {L"SOFT_VERSION", {}},
                      {L"PrgPath", {}}, {L"ExcutePath", {}}, {L"DownloadPath", {}}};
    IntKey ints[1] = {{L"UpdateState", 0, 0, 12}};
    CIniWR ini;

    // Called with the lock held; the path is worked out once.
    void SetUp() {
        if (path.empty()) path = files::ProgramFolder() + L"\\MCConfig.ini";
    }
};

Table& T() {
    static Table table;
    return table;
}

bool ValidStr(int row) { return row >= 0 && row < 7; }

}  // namespace

std::wstring UpdaterConfig::GetStr(int row) {
    if (!ValidStr(row)) return {};
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    t.SetUp();
    StrKey& k = t.strs[row];
    if (!k.cached) {
        wchar_t buffer[kLength] = {};
        t.ini.GetPrivateProfileString(kSection, k.key, L"", buffer, kLength, t.path.c_str());
        k.cached = std::wstring(buffer);
    }
    return *k.cached;
}

int UpdaterConfig::SetStr(int row, const std::wstring& text) {
    if (!ValidStr(row)) return 1;
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    t.SetUp();
    StrKey& k = t.strs[row];
    t.ini.WritePrivateProfileString(kSection, k.key, text.c_str(), t.path.c_str());
    // Cut as a later read into the 256-character buffer would be, leaving room for the terminator.
    // The file is given the full text.
    k.cached = text.substr(0, kLength - 1);
    return 1;
}

int UpdaterConfig::GetInt(int row) {
    if (row != kUpdateState) return 0;
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    t.SetUp();
    IntKey& k = t.ints[row];
    if (k.cached >= 0) return k.cached;
    int v = (int)t.ini.GetPrivateProfileInt(kSection, k.key, k.defaultValue, t.path.c_str());
    // A 13 in the file is read as 0; the file itself is left unchanged.
    if (v < k.minimum || v > k.maximum) v = k.defaultValue;
    k.cached = v;
    return v;
}

int UpdaterConfig::SetInt(int row, int value) {
    if (row != kUpdateState) return 0;
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    t.SetUp();
    bool ok = t.ini.WritePrivateProfileInt(kSection, t.ints[row].key, value, t.path.c_str());
    // After a failed write, readers still get the earlier value, which is how step 10's report can
    // meet an old state.
    if (ok) t.ints[row].cached = value;
    return ok ? 1 : 0;
}

}  // namespace updater
