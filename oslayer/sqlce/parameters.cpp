// Parameters: read from the consumer's buffer through their bindings.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sqlce/utf.h"
#include "sqlce/values.h"

namespace oslayer::sqlce {
namespace {

// Copies the bytes out because an offset in the consumer's buffer need not be aligned for T.
template <class T>
T Get(const BYTE* buffer, DBBYTEOFFSET offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

}  // namespace

// Reads only the parts that dwPart names, the status first because it decides whether the value
// counts at all. BindValue later passes the result to SQLite. On an error status the caller should
// not use out, which may be unfilled.
DBSTATUS ReadParameter(const DBBINDING& b, const BYTE* buffer, Value& out) {
    out = Value{};
    DBSTATUS status = DBSTATUS_S_OK;
    if (b.dwPart & DBPART_STATUS) status = Get<DBSTATUS>(buffer, b.obStatus);
    // A default is treated like a null: out stays a fresh Value{} and the buffer's value is not
    // read.
    if (status == DBSTATUS_S_ISNULL || status == DBSTATUS_S_DEFAULT) return DBSTATUS_S_OK;
    if (status != DBSTATUS_S_OK) return DBSTATUS_E_BADSTATUS;
    if (!(b.dwPart & DBPART_VALUE)) return DBSTATUS_S_OK;
    const BYTE* p = buffer + b.obValue;
    bool hasLength = b.dwPart & DBPART_LENGTH;
    DBLENGTH length = hasLength ? Get<DBLENGTH>(buffer, b.obLength) : 0;
    auto integer = [&](int64_t v) {
        out.kind = Value::Kind::Integer;
        out.integer = v;
    };
    auto real = [&](double v) {
        out.kind = Value::Kind::Real;
        out.real = v;
    };
    switch (b.wType) {
        case DBTYPE_I1: integer(Get<int8_t>(p, 0)); break;
        case DBTYPE_UI1: integer(Get<uint8_t>(p, 0)); break;
        case DBTYPE_I2: integer(Get<int16_t>(p, 0)); break;
        case DBTYPE_UI2: integer(Get<uint16_t>(p, 0)); break;
        case DBTYPE_I4: integer(Get<int32_t>(p, 0)); break;
        case DBTYPE_UI4: integer(Get<uint32_t>(p, 0)); break;
        case DBTYPE_I8: integer(Get<int64_t>(p, 0)); break;
        case DBTYPE_UI8: {
            uint64_t v = Get<uint64_t>(p, 0);
            // SQLite integers are signed 64-bit, so 9223372036854775808 and above are refused
            // instead of turning negative.
            if (v > static_cast<uint64_t>(INT64_MAX)) return DBSTATUS_E_DATAOVERFLOW;
            integer(static_cast<int64_t>(v));
            break;
        }
        // VARIANT_TRUE is -1; any nonzero value is stored as 1.
        case DBTYPE_BOOL: integer(Get<VARIANT_BOOL>(p, 0) != 0 ? 1 : 0); break;
        case DBTYPE_R4: real(Get<float>(p, 0)); break;
        case DBTYPE_R8: real(Get<double>(p, 0)); break;
        // Currency is an integer count of ten-thousandths: 12345 becomes 1.2345.
        case DBTYPE_CY: real(static_cast<double>(Get<int64_t>(p, 0)) / 10000.0); break;
        case DBTYPE_NUMERIC: {
            DB_NUMERIC n = Get<DB_NUMERIC>(p, 0);
            unsigned __int128 m = 0;
            // The lowest byte comes first in val, so the loop runs from the top: val[1] = 0x30 and
            // val[0] = 0x39 give 0x3039, which is 12345.
            for (int i = 15; i >= 0; --i) m = (m << 8) | n.val[i];
            // Whole numbers that fit stay exact integers. Others become a double: 12345 with scale
            // 2 gives 123.45. A sign of 0 means negative.
            if (n.scale == 0 && m <= static_cast<unsigned __int128>(INT64_MAX)) {
                integer(n.sign ? static_cast<int64_t>(m) : -static_cast<int64_t>(m));
            } else {
                long double v = static_cast<long double>(m);
                for (int i = 0; i < n.scale; ++i) v /= 10;
                real(static_cast<double>(n.sign ? v : -v));
            }
            break;
        }
        case DBTYPE_GUID:
            out.kind = Value::Kind::Text;
            out.bytes = FormatGuidText(Get<GUID>(p, 0));
            break;
        case DBTYPE_DBTIMESTAMP: {
            DBTIMESTAMP ts = Get<DBTIMESTAMP>(p, 0);
            if (!IsValidTimestamp(ts)) return DBSTATUS_E_CANTCONVERTVALUE;
            out.kind = Value::Kind::Text;
            out.bytes = FormatDateTime(ts);
            break;
        }
        case DBTYPE_WSTR: {
            // cbMaxLen and the length count bytes, not characters. With a two-byte wchar_t, a
            // length of 7 gives 3 characters. Without a length the text ends at the first null
            // character or when the room is used up.
            size_t room = b.cbMaxLen / sizeof(wchar_t);
            size_t chars = 0;
            if (hasLength) {
                chars = std::min<size_t>(length, b.cbMaxLen) / sizeof(wchar_t);
            } else {
                while (chars < room && Get<wchar_t>(p, chars * sizeof(wchar_t)) != L'\0') ++chars;
            }
            std::wstring text(chars, L'\0');
            std::memcpy(text.data(), p, chars * sizeof(wchar_t));
            out.kind = Value::Kind::Text;
            out.bytes = WideToUtf8(text);
            break;
        }
        case DBTYPE_BYTES: {
            // Clipping to cbMaxLen keeps a larger length from reading past the bound field;
            // without a length the whole field is taken.
            size_t bytes = hasLength ? std::min<size_t>(length, b.cbMaxLen) : b.cbMaxLen;
            out.kind = Value::Kind::Blob;
            out.bytes.assign(reinterpret_cast<const char*>(p), bytes);
            break;
        }
        default: return DBSTATUS_E_BADACCESSOR;
    }
    return DBSTATUS_S_OK;
}

// The index counts from 1, as in SQLite. SQLITE_TRANSIENT makes SQLite copy the bytes, so value
// may be gone before the statement runs. Empty text or an empty blob is bound as empty, not as
// NULL, because data() of an empty string is not a null pointer.
int BindValue(sqlite3_stmt* statement, int index, const Value& value) {
    switch (value.kind) {
        case Value::Kind::Integer: return sqlite3_bind_int64(statement, index, value.integer);
        case Value::Kind::Real: return sqlite3_bind_double(statement, index, value.real);
        case Value::Kind::Text:
            return sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        case Value::Kind::Blob:
            return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        default: return sqlite3_bind_null(statement, index);
    }
}

}  // namespace oslayer::sqlce
