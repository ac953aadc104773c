// CHttpClient against the back-end peer on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "CHttpClient.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

using testsupport::BackendPeer;

namespace {

// Each byte becomes one wide character, which is correct for ASCII alone; the peer's addresses and
// the paths used here are ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Each test gives the peer a JSON scenario, sends through one client, then checks both ends: the
// body the client kept and the request the peer recorded. The kept cookie is read through a static
// member, so it is not tied to the fixture's client. The tests that expect it to be null therefore
// need a process in which no earlier request stored one.
class OlderHttp : public ::testing::Test {
protected:
    // Must run before Url, Send or Record, which use the peer without checking it.
    void Start(const std::string& scenario) { peer = std::make_unique<BackendPeer>(scenario); }
    std::wstring Url(const std::string& path) const { return Wide(peer->Url(path)); }
    // Generous time-outs: the suite runs the clock scaled, and the peer may
    // be slow on a loaded machine.
    static constexpr unsigned long kPatient = 600000;
    // The mode goes to the client unchanged. The tests below show mode 0 ignoring both Set-Cookie
    // and Content-Length, while mode 1 heeds both.
    unsigned long Send(const std::string& path, const char* body, int mode, const wchar_t* headers = nullptr,
                       unsigned long timeout = kPatient) {
        return client.SendData(Url(path).c_str(), body, headers, mode, timeout);
    }
    // Requests count from 0 in the order the peer got them. An index past the end gives an empty
    // text, so a request that never arrived fails the caller's search instead of reading outside
    // the vector.
    std::string Record(size_t i) const {
        auto records = peer->Records();
        return i < records.size() ? records[i] : std::string();
    }

    // Declared before the client, so the client is destroyed first, while the peer still exists.
    std::unique_ptr<BackendPeer> peer;
    CHttpClient client;
};

// The answer says whether a body was read, not what the server thought of the request: a 404 with
// a body is still kRead, and the caller gets no status from it.
TEST_F(OlderHttp, GetReadsTheBodyWhateverTheStatus) {
    Start(R"({"routes": {"/q": {"body": "hello"}, "/missing": {"status": 404, "body": "not here"}}})");
    EXPECT_EQ(client.GetRecieve(), nullptr);
    EXPECT_EQ(Send("/q?a=1", nullptr, 1), CHttpClient::kRead);
    EXPECT_STREQ(client.GetRecieve(), "hello");
    EXPECT_EQ(Send("/missing", nullptr, 1), CHttpClient::kRead);
    // The second response replaces the first one's text.
    EXPECT_STREQ(client.GetRecieve(), "not here");
    // The searches below depend on the peer's JSON spelling, with one space after each colon and
    // header names in lower case.
    std::string first = Record(0);
    EXPECT_NE(first.find("\"method\": \"GET\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"query\": \"a=1\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"version\": \"HTTP/1.0\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"user-agent\": \"PDA\""), std::string::npos) << first;
}

TEST_F(OlderHttp, PostSendsTheBodyAndTheGivenHeaders) {
    Start(R"({"routes": {"/p": {"body": "ok"}}})");
    // The header goes in without a line end of its own, and the body must reach the peer byte for
    // byte, with & and = not escaped.
    EXPECT_EQ(Send("/p", "a=1&b=two", 2, L"X-Probe: yes"), CHttpClient::kRead);
    EXPECT_STREQ(client.GetRecieve(), "ok");
    std::string rec = Record(0);
    EXPECT_NE(rec.find("\"method\": \"POST\""), std::string::npos) << rec;
    EXPECT_NE(rec.find("\"body\": \"a=1&b=two\""), std::string::npos) << rec;
    EXPECT_NE(rec.find("\"x-probe\": \"yes\""), std::string::npos) << rec;
}

TEST_F(OlderHttp, TheCookieOfTheLastResponseGoesBackAsAHeader) {
    Start(R"({"routes": {"/login": {"body": "in", "headers": {"Set-Cookie": "SID=abc123; Path=/; HttpOnly"}},
                         "/next": {"body": "again"}}})");
    // This is request 0 and /login is request 1, so the one carrying the cookie is Record(2)
    // below.
    EXPECT_EQ(Send("/next", nullptr, 0), CHttpClient::kRead);
    EXPECT_EQ(CHttpClient::GetHeaders(), nullptr);
    EXPECT_EQ(Send("/login", nullptr, 1), CHttpClient::kRead);
    ASSERT_NE(CHttpClient::GetHeaders(), nullptr);
    // The text is cut at the first semicolon, so Path and HttpOnly are gone, and it already has
    // the header's name in front. It can be passed as the headers argument as it stands.
    EXPECT_STREQ(CHttpClient::GetHeaders(), L"Cookie: SID=abc123");
    // Shared by every client; a response without one keeps it. 30000 keeps
    // the time-outs set before.
    CHttpClient other;
    // The caller hands the cookie over itself, here through a second client that never saw the
    // login.
    EXPECT_EQ(other.SendData(Url("/next").c_str(), nullptr, CHttpClient::GetHeaders(), 1, 30000), CHttpClient::kRead);
    EXPECT_STREQ(CHttpClient::GetHeaders(), L"Cookie: SID=abc123");
    EXPECT_NE(Record(2).find("\"cookie\": \"SID=abc123\""), std::string::npos) << Record(2);
}

TEST_F(OlderHttp, ACookieIsKeptToAHundredAndNinetyNineCharacters) {
    std::string value(300, 'c');
    Start(R"({"routes": {"/long": {"body": "in", "headers": {"Set-Cookie": "S=)" + value + R"("}}}})");
    EXPECT_EQ(Send("/long", nullptr, 2), CHttpClient::kRead);
    ASSERT_NE(CHttpClient::GetHeaders(), nullptr);
    // The limit counts the whole header text: "Cookie: S=" takes 10 of the 199 characters, which
    // leaves 189 of the 300 sent.
    EXPECT_EQ(std::wstring(CHttpClient::GetHeaders()), L"Cookie: S=" + std::wstring(199 - 10, L'c'));
}

// The login succeeds and its body is read, yet the cookie it sets is not kept.
TEST_F(OlderHttp, ModeZeroLooksForNoCookie) {
    Start(R"({"routes": {"/login": {"body": "in", "headers": {"Set-Cookie": "SID=zzz; Path=/"}}}})");
    EXPECT_EQ(Send("/login", nullptr, 0), CHttpClient::kRead);
    EXPECT_EQ(CHttpClient::GetHeaders(), nullptr);
}

TEST_F(OlderHttp, TheBufferFollowsTheAnnouncedLength) {
    // Must be longer than kDefaultBody, or the cases that fall back to that size would not show a
    // cut.
    std::string big(200000, 'x');
    // 1021 is 1020 + 1, the same piece boundary that the sixteen-megabyte test probes at indexes
    // 1019 and 1020.
    std::string odd(1021, 'z');  // the last piece holds one byte
    // For /short the peer's own length is left out so that the scenario can announce a false one:
    // 5 for the 11 bytes of "hello world".
    Start(R"({"routes": {"/big": {"body": ")" + big + R"("},
                         "/odd": {"body": ")" + odd + R"("},
                         "/oddopen": {"body": ")" + odd + R"(", "noContentLength": true},
                         "/open": {"body": ")" + big + R"(", "noContentLength": true},
                         "/short": {"body": "hello world", "noContentLength": true,
                                    "headers": {"Content-Length": "5"}}}})");
    struct Case {
        const char* path;
        int mode;
        size_t kept;
    } cases[] = {
        {"/big", 1, big.size()},                       // the announced length
        {"/big", 0, CHttpClient::kDefaultBody},        // mode 0 reads no length
        {"/open", 2, CHttpClient::kDefaultBody},       // none announced
        {"/odd", 1, odd.size()},
        {"/oddopen", 0, odd.size()},
        {"/short", 1, 5},                              // more than announced
    };
    // One client serves all the cases, so each response must also replace a buffer of another
    // size. /short has to stay last, because its text is checked after the loop.
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.path, nullptr, c.mode), CHttpClient::kRead) << c.path;
        ASSERT_NE(client.GetRecieve(), nullptr);
        // Measuring with strlen also needs the terminating zero to stand right behind the kept
        // bytes; the bodies themselves hold none.
        EXPECT_EQ(std::strlen(client.GetRecieve()), c.kept) << c.path << " mode " << c.mode;
    }
    EXPECT_STREQ(client.GetRecieve(), "hello");
}

TEST_F(OlderHttp, AnAnnouncedBodyAboveSixteenMegabytesIsRefused) {
    // 16777217 is 16 * 1024 * 1024 + 1. Only four bytes are really sent, so the refusal rests on
    // the announced length alone.
    Start(R"({"routes": {"/huge": {"body": "tiny", "noContentLength": true,
                                   "headers": {"Content-Length": "16777217"}},
                         "/q": {"body": "hello"}}})");
    // Leaves "hello" in the client first; without it the null check below would prove nothing
    // about old text.
    EXPECT_EQ(Send("/q", nullptr, 1), CHttpClient::kRead);
    EXPECT_EQ(Send("/huge", nullptr, 1), CHttpClient::kFailed);
    EXPECT_EQ(client.GetRecieve(), nullptr);  // nothing stale left behind
}

TEST_F(OlderHttp, SixteenMegabytesAreReadWhole) {
    // The limit itself is still accepted; the test above refuses one byte more.
    constexpr size_t kLimit = CHttpClient::kMaxBody;
    Start(R"({"files": {"/limit": {"size": )" + std::to_string(kLimit) + "}}}");
    // The peer makes the bytes slowly; the suite's clock runs scaled.
    ASSERT_EQ(Send("/limit", nullptr, 1, nullptr, 6 * kPatient), CHttpClient::kRead);
    const char* body = client.GetRecieve();
    ASSERT_NE(body, nullptr);
    // Looks at the first byte, both sides of the first piece boundary, the middle and the last
    // byte. At index 1019 the pattern gives (31589 + 3) & 0xFF = 104. The cast to unsigned char is
    // needed because values above 127 would compare as negative where char is signed.
    for (size_t i : {size_t{0}, size_t{1019}, size_t{1020}, kLimit / 2, kLimit - 1})
        EXPECT_EQ(static_cast<unsigned char>(body[i]), (i * 31 + (i >> 8)) & 0xFF) << i;
    // The buffer has to be one byte longer than the largest body.
    EXPECT_EQ(body[kLimit], '\0');
}

TEST_F(OlderHttp, ADroppedConnectionIsAFailure) {
    // Only 10 of these 1000 bytes arrive before /drop and /reset break off; such a partial body
    // must count as a failure, not as a short success.
    std::string body(1000, 'y');
    Start(R"({"routes": {"/drop": {"body": ")" + body + R"(", "dropAfter": 10},
                         "/reset": {"body": ")" + body + R"(", "dropAfter": 10, "reset": true},
                         "/close": {"close": true}}})");
    for (const char* path : {"/drop", "/reset", "/close"}) EXPECT_EQ(Send(path, nullptr, 1), CHttpClient::kFailed) << path;
}

TEST_F(OlderHttp, UnreachableOrUnknownTargetsFail) {
    Start(R"({"routes": {}})");
    // The port is taken while the peer runs; after Stop the same address has no listener.
    std::wstring closed = L"http://127.0.0.1:" + std::to_wstring(peer->Port()) + L"/";
    peer->Stop();
    // Covers a refused connection, another scheme, a text without a scheme and an empty one; the
    // null address follows separately. All give the same answer, so a caller cannot tell them
    // apart.
    for (const wchar_t* url : {closed.c_str(), L"ftp://127.0.0.1/x", L"not a url", L""})
        EXPECT_EQ(client.SendData(url, nullptr, nullptr, 1, 30000), CHttpClient::kFailed) << url;
    EXPECT_EQ(client.SendData(nullptr, nullptr, nullptr, 1, 30000), CHttpClient::kFailed);
}

TEST_F(OlderHttp, TheTimeoutBoundsAHangingServer) {
    Start(R"({"routes": {"/hang": {"hang": true}}})");
    // A virtual 2 s; the suite runs the clock scaled.
    EXPECT_EQ(Send("/hang", nullptr, 1, nullptr, 2000), CHttpClient::kFailed);
}

// https with the certificate checked, as the platform's HTTP library does.
TEST_F(OlderHttp, HttpsChecksTheCertificate) {
    std::string dir = testsupport::DeviceRoot() + "/tls";
    std::string cmd = "mkdir -p " + dir + " && cd " + dir +
                      " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
                      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                      " -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
                      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                      " -keyout srv.key -out srv.csr -subj /CN=backend"
                      " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                      " -out srv.pem -days 2 -extfile ext.cnf";
    // The steps are joined with &&, so one that fails stops the rest and the test is skipped
    // rather than failed.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "openssl not available";
    // Built directly because Start passes a scenario only, with no certificate arguments.
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/s": {"body": "over tls"}}})",
                                         std::vector<std::string>{"--tls-cert", dir + "/srv.pem", "--tls-key",
                                                                  dir + "/srv.key"});
    std::wstring url = L"https://127.0.0.1:" + std::to_wstring(peer->Port()) + L"/s";
    // Has to come before the authority is set, or the refusal could not be seen.
    EXPECT_EQ(client.SendData(url.c_str(), nullptr, nullptr, 1, kPatient), CHttpClient::kFailed);  // unknown authority
    // A process-wide call, not a setting of this client. The next request is the same as the one
    // before, so the authority alone makes the difference.
    oslayer::inet::SetTrustedCaFile(dir + "/ca.pem");
    EXPECT_EQ(client.SendData(url.c_str(), nullptr, nullptr, 1, kPatient), CHttpClient::kRead);
    oslayer::inet::SetTrustedCaFile("");
    EXPECT_STREQ(client.GetRecieve(), "over tls");
}

TEST_F(OlderHttp, SecretsLeaveNoTrace) {
    Start(R"({"routes": {"/p": {"body": "ok", "headers": {"Set-Cookie": "TOKEN=s3cr3t; Path=/"}}}})");
    // The request must succeed, so that a posted value, a header and a received cookie have all
    // passed through the client before the folder is searched.
    EXPECT_EQ(Send("/p", "ADMIN_USERPSW=681", 1, L"Authorization: Basic c2VjcmV0"), CHttpClient::kRead);
    // The client keeps no log: nothing beside the program holds what was sent.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::HostFile(L"\\ZRPda"))) {
        // The walk also yields directories, which have no text to read.
        if (!entry.is_regular_file()) continue;
        std::string text = testsupport::ReadHostFile(entry.path().string());
        EXPECT_EQ(text.find("681"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << entry.path();
    }
}

}  // namespace
