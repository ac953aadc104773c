/*
 * Makes SQL string literals: SqlEsc copies the text piece by piece and doubles the quotes, and the
 * SqlQuo forms add the outer pair.
 */
#include "SqlQuote.h"

std::wstring SqlEsc(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    size_t start = 0;
    for (size_t quote = text.find(L'\''); quote != std::wstring::npos; quote = text.find(L'\'', start)) {
        out.append(text, start, quote - start).append(L"''");
        start = quote + 1;
    }
    out.append(text, start, std::wstring::npos);
    return out;
}

std::wstring SqlQuo(const std::wstring& text) { return L"'" + text + L"'"; }

std::wstring SqlQuoEsc(const std::wstring& text) { return L"'" + SqlEsc(text) + L"'"; }

// Null is caught first, because std::wstring must not be built from a null pointer.
std::wstring SqlQuoEsc(const wchar_t* text) { return text ? SqlQuoEsc(std::wstring(text)) : std::wstring(L"''"); }
