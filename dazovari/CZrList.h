// The older keyed list: text key -> untyped value, with a value type per
// entry, in insertion order. No lock: the owner fills it before other threads
// read it.
#pragma once

#include <map>
#include <memory>
#include <string>

// Chosen by the callers; 0 marks a value that is a system handle.
enum ZrEnumListTypeName {
    ZrListHandle = 0,
    ZrListNoType = 98,  // the answer when there is no such entry
};

class CZrList {
public:
    CZrList() = default;
    CZrList(const CZrList& other);
    CZrList& operator=(const CZrList& other);
    ~CZrList();

    // A present key changes nothing. Returns 0.
    int Insert(const char* key, void* value, ZrEnumListTypeName type);
    int Insert(const wchar_t* key, void* value, ZrEnumListTypeName type);

    // Null when absent.
    void* GetValue(const char* key) const;
    void* GetValue(const wchar_t* key) const;
    void* GetValue(int index) const;
    // Owned by the list; null when absent.
    const char* GetKey(int index) const;
    ZrEnumListTypeName GetTypeName(int index) const;
    ZrEnumListTypeName GetTypeName(const char* key) const;
    ZrEnumListTypeName GetTypeName(const wchar_t* key) const;

    int Size() const;
    // New array of the values in index order (delete[] by the caller); null
    // when the maps disagree.
    void** ToArray() const;

    // Renumbers the rest from 0; the removed value is left alone. Returns 1.
    int Remove(const char* key);
    int Remove(const wchar_t* key);
    int Remove(int index);

    // Closes the non-null values of type 0 as handles, then empties the list.
    void Clear();

private:
    bool Consistent() const;
    // Closes the handles only when no copy of this list still holds them.
    void Release();

    std::map<std::string, void*> m_values;
    std::map<int, std::string> m_keys;
    std::map<int, ZrEnumListTypeName> m_types;
    // Shared by a list and its copies, which hold the same handles.
    std::shared_ptr<int> m_family = std::make_shared<int>(0);
};
