// The one wide formatter of the system, with the meanings Windows gives a
// wide format: %s wide, %S narrow, %c wide, %C narrow, %I64d 64-bit, %ld 32-bit.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "text/codepage_internal.h"

namespace oslayer::text {
namespace {

// Widths and precisions beyond this are taken as a broken format, so a bad
// format cannot ask for gigabytes.
constexpr int kMaxField = 100000;
// wsprintf writes at most this many characters with the terminator, as on Windows.
constexpr size_t kWsprintfLimit = 1024;

// Turns a wide format and its arguments into text appended to a std::wstring, which the exported
// functions return, copy into the caller's buffer or only measure. FormatCore walks the format
// once, collects flags, width, precision and size of each conversion in a Spec, then takes the
// matching argument from the va_list and hands both to an Append helper. Arguments must be taken
// in format order with the right type, since nothing can check them. FormatTo runs that walk on a
// copy of the caller's va_list, and a false result means the format was null or held an oversized
// field.
enum class Size { None, Short, Char, Long, LongLong, Int64, Int32, PtrSize, Wide, LongDouble };

// A width or precision of -1 means the format gave none, which differs from 0: "%.0f" asks for no
// decimals, while "%f" leaves snprintf its default of six.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    Size size = Size::None;
};

// Rebuilds the parsed conversion as a narrow printf spec, because the numbers are rendered by
// snprintf. Integers are widened to 64 bits beforehand and so pass "ll" whatever size letters were
// written: "%08lx" becomes "%08llx".
std::string NarrowSpec(const Spec& s, const char* length, char conv) {
    std::string f = "%";
    if (s.left) f += '-';
    if (s.plus) f += '+';
    if (s.space) f += ' ';
    if (s.alt) f += '#';
    if (s.zero) f += '0';
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0) f += '.' + std::to_string(s.precision);
    f += length;
    f += conv;
    return f;
}

// T has to match the conversion in `spec` exactly, long long for "ll" and double for the floating
// ones, as snprintf reads it as a variadic argument.
template <class T>
void AppendPrintf(std::wstring& out, const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n <= 0) return;
    if ((size_t)n < sizeof small) {
        for (int i = 0; i < n; ++i) out.push_back((wchar_t)(unsigned char)small[i]);
        return;
    }
    // snprintf returned the full length, so a second pass with room for n characters and the
    // terminator yields the whole text, as for a width of 500.
    std::string buf((size_t)n + 1, '\0');
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
    for (int i = 0; i < n; ++i) out.push_back((wchar_t)(unsigned char)buf[i]);
}

// "%d" and "%u" without flags, width or precision: the common case, done
// without going through snprintf.
bool Plain(const Spec& s) { return !s.left && !s.plus && !s.space && !s.alt && !s.zero && s.width < 0 && s.precision < 0; }

// Takes the magnitude and the sign apart. Digits come out lowest first and are reversed at the
// end, the sign with them: 120 is stored as 0, 2, 1. The largest 64-bit value has 20 digits, so 24
// places hold it with its sign.
void AppendDecimal(std::wstring& out, unsigned long long value, bool negative) {
    wchar_t digits[24];
    int n = 0;
    do {
        digits[n++] = (wchar_t)(L'0' + value % 10);
        value /= 10;
    } while (value);
    if (negative) digits[n++] = L'-';
    std::reverse(digits, digits + n);
    out.append(digits, (size_t)n);
}

// Pads to the width but never cuts: "ab" in width 5 gets three fill characters, "abcdef" none.
// Zeros fill only on the left; with '-' the fill is always blanks, because trailing zeros would
// alter the text.
void AppendPadded(std::wstring& out, const Spec& s, const wchar_t* text, size_t len) {
    size_t width = s.width > 0 ? (size_t)s.width : 0;
    size_t pad = width > len ? width - len : 0;
    if (pad == 0) {
        out.append(text, len);
        return;
    }
    if (!s.left) out.append(pad, s.zero ? L'0' : L' ');
    out.append(text, len);
    if (s.left) out.append(pad, L' ');
}

void AppendWideString(std::wstring& out, const Spec& s, const wchar_t* str) {
    if (!str) str = L"(null)";
    // With a precision the scan stops after that many characters, so the argument of "%.4s" needs
    // no terminator if it holds at least four.
    size_t len = s.precision >= 0 ? wcsnlen(str, (size_t)s.precision) : std::wcslen(str);
    AppendPadded(out, s, str, len);
}

void AppendNarrowString(std::wstring& out, const Spec& s, const char* str) {
    if (!str) str = "(null)";
    // Each character takes at least one byte, so a precision also bounds the bytes read.
    size_t bytes = s.precision >= 0 ? strnlen(str, (size_t)s.precision) : std::strlen(str);
    std::wstring wide = ToWide(std::string_view(str, bytes), CP_ACP);
    if (s.precision >= 0 && wide.size() > (size_t)s.precision) wide.resize((size_t)s.precision);
    AppendPadded(out, s, wide.data(), wide.size());
}

void AppendNarrowChar(std::wstring& out, const Spec& s, char c) {
    std::wstring wide = ToWide(std::string_view(&c, 1), CP_ACP);
    AppendPadded(out, s, wide.data(), wide.size());
}

// Reads the next integer argument as the size letters ask, widened to 64 bits.
long long SignedArg(va_list* ap, Size size) {
    switch (size) {
        // Small types reach a variadic call promoted to int, so they are read as int and then cut:
        // 65537 under "%hd" gives 1.
        case Size::Short: return (short)va_arg(*ap, int);
        case Size::Char: return (signed char)va_arg(*ap, int);
        case Size::LongLong:
        case Size::Int64: return va_arg(*ap, long long);
        case Size::PtrSize: return (long long)va_arg(*ap, intptr_t);
        default: return va_arg(*ap, int);  // %d, %ld and %I32d are 32-bit, as on the terminal
    }
}

unsigned long long UnsignedArg(va_list* ap, Size size) {
    switch (size) {
        case Size::Short: return (unsigned short)va_arg(*ap, unsigned int);
        case Size::Char: return (unsigned char)va_arg(*ap, unsigned int);
        case Size::LongLong:
        case Size::Int64: return va_arg(*ap, unsigned long long);
        case Size::PtrSize: return (unsigned long long)va_arg(*ap, uintptr_t);
        // Reading 32 bits before widening keeps the sign from spreading: -1 under "%x" prints
        // ffffffff, not sixteen digits.
        default: return va_arg(*ap, unsigned int);
    }
}

// Parses a decimal field; false when it passes `limit`.
bool ReadNumber(const wchar_t*& p, int& value, long long limit) {
    // The limit is tested after each digit, so v never grows past ten times the limit plus nine
    // and cannot overflow. With no digit at all the value is 0 and the call succeeds, which makes
    // "%.f" mean precision 0.
    long long v = 0;
    while (*p >= L'0' && *p <= L'9') {
        v = v * 10 + (*p - L'0');
        if (v > limit) return false;
        ++p;
    }
    value = (int)v;
    return true;
}

// Formats into `out`; false on a format it refuses (an oversized field).
bool FormatCore(std::wstring& out, const wchar_t* format, va_list* ap) {
    if (!format) return false;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            // One pass to the next '%' or the end; the literal runs are short.
            const wchar_t* next = p + 1;
            while (*next && *next != L'%') ++next;
            out.append(p, (size_t)(next - p));
            p = next;
            continue;
        }
        // `start` keeps the position of the '%', so an unfinished or unknown conversion can be
        // copied out as written.
        const wchar_t* start = p++;
        if (*p == L'%') {
            out.push_back(L'%');
            ++p;
            continue;
        }
        Spec s;
        // Flags may come in any order and repeat. A '0' met here is a flag, not part of the width:
        // "%08d" sets zero and leaves 8 to be read as the width.
        for (;; ++p) {
            if (*p == L'-') s.left = true;
            else if (*p == L'+') s.plus = true;
            else if (*p == L' ') s.space = true;
            else if (*p == L'#') s.alt = true;
            else if (*p == L'0') s.zero = true;
            else break;
        }
        if (*p == L'*') {
            int w = va_arg(*ap, int);
            ++p;
            // A negative width argument means left alignment in its absolute value: -6 acts like
            // "%-6d". INT32_MIN has no positive counterpart, so it is mapped just past the limit
            // and refused by the next test.
            if (w < 0) {
                s.left = true;
                w = w == INT32_MIN ? kMaxField + 1 : -w;
            }
            if (w > kMaxField) return false;
            s.width = w;
        } else if (*p >= L'0' && *p <= L'9') {
            if (!ReadNumber(p, s.width, kMaxField)) return false;
        }
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                int prec = va_arg(*ap, int);
                ++p;
                // A negative precision argument counts as no precision at all, unlike a width,
                // where the sign has a meaning.
                s.precision = prec < 0 ? -1 : prec;
            } else {
                s.precision = 0;
                if (!ReadNumber(p, s.precision, INT32_MAX)) return false;
            }
        }
        if (*p == L'h') {
            ++p;
            s.size = Size::Short;
            if (*p == L'h') { ++p; s.size = Size::Char; }
        } else if (*p == L'l') {
            ++p;
            s.size = Size::Long;
            if (*p == L'l') { ++p; s.size = Size::LongLong; }
        } else if (*p == L'w') {
            ++p;
            s.size = Size::Wide;
        } else if (*p == L'L') {
            ++p;
            s.size = Size::LongDouble;
        } else if (*p == L'q') {
            ++p;
            s.size = Size::Int64;
        } else if (*p == L'z' || *p == L'j' || *p == L't') {
            ++p;
            s.size = Size::PtrSize;
        } else if (*p == L'I') {
            // The && chain stops at the first mismatch, so a format ending right after 'I' is not
            // read past its terminator. Without 64 or 32 behind it, 'I' alone means pointer size.
            if (p[1] == L'6' && p[2] == L'4') { p += 3; s.size = Size::Int64; }
            else if (p[1] == L'3' && p[2] == L'2') { p += 3; s.size = Size::Int32; }
            else { ++p; s.size = Size::PtrSize; }
        }
        wchar_t conv = *p;
        if (conv == 0) {
            out.append(start);  // a format cut short is shown as written
            break;
        }
        ++p;
        // Numeric precision is bounded like the width; a string's only limits reading.
        bool numeric = conv != L's' && conv != L'S' && conv != L'c' && conv != L'C';
        if (numeric && s.precision > kMaxField) return false;
        switch (conv) {
            case L'd':
            case L'i': {
                long long v = SignedArg(ap, s.size);
                if (Plain(s)) {
                    // Negating in unsigned arithmetic also works for the lowest 64-bit value,
                    // whose magnitude does not fit a long long.
                    AppendDecimal(out, v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v, v < 0);
                    break;
                }
                AppendPrintf(out, NarrowSpec(s, "ll", 'd'), v);
                break;
            }
            case L'u':
            case L'o':
            case L'x':
            case L'X': {
                Spec n = s;
                // A sign flag means nothing for an unsigned value, and clearing it lets "%+u" take
                // the short path too.
                n.plus = n.space = false;
                unsigned long long v = UnsignedArg(ap, s.size);
                if (conv == L'u' && Plain(n)) {
                    AppendDecimal(out, v, false);
                    break;
                }
                AppendPrintf(out, NarrowSpec(n, "ll", (char)conv), v);
                break;
            }
            case L'p': {
                uintptr_t v = (uintptr_t)va_arg(*ap, void*);
                wchar_t digits[24];
                // Values that fit 32 bits show eight digits and larger ones sixteen: 0x1234 prints
                // as 00001234.
                std::swprintf(digits, 24, v > 0xFFFFFFFFu ? L"%016llX" : L"%08llX", (unsigned long long)v);
                Spec n = s;
                // The digits are already zero-filled, so a wider field is padded with blanks even
                // under the '0' flag.
                n.zero = false;
                AppendPadded(out, n, digits, std::wcslen(digits));
                break;
            }
            case L'e':
            case L'E':
            case L'f':
            case L'F':
            case L'g':
            case L'G':
            case L'a':
            case L'A': {
                // long double is double on the terminal, so callers pass doubles.
                AppendPrintf(out, NarrowSpec(s, "", (char)conv), va_arg(*ap, double));
                break;
            }
            case L'c':
            case L'C': {
                // The letter sets the default and the size letters override it: 'C' is narrow
                // unless 'l' or 'w' precedes it, 'c' is wide unless 'h' or 'hh' does. The strings
                // below follow the same rule.
                bool narrow = conv == L'C' ? (s.size != Size::Long && s.size != Size::Wide)
                                           : (s.size == Size::Short || s.size == Size::Char);
                if (narrow) {
                    AppendNarrowChar(out, s, (char)va_arg(*ap, int));
                } else {
                    wchar_t c = (wchar_t)va_arg(*ap, wint_t);
                    AppendPadded(out, s, &c, 1);
                }
                break;
            }
            case L's':
            case L'S': {
                bool narrow = conv == L'S' ? (s.size != Size::Long && s.size != Size::Wide)
                                           : (s.size == Size::Short || s.size == Size::Char);
                if (narrow) AppendNarrowString(out, s, va_arg(*ap, const char*));
                else AppendWideString(out, s, va_arg(*ap, const wchar_t*));
                break;
            }
            case L'n':
                // Writing through an argument is never honoured.
                (void)va_arg(*ap, void*);
                break;
            default:
                out.append(start, (size_t)(p - start));  // unknown conversions are shown as written
                break;
        }
    }
    return true;
}

bool FormatTo(std::wstring& out, const wchar_t* format, va_list args) {
    va_list copy;
    // A va_list parameter may be an array type that decays to a pointer, so &args would not have
    // the type FormatCore expects. The copy is a true va_list, and the helpers advance it through
    // its address.
    va_copy(copy, args);
    bool ok = FormatCore(out, format, &copy);
    va_end(copy);
    return ok;
}

}  // namespace

// Appends behind what `out` already holds. On false, text produced before the refused field stays
// there.
bool VFormatTo(std::wstring& out, const wchar_t* format, va_list args) { return FormatTo(out, format, args); }

// Drops the success flag: a null format gives an empty string, and "ab%200000d" gives "ab".
std::wstring VFormat(const wchar_t* format, va_list args) {
    std::wstring out;
    FormatTo(out, format, args);
    return out;
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = VFormat(format, args);
    va_end(args);
    return out;
}

}  // namespace oslayer::text

// Returns the length without the terminator, or -1 when the text was cut or refused.
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    std::wstring out;
    bool ok = oslayer::text::FormatTo(out, format, args);
    if (!buffer || count == 0) return -1;
    if (!ok) {
        buffer[0] = 0;
        return -1;
    }
    // A text of exactly `count` characters counts as too long, since the terminator needs a place:
    // with count 4, "abcd" is stored as "abc" and -1 returned.
    if (out.size() >= count) {
        std::wmemcpy(buffer, out.data(), count - 1);
        buffer[count - 1] = 0;
        return -1;
    }
    std::wmemcpy(buffer, out.data(), out.size());
    buffer[out.size()] = 0;
    return (int)out.size();
}

int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// No size is passed, so the caller's buffer must hold the whole text and its terminator, up to
// 1024 characters. A longer text is cut to 1023 and that length returned; a refused format returns
// 0, not -1.
int wvsprintf(LPWSTR buffer, LPCWSTR format, va_list args) {
    if (!buffer) return 0;
    std::wstring out;
    if (!oslayer::text::FormatTo(out, format, args)) {
        buffer[0] = 0;
        return 0;
    }
    if (out.size() >= oslayer::text::kWsprintfLimit) out.resize(oslayer::text::kWsprintfLimit - 1);
    std::wmemcpy(buffer, out.data(), out.size());
    buffer[out.size()] = 0;
    return (int)out.size();
}

int wsprintf(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintf(buffer, format, args);
    va_end(args);
    return n;
}

// The length excludes the terminator, so a buffer sized from it needs one character more.
int _vscwprintf(const wchar_t* format, va_list args) {
    std::wstring out;
    if (!oslayer::text::FormatTo(out, format, args)) return -1;
    return (int)out.size();
}

int _scwprintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vscwprintf(format, args);
    va_end(args);
    return n;
}
