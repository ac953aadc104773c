// The one exception that crosses library boundaries: ends an operation with
// a message.
#pragma once

#include <string>

class CZrException {
public:
    CZrException() = default;
    explicit CZrException(const wchar_t* message);
    // Narrow text is read as code page 936.
    explicit CZrException(const char* message);
    CZrException(const CZrException& other) = default;
    CZrException& operator=(const CZrException& other) = default;
    ~CZrException() = default;

    // The text, or "" when there is none.
    const wchar_t* Message() const { return m_message.c_str(); }

private:
    std::wstring m_message;
};
