// Internal to the stand-in: the SQL Server Compact constructs the system uses,
// turned into SQLite's, and the shape of a query's select list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "oslayer/com.h"

namespace oslayer::sqlce {

// The temporary table that stands for information_schema.tables.
inline constexpr const char kTablesView[] = "__sqlce_tables";

enum class TokenKind { Space, Comment, Word, QuotedName, String, Number, Parameter, Punct };

struct Token {
    TokenKind kind;
    size_t begin;
    size_t end;
};

std::vector<Token> Tokenize(std::wstring_view sql);

struct RewrittenSql {
    HRESULT hr = S_OK;  // DB_E_MULTIPLESTATEMENTS for stacked statements
    std::wstring error;
    std::wstring sql;
    bool readsTablesView = false;
};

// DATEDIFF(day, ...) gets its date part quoted, information_schema.tables
// becomes the temporary table, text columns of CREATE TABLE and ALTER TABLE
// ADD collate without regard to case; more than one statement is refused.
RewrittenSql RewriteStatement(std::wstring_view sql);

// The first SELECT's result expressions (aliases removed) and its FROM ...
// part up to ORDER BY, LIMIT or a compound operator. Empty items when the
// statement is not a query that can be read this way.
struct SelectShape {
    std::vector<std::wstring> items;
    std::wstring fromPart;
};
SelectShape ReadSelectShape(std::wstring_view sql);

// A call F(args) spanning the whole expression: F upper-cased and the args
// text; empty name otherwise. Outer parentheses are removed first.
struct CallShape {
    std::wstring name;
    std::wstring args;
    std::wstring literal;  // the single token of a literal expression
    TokenKind literalKind = TokenKind::Space;
    bool negative = false;
};
CallShape ReadCallShape(std::wstring_view expression);

// For CAST(x AS type): the type text, empty when absent.
std::wstring CastTargetType(std::wstring_view args);

}  // namespace oslayer::sqlce
