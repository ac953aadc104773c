// Conversion between wide text and the ANSI code page, and the JSON string
// body of a text, into one reusable buffer owned by the converter. Results
// stay valid until the next conversion on the same converter, Free, or its
// destruction. One converter per thread.
#pragma once

#include <sstream>
#include <string>

class CWCharConverter {
public:
    static constexpr unsigned MinAllocSize = 128;
    static constexpr unsigned AutoFreeThreshold = 524288;
    static constexpr unsigned CharSize = 1;
    static constexpr unsigned WCharSize = sizeof(wchar_t);

    explicit CWCharConverter(unsigned minimumSize = MinAllocSize);
    // A copy takes the settings; it starts without a buffer of its own.
    CWCharConverter(const CWCharConverter& other);
    CWCharConverter& operator=(const CWCharConverter& other);
    virtual ~CWCharConverter();

    // Null input gives null, length 0 an empty text.
    const char* ToA(const wchar_t* text, unsigned length);
    const char* ToA(const wchar_t* text);
    const char* ToA(const std::wstring& text);
    const char* ToA(const std::wostringstream& stream);

    const wchar_t* ToW(const char* text, unsigned length);
    const wchar_t* ToW(const char* text);
    const wchar_t* ToW(const std::string& text);
    const wchar_t* ToW(const std::ostringstream& stream);

    // Pure-ASCII JSON string body, without the surrounding quotes. The
    // narrow forms read their text in the ANSI code page first.
    const char* ToJsonEscape(const wchar_t* text, unsigned length);
    const char* ToJsonEscape(const wchar_t* text);
    const char* ToJsonEscape(const std::wstring& text);
    const char* ToJsonEscape(const std::wostringstream& stream);
    const char* ToJsonEscape(const char* text);
    const char* ToJsonEscape(const std::string& text);
    const char* ToJsonEscape(const std::ostringstream& stream);

    void From(std::string& out, const wchar_t* text);
    void From(std::string& out, const wchar_t* text, unsigned length);
    void From(std::string& out, const std::wstring& text);
    void From(std::string& out, const std::wostringstream& stream);
    void From(std::wstring& out, const char* text);
    void From(std::wstring& out, const char* text, unsigned length);
    void From(std::wstring& out, const std::string& text);
    void From(std::wstring& out, const std::ostringstream& stream);

    void JsonEscape(std::string& out, const std::wstring& text);
    void JsonEscape(std::string& out, const std::string& text);

    unsigned GetCharCount() const { return m_charCount; }
    unsigned GetByteCount() const { return m_byteCount; }
    // Buffer size in bytes, 0 without a buffer.
    unsigned GetBufferSize() const { return m_bufferSize; }
    void FillZero();
    void EnableAutoFreeThreshold(bool enable) { m_autoFree = enable; }
    void Free();

private:
    // Makes the buffer hold at least n bytes.
    void Alloc(unsigned n);

    const wchar_t* m_wideNull = nullptr;
    const char* m_narrowNull = nullptr;
    const wchar_t* m_wideEmpty = L"";
    const char* m_narrowEmpty = "";
    bool m_autoFree = true;
    const void* m_source = nullptr;
    char* m_buffer = nullptr;
    unsigned m_charCount = 0;
    unsigned m_byteCount = 0;
    unsigned m_bufferSize = 0;
    unsigned m_minimumSize = MinAllocSize;
};
