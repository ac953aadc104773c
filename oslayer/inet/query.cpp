// HttpQueryInfo: the response's status, headers and their values as text,
// numbers or times.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "inet/inet_internal.h"
#include "inet/transfer.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace {

using oslayer::inet::Transfer;

// Answers questions about a response whose headers have arrived. Query finds the request, takes
// its op lock and builds the answer as text from the transfer's status line or header lines. The
// modifier bits then decide whether that text is parsed as a date or a number or copied out as it
// is. All results share one buffer rule: a missing or short buffer fails with the needed size in
// *length, and success stores the size written. The wide and ANSI entry points differ only in how
// text is delivered.
struct QueryHeader {
    DWORD level;
    const char* name;
};

// The header levels callers ask for by number.
constexpr QueryHeader kQueryHeaders[] = {
    {HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
    {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
    {HTTP_QUERY_DATE, "Date"},
    {HTTP_QUERY_LAST_MODIFIED, "Last-Modified"},
    {HTTP_QUERY_LOCATION, "Location"},
    {HTTP_QUERY_SET_COOKIE, "Set-Cookie"},
    {HTTP_QUERY_CONTENT_RANGE, "Content-Range"},
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The colon must follow the name directly, so "Date" matches "date: x" but not "Date-Extra: x".
// The size test comes first so that line[n] exists.
bool NameIs(const std::string& line, const char* name) {
    size_t n = std::strlen(name);
    if (line.size() <= n || line[n] != ':') return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Expects a line that NameIs accepted, so the colon is there. "Content-Length:  42 " gives "42",
// and a value of blanks alone gives an empty string.
std::string ValueOf(const std::string& line) {
    size_t colon = line.find(':');
    size_t b = line.find_first_not_of(" \t", colon + 1);
    if (b == std::string::npos) return {};
    size_t e = line.find_last_not_of(" \t");
    return line.substr(b, e - b + 1);
}

// Lower case to match the folded token in ParseHttpDate; the position plus one is the month
// number.
const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

int DayOfWeek(int y, int m, int d) {
    // Sakamoto's method: 0 is Sunday.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, which puts the leap day last. For
    // 6 November 1994 the sum is 1994 + 498 - 19 + 4 + 2 + 6 = 2485, and 2485 % 7 = 0, a Sunday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// HTTP dates in the three forms servers send (RFC 1123, RFC 850, asctime).
std::optional<SYSTEMTIME> ParseHttpDate(const std::string& text) {
    // -1 marks a part not seen yet; the range check at the end rejects a date in which any of them
    // is still missing.
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    std::string token;
    // Sorts each token by its shape, not its position, which lets one loop read all three forms.
    // Weekday names and "GMT" match no month and drop out.
    auto take = [&] {
        if (token.empty()) return;
        if (token.find(':') != std::string::npos) {
            // An incomplete time may have filled some fields already, so the hour is reset to make
            // the final check fail.
            if (std::sscanf(token.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) hour = -1;
        } else if (std::isdigit(static_cast<unsigned char>(token[0]))) {
            int v = std::atoi(token.c_str());
            // The first number of at most two digits is the day, and later ones are the year. In
            // "06-Nov-94" the 06 becomes the day and 94 the year; in the asctime form the
            // four-digit year comes after the day.
            if (day < 0 && token.size() <= 2) {
                day = v;
            } else {
                year = v;
            }
        } else if (token.size() >= 3) {
            std::string lower;
            for (char c : token.substr(0, 3)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (int i = 0; i < 12; ++i) {
                if (lower == kMonths[i]) month = i + 1;
            }
        }
        token.clear();
    };
    for (char c : text) {
        // The dash splits the RFC 850 date. Neighbouring separators produce empty tokens, which
        // take ignores.
        if (c == ' ' || c == ',' || c == '-' || c == '\t') {
            take();
        } else {
            token += c;
        }
    }
    take();
    // Two-digit years turn at 70: 94 becomes 1994, 69 becomes 2069.
    if (year >= 0 && year < 100) year += year < 70 ? 2000 : 1900;
    // 1601 is the first year of the Windows file time range, and second 60 admits a leap second.
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return std::nullopt;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(year, month, day));
    return st;
}

std::optional<uint64_t> ParseNumber(const std::string& text) {
    // Without the empty test the loop would accept an empty value as 0. Signs, blanks and units
    // are refused, so "42" parses but "42 bytes" does not.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

BOOL CopyOut(const void* data, DWORD size, LPVOID buffer, LPDWORD length) {
    if (!buffer || *length < size) {
        *length = size;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, data, size);
    *length = size;
    return TRUE;
}

// Text results: the length is in bytes without the terminator.
BOOL CopyText(const std::string& text, bool wide, LPVOID buffer, LPDWORD length) {
    if (!wide) {
        // The terminator counts towards the space needed but not towards the length reported:
        // "200" needs 4 bytes and returns 3.
        DWORD need = static_cast<DWORD>(text.size() + 1);
        if (!buffer || *length < need) {
            *length = need;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, text.data(), text.size());
        static_cast<char*>(buffer)[text.size()] = '\0';
        *length = static_cast<DWORD>(text.size());
        return TRUE;
    }
    // Converted piece by piece so the NULs of the raw form survive.
    std::wstring w;
    size_t start = 0;
    for (;;) {
        size_t nul = text.find('\0', start);
        // On the last piece nul is npos, and the huge count is cut to the rest of the text by
        // substr. A text that ends in a NUL leaves an empty last piece, which is valid.
        w += oslayer::text::ToWide(std::string_view(text).substr(start, nul - start), CP_ACP);
        if (nul == std::string::npos) break;
        w += L'\0';
        start = nul + 1;
    }
    // Sizes are in bytes, not characters. With a 4-byte wchar_t, "200" needs 16 bytes and reports
    // 12.
    DWORD need = static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t));
    if (!buffer || *length < need) {
        *length = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, w.data(), w.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(buffer)[w.size()] = L'\0';
    *length = static_cast<DWORD>(w.size() * sizeof(wchar_t));
    return TRUE;
}

BOOL Query(HINTERNET h, DWORD infoLevel, LPVOID buffer, LPDWORD length, LPDWORD index, bool wide) {
    if (!length) return Fail(ERROR_INVALID_PARAMETER);
    auto request = oslayer::inet::LookupRequest(h);
    if (!request) return FALSE;
    // Held to the end because the transfer and the status line reference belong to the request,
    // and a new send on it would replace the transfer.
    std::lock_guard<std::mutex> lock(request->op);
    Transfer* t = request->transfer();
    if (!t || !t->HeadersDone()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);

    // The low bits choose what is asked for; the rest say in which form it is returned.
    DWORD level = infoLevel & HTTP_QUERY_HEADER_MASK;
    DWORD modifiers = infoLevel & ~HTTP_QUERY_HEADER_MASK;
    std::string value;
    const std::string& statusLine = t->StatusLine();
    switch (level) {
    case HTTP_QUERY_STATUS_CODE: value = std::to_string(t->Status()); break;
    case HTTP_QUERY_VERSION: value = statusLine.substr(0, statusLine.find(' ')); break;
    case HTTP_QUERY_STATUS_TEXT: {
        // In "HTTP/1.1 404 Not Found" the second space is at 12, so the text is "Not Found". A
        // status line without a reason gives an empty text, not an error.
        size_t first = statusLine.find(' ');
        size_t second = first == std::string::npos ? first : statusLine.find(' ', first + 1);
        value = second == std::string::npos ? std::string() : statusLine.substr(second + 1);
        break;
    }
    // Each line ends in a NUL, and the terminator added by CopyText makes the second NUL that
    // closes the list.
    case HTTP_QUERY_RAW_HEADERS:
        value = statusLine;
        value += '\0';
        for (const auto& line : t->HeaderLines()) {
            value += line;
            value += '\0';
        }
        break;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        value = statusLine + "\r\n";
        for (const auto& line : t->HeaderLines()) value += line + "\r\n";
        value += "\r\n";
        break;
    default: {
        const char* name = nullptr;
        for (const auto& q : kQueryHeaders) {
            if (q.level == level) name = q.name;
        }
        if (!name) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
        // The zero-based occurrence of a repeated header; without an index the first one is used.
        DWORD wanted = index ? *index : 0;
        DWORD seen = 0;
        bool found = false;
        for (const auto& line : t->HeaderLines()) {
            if (!NameIs(line, name)) continue;
            if (seen++ == wanted) {
                value = ValueOf(line);
                found = true;
                break;
            }
        }
        if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        // Moves on once the header is found, so a caller can step through several Set-Cookie lines
        // until it gets ERROR_HTTP_HEADER_NOT_FOUND.
        if (index) *index = wanted + 1;
        break;
    }
    }

    // Tested before the number flags, so the time form wins when both are given.
    if (modifiers & HTTP_QUERY_FLAG_SYSTEMTIME) {
        auto st = ParseHttpDate(value);
        if (!st) return Fail(ERROR_HTTP_INVALID_HEADER);
        return CopyOut(&*st, sizeof(SYSTEMTIME), buffer, length);
    }
    if (modifiers & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64)) {
        auto number = ParseNumber(value);
        if (!number) return Fail(ERROR_HTTP_INVALID_HEADER);
        if (modifiers & HTTP_QUERY_FLAG_NUMBER64) return CopyOut(&*number, sizeof(uint64_t), buffer, length);
        // A value too large for a DWORD is refused, not truncated; such a caller needs the 64-bit
        // flag.
        if (*number > 0xFFFFFFFFu) return Fail(ERROR_HTTP_INVALID_HEADER);
        DWORD n = static_cast<DWORD>(*number);
        return CopyOut(&n, sizeof(DWORD), buffer, length);
    }
    return CopyText(value, wide, buffer, length);
}

}  // namespace

BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
    return Query(request, infoLevel, buffer, bufferLength, index, true);
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
    return Query(request, infoLevel, buffer, bufferLength, index, false);
}
