// Requests, headers and answers against the back-end peer, as the request
// engine and the form client use them.
#include "peer_fixture.h"

namespace inet_tests {
namespace {

// Checks both ends of an HTTP exchange: what the client calls return and what the peer recorded of
// the request. A test scripts a BackendPeer, opens the chain of session, connection and request,
// sends, and reads the answer. It then searches the peer's records, JSON text with header names in
// lower case, for what went over the wire. The peer must exist before the chain is opened. Tests
// that loop close all three handles before opening new ones.
TEST_F(InetPeer, PostsTheBodyAndReadsTheAnswerInSmallPieces) {
    peer = std::make_unique<BackendPeer>(R"({"actions": {"T_01": {"retValue": {"deptName": "上海分部"}}}})");
    Open("POST", "/jvt-pda-itf/pdahttpservice");
    // Add together with replace sets a header whether or not it is there already. One call can
    // carry several lines parted by CR LF.
    ASSERT_TRUE(HttpAddRequestHeadersA(request,
                                       "Content-Type: application/x-www-form-urlencoded\r\nDeviceID: "
                                       "Config_deviceID\r\n",
                                       static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(PostEnvelope()) << GetLastError();
    EXPECT_EQ(Status(), 200u);

    std::vector<DWORD> sizes;
    // Seven bytes at a time can cut a two-byte GBK character in half, so only the joined pieces
    // are compared.
    std::string body = ReadAll(7, &sizes);
    // The script gives only the inner retValue; the peer wraps it in the two status layers spelled
    // out here and sends the text in GBK.
    std::string expected = oslayer::text::FromWide(
        L"{\"errCode\":\"\",\"errId\":\"\",\"errMsg\":\"\",\"retStatus\":1,\"retValue\":[{\"errCode\":\"\","
        L"\"errMsg\":\"\",\"retStatus\":1,\"retValue\":{\"deptName\":\"上海分部\"}}]}",
        CP_GBK);
    EXPECT_EQ(body, expected);
    // Every piece but the last two is full: reads wait for what they ask.
    ASSERT_GE(sizes.size(), 2u);
    for (size_t i = 0; i + 2 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 7u);
    EXPECT_EQ(sizes.back(), 0u);

    auto records = peer->Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& r = records[0];
    EXPECT_NE(r.find("\"method\": \"POST\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"operType\": \"T_01\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"problems\": []"), std::string::npos) << r;
    EXPECT_NE(r.find("\"deviceid\": \"Config_deviceID\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"content-type\": \"application/x-www-form-urlencoded\""), std::string::npos) << r;
    // This header and the agent below are not set in this test; they come from Open.
    EXPECT_NE(r.find("\"accept\": \"text/*\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"user-agent\": \"http sever\""), std::string::npos) << r;
    // The recorded length must match the envelope exactly, so neither a terminator nor a cut would
    // pass.
    EXPECT_NE(r.find("\"bodyLength\": " + std::to_string(strlen(kEnvelope))), std::string::npos) << r;
}

// The port the peer saw for each request.
std::vector<std::string> ClientPorts(const std::vector<std::string>& records) {
    std::vector<std::string> ports;
    for (const auto& r : records) {
        size_t at = r.find("\"clientPort\": ");
        // Copies the digits up to the next comma or brace. With the name at 0 and the comma at 19,
        // the length is 19 - 0 - 14 = 5, as for "50123". A record without a port gives "?".
        ports.push_back(at == std::string::npos ? "?" : r.substr(at + 14, r.find_first_of(",}", at) - at - 14));
    }
    return ports;
}

// A server that keeps its connection open gets the next request on it; one
// that closes it gets a new connection each time.
TEST_F(InetPeer, AConnectionTheServerKeepsServesTheNextRequest) {
    for (bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive);
        peer = std::make_unique<BackendPeer>(keepAlive ? R"({"keepAlive": true, "routes": {"/k": {"body": "kept"}}})"
                                                       : R"({"routes": {"/k": {"body": "kept"}}})");
        // All handles, the session too, are closed between the rounds, so a kept connection has to
        // outlive the session that opened it.
        for (int round = 0; round < 2; ++round) {
            Open("GET", "/k");
            ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
            EXPECT_EQ(ReadAll(64), "kept");
            for (HINTERNET* h : {&request, &connection, &session}) {
                InternetCloseHandle(*h);
                *h = nullptr;
            }
        }
        std::vector<std::string> ports = ClientPorts(peer->Records());
        ASSERT_EQ(ports.size(), 2u);
        // Works in both directions: the ports must match when the peer keeps the connection and
        // differ when it does not.
        EXPECT_EQ(ports[0] == ports[1], keepAlive) << ports[0] << " " << ports[1];
        // The peer of this round is gone before the next one starts with the other setting.
        peer.reset();
    }
}

// The next exchange on a kept connection carries nothing of the one before:
// not its verb, body, headers or HTTP version.
TEST_F(InetPeer, AKeptConnectionStartsEachRequestAfresh) {
    peer = std::make_unique<BackendPeer>(R"({"keepAlive": true, "routes": {"/a": {"body": "a"}, "/b": {"body": "b"}}})");
    Open("POST", "/a");
    // Gives the first request things the second must not show: an extra header, a content type
    // and, through PostEnvelope, a body.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-First: 1\r\nContent-Type: text/plain\r\n", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(PostEnvelope()) << GetLastError();
    EXPECT_EQ(ReadAll(64), "a");
    for (HINTERNET* h : {&request, &connection, &session}) {
        InternetCloseHandle(*h);
        *h = nullptr;
    }
    // Differs from the first request in verb and version and has no body, so any setting left on
    // the connection would be visible in the record.
    Open("GET", "/b", "HTTP/1.0");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(ReadAll(64), "b");

    auto records = peer->Records();
    ASSERT_EQ(records.size(), 2u);
    // Proves that the header did go out the first time; without this, its absence from the second
    // record would mean little.
    EXPECT_NE(records[0].find("\"x-first\": \"1\""), std::string::npos) << records[0];
    const std::string& r = records[1];
    EXPECT_NE(r.find("\"method\": \"GET\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"version\": \"HTTP/1.0\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"bodyLength\": 0"), std::string::npos) << r;
    EXPECT_EQ(r.find("x-first"), std::string::npos) << r;
    EXPECT_EQ(r.find("content-type"), std::string::npos) << r;
}

TEST_F(InetPeer, StatusAndHeaderQueries) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/q": {"body": "hello", "charset": "utf-8"}}})");
    Open("GET", "/q");
    // Without a buffer, a length or an answer to look at, the query has to fail.
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, nullptr, nullptr, nullptr));
    DWORD none = 0, noneLength = sizeof none;
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &none, &noneLength, nullptr));
    // The request exists but has not been sent, so there is no status yet and the handle is in the
    // wrong state.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));

    EXPECT_EQ(Status(), 200u);
    EXPECT_EQ(Header(HTTP_QUERY_STATUS_CODE), "200");
    EXPECT_EQ(Header(HTTP_QUERY_STATUS_TEXT), "OK");
    EXPECT_EQ(Header(HTTP_QUERY_CONTENT_TYPE), "text/plain; charset=utf-8");
    DWORD length = 0, size = sizeof length;
    // With the number flag the value is written as a DWORD instead of text, and the size comes
    // back as 4.
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(size, sizeof(DWORD));

    // Wide text: lengths are in bytes.
    wchar_t wide[16];
    DWORD wideSize = sizeof wide;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_LENGTH, wide, &wideSize, nullptr));
    EXPECT_STREQ(wide, L"5");
    // On success the returned size leaves out the terminator: one digit is one wchar_t.
    EXPECT_EQ(wideSize, sizeof(wchar_t));
    wchar_t tiny[2];
    DWORD tinySize = sizeof tiny;
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_TYPE, tiny, &tinySize, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // When the buffer is too small, the size comes back as what is needed, this time with the
    // terminator: 25 characters + 1 = 26, times the size of wchar_t.
    EXPECT_EQ(tinySize, (wcslen(L"text/plain; charset=utf-8") + 1) * sizeof(wchar_t));

    std::string raw = Header(HTTP_QUERY_RAW_HEADERS_CRLF);
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // is a prefix test.
    EXPECT_EQ(raw.rfind("HTTP/1.", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nContent-Length: 5\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
    std::string nul = Header(HTTP_QUERY_RAW_HEADERS);
    // This form parts the header lines with zero bytes. The length 19 (17 characters and a zero on
    // each side) has to be given, or the string would end at its first byte.
    EXPECT_NE(nul.find(std::string("\0Content-Length: 5\0", 19)), std::string::npos);

    SYSTEMTIME date{};
    DWORD dateSize = sizeof date;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_DATE | HTTP_QUERY_FLAG_SYSTEMTIME, &date, &dateSize, nullptr));
    // The date is the peer's own, so only plausible bounds are checked; the day of the week runs
    // from 0 to 6.
    EXPECT_GE(date.wYear, 2020);
    EXPECT_GE(date.wMonth, 1);
    EXPECT_LE(date.wDayOfWeek, 6);

    // A header the answer does not carry.
    SetLastError(0);
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_RANGE, wide, &wideSize, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
    DWORD number = 0, numberSize = sizeof number;
    // Asking for a number does not change the error: a missing header is reported as missing, not
    // as 0.
    EXPECT_FALSE(HttpQueryInfo(request, HTTP_QUERY_CONTENT_RANGE | HTTP_QUERY_FLAG_NUMBER, &number, &numberSize,
                               nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));

    // The body is still complete after all these queries, which shows that they take nothing from
    // it.
    EXPECT_EQ(ReadAll(1024), "hello");
}

// Success of the send means only that an answer arrived; the caller has to look at the status. An
// error answer's body is read in the same way as any other.
TEST_F(InetPeer, AnyStatusCountsAsSentAndItsBodyIsReadable) {
    const struct {
        const char* path;
        DWORD status;
        const char* body;
    } cases[] = {
        {"/missing", 404, "<html><body>404 Not Found</body></html>"},
        {"/fail", 500, "server broke"},
        {"/empty", 200, ""},
    };
    peer = std::make_unique<BackendPeer>(
        R"({"routes": {"/missing": {"status": 404, "body": "<html><body>404 Not Found</body></html>"},
                       "/fail": {"status": 500, "body": "server broke"}, "/empty": {"body": ""}}})");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.path);
        Open("POST", t.path);
        ASSERT_TRUE(PostEnvelope()) << GetLastError();
        EXPECT_EQ(Status(), t.status);
        EXPECT_EQ(ReadAll(1023), t.body);
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
        // Every case starts from a new session, so no handle of the previous answer is used again.
        request = connection = session = nullptr;
    }
}

TEST_F(InetPeer, ZeroLengthPostIsStillSent) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/p": {"body": "ok"}}})");
    Open("POST", "/p");
    // Gives the call a valid pointer with a length of 0, a body that is present but empty.
    char nothing = 0;
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, &nothing, 0));
    EXPECT_EQ(ReadAll(64), "ok");
    auto records = peer->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\"method\": \"POST\""), std::string::npos);
    // The length header must go out even for an empty body, so that the server knows not to wait
    // for one.
    EXPECT_NE(records[0].find("\"content-length\": \"0\""), std::string::npos) << records[0];
}

// Walks one request through the header flags in order, where later steps rely on the headers left
// by earlier ones. The refused calls must leave the list as it was, which the record of the sent
// request confirms.
TEST_F(InetPeer, RequestHeadersAddReplaceAndRemove) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/h": {"body": "ok"}}})");
    Open("GET", "/h", "HTTP/1.0", INTERNET_FLAG_RELOAD);
    ASSERT_TRUE(HttpAddRequestHeaders(request, L"DeviceID: Config_deviceID\r\nX-Kind: a\r\n", static_cast<DWORD>(-1),
                                      HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    // Replace alone needs a header that exists, which the call above provides. The line may come
    // without its final CR LF.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "DeviceID: other", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE));
    // Add-if-new refuses a name that is present, so "other" stays in place.
    EXPECT_FALSE(HttpAddRequestHeadersA(request, "DeviceID: x\r\n", static_cast<DWORD>(-1),
                                        HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_ALREADY_EXISTS));
    // Without the add flag, replacing a header that is not there fails and does not create it.
    EXPECT_FALSE(HttpAddRequestHeadersA(request, "X-Missing: 1", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
    // Replacing with an empty value removes the header.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-Kind:", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE));
    EXPECT_FALSE(HttpAddRequestHeadersA(request, "no colon here", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
    // Headers given with the send itself join those added before.
    ASSERT_TRUE(HttpSendRequestA(request, "Range:bytes=10-\r\n", static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(ReadAll(64), "ok");

    auto records = peer->Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& r = records[0];
    // The value of the second call: it replaced "Config_deviceID" and outlived the refused "x".
    EXPECT_NE(r.find("\"deviceid\": \"other\""), std::string::npos) << r;
    EXPECT_EQ(r.find("x-kind"), std::string::npos) << r;
    // No content type was given, and none may be made up for a GET.
    EXPECT_EQ(r.find("content-type"), std::string::npos) << r;
    EXPECT_NE(r.find("\"range\": \"bytes=10-\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"version\": \"HTTP/1.0\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"method\": \"GET\""), std::string::npos) << r;
}

// Wide agents and headers go out in the ANSI code page, ASCII as it is.
TEST_F(InetPeer, WideAgentAndHeadersGoOutInTheAnsiCodePage) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/w": {"body": "ok"}}})");
    // The chain is built by hand here because the test needs its own agent text with characters
    // outside ASCII.
    session = InternetOpen(L"终端 agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    SetTimeouts(session, 600000, 600000, 600000);
    connection = InternetConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(peer->Port()), L"", L"",
                                 INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection, nullptr);
    LPCWSTR accept[] = {L"text/*", nullptr};
    request = HttpOpenRequest(connection, L"GET", L"/w", L"HTTP/1.1", nullptr, accept, 0, 0);
    ASSERT_NE(request, nullptr);
    // One header with Chinese text and one in plain ASCII, to see both sides of the conversion.
    ASSERT_TRUE(HttpAddRequestHeaders(request, L"X-Name: 张三\r\nX-Plain: abc\r\n", static_cast<DWORD>(-1),
                                      HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(ReadAll(64), "ok");

    // The peer reads header bytes as Latin-1 and records them in UTF-8.
    auto latin1 = [](const std::string& bytes) {
        // Repeats the peer's reading on the expected bytes: each byte counts as one Latin-1
        // character and is then written in UTF-8, so the GBK bytes can be searched for in the
        // record.
        std::string out;
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // Bytes from 0x80 up become two: the top two bits go into the first and the low
                // six into the second. 0xD5, for example, gives 0xC3 0x95.
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    auto records = peer->Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string& r = records[0];
    EXPECT_NE(r.find("\"user-agent\": \"" + latin1(oslayer::text::FromWide(L"终端 agent", CP_GBK)) + "\""),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("\"x-name\": \"" + latin1(oslayer::text::FromWide(L"张三", CP_GBK)) + "\""), std::string::npos)
        << r;
    EXPECT_NE(r.find("\"x-plain\": \"abc\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"accept\": \"text/*\""), std::string::npos) << r;
}

// The form client's multipart upload: headers, one write, end.
TEST_F(InetPeer, UploadInPiecesWithSendRequestEx) {
    peer = std::make_unique<BackendPeer>();
    // The boundary itself begins with two dashes, so each delimiter line in the body, which adds
    // its own two, starts with four.
    const std::string boundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";
    std::string fileBytes = PeerBytes(5000);
    // Two parts, a form field and a file. The closing delimiter has two more dashes at its end.
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userCode\"\r\n\r\n4721\r\n" + "--" +
                       boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\\ZRPda\\uploaddata\\a.zip\"\r\n" +
                       "Content-Type: application/octet-stream\r\n\r\n" + fileBytes + "\r\n--" + boundary + "--\r\n";
    Open("POST", "/qxm/qxmCode/uploadDeviceLog.action", "HTTP/1.0",
         INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_FORMS_SUBMIT);
    ASSERT_TRUE(HttpAddRequestHeadersA(request, ("Content-Type: multipart/form-data; boundary=" + boundary + "\r\n").c_str(),
                                       static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    // The body is written only after the headers have gone, so its full length has to be announced
    // here and must match what is written.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, ("Content-Length: " + std::to_string(body.size()) + "\r\n").c_str(),
                                       static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    INTERNET_BUFFERS in{};
    in.dwStructSize = sizeof in;
    // Starts the request without a body; the data follows through InternetWriteFile, and
    // HttpEndRequest completes the exchange.
    ASSERT_TRUE(HttpSendRequestEx(request, &in, nullptr, 0, 0));
    DWORD written = 0;
    // While the extended send is open, an ordinary send on the same handle is refused, and the
    // upload goes on unharmed.
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    ASSERT_TRUE(InternetWriteFile(request, body.data(), static_cast<DWORD>(body.size()), &written));
    EXPECT_EQ(written, body.size());
    // The answer is available only from here on, so the status and body are read after this call.
    ASSERT_TRUE(HttpEndRequest(request, nullptr, 0, 0)) << GetLastError();
    EXPECT_EQ(Status(), 200u);
    EXPECT_EQ(ReadAll(1024), "{\"success\":true}");

    auto records = peer->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\"userCode\": \"4721\""), std::string::npos) << records[0];
    EXPECT_NE(records[0].find("\"storedAs\": "), std::string::npos) << records[0];
    // The stored name keeps only the last part of the path sent as the file name, behind a number.
    // The bytes must have come through unchanged.
    EXPECT_EQ(testsupport::ReadHostFile(peer->StoreFolder() + "/1_a.zip"), fileBytes);
}

// Covers three kinds of refusal: a handle of the wrong kind, the right kind at the wrong time, and
// a handle that is already closed.
TEST_F(InetPeer, WrongHandles) {
    peer = std::make_unique<BackendPeer>();
    Open("GET", "/");
    char buffer[4];
    DWORD n = 0;
    EXPECT_FALSE(InternetReadFile(session, buffer, 4, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    // The request handle is the right kind, but it was only opened and not sent, so there is
    // nothing to read.
    EXPECT_FALSE(InternetReadFile(request, buffer, 4, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    EXPECT_EQ(HttpOpenRequestA(session, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    DWORD value = 1;
    EXPECT_FALSE(InternetSetOption(session, 9999, &value, sizeof value));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_OPTION));
    // A time-out is a DWORD of 4 bytes; a length of 2 is refused even though the option is known.
    EXPECT_FALSE(InternetSetOption(session, INTERNET_OPTION_CONNECT_TIMEOUT, &value, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_BAD_OPTION_LENGTH));
    EXPECT_TRUE(InternetCloseHandle(request));
    // Closing a second time is reported as an error and does no more than that.
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The handle is closed, so the member must not keep it.
    request = nullptr;
}

// The peer is written apart from the client; these pin down how it reads the
// envelope, so the engine's tests can rely on its records.
TEST_F(InetPeer, PeerDecodesTheFormEscapedEnvelope) {
    // The script names no action of its own, so the default answers both operType values sent
    // below.
    peer = std::make_unique<BackendPeer>(R"({"defaultAction": {"retValue": {}}})");
    const std::string good =
        std::string(R"(jsonStr={"reqData":[{"body":"{\"a\":\"x\\u0020y%26%2B%25\\u4E2D\"}",)") +
        R"("pdaInfo":"{\"operType\":\"T_02\",\"userCode\":\"u\\u00201\"}\u000A"}]})" + "\r\n";
    // Breaks four rules at once: pdaInfo comes before body, key b before a, pdaInfo has no closing
    // line feed, and there is no CR LF at the end.
    const std::string sloppy =
        std::string(R"(jsonStr={"reqData":[{"pdaInfo":"{\"operType\":\"T_03\"}","body":"{\"b\":1,\"a\":2}"}]})");
    for (const std::string* text : {&good, &sloppy}) {
        Open("POST", "/jvt-pda-itf/pdahttpservice");
        // The call takes a pointer to non-const data, hence the cast.
        ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, const_cast<char*>(text->data()),
                                     static_cast<DWORD>(text->size())));
        // The sloppy envelope gets 200 as well. The peer notes its problems in the record instead
        // of refusing the request, so tests have to check the records.
        EXPECT_EQ(Status(), 200u);
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
        request = connection = session = nullptr;
    }
    auto records = peer->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("\"data\": {\"a\": \"x y&+%中\"}"), std::string::npos) << records[0];
    EXPECT_NE(records[0].find("\"head\": {\"operType\": \"T_02\", \"userCode\": \"u 1\"}"), std::string::npos)
        << records[0];
    EXPECT_NE(records[0].find("\"problems\": []"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"operType\": \"T_03\""), std::string::npos) << records[1];
    // Each of the four flaws must be listed, so finding one does not stop the peer from checking
    // for the others.
    for (const char* problem : {"does not end with CR LF", "not body,pdaInfo", "not in ascending order",
                                "pdaInfo text does not end with a line feed"}) {
        EXPECT_NE(records[1].find(problem), std::string::npos) << problem << "\n" << records[1];
    }
}

}  // namespace
}  // namespace inet_tests
