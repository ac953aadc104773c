/*
 * Works on SQL text as a flat list of tokens with parenthesis depths rather than a syntax tree.
 * Tokenize cuts the text, TokenView drops blanks and comments and adds the depth, and every reader
 * below it looks for words and punctuation at a given depth. RewriteStatement collects edits as
 * positions in the original text, sorts them and applies them in one pass, so untouched text is
 * copied through exactly. The Read functions and CastTargetType only take pieces out of a text.
 * TokenView holds a view, so the text it was built from must outlive it.
 */
#include "sqlce/dialect.h"

#include <algorithm>
#include <cwctype>
#include <initializer_list>

#include "oslayer/oledb.h"

namespace oslayer::sqlce {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsWordStart(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c >= 0x80;
}
bool IsWordChar(wchar_t c) { return IsWordStart(c) || IsDigit(c) || c == L'$'; }

// Returns the index just past the closing quote, where i is the opening one. A doubled quote
// belongs to the content, so 'it''s' is one token of seven characters. An unterminated text runs
// to the end of the input.
size_t QuotedEnd(std::wstring_view s, size_t i, wchar_t quote) {
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

// Expects a digit at i, or a point followed by a digit, as Tokenize ensures. "0x1F" and "1.5e-3"
// are each one number.
size_t NumberEnd(std::wstring_view s, size_t i) {
    size_t n = s.size();
    if (s[i] == L'0' && i + 1 < n && (s[i + 1] == L'x' || s[i + 1] == L'X')) {
        i += 2;
        while (i < n && std::iswxdigit(s[i])) ++i;
        return i;
    }
    while (i < n && IsDigit(s[i])) ++i;
    if (i < n && s[i] == L'.') {
        ++i;
        while (i < n && IsDigit(s[i])) ++i;
    }
    if (i < n && (s[i] == L'e' || s[i] == L'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == L'+' || s[j] == L'-')) ++j;
        // The exponent is taken only when a digit follows. In "1e+x" the number ends after the 1,
        // and the e starts a word.
        if (j < n && IsDigit(s[j])) {
            i = j;
            while (i < n && IsDigit(s[i])) ++i;
        }
    }
    return i;
}

// Changes ASCII letters only and ignores the locale, so keyword comparisons give the same result
// everywhere.
std::wstring Upper(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return out;
}

// The significant tokens of a text (no blanks, no comments) with their depth.
class TokenView {
public:
    explicit TokenView(std::wstring_view text) : m_text(text) {
        int depth = 0;
        for (const Token& t : Tokenize(text)) {
            if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
            // The depth falls before a closing parenthesis is stored and rises after an opening
            // one, so a pair shares the depth of its surroundings: in f(a) the depths are 0, 0, 1,
            // 0. The lower bound of 0 keeps a surplus ")" from making later depths negative.
            if (t.kind == TokenKind::Punct && text[t.begin] == L')') depth = std::max(0, depth - 1);
            m_tokens.push_back(t);
            m_depth.push_back(depth);
            if (t.kind == TokenKind::Punct && text[t.begin] == L'(') ++depth;
        }
    }

    size_t size() const { return m_tokens.size(); }
    const Token& at(size_t k) const { return m_tokens[k]; }
    int depth(size_t k) const { return m_depth[k]; }
    std::wstring_view text(size_t k) const { return m_text.substr(at(k).begin, at(k).end - at(k).begin); }
    // The text from token a to token b, both included.
    std::wstring_view span(size_t a, size_t b) const {
        return m_text.substr(at(a).begin, at(b).end - at(a).begin);
    }
    // Past the end this gives Space, a kind that is never kept in the list. Callers can therefore
    // look ahead with k + 1 or k + 2 without a bounds test, as with IsPunct and IsWord; at, text
    // and depth need a valid index.
    TokenKind kind(size_t k) const { return k < size() ? at(k).kind : TokenKind::Space; }

    bool IsPunct(size_t k, wchar_t c) const {
        return k < size() && at(k).kind == TokenKind::Punct && m_text[at(k).begin] == c;
    }
    // The word must be passed in upper case, since only the token is converted. Quoted names never
    // match, so a column called [from] is not taken for the keyword.
    bool IsWord(size_t k, std::wstring_view word) const {
        return k < size() && at(k).kind == TokenKind::Word && Upper(text(k)) == word;
    }
    bool IsAnyWord(size_t k, std::initializer_list<std::wstring_view> words) const {
        for (auto w : words)
            if (IsWord(k, w)) return true;
        return false;
    }
    // A bare or quoted name equal to `name` without regard to case.
    bool IsName(size_t k, std::wstring_view name) const {
        if (k >= size()) return false;
        std::wstring_view t = text(k);
        if (at(k).kind == TokenKind::QuotedName && t.size() >= 2) t = t.substr(1, t.size() - 2);
        else if (at(k).kind != TokenKind::Word) return false;
        return Upper(t) == Upper(name);
    }
    // The closing parenthesis of the one at k, or size() when unmatched.
    size_t Match(size_t k) const {
        // Both halves of a pair carry the same depth, so the first ")" at k's depth is its partner
        // and nested pairs are passed over.
        for (size_t m = k + 1; m < size(); ++m)
            if (IsPunct(m, L')') && depth(m) == depth(k)) return m;
        return size();
    }

private:
    std::wstring_view m_text;
    std::vector<Token> m_tokens;
    std::vector<int> m_depth;
};

struct Edit {
    size_t begin;
    size_t end;
    std::wstring text;
};

bool IsTextType(std::wstring_view word) {
    std::wstring w = Upper(word);
    return w == L"NCHAR" || w == L"NVARCHAR" || w == L"CHAR" || w == L"VARCHAR" || w == L"NTEXT" || w == L"TEXT" ||
           w == L"CHARACTER";
}

// These words end the type name in a column definition, so the walk over a type of several words
// stops before them.
bool IsColumnConstraintWord(const TokenView& v, size_t k) {
    return v.IsAnyWord(k, {L"CONSTRAINT", L"PRIMARY", L"NOT", L"NULL", L"UNIQUE", L"CHECK", L"DEFAULT", L"COLLATE",
                           L"REFERENCES", L"GENERATED", L"AS", L"IDENTITY", L"ROWGUIDCOL"});
}

// One column definition from token a to b (exclusive): a text type without
// a collation of its own gets COLLATE NOCASE after it.
void AddCollation(const TokenView& v, size_t a, size_t b, std::vector<Edit>& edits) {
    // A lone token is a column name without a type, so there is nothing to collate.
    if (a + 1 >= b) return;
    // A definition that starts with one of these is a table constraint, not a column.
    if (v.IsAnyWord(a, {L"CONSTRAINT", L"PRIMARY", L"UNIQUE", L"CHECK", L"FOREIGN"})) return;
    for (size_t m = a; m < b; ++m)
        if (v.IsWord(m, L"COLLATE")) return;
    // Token a is the column name, so the type must be the very next token.
    size_t t = a + 1;
    if (v.kind(t) != TokenKind::Word || !IsTextType(v.text(t))) return;
    // Passes over further type words, as in "character varying (20)", to reach the optional
    // length.
    size_t m = t + 1;
    while (m < b && v.kind(m) == TokenKind::Word && !IsColumnConstraintWord(v, m)) ++m;
    if (m < b && v.IsPunct(m, L'(')) {
        size_t close = v.Match(m);
        if (close >= b) return;
        m = close + 1;
    }
    // An empty range makes this a pure insertion behind the type and its length: "name
    // nvarchar(40) NOT NULL" becomes "name nvarchar(40) COLLATE NOCASE NOT NULL".
    edits.push_back({v.at(m - 1).end, v.at(m - 1).end, L" COLLATE NOCASE"});
}

// Column definitions between tokens a and b (exclusive), split at commas.
void AddCollations(const TokenView& v, size_t a, size_t b, std::vector<Edit>& edits) {
    if (a >= b) return;
    int base = v.depth(a);
    size_t start = a;
    // Running up to and including b closes the last definition, which has no comma after it. The
    // depth test keeps the comma in numeric(10, 2) from splitting a column in two.
    for (size_t m = a; m <= b; ++m) {
        if (m == b || (v.IsPunct(m, L',') && v.depth(m) == base)) {
            AddCollation(v, start, m, edits);
            start = m + 1;
        }
    }
}

// Skips "name" or "schema.name" at k.
size_t SkipTableName(const TokenView& v, size_t k) {
    if (v.IsPunct(k + 1, L'.')) return k + 3;
    return k + 1;
}

// Finds the column definitions of the two statement forms that can declare text columns; any other
// statement, such as CREATE INDEX, passes without edits.
void DefinitionEdits(const TokenView& v, std::vector<Edit>& edits) {
    size_t end = v.size();
    while (end > 0 && v.IsPunct(end - 1, L';')) --end;
    if (v.IsWord(0, L"CREATE")) {
        size_t k = 1;
        if (v.IsAnyWord(k, {L"TEMP", L"TEMPORARY"})) ++k;
        if (!v.IsWord(k, L"TABLE")) return;
        ++k;
        // Skips the three words IF NOT EXISTS.
        if (v.IsWord(k, L"IF")) k += 3;
        k = SkipTableName(v, k);
        if (!v.IsPunct(k, L'(')) return;
        size_t close = v.Match(k);
        // Match returns the token count when the parenthesis is never closed, and the minimum then
        // keeps trailing semicolons out of the last definition.
        AddCollations(v, k + 1, std::min(close, end), edits);
    } else if (v.IsWord(0, L"ALTER") && v.IsWord(1, L"TABLE")) {
        size_t k = SkipTableName(v, 2);
        if (!v.IsWord(k, L"ADD")) return;
        ++k;
        if (v.IsWord(k, L"COLUMN")) ++k;
        AddCollation(v, k, end, edits);
    }
}

}  // namespace

// The tokens cover the input without gaps or overlaps, and each has an exclusive end. Every branch
// moves i forward by at least one, which is what ends the loop. Malformed input is not an error
// here: an unclosed quote or comment becomes one token up to the end.
std::vector<Token> Tokenize(std::wstring_view s) {
    std::vector<Token> tokens;
    size_t i = 0, n = s.size();
    while (i < n) {
        wchar_t c = s[i];
        size_t start = i;
        TokenKind kind;
        if (IsSpace(c)) {
            while (i < n && IsSpace(s[i])) ++i;
            kind = TokenKind::Space;
        } else if (c == L'-' && i + 1 < n && s[i + 1] == L'-') {
            while (i < n && s[i] != L'\n') ++i;
            kind = TokenKind::Comment;
        } else if (c == L'/' && i + 1 < n && s[i + 1] == L'*') {
            i += 2;
            while (i + 1 < n && !(s[i] == L'*' && s[i + 1] == L'/')) ++i;
            i = std::min(n, i + 2);
            kind = TokenKind::Comment;
        } else if (c == L'\'') {
            i = QuotedEnd(s, i, L'\'');
            kind = TokenKind::String;
        } else if (c == L'"' || c == L'`') {
            i = QuotedEnd(s, i, c);
            kind = TokenKind::QuotedName;
        } else if (c == L'[') {
            // A bracketed name ends at the first "]"; unlike the quote characters, a doubled
            // bracket has no special meaning here.
            size_t close = s.find(L']', i + 1);
            i = close == std::wstring_view::npos ? n : close + 1;
            kind = TokenKind::QuotedName;
        } else if (IsDigit(c) || (c == L'.' && i + 1 < n && IsDigit(s[i + 1]))) {
            i = NumberEnd(s, i);
            kind = TokenKind::Number;
        } else if (c == L'?') {
            ++i;
            while (i < n && IsDigit(s[i])) ++i;
            kind = TokenKind::Parameter;
        } else if ((c == L':' || c == L'@' || c == L'$') && i + 1 < n && IsWordChar(s[i + 1])) {
            ++i;
            while (i < n && IsWordChar(s[i])) ++i;
            kind = TokenKind::Parameter;
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s[i])) ++i;
            kind = TokenKind::Word;
        } else {
            // Operators are not combined, so "<=" gives two Punct tokens.
            ++i;
            kind = TokenKind::Punct;
        }
        tokens.push_back({kind, start, i});
    }
    return tokens;
}

RewrittenSql RewriteStatement(std::wstring_view sql) {
    RewrittenSql result;
    TokenView v(sql);
    for (size_t k = 0; k < v.size(); ++k) {
        // Only the first semicolon needs looking at, because everything behind it must be
        // semicolons as well. "SELECT 1;;" passes and "SELECT 1; SELECT 2" is refused. A semicolon
        // inside a string or comment is not a Punct token and does not count.
        if (!v.IsPunct(k, L';')) continue;
        for (size_t m = k + 1; m < v.size(); ++m) {
            if (!v.IsPunct(m, L';')) {
                result.hr = DB_E_MULTIPLESTATEMENTS;
                result.error = L"There is more than one statement in the command text.";
                return result;
            }
        }
        break;
    }

    std::vector<Edit> edits;
    for (size_t k = 0; k < v.size(); ++k) {
        if (v.IsWord(k, L"DATEDIFF") && v.IsPunct(k + 1, L'(') && v.kind(k + 2) == TokenKind::Word &&
            v.IsPunct(k + 3, L',')) {
            std::wstring part(v.text(k + 2));
            for (wchar_t& c : part) c = static_cast<wchar_t>(std::towlower(c));
            // A bare word would be read as a column name, so DATEDIFF(Day, a, b) becomes
            // DATEDIFF('day', a, b). A part that is already a string is not a Word token and stays
            // as it is.
            edits.push_back({v.at(k + 2).begin, v.at(k + 2).end, L"'" + part + L"'"});
        }
        if (v.IsName(k, L"information_schema") && v.IsPunct(k + 1, L'.') && v.IsName(k + 2, L"tables")) {
            // Replaces all three tokens, quoted or not, so [INFORMATION_SCHEMA].Tables becomes
            // temp.__sqlce_tables. The temp prefix keeps a table of the same name in the main
            // database from being picked.
            std::wstring name = L"temp.";
            for (const char* p = kTablesView; *p; ++p) name.push_back(static_cast<wchar_t>(*p));
            edits.push_back({v.at(k).begin, v.at(k + 2).end, name});
            result.readsTablesView = true;
        }
    }
    DefinitionEdits(v, edits);

    // Insertions before a replacement at the same place; an edit that starts
    // inside an earlier one cannot be applied.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    // Marks how much of the source has been consumed. Each round copies the gap before an edit,
    // then the replacement, and jumps to the edit's end; the tail follows after the loop.
    size_t pos = 0;
    for (const Edit& e : edits) {
        if (e.begin < pos) {
            // Starts over with a fresh result, so a failed rewrite carries neither half-built SQL
            // nor the tables flag.
            result = RewrittenSql{};
            result.hr = DB_E_ERRORSINCOMMAND;
            result.error = L"The command text cannot be read: its parts overlap.";
            return result;
        }
        result.sql.append(sql.substr(pos, e.begin - pos));
        result.sql.append(e.text);
        pos = e.end;
    }
    result.sql.append(sql.substr(pos));
    return result;
}

SelectShape ReadSelectShape(std::wstring_view sql) {
    SelectShape shape;
    TokenView v(sql);
    // Requiring depth 0 skips subqueries: in WITH t AS (SELECT 1 AS x) SELECT x FROM t, the second
    // SELECT is the one read.
    size_t k = 0;
    while (k < v.size() && !(v.depth(k) == 0 && v.IsWord(k, L"SELECT"))) ++k;
    if (k == v.size()) return shape;
    ++k;
    if (v.IsAnyWord(k, {L"DISTINCT", L"ALL"})) ++k;

    std::vector<std::pair<size_t, size_t>> items;
    size_t start = k, from = v.size(), m = k;
    for (; m < v.size(); ++m) {
        // Nested tokens are ignored, so the comma in COALESCE(a, b) does not split an item and a
        // FROM inside a subquery does not end the list.
        if (v.depth(m) != 0) continue;
        if (v.IsPunct(m, L',')) {
            items.push_back({start, m});
            start = m + 1;
        } else if (v.IsWord(m, L"FROM")) {
            from = m;
            break;
        } else if (v.IsAnyWord(m, {L"WHERE", L"GROUP", L"HAVING", L"ORDER", L"LIMIT", L"UNION", L"EXCEPT",
                                   L"INTERSECT", L"WINDOW"}) ||
                   v.IsPunct(m, L';')) {
            break;
        }
    }
    // The last item has no comma behind it and ends where the loop stopped, be that FROM, another
    // clause or the end of the text.
    items.push_back({start, m});

    if (from < v.size()) {
        // WHERE, GROUP BY and HAVING stay in the part: "FROM t WHERE a = 1 ORDER BY b" gives "FROM
        // t WHERE a = 1".
        size_t stop = from + 1;
        while (stop < v.size() &&
               !(v.depth(stop) == 0 && (v.IsAnyWord(stop, {L"ORDER", L"LIMIT", L"UNION", L"EXCEPT", L"INTERSECT"}) ||
                                        v.IsPunct(stop, L';'))))
            ++stop;
        shape.fromPart = std::wstring(v.span(from, stop - 1));
    }

    for (auto [a, b] : items) {
        // An empty item, as in "SELECT a,,b", means the list was not understood. The whole shape
        // is given up, so that item positions never disagree with the result columns.
        if (a >= b) return SelectShape{};
        auto isName = [&](size_t t) { return v.kind(t) == TokenKind::Word || v.kind(t) == TokenKind::QuotedName; };
        if (b - a >= 3 && v.IsWord(b - 2, L"AS") && isName(b - 1)) {
            b -= 2;
        } else if (b - a >= 2 && isName(b - 1) &&
                   !v.IsAnyWord(b - 1, {L"END", L"NULL", L"ASC", L"DESC", L"AND", L"OR", L"NOT", L"TRUE", L"FALSE",
                                        L"CURRENT_TIMESTAMP", L"CURRENT_DATE", L"CURRENT_TIME"})) {
            // An alias without AS is a name that directly follows the end of a value. "COUNT(*) n"
            // loses n and "price total" loses total, but in "a + b" and "t.a" the token before is
            // punctuation, so the last name stays.
            size_t p = b - 2;
            bool operatorWord = v.IsAnyWord(p, {L"AND", L"OR", L"NOT", L"IS", L"IN", L"LIKE", L"GLOB", L"BETWEEN",
                                                L"THEN", L"ELSE", L"WHEN", L"CASE", L"ESCAPE", L"DISTINCT",
                                                L"COLLATE", L"SELECT"});
            bool valueEnd = v.IsPunct(p, L')') || isName(p) || v.kind(p) == TokenKind::Number ||
                            v.kind(p) == TokenKind::String;
            if (valueEnd && !operatorWord) b -= 1;
        }
        shape.items.emplace_back(v.span(a, b - 1));
    }
    return shape;
}

CallShape ReadCallShape(std::wstring_view expression) {
    CallShape shape;
    TokenView v(expression);
    size_t a = 0, b = v.size();
    // The match must be the last token: "((x))" is peeled down to x, but in "(a) + (b)" the first
    // parenthesis closes early and nothing is removed.
    while (b - a >= 2 && v.IsPunct(a, L'(') && v.Match(a) == b - 1) {
        ++a;
        --b;
    }
    if (b <= a) return shape;
    if (b - a == 1 && (v.kind(a) == TokenKind::Number || v.kind(a) == TokenKind::String)) {
        shape.literal = std::wstring(v.text(a));
        shape.literalKind = v.kind(a);
    } else if (b - a == 2 && v.IsPunct(a, L'-') && v.kind(a + 1) == TokenKind::Number) {
        // The sign is kept apart from the digits: "-5" gives the literal "5" with negative set.
        shape.literal = std::wstring(v.text(a + 1));
        shape.literalKind = TokenKind::Number;
        // The closing parenthesis of the call must end the expression, so "F(a) + G(b)" is not
        // reported as a call of F.
        shape.negative = true;
    } else if (b - a >= 3 && v.kind(a) == TokenKind::Word && v.IsPunct(a + 1, L'(') && v.Match(a + 1) == b - 1) {
        shape.name = Upper(v.text(a));
        // The arguments are cut from the original text between the parentheses, so their blanks
        // and comments survive; F() gives a name with empty args.
        size_t argsBegin = v.at(a + 1).end, argsEnd = v.at(b - 1).begin;
        shape.args = std::wstring(expression.substr(argsBegin, argsEnd - argsBegin));
    }
    return shape;
}

std::wstring CastTargetType(std::wstring_view args) {
    TokenView v(args);
    // Looks from the end at depth 0, so the outer cast wins: for "CAST(x AS int) AS nvarchar(10)"
    // the result is "nvarchar(10)". An AS with nothing behind it is passed over.
    for (size_t k = v.size(); k-- > 0;)
        if (v.depth(k) == 0 && v.IsWord(k, L"AS") && k + 1 < v.size()) return std::wstring(v.span(k + 1, v.size() - 1));
    return {};
}

}  // namespace oslayer::sqlce
