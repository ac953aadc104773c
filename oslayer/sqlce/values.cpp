// Values as SQLite keeps them, the provider's column types, and the
// conversions into the consumer's bound rows.
#include "sqlce/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <type_traits>

#include "sqlce/declared_types.h"
#include "sqlce/utf.h"

namespace oslayer::sqlce {
namespace {

// Outcome of one conversion. WriteValue turns CantConvert and Overflow into the matching DBSTATUS
// codes, so the helpers must keep a value of the wrong kind apart from one that is out of range.
enum class Conv { Ok, CantConvert, Overflow };

// Copies bytes instead of storing through a typed pointer, because the consumer chooses the offset
// and it need not be aligned for T. The number of bytes written follows from T, so the argument
// must already have the exact type the binding expects.
template <class T>
void Put(BYTE* row, DBBYTEOFFSET offset, const T& value) {
    std::memcpy(row + offset, &value, sizeof value);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool ParseDouble(std::string_view text, double& out) {
    text = Trim(text);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text has to be used up, so "12abc" is refused. The words from_chars knows for
    // infinity and NaN do pass, which is why the callers that go on to whole numbers test
    // isfinite.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

Conv ToDouble(const Value& v, double& out) {
    switch (v.kind) {
        // Integers beyond 2^53 may lose their low digits here; ToInt64, ToCurrency and ToNumeric
        // therefore handle the Integer kind themselves before they turn to this function.
        case Value::Kind::Integer: out = static_cast<double>(v.integer); return Conv::Ok;
        case Value::Kind::Real: out = v.real; return Conv::Ok;
        case Value::Kind::Text: return ParseDouble(v.bytes, out) ? Conv::Ok : Conv::CantConvert;
        default: return Conv::CantConvert;
    }
}

// Integers and whole-number text are taken exactly. Other values go through double and lose their
// fraction.
Conv ToInt64(const Value& v, int64_t& out) {
    if (v.kind == Value::Kind::Integer) {
        out = v.integer;
        return Conv::Ok;
    }
    if (v.kind == Value::Kind::Text) {
        std::string_view t = Trim(v.bytes);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // Text such as "1.5" or "1e3" stops the integer parse early and falls through to the
        // double path, giving 1 and 1000.
        if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return Conv::Ok;
        // Digits too many for 64 bits are an overflow at once; going on through double would only
        // blur the value.
        if (ec == std::errc::result_out_of_range) return Conv::Overflow;
    }
    double d = 0;
    Conv c = ToDouble(v, d);
    if (c != Conv::Ok) return c;
    d = std::trunc(d);
    // The upper bound is excluded because 2^63 does not fit in int64_t, while -2^63 does. The test
    // must come before the cast, which is undefined for values out of range, infinity and NaN.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return Conv::Overflow;
    out = static_cast<int64_t>(d);
    return Conv::Ok;
}

// Narrows the result of ToInt64 to T, so each integer width shares its rules for text and
// fractions. 300 for a uint8_t is an Overflow, not 44.
template <class T>
Conv ToInteger(const Value& v, T& out) {
    int64_t wide = 0;
    Conv c = ToInt64(v, wide);
    if (c != Conv::Ok) return c;
    if constexpr (std::is_unsigned_v<T>) {
        // The sign is tested first; a negative number cast to uint64_t would otherwise look like a
        // very large one.
        if (wide < 0 || static_cast<uint64_t>(wide) > std::numeric_limits<T>::max()) return Conv::Overflow;
    } else {
        if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) return Conv::Overflow;
    }
    out = static_cast<T>(wide);
    return Conv::Ok;
}

std::wstring FormatReal(double d) {
    char buffer[64];
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 comes out as "0.3".
    // to_chars writes no terminator, so the string is built from the end pointer.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 15);
    if (ec != std::errc()) return L"0";
    return std::wstring(buffer, end);
}

Conv ToWide(const Value& v, std::wstring& out) {
    switch (v.kind) {
        case Value::Kind::Text: out = Utf8ToWide(v.bytes); return Conv::Ok;
        case Value::Kind::Integer: out = std::to_wstring(v.integer); return Conv::Ok;
        case Value::Kind::Real: out = FormatReal(v.real); return Conv::Ok;
        // Null and blobs have no text form here.
        default: return Conv::CantConvert;
    }
}

// Text may be "true" or "false" in either case, or a number. Any nonzero number is true, so "2.5"
// is true and "0" is false, while "yes" can't be converted.
Conv ToBool(const Value& v, VARIANT_BOOL& out) {
    if (v.kind == Value::Kind::Text) {
        std::string t(Trim(v.bytes));
        // tolower is undefined for negative arguments, and a plain char from UTF-8 text may be
        // negative; hence the unsigned cast.
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == "true") {
            out = VARIANT_TRUE;
            return Conv::Ok;
        }
        if (t == "false") {
            out = VARIANT_FALSE;
            return Conv::Ok;
        }
    }
    double d = 0;
    Conv c = ToDouble(v, d);
    if (c != Conv::Ok) return c;
    out = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return Conv::Ok;
}

// Currency is a 64-bit integer counting ten-thousandths: 12.34 is stored as 123400.
Conv ToCurrency(const Value& v, int64_t& out) {
    if (v.kind == Value::Kind::Integer) {
        // The limits are divided beforehand so that the multiplication below can't overflow.
        if (v.integer > INT64_MAX / 10000 || v.integer < INT64_MIN / 10000) return Conv::Overflow;
        out = v.integer * 10000;
        return Conv::Ok;
    }
    double d = 0;
    Conv c = ToDouble(v, d);
    if (c != Conv::Ok) return c;
    // Rounds to the nearest ten-thousandth, because the double nearest to a decimal such as 12.34
    // may lie slightly below it and truncation would lose a unit.
    long double scaled = std::roundl(static_cast<long double>(d) * 10000.0L);
    if (!std::isfinite(static_cast<double>(scaled)) || scaled < -9.2233720368547758e18L || scaled >= 9.2233720368547758e18L)
        return Conv::Overflow;
    out = static_cast<int64_t>(scaled);
    return Conv::Ok;
}

// Builds sign, scale and a 128-bit magnitude equal to the absolute value times 10^scale.
Conv ToNumeric(const Value& v, BYTE precision, BYTE scale, DB_NUMERIC& out) {
    // A precision of 0 means none was given, and the widest one is used. The scale is then capped
    // so it can't exceed the precision.
    if (precision == 0 || precision > DB_NUMERIC_MAX_PRECISION) precision = DB_NUMERIC_MAX_PRECISION;
    if (scale > precision) scale = precision;
    unsigned __int128 magnitude = 0;
    bool negative = false;
    unsigned __int128 factor = 1;
    for (int i = 0; i < scale; ++i) factor *= 10;
    if (v.kind == Value::Kind::Integer) {
        negative = v.integer < 0;
        // Adding 1 before negating keeps INT64_MIN in range, since its positive counterpart does
        // not exist in int64_t.
        unsigned __int128 m = negative ? static_cast<unsigned __int128>(-(v.integer + 1)) + 1 : v.integer;
        magnitude = m * factor;
    } else {
        double d = 0;
        Conv c = ToDouble(v, d);
        if (c != Conv::Ok) return c;
        if (!std::isfinite(d)) return Conv::Overflow;
        negative = d < 0;
        long double scaled = std::roundl(std::fabs(static_cast<long double>(d)) * static_cast<long double>(factor));
        // Has to precede the cast to an integer, which is undefined once the value does not fit.
        if (scaled >= 1e38L) return Conv::Overflow;
        magnitude = static_cast<unsigned __int128>(scaled);
    }
    // The scaled magnitude may have at most precision digits. With precision 5 and scale 2, 999.99
    // becomes 99999 and passes, while 1000 becomes 100000 and overflows.
    unsigned __int128 limit = 1;
    for (int i = 0; i < precision; ++i) limit *= 10;
    if (magnitude >= limit) return Conv::Overflow;
    out.precision = precision;
    out.scale = scale;
    // In DB_NUMERIC a sign of 1 means positive or zero and 0 means negative.
    out.sign = negative ? 0 : 1;
    // The magnitude is stored low byte first: 123.45 at scale 2 is 12345, or 0x3039, so val[0] is
    // 0x39 and val[1] is 0x30.
    for (int i = 0; i < 16; ++i) out.val[i] = static_cast<BYTE>(magnitude >> (8 * i));
    return Conv::Ok;
}

}  // namespace

// The kind follows the value stored in this row, not the declared column type, since SQLite lets
// the two differ. The bytes are copied because SQLite's pointers last only until the statement
// moves on.
Value Value::FromColumn(sqlite3_stmt* statement, int column) {
    Value v;
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            v.kind = Kind::Integer;
            v.integer = sqlite3_column_int64(statement, column);
            break;
        case SQLITE_FLOAT:
            v.kind = Kind::Real;
            v.real = sqlite3_column_double(statement, column);
            break;
        case SQLITE_TEXT: {
            v.kind = Kind::Text;
            const unsigned char* text = sqlite3_column_text(statement, column);
            // The size is asked for after the text, so it counts the bytes of the UTF-8 form;
            // zeros inside the text are kept.
            v.bytes.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
            break;
        }
        case SQLITE_BLOB: {
            v.kind = Kind::Blob;
            const void* blob = sqlite3_column_blob(statement, column);
            int size = sqlite3_column_bytes(statement, column);
            // SQLite returns a null pointer for an empty blob. The value then stays a Blob with no
            // bytes, which is distinct from Null.
            if (blob && size > 0) v.bytes.assign(static_cast<const char*>(blob), static_cast<size_t>(size));
            break;
        }
        default: break;
    }
    return v;
}

// Reads one word and an optional "(n)" or "(n,m)" right after it, and ignores what follows. In
// "int IDENTITY(1,1)" the second word stands before the parenthesis, so its numbers are not taken
// for a size.
std::optional<ColumnType> TypeFromDeclaration(std::wstring_view declared) {
    size_t i = 0;
    while (i < declared.size() && declared[i] == L' ') ++i;
    std::wstring word;
    while (i < declared.size() && ((declared[i] >= L'a' && declared[i] <= L'z') ||
                                   (declared[i] >= L'A' && declared[i] <= L'Z') || declared[i] == L'_'))
        word.push_back(static_cast<wchar_t>(std::towlower(declared[i++])));
    while (i < declared.size() && declared[i] == L' ') ++i;
    // -1 marks a number that was not given, so an explicit scale of 0 can be told from a missing
    // one.
    long numbers[2] = {-1, -1};
    if (i < declared.size() && declared[i] == L'(') {
        ++i;
        for (int n = 0; n < 2; ++n) {
            while (i < declared.size() && declared[i] == L' ') ++i;
            if (i < declared.size() && declared[i] >= L'0' && declared[i] <= L'9') {
                long value = 0;
                // The bound stops after at most nine significant digits, so value can't overflow a
                // long.
                while (i < declared.size() && declared[i] >= L'0' && declared[i] <= L'9' && value < 100000000)
                    value = value * 10 + (declared[i++] - L'0');
                numbers[n] = value;
            }
            while (i < declared.size() && declared[i] == L' ') ++i;
            if (i < declared.size() && declared[i] == L',') ++i;
            else break;
        }
    }
    for (const DeclaredType& d : kDeclaredTypes) {
        if (word != d.name) continue;
        ColumnType t;
        t.type = d.type;
        t.size = d.size;
        t.precision = d.precision;
        t.scale = d.scale;
        t.fixedLength = d.fixedLength;
        t.isLong = d.sizing == TypeSize::Long;
        // A missing or zero length keeps the size from the table.
        if (d.sizing == TypeSize::Length && numbers[0] > 0) t.size = static_cast<DBLENGTH>(numbers[0]);
        if (d.sizing == TypeSize::Precision) {
            // The precision is settled first because the scale is checked against it. With "(5,7)"
            // the precision becomes 5 and the scale keeps its table value.
            if (numbers[0] > 0 && numbers[0] <= DB_NUMERIC_MAX_PRECISION) t.precision = static_cast<BYTE>(numbers[0]);
            if (numbers[1] >= 0 && numbers[1] <= t.precision) t.scale = static_cast<BYTE>(numbers[1]);
        }
        return t;
    }
    return std::nullopt;
}

// Must list the same types as the switch in WriteValue; a type missing there ends in
// DBSTATUS_E_BADACCESSOR.
bool IsSupportedBindingType(DBTYPE type) {
    switch (type) {
        case DBTYPE_I1: case DBTYPE_UI1: case DBTYPE_I2: case DBTYPE_UI2: case DBTYPE_I4: case DBTYPE_UI4:
        case DBTYPE_I8: case DBTYPE_UI8: case DBTYPE_R4: case DBTYPE_R8: case DBTYPE_CY: case DBTYPE_BOOL:
        case DBTYPE_NUMERIC: case DBTYPE_GUID: case DBTYPE_WSTR: case DBTYPE_BYTES: case DBTYPE_DBTIMESTAMP:
            return true;
        default: return false;
    }
}

// The conversion runs even when the binding does not ask for the value part, so length and status
// still tell what it would give. Each part is written only if dwPart names it.
DBSTATUS WriteValue(const Value& value, const ColumnType& column, const DBBINDING& b, BYTE* row) {
    const bool wantValue = b.dwPart & DBPART_VALUE;
    DBSTATUS status = DBSTATUS_S_OK;
    DBLENGTH length = 0;
    // Finishes every fixed-size type. When a conversion fails, the value bytes in the row are left
    // untouched and the length stays 0.
    auto fixed = [&](auto converted, Conv c) {
        if (c == Conv::CantConvert) status = DBSTATUS_E_CANTCONVERTVALUE;
        else if (c == Conv::Overflow) status = DBSTATUS_E_DATAOVERFLOW;
        else {
            length = sizeof converted;
            if (wantValue) Put(row, b.obValue, converted);
        }
    };

    if (value.kind == Value::Kind::Null) {
        status = DBSTATUS_S_ISNULL;
    } else {
        switch (b.wType) {
            case DBTYPE_I1: { int8_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_UI1: { uint8_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_I2: { int16_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_UI2: { uint16_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_I4: { int32_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_UI4: { uint32_t x = 0; Conv c = ToInteger(value, x); fixed(x, c); break; }
            case DBTYPE_I8: { int64_t x = 0; Conv c = ToInt64(value, x); fixed(x, c); break; }
            case DBTYPE_UI8: {
                int64_t x = 0;
                Conv c = ToInt64(value, x);
                // The value passes through int64_t, so a negative one must be caught before the
                // cast turns it into a large unsigned number.
                if (c == Conv::Ok && x < 0) c = Conv::Overflow;
                fixed(static_cast<uint64_t>(x), c);
                break;
            }
            case DBTYPE_R8: { double x = 0; Conv c = ToDouble(value, x); fixed(x, c); break; }
            case DBTYPE_R4: {
                double x = 0;
                Conv c = ToDouble(value, x);
                // Only finite values too large for a float overflow; infinity and NaN carry over
                // as they are.
                if (c == Conv::Ok && std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max())
                    c = Conv::Overflow;
                fixed(static_cast<float>(x), c);
                break;
            }
            case DBTYPE_CY: { int64_t x = 0; Conv c = ToCurrency(value, x); fixed(x, c); break; }
            case DBTYPE_BOOL: { VARIANT_BOOL x = 0; Conv c = ToBool(value, x); fixed(x, c); break; }
            case DBTYPE_NUMERIC: {
                DB_NUMERIC x{};
                BYTE precision = b.bPrecision ? b.bPrecision : column.precision;
                // The scale is chosen by the binding's precision, not by its own value, because 0
                // is a valid scale. The two numbers thus come from the same source.
                BYTE scale = b.bPrecision ? b.bScale : column.scale;
                Conv c = ToNumeric(value, precision, scale, x);
                fixed(x, c);
                break;
            }
            case DBTYPE_GUID: {
                GUID g{};
                Conv c = Conv::CantConvert;
                if (value.kind == Value::Kind::Text && ParseGuidText(value.bytes, g)) c = Conv::Ok;
                // A blob of exactly the size of a GUID is taken as its memory image, with no
                // reordering of bytes.
                if (value.kind == Value::Kind::Blob && value.bytes.size() == sizeof g) {
                    std::memcpy(&g, value.bytes.data(), sizeof g);
                    c = Conv::Ok;
                }
                fixed(g, c);
                break;
            }
            case DBTYPE_DBTIMESTAMP: {
                DBTIMESTAMP ts{};
                Conv c = value.kind == Value::Kind::Text && ParseDateTime(value.bytes, ts) ? Conv::Ok : Conv::CantConvert;
                fixed(ts, c);
                break;
            }
            case DBTYPE_WSTR: {
                std::wstring text;
                if (ToWide(value, text) != Conv::Ok) {
                    status = DBSTATUS_E_CANTCONVERTVALUE;
                    break;
                }
                // Padding comes before the length is computed, so the blanks count in the length
                // and may themselves be truncated.
                if (column.fixedLength && column.type == DBTYPE_WSTR && text.size() < column.size)
                    text.append(column.size - text.size(), L' ');
                // The length is that of the full text in bytes, without the terminator, even if
                // less is copied; a consumer can see from it how large a buffer it needs.
                length = static_cast<DBLENGTH>(text.size() * sizeof(wchar_t));
                if (wantValue) {
                    size_t room = b.cbMaxLen / sizeof(wchar_t);
                    // One place is kept for the terminator. With a four-byte wchar_t and cbMaxLen
                    // 16, room is 4: "abcde" is stored as "abc" and a zero, the length is 20 and
                    // the status is truncated.
                    size_t copied = room == 0 ? 0 : std::min(text.size(), room - 1);
                    if (room > 0) {
                        std::memcpy(row + b.obValue, text.data(), copied * sizeof(wchar_t));
                        Put(row, b.obValue + copied * sizeof(wchar_t), L'\0');
                    }
                    if (copied < text.size()) status = DBSTATUS_S_TRUNCATED;
                }
                break;
            }
            case DBTYPE_BYTES: {
                if (value.kind != Value::Kind::Blob) {
                    status = DBSTATUS_E_CANTCONVERTVALUE;
                    break;
                }
                length = static_cast<DBLENGTH>(value.bytes.size());
                if (wantValue) {
                    // Binary data gets no terminator, so the whole of cbMaxLen can be used.
                    size_t copied = std::min<size_t>(value.bytes.size(), b.cbMaxLen);
                    std::memcpy(row + b.obValue, value.bytes.data(), copied);
                    if (copied < value.bytes.size()) status = DBSTATUS_S_TRUNCATED;
                }
                break;
            }
            default: status = DBSTATUS_E_BADACCESSOR; break;
        }
    }
    // Written last, since the branches above may still change both. A null value reports length 0.
    if (b.dwPart & DBPART_LENGTH) Put(row, b.obLength, length);
    if (b.dwPart & DBPART_STATUS) Put(row, b.obStatus, status);
    return status;
}

}  // namespace oslayer::sqlce
