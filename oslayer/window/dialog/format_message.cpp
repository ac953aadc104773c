// FormatMessage over texts and module message tables: numbered inserts with
// printf formats, escapes and line widths.
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

#include "oslayer/kernel.h"
#include "oslayer/resource.h"
#include "oslayer/text.h"
#include "window/dialog/resource_table.h"

// The device services own LocalAlloc; these stand in until they are linked
// (both are plain heap blocks, so either pair frees the other's).
typedef HANDLE HLOCAL;
HLOCAL LocalAlloc(UINT flags, size_t bytes);
__attribute__((weak)) HLOCAL LocalAlloc(UINT flags, size_t bytes) {
    // A request for zero bytes still allocates one, so null can only mean failure. The 0x0040 bit
    // selects zeroed memory.
    void* p = (flags & 0x0040u) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}
HLOCAL LocalFree(HLOCAL memory);
__attribute__((weak)) HLOCAL LocalFree(HLOCAL memory) {
    free(memory);
    return nullptr;
}

namespace {

// Counted in characters without the terminator; a longer result fails with
// ERROR_INSUFFICIENT_BUFFER.
constexpr size_t kMaxOutput = 64 * 1024;

// Decides which type va_arg reads and which type the printf call receives; the two must agree.
enum class Kind { Int, Int64, Pointer, Double };

// The kind of argument a printf conversion takes ("d", "I64u", "s", "04x").
bool KindOf(const std::wstring& spec, Kind* kind) {
    // A '*' would take its width from an additional argument, which a single insert number can't
    // supply.
    if (spec.empty() || spec.find(L'*') != std::wstring::npos) return false;
    wchar_t conv = spec.back();
    switch (conv) {
    // Only "I64" and "ll" make the argument 64 bits wide: "ld" still counts as Int.
    case L'd': case L'i': case L'u': case L'x': case L'X': case L'o': case L'c': case L'C':
        *kind = (spec.find(L"I64") != std::wstring::npos || spec.find(L"ll") != std::wstring::npos) ? Kind::Int64
                                                                                                    : Kind::Int;
        return true;
    case L's': case L'S': case L'p':
        *kind = Kind::Pointer;
        return true;
    case L'e': case L'E': case L'f': case L'g': case L'G':
        *kind = Kind::Double;
        return true;
    default:
        return false;
    }
}

// The kind of the insert tells which member is valid.
struct Value {
    long long i = 0;
    double d = 0;
    const void* p = nullptr;
};

struct Insert {
    int number = 0;
    std::wstring spec;  // without the exclamation marks; "s" when absent
    size_t end = 0;     // index after the insert in the template
};

// Reads "%N" or "%N!spec!" at `at` (the '%'); false when it is no insert.
bool ParseInsert(const std::wstring& t, size_t at, Insert* out) {
    size_t i = at + 1;
    // "%0" is not an insert; FormatMessage treats it as the end of the text.
    if (i >= t.size() || t[i] < L'1' || t[i] > L'9') return false;
    int n = t[i++] - L'0';
    // At most two digits belong to the number: "%123" is insert 12 followed by a plain '3'.
    if (i < t.size() && t[i] >= L'0' && t[i] <= L'9') n = n * 10 + (t[i++] - L'0');
    out->number = n;
    out->spec = L"s";
    if (i < t.size() && t[i] == L'!') {
        size_t close = t.find(L'!', i + 1);
        // Without a closing mark the whole is no insert, so the caller drops the '%' and keeps the
        // rest: "%1!d" comes out as "1!d".
        if (close == std::wstring::npos) return false;
        out->spec = t.substr(i + 1, close - i - 1);
        // For "%2!04x!" at index 0 the number is 2, the spec "04x" and the end 7.
        i = close + 1;
    }
    out->end = i;
    return true;
}

// Puts the '%' back before the spec and passes the one member that matches the conversion.
std::wstring FormatOne(const std::wstring& spec, Kind kind, const Value& v) {
    std::wstring format = L"%" + spec;
    switch (kind) {
    case Kind::Int:
        return oslayer::text::Format(format.c_str(), static_cast<int>(v.i));
    case Kind::Int64:
        return oslayer::text::Format(format.c_str(), v.i);
    case Kind::Double:
        return oslayer::text::Format(format.c_str(), v.d);
    case Kind::Pointer:
        // A null string gives empty text, whereas a null under "p" is still printed as a pointer.
        if (!v.p && (spec.back() == L's' || spec.back() == L'S')) return L"";
        return oslayer::text::Format(format.c_str(), v.p);
    }
    return L"";
}

// Breaks lines longer than `width` at their last blank (or hard at the width).
std::wstring Wrap(const std::wstring& text, size_t width) {
    std::wstring out;
    // An index into `out`, not into `text`, because inserted breaks shift the positions.
    size_t lineStart = 0;
    for (wchar_t c : text) {
        out.push_back(c);
        if (c == L'\n') {
            lineStart = out.size();
            continue;
        }
        if (out.size() - lineStart > width) {
            // The search includes the character just added, so a blank that overflows the line
            // becomes the break. With width 5, "ab cdef" overflows at 'e'; the blank at 2 is
            // replaced, giving "ab" and "cdef".
            size_t blank = out.find_last_of(L' ', out.size() - 1);
            // A blank at the very start of the line is not used, as breaking there would leave an
            // empty line.
            if (blank != std::wstring::npos && blank >= lineStart && blank > lineStart) {
                out.replace(blank, 1, L"\r\n");
                lineStart = blank + 2;
            } else {
                // The character that overflowed moves to the new line: width 3 turns "abcd" into
                // "abc" and "d".
                out.insert(out.size() - 1, L"\r\n");
                lineStart = out.size() - 1;
            }
        }
    }
    return out;
}

}  // namespace

// Works in two passes over the template: the first finds the type of each insert and reads the
// arguments, the second builds the text. Returns the length without the terminator, or 0 on
// failure. A text that comes out empty also returns 0, but without setting an error.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                    va_list* args) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LPCWSTR templ = nullptr;
    // A string source takes precedence when both source flags are set.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        templ = static_cast<LPCWSTR>(source);
    } else if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
        templ = oslayer::resource::FindMessage(static_cast<HMODULE>(const_cast<void*>(source)), messageId);
        if (!templ) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
    } else {
        // No message table of the system's own.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    if (!templ) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring t = templ;
    bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    bool argArray = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;

    // The arguments in insert order: a va_list can only be walked once, with
    // the type each insert gives to its argument.
    std::map<int, Value> values;
    std::map<int, Kind> kinds;
    if (!ignoreInserts) {
        int highest = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != L'%') continue;
            Insert ins;
            if (ParseInsert(t, i, &ins)) {
                Kind kind;
                if (!KindOf(ins.spec, &kind)) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                // The first use of a number fixes its kind, so "%1!d! %1!x!" reads a single
                // argument.
                kinds.emplace(ins.number, kind);
                if (ins.number > highest) highest = ins.number;
                // One less, because the loop adds one.
                i = ins.end - 1;
            } else if (i + 1 < t.size()) {
                ++i;  // an escape: its second character is no '%'
            }
        }
        if (highest > 0 && !args) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Numbers the text skips are read too, as a va_list can't jump over an argument. "%1!d!
        // %3" reads an int and two pointers, the unused second one being taken as a pointer.
        for (int n = 1; n <= highest; ++n) {
            auto k = kinds.find(n);
            Kind kind = k == kinds.end() ? Kind::Pointer : k->second;
            Value v;
            if (argArray) {
                DWORD_PTR raw = reinterpret_cast<const DWORD_PTR*>(args)[n - 1];
                // The array holds integers of pointer size, so floating-point inserts are refused
                // in this mode.
                if (kind == Kind::Double) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
                }
                // An Int keeps only the low 32 bits, with their sign: 0xFFFFFFFF becomes -1.
                v.i = kind == Kind::Int ? static_cast<int>(static_cast<DWORD>(raw)) : static_cast<long long>(raw);
                v.p = reinterpret_cast<const void*>(raw);
            } else {
                switch (kind) {
                case Kind::Int: v.i = va_arg(*args, int); break;
                case Kind::Int64: v.i = va_arg(*args, long long); break;
                case Kind::Double: v.d = va_arg(*args, double); break;
                case Kind::Pointer: v.p = va_arg(*args, const void*); break;
                }
            }
            values[n] = v;
        }
    }

    // Zero keeps the text's own line breaks. The full mask turns them into blanks without
    // wrapping, and other values also wrap at that width.
    DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    std::wstring out;
    bool stopped = false;
    for (size_t i = 0; i < t.size() && !stopped; ++i) {
        wchar_t c = t[i];
        if (c != L'%') {
            if (width != 0 && (c == L'\r' || c == L'\n')) {
                // With a width the text's own line breaks count as blanks.
                if (c == L'\r' && i + 1 < t.size() && t[i + 1] == L'\n') ++i;
                out.push_back(L' ');
            } else {
                out.push_back(c);
            }
            continue;
        }
        Insert ins;
        if (ParseInsert(t, i, &ins)) {
            if (ignoreInserts) {
                // The insert is copied unchanged, spec included, while the other escapes are still
                // processed.
                out.append(t, i, ins.end - i);
            } else {
                // The first pass has stored a kind and a value for each insert, since both passes
                // parse in the same way.
                out += FormatOne(ins.spec, kinds[ins.number], values[ins.number]);
            }
            i = ins.end - 1;
            continue;
        }
        if (i + 1 >= t.size()) {
            // A '%' at the very end has nothing to escape and is kept.
            out.push_back(L'%');
            break;
        }
        wchar_t e = t[++i];
        switch (e) {
        // "%0" ends the text, but the first pass has still read the arguments of inserts after it.
        case L'0': stopped = true; break;
        case L'n': out += L"\r\n"; break;
        default: out.push_back(e); break;  // %% % . ! and blank stand for themselves
        }
        if (out.size() > kMaxOutput) break;
    }
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) out = Wrap(out, width);
    if (out.size() > kMaxOutput) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }

    // In this mode `buffer` is really the address of a pointer, which receives a new block that
    // the caller must release with LocalFree. `size` is then a minimum in characters: 10
    // characters with size 0 allocate 11, with size 50 they allocate 50.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t chars = std::max<size_t>(out.size() + 1, size);
        auto* block = static_cast<wchar_t*>(LocalAlloc(0, chars * sizeof(wchar_t)));
        if (!block) return 0;
        std::wmemcpy(block, out.c_str(), out.size() + 1);
        *reinterpret_cast<LPWSTR*>(buffer) = block;
    } else {
        // The terminator must fit too. A buffer that is too small is left untouched, not filled
        // with a shortened text.
        if (out.size() + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::wmemcpy(buffer, out.c_str(), out.size() + 1);
    }
    return static_cast<DWORD>(out.size());
}
