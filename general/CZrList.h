// Insertion-ordered dictionary from a text key to an opaque value and a type
// tag. No lock: the owner fills it before other threads read it.
#pragma once

#include <map>
#include <memory>
#include <string>

class CZrList {
public:
    CZrList() = default;
    // A copy shares the values; a handle is closed when the last list that
    // holds it is cleared.
    CZrList(const CZrList& other);
    CZrList& operator=(const CZrList& other);
    ~CZrList();

    // A present key changes nothing. Returns 0.
    int Insert(const char* key, void* value, int type);
    int Insert(const wchar_t* key, void* value, int type);

    void* GetValue(const char* key) const;
    void* GetValue(const wchar_t* key) const;
    void* GetValue(int position) const;
    // Owned by the list; null when absent.
    const char* GetKey(int position) const;
    int GetTypeName(int position) const;
    int GetTypeName(const char* key) const;
    int GetTypeName(const wchar_t* key) const;

    int Size() const;
    // New array of the values in position order (delete[] by the caller);
    // null for an empty list.
    void** ToArray() const;

    // Renumbers the rest from 0; the removed value is left alone. Returns 1.
    int Remove(const char* key);
    int Remove(const wchar_t* key);
    int Remove(int position);

    // Closes the values that were open kernel handles of the platform layer
    // when inserted (event handles, message queues); other values are the
    // owner's to release.
    void Clear();

private:
    struct Token {
        void* handle = nullptr;
        int type = 0;
        bool armed = false;
        ~Token();
    };

    bool Consistent() const;

    std::map<std::string, void*> m_values;
    std::map<int, std::string> m_keys;
    std::map<int, int> m_types;
    std::map<std::string, std::shared_ptr<Token>> m_owned;
};
