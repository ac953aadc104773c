/*
 * Decides whether typed text can serve as a server address or a port. Both checks read their
 * numbers through LeadingNumber and report through Say, which opens one box just before the check
 * returns false. Nothing is kept between calls, and the view serves only as owner of the box.
 */
#include "AddressChecks.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <vector>

#include "CDazovari.h"

namespace {

void Say(HWND view, const wchar_t* format, const std::wstring& field) {
    wchar_t text[512] = {};
    _snwprintf(text, 512, format, field.c_str());
    ::MessageBox(view, text, L"提示", MB_OK);
}

// The leading decimal digits of the text's ANSI form; none give 0.
long LeadingNumber(const std::wstring& text) {
    const std::string narrow = CDazovari::WCToString(text);
    long value = 0;
    for (char c : narrow) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Anything this large is out of every range already.
        if (value > 1000000) break;
    }
    return value;
}

}  // namespace

bool ValidateAddress(HWND view, const std::wstring& text, const std::wstring& fieldName) {
    if (text.empty()) {
        Say(view, L"%s不能为空!", fieldName);
        return false;
    }
    std::wstring lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    // Searched in the lower-case copy, so ".COM" counts too. A match skips the number checks
    // below.
    if (lower.find(L".com") != std::wstring::npos || lower.find(L".cn") != std::wstring::npos) return true;
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // The <= admits start == size(), reached after a final dot; substr then gives an empty piece
    // and the loop ends.
    while (start <= text.size()) {
        const size_t dot = text.find(L'.', start);
        const std::wstring piece = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    for (size_t i = 0; i < pieces.size() && i < 4; ++i) {
        const long v = LeadingNumber(pieces[i]);
        const long low = (i == 0 || i == 3) ? 1 : 0;
        if (v < low || v > 255) {
            Say(view, L"%s不合法!", fieldName);
            return false;
        }
    }
    if (pieces.size() != 4) {
        Say(view, L"%s不合法!", fieldName);
        return false;
    }
    return true;
}

bool ValidatePort(HWND view, const std::wstring& text, const std::wstring& fieldName) {
    // An empty port is accepted without a box, unlike an empty address.
    if (text.empty()) return true;
    if (text.find(L'.') != std::wstring::npos) {
        Say(view, L"%s不合法!", fieldName);
        return false;
    }
    const long v = LeadingNumber(text);
    if (v < 1 || v > 65535) {
        Say(view, L"%s不合法!", fieldName);
        return false;
    }
    return true;
}
