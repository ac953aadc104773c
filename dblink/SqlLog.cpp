/*
 * Masks password values in SQL text and writes failures and notices to the log behind their gates.
 * RedactSql cuts the statement into tokens, leaves out the spaces and marks the tokens that hold a
 * secret: values next to their name, then VALUES lists, then SELECT lists joined by UNION ALL.
 * Tokens keep their offsets into the statement, so the last step copies the original text and
 * swaps just the marked ranges.
 */
#include "SqlLog.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "CLogger.h"
#include "LogGates.h"

namespace dblink {
namespace {

enum class Kind { Word, Text, Symbol, Space };

struct Token {
    Kind kind;
    size_t begin;
    size_t end;
};

// Cuts the text into adjoining tokens that cover it without gaps; an unclosed quote makes a Text
// token up to the end. Keywords, names and numbers are all Word, so [T].[PWD] is one token.
std::vector<Token> Tokenize(const std::wstring& s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        wchar_t c = s[i];
        if (c == L'\'') {
            ++i;
            while (i < s.size()) {
                if (s[i] == L'\'') {
                    // A doubled quote belongs to the text: 'it''s' is one token, not two, so
                    // masking it leaves no tail.
                    if (i + 1 < s.size() && s[i + 1] == L'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.push_back({Kind::Text, start, i});
        } else if (std::iswspace(c)) {
            while (i < s.size() && std::iswspace(s[i])) ++i;
            tokens.push_back({Kind::Space, start, i});
        } else if (std::iswalnum(c) || c == L'_' || c == L'[' || c == L']' || c == L'.' || c == L'-' || c == L'+') {
            while (i < s.size() &&
                   (std::iswalnum(s[i]) || s[i] == L'_' || s[i] == L'[' || s[i] == L']' || s[i] == L'.'))
                ++i;
            // The loop above takes no '-' or '+', so a sign becomes a word of its own; without
            // this step i would stay put and the scan would never end.
            if (i == start) ++i;
            tokens.push_back({Kind::Word, start, i});
        } else {
            tokens.push_back({Kind::Symbol, start, ++i});
        }
    }
    return tokens;
}

// Looks for the name part anywhere in the word and in any case, so userPwd and [PASSWORD] both
// count. A Text token never does.
bool IsSecretName(const std::wstring& s, const Token& t) {
    if (t.kind != Kind::Word) return false;
    std::wstring name;
    for (size_t i = t.begin; i < t.end; ++i) name.push_back(static_cast<wchar_t>(std::towupper(s[i])));
    return name.find(L"PASSWORD") != std::wstring::npos || name.find(L"PASSWD") != std::wstring::npos ||
           name.find(L"PWD") != std::wstring::npos;
}

bool IsValue(const Token& t) { return t.kind == Kind::Text || t.kind == Kind::Word; }

// Only the statement's side is raised to upper case, so `word` must be given in upper case.
bool Is(const std::wstring& s, const Token& t, const wchar_t* word) {
    if (t.end - t.begin != std::wcslen(word)) return false;
    for (size_t i = 0; i < t.end - t.begin; ++i)
        if (std::towupper(s[t.begin + i]) != static_cast<wint_t>(word[i])) return false;
    return true;
}

}  // namespace

std::wstring RedactSql(const std::wstring& sql) {
    std::vector<Token> all = Tokenize(sql);
    std::vector<Token> t;
    for (const Token& x : all)
        if (x.kind != Kind::Space) t.push_back(x);
    std::vector<bool> mask(t.size(), false);
    for (size_t i = 0; i < t.size(); ++i) {
        // name = value, name=value
        if (IsSecretName(sql, t[i]) && i + 2 < t.size() && t[i + 1].kind == Kind::Symbol && sql[t[i + 1].begin] == L'=' &&
            IsValue(t[i + 2]))
            mask[i + 2] = true;
        // value AS name (the batch builders' sub-query)
        if (IsValue(t[i]) && i + 2 < t.size() && Is(sql, t[i + 1], L"AS") && IsSecretName(sql, t[i + 2]))
            mask[i] = true;
    }
    // (columns) VALUES (values): mask by position.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!Is(sql, t[i], L"VALUES")) continue;
        // Goes back from VALUES to the closest ')' and from there to the closest '('. With no
        // parentheses before VALUES both indexes reach 0 and the keyword is skipped.
        size_t close = i;
        while (close > 0 && !(t[close].kind == Kind::Symbol && sql[t[close].begin] == L')')) --close;
        size_t open = close;
        while (open > 0 && !(t[open].kind == Kind::Symbol && sql[t[open].begin] == L'(')) --open;
        if (open == close) continue;
        std::vector<bool> secret;
        bool current = false;
        for (size_t k = open + 1; k < close; ++k) {
            if (t[k].kind == Kind::Symbol && sql[t[k].begin] == L',') {
                secret.push_back(current);
                current = false;
            } else if (IsSecretName(sql, t[k])) {
                current = true;
            }
        }
        // The last column has no comma after it. (CODE,PASSWORD,NAME) gives false, true, false.
        secret.push_back(current);
        size_t k = i + 1;
        if (k >= t.size() || !(t[k].kind == Kind::Symbol && sql[t[k].begin] == L'(')) continue;
        size_t column = 0;
        int depth = 0;
        for (++k; k < t.size(); ++k) {
            wchar_t c = t[k].kind == Kind::Symbol ? sql[t[k].begin] : 0;
            if (c == L'(') ++depth;
            // Only the ')' met at depth 0 ends the list. In (f(1,2),'x') the inner comma is at
            // depth 1, so 'x' is still column 1, counted from 0.
            if (c == L')' && depth-- == 0) break;
            if (c == L',' && depth == 0) {
                ++column;
                continue;
            }
            if (column < secret.size() && secret[column] && IsValue(t[k])) mask[k] = true;
        }
    }
    // SELECT lists joined by UNION ALL: the first names the columns with AS,
    // the later ones hold values at the same positions.
    std::vector<bool> unionSecret;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!Is(sql, t[i], L"SELECT")) continue;
        bool chained = i >= 2 && Is(sql, t[i - 1], L"ALL") && Is(sql, t[i - 2], L"UNION");
        std::vector<std::pair<size_t, size_t>> items;  // token ranges
        size_t start = i + 1, k = i + 1;
        int depth = 0;
        for (; k < t.size(); ++k) {
            wchar_t c = t[k].kind == Kind::Symbol ? sql[t[k].begin] : 0;
            if (c == L'(') ++depth;
            if (c == L')' && depth-- == 0) break;
            // At depth 0 these words end the list; inside parentheses they belong to a sub-query
            // and are stepped over.
            if (depth == 0 && (Is(sql, t[k], L"FROM") || Is(sql, t[k], L"UNION"))) break;
            if (c == L',' && depth == 0) {
                items.emplace_back(start, k);
                start = k + 1;
            }
        }
        items.emplace_back(start, k);
        if (!chained) {
            unionSecret.assign(items.size(), false);
            for (size_t n = 0; n < items.size(); ++n)
                for (size_t m = items[n].first; m + 1 < items[n].second; ++m)
                    if (Is(sql, t[m], L"AS") && IsSecretName(sql, t[m + 1])) unionSecret[n] = true;
        } else {
            // For SELECT 1 AS ID,'s' AS PWD UNION ALL SELECT 2,'t' the flags are false, true, and
            // 't' is masked. The double bound keeps lists of unequal length within both vectors.
            for (size_t n = 0; n < items.size() && n < unionSecret.size(); ++n)
                if (unionSecret[n])
                    for (size_t m = items[n].first; m < items[n].second; ++m)
                        if (IsValue(t[m])) mask[m] = true;
        }
    }
    std::wstring out;
    size_t last = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!mask[i]) continue;
        out.append(sql, last, t[i].begin - last).append(L"'***'");
        last = t[i].end;
    }
    out.append(sql, last, std::wstring::npos);
    return out;
}

void LogSqlFailure(const wchar_t* module, const std::wstring& sql, const wchar_t* message) {
    if (!general::log::ErrorOn()) return;
    CLogger* log = CLogger::GetLogFile();
    // The statement goes in as an argument of %s, not as the format, because a text like LIKE
    // '%a%' holds percent signs.
    log->Write(L"ERROR", module, L"%s", RedactSql(sql).c_str());
    log->Write(L"ERROR", module, L"%s", message ? message : L"");
}

void LogError(const wchar_t* module, const wchar_t* text) {
    if (general::log::ErrorOn()) CLogger::GetLogFile()->Write(L"ERROR", module, L"%s", text);
}

void LogInfo(const wchar_t* module, const wchar_t* text) {
    if (general::log::InfoOn()) CLogger::GetLogFile()->Write(L"INFO ", module, L"%s", text);
}

}  // namespace dblink
