/*
 * Converts text between wide characters and the ANSI code page, and into JSON escapes, using one
 * owned buffer that the conversions reuse. The overloads taking a length do the work: they size
 * the buffer through Alloc, fill it and record the character and byte counts. The others find the
 * length or convert their input first, while From and JsonEscape copy the result into the caller's
 * string. A returned pointer into the buffer holds only until the next conversion, an assignment
 * to the converter or its destruction.
 */
#include "CWCharConverter.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace {

// Characters above U+FFFF need a surrogate pair: two escapes.
unsigned EscapedSize(const wchar_t* text, unsigned length) {
    // An upper bound, since a plain character counts as 6 but takes one or two. It stops at the
    // first zero, as the writing loop in ToJsonEscape does; the two must agree or the buffer could
    // overflow.
    unsigned size = 0;
    for (unsigned i = 0; i < length && text[i] != L'\0'; ++i)
        size += static_cast<uint32_t>(text[i]) > 0xFFFF ? 12 : 6;
    return size;
}

// Writes six characters and no terminator, and returns the position after them. unit must fit 16
// bits, as only four hex digits are written: 0x0A gives 000A.
char* PutEscape(char* p, unsigned unit) {
    static const char digits[] = "0123456789ABCDEF";
    *p++ = '\\';
    *p++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = digits[(unit >> shift) & 0xF];
    return p;
}

}  // namespace

CWCharConverter::CWCharConverter(unsigned minimumSize) : m_minimumSize(minimumSize) {}

// Only the settings are taken over; a shared buffer would be deleted twice.
CWCharConverter::CWCharConverter(const CWCharConverter& other)
    : m_autoFree(other.m_autoFree), m_minimumSize(other.m_minimumSize) {}

CWCharConverter& CWCharConverter::operator=(const CWCharConverter& other) {
    if (this != &other) {
        // Pointers handed out earlier by this object become invalid here. Assigning to itself
        // leaves everything as it was.
        Free();
        m_autoFree = other.m_autoFree;
        m_minimumSize = other.m_minimumSize;
        m_source = nullptr;
        m_charCount = m_byteCount = 0;
    }
    return *this;
}

CWCharConverter::~CWCharConverter() { Free(); }

// n is in bytes. The old contents are not carried over when the buffer is replaced.
void CWCharConverter::Alloc(unsigned n) {
    if (m_buffer && m_bufferSize >= n) {
        if (n == 0) {
            m_buffer[0] = '\0';
            return;
        }
        // A buffer left large by one big conversion is given back.
        bool shrink = m_autoFree && m_bufferSize >= AutoFreeThreshold && n <= AutoFreeThreshold;
        // Otherwise the larger buffer serves again, which spares an allocation per conversion.
        if (!shrink) return;
    }
    // Freed first, which also resets pointer and size, so a throwing new leaves the object empty
    // but consistent.
    Free();
    unsigned size = std::max(m_minimumSize, n);
    m_buffer = new char[size];
    m_bufferSize = size;
}

void CWCharConverter::Free() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferSize = 0;
}

void CWCharConverter::FillZero() {
    if (m_buffer) std::memset(m_buffer, 0, std::min(m_byteCount, m_bufferSize));
}

// Works in two passes: the first call only measures, the second writes. With an explicit length
// the conversion adds no terminator, so two zero bytes are reserved and set by hand. A failed
// conversion returns an empty text in the buffer.
const char* CWCharConverter::ToA(const wchar_t* text, unsigned length) {
    m_source = text;
    if (!text) return m_narrowNull;
    if (length == 0) return m_narrowEmpty;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes < 0) bytes = 0;
    Alloc(static_cast<unsigned>(bytes) + 2);
    int written = bytes > 0 ? WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), m_buffer, bytes,
                                                  nullptr, nullptr)
                            : 0;
    if (written < 0 || written > bytes) written = 0;
    m_buffer[written] = '\0';
    m_buffer[written + 1] = '\0';
    // Here the characters are the input and the bytes the output; ToW has it the other way round.
    m_charCount = length;
    m_byteCount = static_cast<unsigned>(written);
    return m_buffer;
}

const char* CWCharConverter::ToA(const wchar_t* text) {
    return ToA(text, text ? static_cast<unsigned>(std::wcslen(text)) : 0);
}
// Uses the string's size, so zeros inside it are converted too, while the plain pointer overload
// stops at the first.
const char* CWCharConverter::ToA(const std::wstring& text) {
    return ToA(text.c_str(), static_cast<unsigned>(text.size()));
}
// The temporary string may die after the call, because the result lies in the converter or its
// members.
const char* CWCharConverter::ToA(const std::wostringstream& stream) { return ToA(stream.str()); }

const wchar_t* CWCharConverter::ToW(const char* text, unsigned length) {
    m_source = text;
    if (!text) return m_wideNull;
    if (length == 0) return m_wideEmpty;
    int chars = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (chars < 0) chars = 0;
    // Sized in bytes: 5 characters need 7 * WCharSize with the two terminators.
    Alloc((static_cast<unsigned>(chars) + 2) * WCharSize);
    // An array from new char[] is aligned for wchar_t as well, so the cast holds.
    wchar_t* out = reinterpret_cast<wchar_t*>(m_buffer);
    int written = chars > 0 ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out, chars) : 0;
    if (written < 0 || written > chars) written = 0;
    out[written] = L'\0';
    out[written + 1] = L'\0';
    m_charCount = static_cast<unsigned>(written);
    m_byteCount = length;
    return out;
}

const wchar_t* CWCharConverter::ToW(const char* text) {
    return ToW(text, text ? static_cast<unsigned>(std::strlen(text)) : 0);
}
const wchar_t* CWCharConverter::ToW(const std::string& text) {
    return ToW(text.c_str(), static_cast<unsigned>(text.size()));
}
const wchar_t* CWCharConverter::ToW(const std::ostringstream& stream) { return ToW(stream.str()); }

// Produces pure ASCII without surrounding quotes. Space, control characters and everything above
// 126 become escapes, and the text ends at length or at the first zero.
const char* CWCharConverter::ToJsonEscape(const wchar_t* text, unsigned length) {
    m_source = text;
    if (!text) return m_narrowNull;
    if (length == 0) return m_narrowEmpty;
    Alloc(EscapedSize(text, length) + 2);
    char* p = m_buffer;
    unsigned i = 0;
    for (; i < length && text[i] != L'\0'; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else if (c >= 33 && c <= 126) {
            *p++ = static_cast<char>(c);
        } else if (c <= 0xFFFF) {
            p = PutEscape(p, c);
        } else if (c <= 0x10FFFF) {
            // U+1F600 leaves 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200 give
            // DE00.
            c -= 0x10000;
            p = PutEscape(p, 0xD800 + (c >> 10));
            p = PutEscape(p, 0xDC00 + (c & 0x3FF));
        } else {
            // Beyond the Unicode range there is no valid pair, so the replacement character stands
            // in.
            p = PutEscape(p, 0xFFFD);
        }
    }
    *p = '\0';
    // Characters consumed, which is less than length when a zero ended the text early.
    m_charCount = i;
    m_byteCount = static_cast<unsigned>(p - m_buffer);
    return m_buffer;
}

const char* CWCharConverter::ToJsonEscape(const wchar_t* text) {
    return ToJsonEscape(text, text ? static_cast<unsigned>(std::wcslen(text)) : 0);
}
const char* CWCharConverter::ToJsonEscape(const std::wstring& text) {
    return ToJsonEscape(text.c_str(), static_cast<unsigned>(text.size()));
}
const char* CWCharConverter::ToJsonEscape(const std::wostringstream& stream) {
    return ToJsonEscape(stream.str());
}
const char* CWCharConverter::ToJsonEscape(const char* text) {
    if (!text) {
        m_source = nullptr;
        return m_narrowNull;
    }
    const char* result = ToJsonEscape(oslayer::text::ToWide(text, CP_ACP));
    // The inner call recorded the temporary wide text, which is gone by now, so the caller's
    // pointer is put back.
    m_source = text;
    return result;
}
const char* CWCharConverter::ToJsonEscape(const std::string& text) {
    const char* result = ToJsonEscape(oslayer::text::ToWide(text, CP_ACP));
    m_source = text.c_str();
    return result;
}
const char* CWCharConverter::ToJsonEscape(const std::ostringstream& stream) { return ToJsonEscape(stream.str()); }

void CWCharConverter::From(std::string& out, const wchar_t* text, unsigned length) {
    const char* a = ToA(text, length);
    // Null and empty input return a pointer other than m_buffer and leave the counts of an earlier
    // conversion, so only a result in the buffer may be copied by count. The test of a covers both
    // pointers being null.
    if (a == m_buffer && a) out.assign(a, m_byteCount);
    else out.clear();
}
void CWCharConverter::From(std::string& out, const wchar_t* text) {
    From(out, text, text ? static_cast<unsigned>(std::wcslen(text)) : 0);
}
void CWCharConverter::From(std::string& out, const std::wstring& text) {
    From(out, text.c_str(), static_cast<unsigned>(text.size()));
}
void CWCharConverter::From(std::string& out, const std::wostringstream& stream) { From(out, stream.str()); }

void CWCharConverter::From(std::wstring& out, const char* text, unsigned length) {
    const wchar_t* w = ToW(text, length);
    // Copies by m_charCount, the output length that ToW sets, so zeros inside the text survive.
    if (w && w == reinterpret_cast<const wchar_t*>(m_buffer)) out.assign(w, m_charCount);
    else out.clear();
}
void CWCharConverter::From(std::wstring& out, const char* text) {
    From(out, text, text ? static_cast<unsigned>(std::strlen(text)) : 0);
}
void CWCharConverter::From(std::wstring& out, const std::string& text) {
    From(out, text.c_str(), static_cast<unsigned>(text.size()));
}
void CWCharConverter::From(std::wstring& out, const std::ostringstream& stream) { From(out, stream.str()); }

void CWCharConverter::JsonEscape(std::string& out, const std::wstring& text) {
    const char* e = ToJsonEscape(text);
    // The same buffer test as in From: an empty text clears out instead of copying an earlier
    // result.
    if (e == m_buffer && e) out.assign(e, m_byteCount);
    else out.clear();
}
void CWCharConverter::JsonEscape(std::string& out, const std::string& text) {
    const char* e = ToJsonEscape(text);
    if (e == m_buffer && e) out.assign(e, m_byteCount);
    else out.clear();
}
