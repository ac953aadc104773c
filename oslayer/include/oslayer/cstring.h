// CString: the wide string class of the window-class library, over
// std::wstring. Positions and counts are in wide characters; out-of-range
// arguments are clamped instead of faulting.
#pragma once

#include <cstdarg>
#include <string>

#include "oslayer/com.h"
#include "oslayer/types.h"

class CString {
public:
    CString() = default;
    CString(LPCWSTR text) : s_(text ? text : L"") {}  // NOLINT: implicit like the original
    CString(const std::wstring& text) : s_(text) {}  // NOLINT
    CString(LPCWSTR text, int length);
    CString(wchar_t ch, int count) : s_(count > 0 ? static_cast<size_t>(count) : 0u, ch) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR text) {
        s_ = text ? text : L"";
        return *this;
    }
    CString& operator=(const std::wstring& text) {
        s_ = text;
        return *this;
    }
    CString& operator=(wchar_t ch) {
        s_.assign(1, ch);
        return *this;
    }

    operator LPCWSTR() const { return s_.c_str(); }  // NOLINT
    LPCWSTR GetString() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    // 0 outside the string.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }
    void SetAt(int index, wchar_t ch);

    CString& operator+=(const CString& other) {
        s_ += other.s_;
        return *this;
    }
    CString& operator+=(LPCWSTR text) {
        if (text) s_ += text;
        return *this;
    }
    CString& operator+=(wchar_t ch) {
        s_ += ch;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, LPCWSTR b) { return CString(a.s_ + (b ? b : L"")); }
    friend CString operator+(LPCWSTR a, const CString& b) { return CString((a ? a : L"") + b.s_); }
    friend CString operator+(const CString& a, wchar_t b) { return CString(a.s_ + b); }
    friend CString operator+(wchar_t a, const CString& b) { return CString(std::wstring(1, a) + b.s_); }

    // Ordinal comparisons (by character code).
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.s_ == (b ? b : L""); }
    friend bool operator==(LPCWSTR a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
    friend bool operator!=(LPCWSTR a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }
    friend bool operator>(const CString& a, const CString& b) { return b.s_ < a.s_; }
    friend bool operator<=(const CString& a, const CString& b) { return !(b.s_ < a.s_); }
    friend bool operator>=(const CString& a, const CString& b) { return !(a.s_ < b.s_); }
    // <0, 0, >0.
    int Compare(LPCWSTR other) const;
    int CompareNoCase(LPCWSTR other) const;

    CString Left(int count) const;
    CString Mid(int start) const;
    CString Mid(int start, int count) const;
    CString Right(int count) const;
    // -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(LPCWSTR sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(LPCWSTR chars) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    // White space (or the given characters) off the ends.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(wchar_t ch);
    CString& TrimLeft(wchar_t ch);
    CString& TrimRight(wchar_t ch);
    CString& Trim(LPCWSTR chars);
    CString& TrimLeft(LPCWSTR chars);
    CString& TrimRight(LPCWSTR chars);
    // Number of replacements.
    int Replace(wchar_t from, wchar_t to);
    int Replace(LPCWSTR from, LPCWSTR to);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, LPCWSTR text);
    int Delete(int index, int count = 1);

    // Windows meanings: %s wide, %S narrow (ANSI code page), %c wide.
    void Format(LPCWSTR format, ...);
    void AppendFormat(LPCWSTR format, ...);
    void FormatV(LPCWSTR format, va_list args);
    void AppendFormatV(LPCWSTR format, va_list args);

    // A writable buffer of at least minLength characters (plus a terminator)
    // holding the current text; ReleaseBuffer takes the length from the
    // terminator (-1) or from newLength.
    LPWSTR GetBuffer(int minLength);
    LPWSTR GetBuffer() { return GetBuffer(GetLength()); }
    LPWSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // A new BSTR with the text; the caller frees it.
    BSTR AllocSysString() const;
    // String `id` of the calling process's module (the executable); FALSE and
    // empty when there is none.
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE instance, UINT id);

private:
    std::wstring s_;
};
