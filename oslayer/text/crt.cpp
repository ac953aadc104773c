// The CRT names of the terminal that glibc lacks. Case folding is the "C"
// locale's (ASCII letters only), as on the terminal.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "oslayer/text.h"

namespace {

template <class C>
C AsciiLower(C c) {
    return (c >= 'A' && c <= 'Z') ? (C)(c - 'A' + 'a') : c;
}
template <class C>
C AsciiUpper(C c) {
    return (c >= 'a' && c <= 'z') ? (C)(c - 'a' + 'A') : c;
}

template <class C, class U>
int CompareNoCase(const C* a, const C* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        U ca = (U)AsciiLower(a[i]);
        U cb = (U)AsciiLower(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

// The terminal's long is 32-bit: out-of-range texts saturate there.
long long Saturate32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return v;
}

template <class C>
C* UnsignedToText(unsigned long long v, C* buffer, int radix, bool negative) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    C digits[72];
    int n = 0;
    do {
        int d = (int)(v % (unsigned)radix);
        digits[n++] = (C)(d < 10 ? '0' + d : 'a' + d - 10);
        v /= (unsigned)radix;
    } while (v);
    C* out = buffer;
    if (negative) *out++ = '-';
    while (n) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

// Negative values are signed only in radix 10; other radixes show the bits.
template <class C>
C* SignedToText(long long v, C* buffer, int radix, unsigned long long mask) {
    if (radix == 10 && v < 0) return UnsignedToText<C>(0ull - (unsigned long long)v, buffer, radix, true);
    return UnsignedToText<C>((unsigned long long)v & mask, buffer, radix, false);
}

}  // namespace

long _wtol(const wchar_t* s) { return s ? (long)Saturate32(std::wcstoll(s, nullptr, 10)) : 0; }
int _wtoi(const wchar_t* s) { return s ? (int)Saturate32(std::wcstoll(s, nullptr, 10)) : 0; }
__int64 _wtoi64(const wchar_t* s) { return s ? std::wcstoll(s, nullptr, 10) : 0; }
double _wtof(const wchar_t* s) { return s ? std::wcstod(s, nullptr) : 0.0; }

int _wcsicmp(const wchar_t* a, const wchar_t* b) { return CompareNoCase<wchar_t, uint32_t>(a, b, SIZE_MAX); }
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n) { return CompareNoCase<wchar_t, uint32_t>(a, b, n); }
int _stricmp(const char* a, const char* b) { return CompareNoCase<char, unsigned char>(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, size_t n) { return CompareNoCase<char, unsigned char>(a, b, n); }

wchar_t* _wcslwr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p) *p = AsciiLower(*p);
    return s;
}
wchar_t* _wcsupr(wchar_t* s) {
    for (wchar_t* p = s; p && *p; ++p) *p = AsciiUpper(*p);
    return s;
}
// Released with free(), as on the terminal.
wchar_t* _wcsdup(const wchar_t* s) {
    if (!s) return nullptr;
    size_t n = std::wcslen(s) + 1;
    auto* copy = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    if (copy) std::wmemcpy(copy, s, n);
    return copy;
}

wchar_t* _itow(int value, wchar_t* buffer, int radix) { return SignedToText<wchar_t>(value, buffer, radix, 0xFFFFFFFFull); }
// A long that fits the terminal's 32 bits is shown as the terminal would; wider host values are kept whole.
wchar_t* _ltow(long value, wchar_t* buffer, int radix) {
    bool fits = value >= INT32_MIN && value <= INT32_MAX;
    return SignedToText<wchar_t>(value, buffer, radix, fits ? 0xFFFFFFFFull : ~0ull);
}
wchar_t* _ultow(unsigned long value, wchar_t* buffer, int radix) { return UnsignedToText<wchar_t>(value, buffer, radix, false); }
wchar_t* _i64tow(__int64 value, wchar_t* buffer, int radix) { return SignedToText<wchar_t>(value, buffer, radix, ~0ull); }
char* _itoa(int value, char* buffer, int radix) { return SignedToText<char>(value, buffer, radix, 0xFFFFFFFFull); }
