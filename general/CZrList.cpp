/*
 * Keeps values by key, and keys and type tags by position, in three maps whose positions run from
 * 0 without gaps. A handle that is open at insertion also gets a token shared between copies of
 * the list, and dropping the last reference to it closes the handle. Value lookups by position go
 * through the key, and the wide-text forms convert the key and call the narrow ones.
 */
#include "CZrList.h"

#include <windows.h>
#include <oslayer/handles.h>

#include "CDazovari.h"

namespace {

// Message queues (type 1) have their own close call.
constexpr int kMsgQueueType = 1;

}  // namespace

CZrList::Token::~Token() {
    // A token disarmed by Remove, or whose handle is no longer open, closes nothing.
    if (!armed || !oslayer::IsOpenHandle(handle)) return;
    if (type == kMsgQueueType) CloseMsgQueue(handle);
    else CloseHandle(handle);
}

CZrList::CZrList(const CZrList& other)
    : m_values(other.m_values), m_keys(other.m_keys), m_types(other.m_types), m_owned(other.m_owned) {}

CZrList& CZrList::operator=(const CZrList& other) {
    // Clear would empty the source of a self-assignment before it is copied.
    if (this != &other) {
        Clear();
        m_values = other.m_values;
        m_keys = other.m_keys;
        m_types = other.m_types;
        m_owned = other.m_owned;
    }
    return *this;
}

CZrList::~CZrList() { Clear(); }

// The three maps must grow and shrink together; when their sizes differ, lookups find nothing and
// Insert and Remove change nothing.
bool CZrList::Consistent() const { return m_values.size() == m_keys.size() && m_keys.size() == m_types.size(); }

int CZrList::Insert(const char* key, void* value, int type) {
    if (!key || !Consistent() || m_values.count(key)) return 0;
    // The size is the next free position because Remove closes gaps: after a, b, c lose b, c is at
    // 1 and a new key gets 2.
    int position = static_cast<int>(m_keys.size());
    m_values[key] = value;
    m_keys[position] = key;
    m_types[position] = type;
    // Only handles that are open now are ever closed by the list; other
    // values (heap records) stay their owner's.
    if (value && oslayer::IsOpenHandle(value)) {
        auto token = std::make_shared<Token>();
        token->handle = value;
        token->type = type;
        token->armed = true;
        m_owned[key] = token;
    }
    return 0;
}

int CZrList::Insert(const wchar_t* key, void* value, int type) {
    if (!key) return 0;
    // The converted key lives until the call returns, which is enough since the maps store their
    // own copies.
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

void* CZrList::GetValue(int position) const {
    const char* key = GetKey(position);
    return key ? GetValue(key) : nullptr;
}

const char* CZrList::GetKey(int position) const {
    if (!Consistent()) return nullptr;
    auto it = m_keys.find(position);
    return it == m_keys.end() ? nullptr : it->second.c_str();
}

int CZrList::GetTypeName(int position) const {
    if (!Consistent()) return 0;
    auto it = m_types.find(position);
    return it == m_types.end() ? 0 : it->second;
}

int CZrList::GetTypeName(const char* key) const {
    if (!key || !Consistent()) return 0;
    // Types are stored by position only, so the key's position is searched for first.
    for (const auto& [position, k] : m_keys)
        if (k == key) return GetTypeName(position);
    return 0;
}

int CZrList::GetTypeName(const wchar_t* key) const {
    if (!key) return 0;
    return GetTypeName(CDazovari::WCToString(key).c_str());
}

int CZrList::Size() const { return Consistent() ? static_cast<int>(m_values.size()) : 0; }

void** CZrList::ToArray() const {
    int n = Size();
    if (n == 0) return nullptr;
    void** values = new void*[static_cast<size_t>(n)];
    int i = 0;
    // m_keys is sorted by position, which gives the array its order.
    for (const auto& entry : m_keys) values[i++] = m_values.at(entry.second);
    return values;
}

int CZrList::Remove(const char* key) {
    if (!key || !Consistent() || !m_values.count(key)) return 1;
    std::map<int, std::string> keys;
    std::map<int, int> types;
    int position = 0;
    // Builds new maps without the key, numbering the others from 0 in their old order.
    for (const auto& [old, k] : m_keys) {
        if (k == key) continue;
        keys[position] = k;
        types[position] = m_types[old];
        ++position;
    }
    m_keys.swap(keys);
    m_types.swap(types);
    m_values.erase(key);
    auto owned = m_owned.find(key);
    if (owned != m_owned.end()) {
        // The removed value goes back to the caller, unclosed, unless a copy
        // of the list still holds it.
        if (owned->second.use_count() == 1) owned->second->armed = false;
        m_owned.erase(owned);
    }
    return 1;
}

int CZrList::Remove(const wchar_t* key) {
    if (!key) return 1;
    return Remove(CDazovari::WCToString(key).c_str());
}

int CZrList::Remove(int position) {
    const char* key = GetKey(position);
    if (!key) return 1;
    // GetKey points into m_keys, which Remove rebuilds, so the key is copied first.
    std::string copy = key;
    return Remove(copy.c_str());
}

void CZrList::Clear() {
    // Dropping the tokens closes each handle once its last list lets go.
    m_owned.clear();
    m_values.clear();
    m_keys.clear();
    m_types.clear();
}
