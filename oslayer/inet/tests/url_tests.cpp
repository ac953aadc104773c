// URL cracking and canonicalising as the request engine and the downloaders
// rely on them.
#include <gtest/gtest.h>

#include <string>

#include "windows.h"

namespace {

// One URL and the parts expected from it. The extra field is compared only when wantExtra is set;
// otherwise the query is expected at the end of path.
struct CrackCase {
    const wchar_t* url;
    bool wantExtra;
    INTERNET_SCHEME scheme;
    const wchar_t* schemeText;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* path;
    const wchar_t* extra;
};

// Components that point into the URL have no terminator of their own, so the length decides where
// they end. A null pointer counts as an empty part.
std::wstring Part(const wchar_t* p, DWORD n) { return p ? std::wstring(p, n) : std::wstring(); }

URL_COMPONENTS PointerRequest(bool wantExtra) {
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof c;
    // A null pointer with a nonzero length asks for a pointer into the URL; the 1 is only a flag,
    // not a size. A length left at 0 means the part is not wanted.
    c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength = 1;
    c.dwExtraInfoLength = wantExtra ? 1 : 0;
    return c;
}

// Besides the split itself, the rows cover the default ports 80, 443 and 21, a scheme whose upper
// case is kept in the text, an IPv6 host that loses its brackets, and an unknown scheme that still
// cracks.
TEST(InetCrackUrl, ComponentsPointIntoTheUrl) {
    const CrackCase cases[] = {
        {L"http://a.b:8080/c/d?x=1", false, INTERNET_SCHEME_HTTP, L"http", L"a.b", 8080, L"", L"", L"/c/d?x=1", L""},
        {L"http://a.b:8080/c/d?x=1", true, INTERNET_SCHEME_HTTP, L"http", L"a.b", 8080, L"", L"", L"/c/d", L"?x=1"},
        // An action whose host is still empty cracks, with no host.
        {L"http:///jvt-pda-itf/pdahttpservice", false, INTERNET_SCHEME_HTTP, L"http", L"", 80, L"", L"",
         L"/jvt-pda-itf/pdahttpservice", L""},
        {L"https://me:se@host/p1/p2", false, INTERNET_SCHEME_HTTPS, L"https", L"host", 443, L"me", L"se", L"/p1/p2",
         L""},
        {L"ftp://files/pkg.zip", false, INTERNET_SCHEME_FTP, L"ftp", L"files", 21, L"", L"", L"/pkg.zip", L""},
        {L"HTTP://h", false, INTERNET_SCHEME_HTTP, L"HTTP", L"h", 80, L"", L"", L"", L""},
        {L"http://[::1]:81/x", false, INTERNET_SCHEME_HTTP, L"http", L"::1", 81, L"", L"", L"/x", L""},
        {L"foo://h:7/x", false, INTERNET_SCHEME_UNKNOWN, L"foo", L"h", 7, L"", L"", L"/x", L""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.url);
        URL_COMPONENTS c = PointerRequest(t.wantExtra);
        // Length 0 means the URL runs to its terminating null.
        ASSERT_TRUE(InternetCrackUrl(t.url, 0, 0, &c));
        EXPECT_EQ(c.nScheme, t.scheme);
        EXPECT_EQ(Part(c.lpszScheme, c.dwSchemeLength), t.schemeText);
        EXPECT_EQ(Part(c.lpszHostName, c.dwHostNameLength), t.host);
        EXPECT_EQ(c.nPort, t.port);
        EXPECT_EQ(Part(c.lpszUserName, c.dwUserNameLength), t.user);
        EXPECT_EQ(Part(c.lpszPassword, c.dwPasswordLength), t.password);
        EXPECT_EQ(Part(c.lpszUrlPath, c.dwUrlPathLength), t.path);
        if (t.wantExtra) {
            EXPECT_EQ(Part(c.lpszExtraInfo, c.dwExtraInfoLength), t.extra);
        }
        const wchar_t* end = t.url + wcslen(t.url);
        if (c.lpszUrlPath && c.dwUrlPathLength) {
            EXPECT_GE(c.lpszUrlPath, t.url);
            EXPECT_LE(c.lpszUrlPath + c.dwUrlPathLength, end);
        }
    }
}

// The first three rows lack a scheme followed by slashes. The others have one but are malformed:
// 99999 is above the highest port 65535, 8a is not a number, and the bracket is not closed.
TEST(InetCrackUrl, RefusesWhatIsNoUrl) {
    const struct {
        const wchar_t* url;
        DWORD error;
    } cases[] = {
        {L"just text", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"1.2.3.4:8080/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"mailto:a@b", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"http://h:99999/", ERROR_INTERNET_INVALID_URL},
        {L"http://h:8a/", ERROR_INTERNET_INVALID_URL},
        {L"http://[::1/", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.url);
        URL_COMPONENTS c = PointerRequest(false);
        // Cleared so that the code compared below comes from this call and not from the row
        // before.
        SetLastError(0);
        EXPECT_FALSE(InternetCrackUrl(t.url, 0, 0, &c));
        EXPECT_EQ(GetLastError(), t.error);
    }
    // The URL is good here, so only the wrong structure size can cause the refusal.
    URL_COMPONENTS bad = PointerRequest(false);
    bad.dwStructSize = 4;
    EXPECT_FALSE(InternetCrackUrl(L"http://h/", 0, 0, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// With a pointer set, the length is the capacity of that buffer in characters on the way in, and
// the length of the part on the way out.
TEST(InetCrackUrl, CopiesIntoBuffersAndReportsTheSizeNeeded) {
    wchar_t host[2084];
    wchar_t path[8];
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof c;
    c.lpszHostName = host;
    c.dwHostNameLength = 2084;
    c.lpszUrlPath = path;
    c.dwUrlPathLength = 8;
    const wchar_t* url = L"http://server.example:81/MXB/pdahttpservice?a=%41";
    EXPECT_FALSE(InternetCrackUrl(url, 0, 0, &c));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The path has 25 characters, so 26 are asked for: on failure the size includes the
    // terminator.
    EXPECT_EQ(c.dwUrlPathLength, wcslen(L"/MXB/pdahttpservice?a=%41") + 1);

    wchar_t bigPath[2084];
    c.lpszUrlPath = bigPath;
    // The failed call wrote to the lengths, so both capacities are set again before the retry.
    c.dwUrlPathLength = 2084;
    c.dwHostNameLength = 2084;
    ASSERT_TRUE(InternetCrackUrl(url, 0, 0, &c));
    EXPECT_STREQ(host, L"server.example");
    // On success the length leaves the terminator out: server.example is 14 characters.
    EXPECT_EQ(c.dwHostNameLength, 14u);
    EXPECT_STREQ(bigPath, L"/MXB/pdahttpservice?a=%41");
    EXPECT_EQ(c.nPort, 81);

    // Needed again, since the lengths now hold 25 and 14, and a capacity of 14 has no room for the
    // host's terminator.
    c.dwUrlPathLength = 2084;
    c.dwHostNameLength = 2084;
    // Decoding turns %41 into A in the copied path.
    ASSERT_TRUE(InternetCrackUrl(url, 0, ICU_DECODE, &c));
    EXPECT_STREQ(bigPath, L"/MXB/pdahttpservice?a=A");
}

TEST(InetCrackUrl, NarrowFormAndExplicitLength) {
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.dwHostNameLength = 1;
    c.dwUrlPathLength = 1;
    const char* url = "http://host:8080/upload.action and more";
    // Only the first 30 characters are passed, so the path ends at /upload.action and the words
    // after it are not looked at.
    ASSERT_TRUE(InternetCrackUrlA(url, static_cast<DWORD>(strlen("http://host:8080/upload.action")), 0, &c));
    EXPECT_EQ(std::string(c.lpszHostName, c.dwHostNameLength), "host");
    EXPECT_EQ(std::string(c.lpszUrlPath, c.dwUrlPathLength), "/upload.action");
    EXPECT_EQ(c.nPort, 8080);
}

// With no flags, blanks around the URL go, dot segments are resolved, an empty path becomes a
// slash and unsafe characters are escaped, those beyond ASCII as UTF-8: U+4E2D gives E4 B8 AD. The
// scheme is lowered but the host keeps its case. A lone percent sign stays unless
// ICU_ENCODE_PERCENT is given, and browser mode leaves the query as it is.
TEST(InetCanonicalizeUrl, Forms) {
    const struct {
        const wchar_t* url;
        DWORD flags;
        const wchar_t* expected;
    } cases[] = {
        {L"http://h/a b", 0, L"http://h/a%20b"},
        {L"http://h", 0, L"http://h/"},
        {L"http://h:81?x=1", 0, L"http://h:81/?x=1"},
        {L"http://h/a/./b/../c", 0, L"http://h/a/c"},
        {L"http://h/a/./b/../c", ICU_NO_META, L"http://h/a/./b/../c"},
        {L"  http://h/p?q=a b  ", 0, L"http://h/p?q=a%20b"},
        {L"http://h/p q?q=a b ", ICU_BROWSER_MODE, L"http://h/p%20q?q=a b "},
        {L"http://h/a b", ICU_NO_ENCODE, L"http://h/a b"},
        {L"http://h/a%20b", ICU_DECODE | ICU_NO_ENCODE, L"http://h/a b"},
        {L"http://h/100%<x>", 0, L"http://h/100%%3Cx%3E"},
        {L"http://h/100%", ICU_ENCODE_PERCENT, L"http://h/100%25"},
        {L"http://h/a b<c>", ICU_ENCODE_SPACES_ONLY, L"http://h/a%20b<c>"},
        {L"http://h/\u4E2D", 0, L"http://h/%E4%B8%AD"},
        {L"HTTP://Host/Path", 0, L"http://Host/Path"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.url);
        wchar_t buffer[INTERNET_MAX_URL_LENGTH];
        // Capacity going in and length without terminator coming out, so it is set afresh for each
        // row.
        DWORD length = INTERNET_MAX_URL_LENGTH;
        ASSERT_TRUE(InternetCanonicalizeUrl(t.url, buffer, &length, t.flags));
        EXPECT_STREQ(buffer, t.expected);
        EXPECT_EQ(length, wcslen(t.expected));
    }
}

// Callers retry with the size the first call asks for.
TEST(InetCanonicalizeUrl, TooSmallBufferAsksForTheSizeWithTerminator) {
    const wchar_t* url = L"http://10.0.0.1:8080/vsk-inner-service/dowloaddata/base 1.zip";
    wchar_t small[10];
    DWORD length = 10;
    EXPECT_FALSE(InternetCanonicalizeUrl(url, small, &length, ICU_BROWSER_MODE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The blank grows to three characters, so the size asked for is that of the result, 63 + 1 =
    // 64, and not that of the 61 characters passed in.
    std::wstring expected = L"http://10.0.0.1:8080/vsk-inner-service/dowloaddata/base%201.zip";
    EXPECT_EQ(length, expected.size() + 1);
    std::wstring big(length, L'\0');
    ASSERT_TRUE(InternetCanonicalizeUrl(url, big.data(), &length, ICU_BROWSER_MODE));
    // Compared through c_str because big also holds the terminator as a character of its own and
    // would not equal expected.
    EXPECT_EQ(big.c_str(), expected);

    char narrow[64];
    DWORD n = sizeof narrow;
    ASSERT_TRUE(InternetCanonicalizeUrlA("http://h/x y", narrow, &n, 0));
    EXPECT_STREQ(narrow, "http://h/x%20y");
}

}  // namespace
