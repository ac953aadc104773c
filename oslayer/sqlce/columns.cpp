// The column types a query reports, as the real provider gives them: schema
// code depends on COUNT(...) being a 4-byte and MAX(bigint) an 8-byte integer.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>

#include "sqlce/dialect.h"
#include "sqlce/provider.h"
#include "sqlce/utf.h"

namespace oslayer::sqlce {
namespace {

ColumnType Fixed(DBTYPE type, DBLENGTH size, BYTE precision, BYTE scale = 0) {
    ColumnType t;
    t.type = type;
    t.size = size;
    t.precision = precision;
    t.scale = scale;
    t.fixedLength = true;
    return t;
}

ColumnType Text(DBLENGTH size) {
    ColumnType t;
    t.type = DBTYPE_WSTR;
    // An empty string still reports a width of one, so the column size is never zero.
    t.size = size > 0 ? size : 1;
    return t;
}

// A string is measured between its outer quotes, and a doubled quote counts once: 'it''s' has
// seven characters in the source and gives a size of 4.
std::optional<ColumnType> LiteralType(const CallShape& shape) {
    const std::wstring& literal = shape.literal;
    if (shape.literalKind == TokenKind::String) {
        size_t chars = 0;
        for (size_t i = 1; i + 1 < literal.size(); ++i) {
            if (literal[i] == L'\'' && literal[i + 1] == L'\'') ++i;
            ++chars;
        }
        return Text(chars);
    }
    if (literal.find_first_of(L"eExX") != std::wstring::npos) return Fixed(DBTYPE_R8, 8, 15);
    size_t dot = literal.find(L'.');
    if (dot != std::wstring::npos) {
        // All characters but the dot count as digits. For 12.50 that makes 4 digits and a scale of
        // 2, so the type is NUMERIC(4,2).
        size_t digits = literal.size() - 1;
        BYTE scale = static_cast<BYTE>(std::min<size_t>(literal.size() - dot - 1, DB_NUMERIC_MAX_PRECISION));
        BYTE precision = static_cast<BYTE>(std::min<size_t>(std::max<size_t>(digits, scale), DB_NUMERIC_MAX_PRECISION));
        return Fixed(DBTYPE_NUMERIC, 19, precision, scale);
    }
    // Nine digits reach at most 999999999, which fits 32 bits, so no conversion is needed. Longer
    // literals are compared with their sign applied: 2147483648 becomes I8, but with the negative
    // flag set it is still I4.
    if (literal.size() <= 9) return Fixed(DBTYPE_I4, 4, 10);
    long double value = std::stold(std::wstring(literal));
    if (shape.negative) value = -value;
    if (value >= -2147483648.0L && value <= 2147483647.0L) return Fixed(DBTYPE_I4, 4, 10);
    return Fixed(DBTYPE_I8, 8, 19);
}

// The word must be passed in upper case, since only the text is folded. The character after the
// match must not continue an identifier, so DISTINCTROW does not match DISTINCT.
bool StartsWithWord(const std::wstring& s, size_t at, const wchar_t* word) {
    size_t n = std::wcslen(word);
    if (s.size() < at + n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towupper(s[at + i]) != static_cast<wint_t>(word[i])) return false;
    return s.size() == at + n || !(std::iswalnum(s[at + n]) || s[at + n] == L'_');
}

// The type SQLite declares for the expression when it stands alone in the
// query's FROM part (a column, usually).
std::optional<ColumnType> ProbeType(Connection& c, const std::wstring& expression, const std::wstring& fromPart) {
    std::string sql = WideToUtf8(L"SELECT " + expression + L" " + fromPart);
    sqlite3_stmt* statement = nullptr;
    // The statement is prepared only to read its metadata and is never stepped. An expression that
    // does not compile on its own yields no type rather than an error, which lets the caller fall
    // back.
    if (sqlite3_prepare_v2(c.db(), sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<ColumnType> type;
    if (statement && sqlite3_column_count(statement) == 1) {
        // SQLite gives a declared type only for a direct column reference and null for computed
        // expressions. The text belongs to the statement, so it is converted before the finalize
        // below.
        if (const char* declared = sqlite3_column_decltype(statement, 0))
            type = TypeFromDeclaration(Utf8ToWide(declared));
    }
    sqlite3_finalize(statement);
    return type;
}

// Works from the outside in: a literal is typed from its text, an expression without a function
// name is probed against the FROM part, and known functions have fixed rules. MAX, MIN, SUM and
// AVG take the type of their argument, so MAX(DISTINCT price) ends in a probe of price. No result
// means that DescribeColumns goes on to the values; the depth limit bounds the recursion on nested
// calls.
std::optional<ColumnType> ExpressionType(Connection& c, const std::wstring& expression, const std::wstring& fromPart,
                                         int depth) {
    if (depth > 8) return std::nullopt;
    CallShape shape = ReadCallShape(expression);
    if (!shape.literal.empty()) return LiteralType(shape);
    if (shape.name.empty()) return ProbeType(c, expression, fromPart);
    if (shape.name == L"COUNT") return Fixed(DBTYPE_I4, 4, 10);
    if (shape.name == L"COUNT_BIG") return Fixed(DBTYPE_I8, 8, 19);
    if (shape.name == L"GETDATE") return Fixed(DBTYPE_DBTIMESTAMP, 16, 23, 3);
    if (shape.name == L"DATEDIFF") return Fixed(DBTYPE_I4, 4, 10);
    if (shape.name == L"CAST") return TypeFromDeclaration(CastTargetType(shape.args));
    if (shape.name == L"MAX" || shape.name == L"MIN" || shape.name == L"SUM" || shape.name == L"AVG") {
        std::wstring args = shape.args;
        size_t start = args.find_first_not_of(L" \t\r\n");
        for (const wchar_t* quantifier : {L"DISTINCT", L"ALL"})
            if (start != std::wstring::npos && StartsWithWord(args, start, quantifier))
                args = args.substr(start + std::wcslen(quantifier));
        return ExpressionType(c, args, fromPart, depth + 1);
    }
    return std::nullopt;
}

// The last resort: what the values hold.
ColumnType TypeFromValues(const std::vector<Row>& rows, size_t column) {
    bool text = false, blob = false, real = false, integer = false, wide = false;
    size_t longest = 0;
    for (const Row& row : rows) {
        const Value& v = row[column];
        switch (v.kind) {
            case Value::Kind::Text: {
                text = true;
                size_t chars = 0;
                // Counts characters, not bytes, by skipping UTF-8 continuation bytes: C3 A9 is one
                // character because A9 has the form 10xxxxxx.
                for (unsigned char ch : v.bytes) chars += (ch & 0xC0) != 0x80;
                longest = std::max(longest, chars);
                break;
            }
            case Value::Kind::Blob:
                blob = true;
                longest = std::max(longest, v.bytes.size());
                break;
            case Value::Kind::Real: real = true; break;
            case Value::Kind::Integer:
                integer = true;
                // A single value outside the 32-bit range makes the whole column I8.
                wide = wide || v.integer < INT32_MIN || v.integer > INT32_MAX;
                break;
            default: break;
        }
    }
    if (text) return Text(static_cast<DBLENGTH>(longest));
    if (blob) {
        ColumnType t;
        t.type = DBTYPE_BYTES;
        t.size = static_cast<DBLENGTH>(std::max<size_t>(longest, 1));
        return t;
    }
    if (real) return Fixed(DBTYPE_R8, 8, 15);
    if (integer && wide) return Fixed(DBTYPE_I8, 8, 19);
    return Fixed(DBTYPE_I4, 4, 10);
}

bool DeclaredNotNull(sqlite3_stmt* statement, int column) {
    const char* database = sqlite3_column_database_name(statement, column);
    const char* table = sqlite3_column_table_name(statement, column);
    const char* origin = sqlite3_column_origin_name(statement, column);
    // SQLite returns null names for a result that does not come straight from a table column; such
    // a result counts as nullable.
    if (!database || !table || !origin) return false;
    int notNull = 0;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(statement), database, table, origin, nullptr, nullptr,
                                      &notNull, nullptr, nullptr) != SQLITE_OK)
        return false;
    return notNull != 0;
}

}  // namespace

// Tries three sources for each column, from the most to the least reliable: the declared type, the
// shape of the select item, the values. The statement must not be finalized yet, and each row must
// hold one value per statement column, in the same order.
std::vector<ResultColumn> DescribeColumns(Connection& connection, sqlite3_stmt* statement, const std::wstring& sql,
                                          const std::vector<Row>& rows) {
    int count = sqlite3_column_count(statement);
    std::vector<ResultColumn> columns;
    std::optional<SelectShape> shape;
    for (int i = 0; i < count; ++i) {
        ResultColumn column;
        const char* name = sqlite3_column_name(statement, i);
        column.name = Utf8ToWide(name ? name : "");
        std::optional<ColumnType> type;
        bool notNull = false;
        if (const char* declared = sqlite3_column_decltype(statement, i)) {
            type = TypeFromDeclaration(Utf8ToWide(declared));
            notNull = type && DeclaredNotNull(statement, i);
        }
        if (!type) {
            // The text is parsed at most once, and only when some column has no usable declared
            // type.
            if (!shape) shape = ReadSelectShape(sql);
            // Items are matched to columns by position, which works only when the counts agree.
            // With SELECT * over three columns there is one item for three results, so the values
            // decide instead.
            if (shape->items.size() == static_cast<size_t>(count))
                type = ExpressionType(connection, shape->items[static_cast<size_t>(i)], shape->fromPart, 0);
        }
        if (!type) type = TypeFromValues(rows, static_cast<size_t>(i));
        column.type = *type;
        column.flags = notNull ? 0 : DBCOLUMNFLAGS_ISNULLABLE | DBCOLUMNFLAGS_MAYBENULL;
        if (column.type.fixedLength) column.flags |= DBCOLUMNFLAGS_ISFIXEDLENGTH;
        if (column.type.isLong) column.flags |= DBCOLUMNFLAGS_ISLONG;
        columns.push_back(std::move(column));
    }
    return columns;
}

}  // namespace oslayer::sqlce
