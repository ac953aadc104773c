// The exception of database access: a std::exception carrying one wide
// message (what() carries no text).
#pragma once

#include <exception>
#include <string>

class CDatabaseException : public std::exception {
public:
    // A null text gives an empty message.
    explicit CDatabaseException(const wchar_t* message);
    explicit CDatabaseException(const std::wstring& message);
    // A provider failure, keeping its HRESULT (E_FAIL: a damaged file).
    CDatabaseException(const std::wstring& message, long hr);
    // Narrow text is read in the ANSI code page.
    explicit CDatabaseException(const char* message);
    CDatabaseException(const CDatabaseException& other) = default;
    CDatabaseException& operator=(const CDatabaseException& other) = default;
    ~CDatabaseException() override = default;

    const wchar_t* GetMessage() const { return m_message.c_str(); }
    const char* what() const noexcept override { return ""; }
    // 0 unless the exception came from a provider failure.
    long GetHResult() const { return m_hr; }

private:
    std::wstring m_message;
    long m_hr = 0;
};
