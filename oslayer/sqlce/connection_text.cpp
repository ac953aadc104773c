/*
 * Parses a connection text in one left-to-right pass, with the index i moving from keyword to '='
 * to value to ';'. Each pair is checked and stored in the output as soon as it is read, so a
 * refusal part way leaves the earlier fields filled and the caller must test the Failure before
 * using them. When a keyword occurs twice, the later value wins.
 */
#include "sqlce/connection_text.h"

#include <cwctype>

namespace oslayer::sqlce {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

Failure Refused(const std::wstring& text) { return Failure{E_INVALIDARG, text, 0}; }

}  // namespace

Failure ParseConnectionText(const wchar_t* text, ConnectionText& out) {
    out = ConnectionText{};
    if (!text) return Refused(L"The connection text is empty.");
    std::wstring s(text);
    bool haveSource = false;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (IsBlank(s[i]) || s[i] == L';')) ++i;
        if (i >= s.size()) break;
        std::wstring key;
        while (i < s.size() && s[i] != L'=' && s[i] != L';') {
            // Blanks are dropped inside the keyword too, so "SSCE: Database Password" is compared
            // as "ssce:databasepassword".
            if (!IsBlank(s[i])) key.push_back(static_cast<wchar_t>(std::towlower(s[i])));
            ++i;
        }
        if (i >= s.size() || s[i] != L'=') return Refused(L"The connection text has a keyword without a value.");
        ++i;
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::wstring value;
        if (i < s.size() && s[i] == L'\'') {
            size_t close = s.find(L'\'', i + 1);
            if (close == std::wstring::npos) return Refused(L"The connection text has an unterminated value.");
            // A quoted value keeps its blanks and semicolons: 'a; b' yields "a; b", while the
            // unquoted form would end at the semicolon.
            value = s.substr(i + 1, close - i - 1);
            i = close + 1;
            while (i < s.size() && IsBlank(s[i])) ++i;
            if (i < s.size() && s[i] != L';') return Refused(L"The connection text has text after a quoted value.");
        } else {
            size_t end = s.find(L';', i);
            if (end == std::wstring::npos) end = s.size();
            value = s.substr(i, end - i);
            while (!value.empty() && IsBlank(value.back())) value.pop_back();
            i = end;
        }
        if (key == L"datasource") {
            out.dataSource = value;
            haveSource = true;
        } else if (key == L"ssce:databasepassword") {
            out.password = value;
        } else if (key == L"ssce:mode") {
            std::wstring mode;
            for (wchar_t c : value)
                if (!IsBlank(c)) mode.push_back(static_cast<wchar_t>(std::towlower(c)));
            if (mode != L"exclusive" && mode != L"readwrite" && mode != L"readonly" && mode != L"sharedread")
                return Refused(L"The connection text names an unknown mode.");
            // Only exclusive is carried out of here; the other three modes are accepted and leave
            // the flag false.
            out.exclusive = mode == L"exclusive";
        } else {
            return Refused(L"The connection text has an unknown keyword.");
        }
    }
    // Data Source='' counts as missing, just like no keyword at all.
    if (!haveSource || out.dataSource.empty()) return Refused(L"The connection text names no data source.");
    return {};
}

}  // namespace oslayer::sqlce
