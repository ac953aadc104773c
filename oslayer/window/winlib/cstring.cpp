// CString and the non-inline parts of the COM smart pointers.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "oslayer/comptr.h"
#include "oslayer/cstring.h"
#include "oslayer/process.h"
#include "oslayer/resource.h"
#include "oslayer/text.h"

namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Stops at the terminator or at `max`, whichever comes first, so the text may lack a terminator if
// `max` characters are readable.
size_t BoundedLength(const wchar_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// A null character is ruled out first because wcschr would find the set's own terminator.
bool InSet(wchar_t c, LPCWSTR set) { return set && c && std::wcschr(set, c) != nullptr; }

}  // namespace

CString::CString(LPCWSTR text, int length) {
    // `length` is an upper limit: "abc" with 10 gives "abc". Null text or a length of zero or less
    // leaves the string empty.
    if (text && length > 0) s_.assign(text, BoundedLength(text, static_cast<size_t>(length)));
}

wchar_t CString::GetAt(int index) const {
    // The sign is tested before the cast, which would turn a negative index into a huge one. Out
    // of range reads as a null character.
    return index >= 0 && static_cast<size_t>(index) < s_.size() ? s_[static_cast<size_t>(index)] : L'\0';
}

void CString::SetAt(int index, wchar_t ch) {
    if (index >= 0 && static_cast<size_t>(index) < s_.size()) s_[static_cast<size_t>(index)] = ch;
}

int CString::Compare(LPCWSTR other) const { return Sign(s_.compare(other ? other : L"")); }

// Compares up to the first embedded null, whereas Compare takes in the whole stored text.
int CString::CompareNoCase(LPCWSTR other) const { return Sign(_wcsicmp(s_.c_str(), other ? other : L"")); }

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

// Asks for more than remains and relies on substr to stop at the end: Mid(2) of "abcdef" requests
// 6 characters and gets "cdef".
CString CString::Mid(int start) const { return Mid(start, GetLength()); }

CString CString::Mid(int start, int count) const {
    // The count is not shortened when a negative start moves to 0: Mid(-2, 3) of "abcdef" is
    // "abc".
    if (start < 0) start = 0;
    // substr throws when the start lies beyond the end, so that case returns early.
    if (count <= 0 || static_cast<size_t>(start) >= s_.size()) return CString();
    return CString(s_.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    // Without the limit the subtraction below would wrap around. Right(9) of "abc" gives the whole
    // string.
    const size_t n = std::min(static_cast<size_t>(count), s_.size());
    return CString(s_.substr(s_.size() - n));
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= s_.size()) return -1;
    const size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCWSTR sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length is allowed, unlike in the character search: an empty `sub` is
    // found there, so Find(L"", 3) in "abc" returns 3.
    if (static_cast<size_t>(start) > s_.size()) return -1;
    const size_t at = s_.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
    const size_t at = s_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCWSTR chars) const {
    if (!chars || !*chars) return -1;
    const size_t at = s_.find_first_of(chars);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString& CString::MakeUpper() {
    for (auto& c : s_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : s_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = s_.size();
    while (n > 0 && IsSpace(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
}

// The end is cut first, so that erasing the front has fewer characters to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(wchar_t ch) {
    // Builds a one-character set for the overload below. A null `ch` makes an empty set, which
    // trims nothing.
    const wchar_t set[2] = {ch, L'\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t ch) {
    const wchar_t set[2] = {ch, L'\0'};
    return TrimRight(set);
}

CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }

CString& CString::TrimLeft(LPCWSTR chars) {
    size_t i = 0;
    while (i < s_.size() && InSet(s_[i], chars)) ++i;
    s_.erase(0, i);
    return *this;
}

CString& CString::TrimRight(LPCWSTR chars) {
    size_t n = s_.size();
    while (n > 0 && InSet(s_[n - 1], chars)) --n;
    s_.resize(n);
    return *this;
}

CString& CString::Trim(LPCWSTR chars) { return TrimRight(chars).TrimLeft(chars); }

int CString::Replace(wchar_t from, wchar_t to) {
    int count = 0;
    // Returns 0 even if the character occurs, since nothing would change.
    if (from == to) return 0;
    for (auto& c : s_) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

// Builds the result in `out` in one pass and never searches text it has inserted. Replacing "aa"
// with "a" in "aaa" matches at 0, goes on at 2, copies the remaining "a" and gives "aa" with a
// count of 1. A null `to` deletes the matches.
int CString::Replace(LPCWSTR from, LPCWSTR to) {
    if (!from || !*from) return 0;
    const std::wstring needle(from);
    const std::wstring with(to ? to : L"");
    std::wstring out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        const size_t at = s_.find(needle, pos);
        if (at == std::wstring::npos) break;
        out.append(s_, pos, at - pos);
        out += with;
        pos = at + needle.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(s_, pos, std::wstring::npos);
    s_ = std::move(out);
    return count;
}

int CString::Remove(wchar_t ch) {
    const size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, wchar_t ch) {
    // A negative index inserts at the front, one past the end appends.
    const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), s_.size());
    s_.insert(at, 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCWSTR text) {
    if (!text) return GetLength();
    const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), s_.size());
    s_.insert(at, text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase stops at the end of the string, so a large count deletes the rest. The new length is
    // returned even when nothing was deleted.
    if (count > 0 && static_cast<size_t>(index) < s_.size()) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

// A null format empties the string, while AppendFormatV leaves it unchanged. The text is complete
// before `s_` is assigned, so arguments may point into this string.
void CString::FormatV(LPCWSTR format, va_list args) { s_ = format ? oslayer::text::VFormat(format, args) : std::wstring(); }

void CString::AppendFormatV(LPCWSTR format, va_list args) {
    if (format) s_ += oslayer::text::VFormat(format, args);
}

void CString::Format(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// Grows the string with nulls but never shrinks it. GetBuffer(10) on "ab" makes the length 10
// until ReleaseBuffer cuts it back. The pointer holds until the string is next changed.
LPWSTR CString::GetBuffer(int minLength) {
    const size_t want = minLength > 0 ? static_cast<size_t>(minLength) : 0u;
    if (s_.size() < want) s_.resize(want, L'\0');
    return s_.data();
}

LPWSTR CString::GetBufferSetLength(int length) {
    s_.resize(length > 0 ? static_cast<size_t>(length) : 0u, L'\0');
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first null. The result is capped at the current size, so
    // this can shorten the string but not extend it.
    size_t n = newLength < 0 ? BoundedLength(s_.c_str(), s_.size()) : static_cast<size_t>(newLength);
    s_.resize(std::min(n, s_.size()));
}

// The length is passed, so embedded nulls survive. The caller owns the result and frees it with
// SysFreeString.
BSTR CString::AllocSysString() const { return SysAllocStringLen(s_.data(), static_cast<UINT>(s_.size())); }

BOOL CString::LoadString(UINT id) { return LoadString(GetModuleHandle(nullptr), id); }

BOOL CString::LoadString(HINSTANCE instance, UINT id) {
    LPWSTR text = nullptr;
    // A buffer size of 0 asks for a pointer to the resource text itself, stored in `text`, instead
    // of a copy. That text need not end in a null, so the returned length is used to copy it.
    const int n = ::LoadString(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) {
        // A failed load discards the old contents.
        s_.clear();
        return FALSE;
    }
    s_.assign(text, static_cast<size_t>(n));
    return TRUE;
}

// ---------------------------------------------------------------- CComBSTR / CComVariant

HRESULT CComBSTR::Append(LPCOLESTR text, int length) {
    // Exactly `length` characters are copied, without stopping at a null, so all of them must be
    // readable.
    if (!text || length <= 0) return S_OK;
    const UINT old = Length();
    BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
    if (!joined) return E_OUTOFMEMORY;
    if (old) std::memcpy(joined, m_str, old * sizeof(OLECHAR));
    std::memcpy(joined + old, text, static_cast<size_t>(length) * sizeof(OLECHAR));
    // The old string is freed after both copies, so `text` may point into it, and a failed
    // allocation leaves it intact. Appending "cde" to "ab" allocates 5 and copies the new part to
    // offset 2.
    Empty();
    m_str = joined;
    return S_OK;
}

HRESULT CComBSTR::Append(LPCOLESTR text) { return text ? Append(text, static_cast<int>(std::wcslen(text))) : S_OK; }

bool CComBSTR::operator==(LPCOLESTR text) const {
    const UINT n = Length();
    const size_t m = text ? std::wcslen(text) : 0;
    if (n != m) return false;
    // Null and empty compare equal; the test for 0 keeps null pointers away from wmemcmp.
    return n == 0 || std::wmemcmp(m_str, text, n) == 0;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    // What `dest` held is released first; if that fails, this variant keeps its value.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<void*>(dest), static_cast<const void*>(static_cast<VARIANT*>(this)), sizeof(VARIANT));
    // The bytes were copied without a new reference or string, so ownership has moved. Marking
    // this variant empty keeps it from releasing the same value again.
    vt = VT_EMPTY;
    return S_OK;
}
