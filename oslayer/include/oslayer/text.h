// Code pages and wide formatting with Windows meanings.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "oslayer/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_GBK 936u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

// The ANSI code page (CP_ACP, CP_OEMCP) is GBK. A length of -1 means
// zero-terminated (the terminator is counted and written). A size of 0 asks
// for the needed size. Unconvertible characters become '?'.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                        LPCSTR defaultChar, LPBOOL usedDefault);

// Windows-style wide formatting: in a wide format %s is a wide string, %S a
// narrow one (ANSI code page), %c a wide char, %C a narrow one, %I64d/%I64u/
// %I64x 64-bit, %ld 32-bit; also %d %i %u %x %X %o %p %f %e %g %%, flags,
// width, precision and '*'. Every wide format of the system goes through it.
int wsprintf(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintf(LPWSTR buffer, LPCWSTR format, va_list args);
// Writes at most `count` characters; when the result does not fit returns -1
// and the buffer holds the first count-1 characters, terminated.
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
// Number of characters the formatted text needs (without the terminator).
int _scwprintf(const wchar_t* format, ...);
int _vscwprintf(const wchar_t* format, va_list args);

long _wtol(const wchar_t* s);
int _wtoi(const wchar_t* s);
__int64 _wtoi64(const wchar_t* s);
double _wtof(const wchar_t* s);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t n);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
wchar_t* _wcslwr(wchar_t* s);
wchar_t* _wcsupr(wchar_t* s);
wchar_t* _wcsdup(const wchar_t* s);
wchar_t* _itow(int value, wchar_t* buffer, int radix);
wchar_t* _ltow(long value, wchar_t* buffer, int radix);
wchar_t* _ultow(unsigned long value, wchar_t* buffer, int radix);
wchar_t* _i64tow(__int64 value, wchar_t* buffer, int radix);
char* _itoa(int value, char* buffer, int radix);

// Language identifiers (MAKELANGID): the terminal's language is taken from
// TERMINAL_LANGID (decimal, or hexadecimal with 0x), Chinese (PRC) 2052 when
// it is not set.
typedef WORD LANGID;
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();

namespace oslayer::text {
std::wstring Format(const wchar_t* format, ...);
std::wstring VFormat(const wchar_t* format, va_list args);
// Appends to `out`; false when the format is refused (then `out` holds what
// was formatted before the fault).
bool VFormatTo(std::wstring& out, const wchar_t* format, va_list args);
// Whole-string conversions; invalid input bytes become '?' (U+003F).
std::wstring ToWide(std::string_view bytes, UINT codePage);
std::string FromWide(std::wstring_view text, UINT codePage);
// FromWide appended to `out`, for a caller that keeps its buffer.
void AppendFromWide(std::string& out, std::wstring_view text, UINT codePage);
// UTF-16LE at the edges that need it (surrogate pairs above U+FFFF).
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);
}  // namespace oslayer::text
