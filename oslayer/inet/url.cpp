// InternetCrackUrl and InternetCanonicalizeUrl, for narrow and wide text.
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "oslayer/inet.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace {

// Splits URLs into components and rewrites them in canonical form, with one set of templates
// serving both char and wchar_t text. Cracking goes from Crack to Split, which fills a Cracked
// with views into the caller's text, and then to Give, which hands each component out as a copy or
// a pointer. Canonicalizing goes from CanonicalizeInto to Canonical, which resolves dot segments
// and then applies Decode before Encode. No state is kept between calls, and a failure returns
// FALSE with its reason in SetLastError.
template <class C>
using Str = std::basic_string<C>;
template <class C>
using View = std::basic_string_view<C>;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

template <class C>
bool IsAlpha(C c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <class C>
bool IsDigit(C c) {
    return c >= '0' && c <= '9';
}
template <class C>
C Lower(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}

// Only `a` is folded, so `b` must already be lower case: "HTTP" matches "http", but nothing
// matches "Http".
template <class C>
bool EqualsNoCase(View<C> a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (Lower(a[i]) != static_cast<C>(b[i])) return false;
    }
    return true;
}

template <class C>
size_t FindAny(View<C> s, const char* set, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i) {
        // The range test comes first because strchr would match a zero character against the set's
        // terminator, and the cast would cut a wide character such as U+013F down to 0x3F, a '?'.
        if (s[i] > 0 && s[i] < 128 && std::strchr(set, static_cast<char>(s[i]))) return i;
    }
    return View<C>::npos;
}

// Length of a valid "scheme:" prefix's scheme, or 0.
template <class C>
size_t SchemeLength(View<C> url) {
    if (url.empty() || !IsAlpha(url[0])) return 0;
    for (size_t i = 1; i < url.size(); ++i) {
        C c = url[i];
        // A colon ends the scheme wherever it comes, so "host:80" yields 4 here; callers test for
        // the "//" themselves.
        if (c == ':') return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

struct SchemeInfo {
    const char* name;
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
};
// Names must stay lower case for EqualsNoCase. A port of 0 is what the caller receives when the
// URL names no port either.
constexpr SchemeInfo kSchemes[] = {
    {"ftp", INTERNET_SCHEME_FTP, INTERNET_DEFAULT_FTP_PORT},
    {"gopher", INTERNET_SCHEME_GOPHER, INTERNET_DEFAULT_GOPHER_PORT},
    {"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"file", INTERNET_SCHEME_FILE, 0},
    {"news", INTERNET_SCHEME_NEWS, 0},
    {"mailto", INTERNET_SCHEME_MAILTO, 0},
};

// The views point into the URL passed to Split and own nothing, so they are valid only while that
// text is.
template <class C>
struct Cracked {
    View<C> scheme, user, password, host, path, extra;
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = 0;
};

template <class C>
DWORD Split(View<C> url, Cracked<C>& out) {
    size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    out.scheme = url.substr(0, schemeLength);
    // A scheme missing from the table is not an error: it keeps INTERNET_SCHEME_UNKNOWN and port
    // 0, and splitting goes on.
    for (const auto& s : kSchemes) {
        if (EqualsNoCase(out.scheme, s.name)) {
            out.nScheme = s.scheme;
            out.port = s.port;
        }
    }
    View<C> rest = url.substr(schemeLength + 1);
    // The "//" is required even for schemes in the table, so "mailto:a" is refused here.
    if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    rest = rest.substr(2);
    size_t authorityEnd = FindAny(rest, "/?#");
    View<C> authority = rest.substr(0, authorityEnd);
    View<C> tail = authorityEnd == View<C>::npos ? rest.substr(rest.size()) : rest.substr(authorityEnd);

    // The last '@' ends the user information and the first ':' inside it ends the user name, so
    // "u:p@q:r@h" gives user "u", password "p@q:r" and host "h".
    size_t at = authority.rfind(static_cast<C>('@'));
    if (at != View<C>::npos) {
        View<C> userInfo = authority.substr(0, at);
        size_t colon = userInfo.find(static_cast<C>(':'));
        out.user = userInfo.substr(0, colon);
        if (colon != View<C>::npos) out.password = userInfo.substr(colon + 1);
        authority = authority.substr(at + 1);
    }
    View<C> portText;
    // Brackets keep the colons of an IPv6 address away from the port search: "[::1]:80" gives host
    // "::1", without brackets, and port text "80".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(static_cast<C>(']'));
        if (close == View<C>::npos) return ERROR_INTERNET_INVALID_URL;
        out.host = authority.substr(1, close - 1);
        View<C> after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return ERROR_INTERNET_INVALID_URL;
            portText = after.substr(1);
        }
    } else {
        size_t colon = authority.rfind(static_cast<C>(':'));
        out.host = authority.substr(0, colon);
        if (colon != View<C>::npos) portText = authority.substr(colon + 1);
    }
    // An empty port, as in "host:", keeps the scheme's default. The five-digit limit bounds the
    // sum at 99999, so it cannot overflow before the 65535 check; it counts leading zeros too, so
    // "00080" is 80 but "000080" fails.
    if (!portText.empty()) {
        unsigned long port = 0;
        if (portText.size() > 5) return ERROR_INTERNET_INVALID_URL;
        for (C c : portText) {
            if (!IsDigit(c)) return ERROR_INTERNET_INVALID_URL;
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port > 65535) return ERROR_INTERNET_INVALID_URL;
        out.port = static_cast<INTERNET_PORT>(port);
    }
    // The extra part keeps its leading '?' or '#', and it directly follows the path in memory,
    // which Crack relies on to join the two.
    size_t query = FindAny(tail, "?#");
    out.path = tail.substr(0, query);
    out.extra = query == View<C>::npos ? tail.substr(tail.size()) : tail.substr(query);
    return 0;
}

// Percent-encoding works on bytes: wide text goes through UTF-8.
std::string Bytes(View<char> s) { return std::string(s); }
std::string Bytes(View<wchar_t> s) { return oslayer::text::FromWide(s, CP_UTF8); }
void FromBytes(const std::string& b, std::string& out) { out = b; }
void FromBytes(const std::string& b, std::wstring& out) { out = oslayer::text::ToWide(b, CP_UTF8); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class C>
Str<C> Decode(View<C> s) {
    std::string bytes = Bytes(s);
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = 0, lo = 0;
        // An escape is decoded only when both hex digits are present: "%41" becomes 4 * 16 + 1 =
        // 65, 'A', while "%4" and "%zz" pass through unchanged. The output is not scanned again,
        // so "%2541" becomes "%41", not "A".
        if (bytes[i] == '%' && i + 2 < bytes.size() && (hi = HexValue(bytes[i + 1])) >= 0 && (lo = HexValue(bytes[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    Str<C> result;
    FromBytes(out, result);
    return result;
}

bool Unsafe(unsigned char c, DWORD flags) {
    // This mode is tested first and overrides the rest, including ICU_ENCODE_PERCENT.
    if (flags & ICU_ENCODE_SPACES_ONLY) return c == ' ';
    // A '%' is normally left alone so that escapes already in the text are not escaped twice.
    if (c == '%') return (flags & ICU_ENCODE_PERCENT) != 0;
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

template <class C>
Str<C> Encode(View<C> s, DWORD flags) {
    static const char hex[] = "0123456789ABCDEF";
    // Escapes are made per byte, not per character: a wide U+00E9 becomes the UTF-8 bytes C3 A9
    // and so "%C3%A9".
    std::string bytes = Bytes(s);
    std::string out;
    for (unsigned char c : bytes) {
        if (Unsafe(c, flags)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    Str<C> result;
    FromBytes(out, result);
    return result;
}

// "." and ".." segments of a path, as a browser resolves them.
template <class C>
Str<C> RemoveDots(View<C> path) {
    Str<C> in(path);
    Str<C> out;
    const Str<C> slash(1, static_cast<C>('/'));
    auto startsWith = [&](const char* p) {
        size_t n = std::strlen(p);
        if (in.size() < n) return false;
        for (size_t i = 0; i < n; ++i) {
            if (in[i] != static_cast<C>(p[i])) return false;
        }
        return true;
    };
    auto isExactly = [&](const char* p) { return in.size() == std::strlen(p) && startsWith(p); };
    // Drops the last segment together with its slash, or everything when there is no slash, so
    // surplus ".." segments stop at the root.
    auto popLast = [&] {
        size_t last = out.rfind(static_cast<C>('/'));
        out.erase(last == Str<C>::npos ? 0 : last);
    };
    // Each round shortens `in` or turns it into a final "/", so the loop ends. For "/a/b/../c",
    // `out` grows to "/a/b", the "/../" case leaves "/c" in `in` and cuts `out` to "/a", and the
    // result is "/a/c".
    while (!in.empty()) {
        if (startsWith("../")) {
            in.erase(0, 3);
        } else if (startsWith("./")) {
            in.erase(0, 2);
        } else if (startsWith("/./")) {
            in.erase(0, 2);
        } else if (isExactly("/.")) {
            in = slash;
        } else if (startsWith("/../")) {
            in.erase(0, 3);
            popLast();
        } else if (isExactly("/..")) {
            in = slash;
            popLast();
        } else if (isExactly(".") || isExactly("..")) {
            in.clear();
        } else {
            // The search skips a leading slash, so a segment is moved with the slash before it and
            // the next one still starts with its own.
            size_t next = in.find(static_cast<C>('/'), in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == Str<C>::npos ? in.size() : next);
        }
    }
    return out;
}

template <class C>
bool IsSpace(C c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <class C>
Str<C> Canonical(View<C> url, DWORD flags) {
    bool browser = (flags & ICU_BROWSER_MODE) != 0;
    while (!url.empty() && IsSpace(url.front())) url.remove_prefix(1);
    // In browser mode the query is kept as given, trailing white space included.
    bool keepTrailing = browser && url.find(static_cast<C>('?')) != View<C>::npos;
    if (!keepTrailing) {
        while (!url.empty() && IsSpace(url.back())) url.remove_suffix(1);
    }

    Str<C> prefix;
    View<C> rest = url;
    size_t schemeLength = SchemeLength(url);
    if (schemeLength && url.size() >= schemeLength + 3 && url[schemeLength + 1] == '/' &&
        url[schemeLength + 2] == '/') {
        size_t authorityEnd = FindAny(url, "/?#", schemeLength + 3);
        if (authorityEnd == View<C>::npos) authorityEnd = url.size();
        for (size_t i = 0; i < schemeLength; ++i) prefix += Lower(url[i]);
        prefix += url.substr(schemeLength, authorityEnd - schemeLength);
        rest = url.substr(authorityEnd);
    }
    size_t query = FindAny(rest, "?#");
    View<C> pathPart = rest.substr(0, query);
    View<C> tailPart = query == View<C>::npos ? rest.substr(rest.size()) : rest.substr(query);

    Str<C> path(pathPart);
    if (!prefix.empty() && path.empty()) path = Str<C>(1, static_cast<C>('/'));
    if (!prefix.empty() && !(flags & ICU_NO_META)) path = RemoveDots<C>(path);
    Str<C> tail(tailPart);
    // Decoding must come before encoding, or it would undo the escapes just made. Browser mode
    // leaves the query and fragment out of both steps.
    if (flags & ICU_DECODE) {
        path = Decode<C>(path);
        if (!browser) tail = Decode<C>(tail);
    }
    if (!(flags & ICU_NO_ENCODE)) {
        path = Encode<C>(path, flags);
        if (!browser) tail = Encode<C>(tail, flags);
    }
    return prefix + path + tail;
}

template <class C>
BOOL CanonicalizeInto(const C* url, C* buffer, LPDWORD length, DWORD flags) {
    if (!url || !length) return Fail(ERROR_INVALID_PARAMETER);
    View<C> in(url);
    Str<C> out = Canonical<C>(in, flags);
    DWORD need = static_cast<DWORD>(out.size() + 1);
    if (!buffer || *length < need) {
        *length = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
    *length = static_cast<DWORD>(out.size());
    return TRUE;
}

size_t Length(const char* s) { return std::strlen(s); }
size_t Length(const wchar_t* s) { return std::wcslen(s); }

// One component: a buffer gets a copy, a null pointer with a length a
// pointer into the URL, a zero length nothing.
template <class C>
bool Give(C*& pointer, DWORD& length, View<C> value, const Str<C>* converted, DWORD& error) {
    // A null pointer with length 0 means the caller does not want this component.
    if (!pointer && length == 0) return true;
    if (!pointer) {
        // The pointer leads into the caller's own URL, so the text is neither converted nor
        // terminated at the component's end; the length is what bounds it.
        pointer = const_cast<C*>(value.data());
        length = static_cast<DWORD>(value.size());
        return true;
    }
    if (length == 0) return true;
    View<C> text = converted ? View<C>(*converted) : value;
    if (length < text.size() + 1) {
        length = static_cast<DWORD>(text.size() + 1);
        // Keeps the first error. Crack ignores the return value and carries on, so one call
        // reports the needed length of each component that did not fit.
        if (!error) error = ERROR_INSUFFICIENT_BUFFER;
        return false;
    }
    std::copy(text.begin(), text.end(), pointer);
    pointer[text.size()] = 0;
    length = static_cast<DWORD>(text.size());
    return true;
}

template <class C>
BOOL Crack(const C* url, DWORD urlLength, DWORD flags, URL_COMPONENTS_T<C>* parts) {
    if (!url || !parts || parts->dwStructSize != sizeof(URL_COMPONENTS_T<C>)) return Fail(ERROR_INVALID_PARAMETER);
    // A urlLength of 0 means the URL is null-terminated and gets measured.
    View<C> in(url, urlLength ? urlLength : Length(url));
    Cracked<C> c;
    if (DWORD error = Split(in, c)) return Fail(error);
    parts->nScheme = c.nScheme;
    parts->nPort = c.port;

    bool wantExtra = parts->lpszExtraInfo || parts->dwExtraInfoLength;
    View<C> path = c.path;
    if (!wantExtra) path = View<C>(c.path.data(), c.path.size() + c.extra.size());

    // Decoding and escaping only apply where a copy is made.
    auto convert = [&](View<C> v, bool escape) -> Str<C> {
        Str<C> s(v);
        if (flags & ICU_DECODE) s = Decode<C>(s);
        // Flags of 0 select the full set of escaped characters and leave '%' alone, whatever else
        // the caller passed.
        if (escape && (flags & ICU_ESCAPE)) s = Encode<C>(s, 0);
        return s;
    };
    Str<C> user = convert(c.user, false);
    Str<C> password = convert(c.password, false);
    Str<C> urlPath = convert(path, true);
    Str<C> extra = convert(c.extra, true);

    DWORD error = 0;
    Give<C>(parts->lpszScheme, parts->dwSchemeLength, c.scheme, nullptr, error);
    Give<C>(parts->lpszHostName, parts->dwHostNameLength, c.host, nullptr, error);
    Give<C>(parts->lpszUserName, parts->dwUserNameLength, c.user, &user, error);
    Give<C>(parts->lpszPassword, parts->dwPasswordLength, c.password, &password, error);
    Give<C>(parts->lpszUrlPath, parts->dwUrlPathLength, path, &urlPath, error);
    if (wantExtra) Give<C>(parts->lpszExtraInfo, parts->dwExtraInfoLength, c.extra, &extra, error);
    return error ? Fail(error) : TRUE;
}

}  // namespace

BOOL InternetCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS parts) {
    return Crack<wchar_t>(url, urlLength, flags, parts);
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA parts) {
    return Crack<char>(url, urlLength, flags, parts);
}

BOOL InternetCanonicalizeUrl(LPCWSTR url, LPWSTR buffer, LPDWORD length, DWORD flags) {
    return CanonicalizeInto<wchar_t>(url, buffer, length, flags);
}

BOOL InternetCanonicalizeUrlA(LPCSTR url, LPSTR buffer, LPDWORD length, DWORD flags) {
    return CanonicalizeInto<char>(url, buffer, length, flags);
}
