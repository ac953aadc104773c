/*
 * Spreads each entry over three maps: key to value, index to key and index to type, with indexes
 * running from 0 without gaps. A value asked for by index is found through its key, and the
 * wide-character overloads convert the key and pass it on. Lookups and changes first check that
 * the maps agree in size and otherwise act as if the entry were absent. Copies share the stored
 * pointers and a counted family token, which decides who closes the handles at the end.
 */
#include "CZrList.h"

#include <windows.h>

#include "CDazovari.h"

// Sharing m_family raises its count, so neither list closes the handles while the other still
// holds them.
CZrList::CZrList(const CZrList& other)
    : m_values(other.m_values), m_keys(other.m_keys), m_types(other.m_types), m_family(other.m_family) {}

CZrList& CZrList::operator=(const CZrList& other) {
    if (this != &other) {
        // Closes this list's old handles if it was their last holder. Assigning between two copies
        // of one family closes nothing, as the count is then at least two.
        Release();
        m_values = other.m_values;
        m_keys = other.m_keys;
        m_types = other.m_types;
        m_family = other.m_family;
    }
    return *this;
}

CZrList::~CZrList() { Release(); }

bool CZrList::Consistent() const { return m_values.size() == m_keys.size() && m_keys.size() == m_types.size(); }

int CZrList::Insert(const char* key, void* value, ZrEnumListTypeName type) {
    // A duplicate has to be turned away before any map is touched: the value map would keep its
    // size while the other two grew, and the list would no longer be consistent.
    if (!key || !Consistent() || m_values.count(key)) return 0;
    int index = static_cast<int>(m_keys.size());
    m_values[key] = value;
    m_keys[index] = key;
    m_types[index] = type;
    return 0;
}

int CZrList::Insert(const wchar_t* key, void* value, ZrEnumListTypeName type) {
    if (!key) return 0;
    return Insert(CDazovari::WCToString(key).c_str(), value, type);
}

void* CZrList::GetValue(const char* key) const {
    if (!key || !Consistent()) return nullptr;
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : it->second;
}

void* CZrList::GetValue(const wchar_t* key) const {
    if (!key) return nullptr;
    return GetValue(CDazovari::WCToString(key).c_str());
}

void* CZrList::GetValue(int index) const {
    const char* key = GetKey(index);
    return key ? GetValue(key) : nullptr;
}

const char* CZrList::GetKey(int index) const {
    if (!Consistent()) return nullptr;
    auto it = m_keys.find(index);
    return it == m_keys.end() ? nullptr : it->second.c_str();
}

ZrEnumListTypeName CZrList::GetTypeName(int index) const {
    if (!Consistent()) return ZrListNoType;
    auto it = m_types.find(index);
    return it == m_types.end() ? ZrListNoType : it->second;
}

ZrEnumListTypeName CZrList::GetTypeName(const char* key) const {
    if (!key || !Consistent()) return ZrListNoType;
    // Types are stored by index only, so the key's index is searched for one by one.
    for (const auto& [index, k] : m_keys)
        if (k == key) return GetTypeName(index);
    return ZrListNoType;
}

ZrEnumListTypeName CZrList::GetTypeName(const wchar_t* key) const {
    if (!key) return ZrListNoType;
    return GetTypeName(CDazovari::WCToString(key).c_str());
}

int CZrList::Size() const { return Consistent() ? static_cast<int>(m_values.size()) : 0; }

void** CZrList::ToArray() const {
    // An empty list gives an array of length zero, not null, and it too must be released.
    if (m_values.size() != m_keys.size()) return nullptr;
    void** values = new void*[m_keys.size()];
    size_t i = 0;
    for (const auto& entry : m_keys) {
        auto it = m_values.find(entry.second);
        values[i++] = it == m_values.end() ? nullptr : it->second;
    }
    return values;
}

// Builds new index maps without the key, closing the gap that Insert relies on not being there:
// removing b from a 0, b 1, c 2 leaves a 0, c 1.
int CZrList::Remove(const char* key) {
    if (!key || !Consistent() || !m_values.count(key)) return 1;
    std::map<int, std::string> keys;
    std::map<int, ZrEnumListTypeName> types;
    int index = 0;
    for (const auto& [old, k] : m_keys) {
        if (k == key) continue;
        keys[index] = k;
        types[index] = m_types[old];
        ++index;
    }
    m_keys.swap(keys);
    m_types.swap(types);
    m_values.erase(key);
    return 1;
}

int CZrList::Remove(const wchar_t* key) {
    if (!key) return 1;
    return Remove(CDazovari::WCToString(key).c_str());
}

int CZrList::Remove(int index) {
    const char* key = GetKey(index);
    if (!key) return 1;
    // GetKey points into the map that Remove replaces, so the text is copied first.
    std::string copy = key;
    return Remove(copy.c_str());
}

// Called directly, it closes handles without asking whether copies hold them too; Release asks
// first.
void CZrList::Clear() {
    if (Consistent()) {
        for (const auto& [index, key] : m_keys) {
            auto type = m_types.find(index);
            void* value = m_values[key];
            if (type != m_types.end() && type->second == ZrListHandle && value) CloseHandle(value);
        }
    }
    m_values.clear();
    m_keys.clear();
    m_types.clear();
    // This list leaves the family of its earlier copies.
    m_family = std::make_shared<int>(0);
}

// A count of one means no copy is left. Of a list and two copies, the first two to be released
// just forget their entries and the third closes the handles.
void CZrList::Release() {
    if (m_family.use_count() == 1) {
        Clear();
        return;
    }
    m_values.clear();
    m_keys.clear();
    m_types.clear();
    m_family = std::make_shared<int>(0);
}
