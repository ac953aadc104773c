// Internal to the stand-in: stored values, the provider's column types, and
// the conversions between them and the consumer's bound buffers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oslayer/oledb.h"

namespace oslayer::sqlce {

struct Value {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // UTF-8 text or blob

    static Value FromColumn(sqlite3_stmt* statement, int column);
};

struct ColumnType {
    DBTYPE type = DBTYPE_WSTR;
    DBLENGTH size = 1;
    BYTE precision = 0;
    BYTE scale = 0;
    bool fixedLength = false;  // nchar and binary values are padded to the size
    bool isLong = false;
};

// The provider's type for a declared column type ("nchar(32)", "bigint",
// "int IDENTITY(1,1)"); none for a type the provider does not know.
std::optional<ColumnType> TypeFromDeclaration(std::wstring_view declared);

bool IsSupportedBindingType(DBTYPE type);

// Writes the value into the consumer's row through one binding (the value,
// length and status parts it asks for) and returns the status.
DBSTATUS WriteValue(const Value& value, const ColumnType& column, const DBBINDING& binding, BYTE* row);

// Reads one parameter through its binding; the status tells whether it could.
DBSTATUS ReadParameter(const DBBINDING& binding, const BYTE* buffer, Value& out);

int BindValue(sqlite3_stmt* statement, int index, const Value& value);

// "YYYY-MM-DD[ HH:MM[:SS[.fff]]]", '/' also between the date parts, 'T'
// also between date and time.
bool ParseDateTime(std::string_view text, DBTIMESTAMP& out);
std::string FormatDateTime(const DBTIMESTAMP& ts);
bool IsValidTimestamp(const DBTIMESTAMP& ts);
// Days since 1970-01-01 of a calendar date.
int64_t DaysFromCivil(int year, unsigned month, unsigned day);

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", braces allowed when reading.
bool ParseGuidText(std::string_view text, GUID& out);
std::string FormatGuidText(const GUID& guid);

}  // namespace oslayer::sqlce
