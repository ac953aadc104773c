// Bodies read in pieces as the downloaders read them: ranges, early ends,
// large files.
#include "peer_fixture.h"

namespace inet_tests {
namespace {

// Plays scripted downloads against a BackendPeer and checks both the bytes and how each read
// splits them. A test gives the peer its JSON script, opens a request, sends it and drains the
// body with reads of a fixed size. PeerBytes yields the content the peer is expected to serve for
// a given size, so whole bodies, tails and cut-off prefixes can be compared with it.
TEST_F(InetPeer, RangeRequestsGet206And416) {
    peer = std::make_unique<BackendPeer>(R"({"files": {"/pkg/base.zip": {"size": 3000}}})");
    const std::string source = PeerBytes(3000);

    Open("GET", "/pkg/base.zip", "HTTP/1.0", INTERNET_FLAG_RELOAD);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(), 200u);
    std::vector<DWORD> sizes;
    EXPECT_EQ(ReadAll(1024, &sizes), source);
    // 3000 bytes in reads of 1024 give 1024 + 1024 + 952; the closing 0 is the successful empty
    // read that marks the end.
    EXPECT_EQ(sizes, (std::vector<DWORD>{1024, 1024, 952, 0}));
    // Only the request is closed, since the connection handle opens the next two.
    InternetCloseHandle(request);

    LPCSTR accept[] = {"*/*", nullptr};
    request = HttpOpenRequestA(connection, "GET", "/pkg/base.zip", "HTTP/1.0", nullptr, accept, INTERNET_FLAG_RELOAD, 0);
    // A length of -1 makes the call measure the zero-terminated string itself.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "Range:bytes=1000-", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Status(), 206u);
    EXPECT_EQ(Header(HTTP_QUERY_CONTENT_RANGE), "bytes 1000-2999/3000");
    // The length is that of the part sent, 2999 - 1000 + 1 = 2000, not of the file.
    EXPECT_EQ(Header(HTTP_QUERY_CONTENT_LENGTH), "2000");
    sizes.clear();
    EXPECT_EQ(ReadAll(1020, &sizes), source.substr(1000));
    EXPECT_EQ(sizes, (std::vector<DWORD>{1020, 980, 0}));
    InternetCloseHandle(request);

    request = HttpOpenRequestA(connection, "GET", "/pkg/base.zip", "HTTP/1.0", nullptr, accept, INTERNET_FLAG_RELOAD, 0);
    // The last byte is at offset 2999, so a range from 3000 has nothing to return.
    ASSERT_TRUE(HttpSendRequestA(request, "Range:bytes=3000-", static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(Status(), 416u);
    EXPECT_EQ(Header(HTTP_QUERY_CONTENT_RANGE), "bytes */3000");
    EXPECT_EQ(ReadAll(1024), "");
}

TEST_F(InetPeer, BodyCutShortFailsTheReadAfterTheDataThatCame) {
    peer = std::make_unique<BackendPeer>(
        R"({"files": {"/drop": {"size": 3000, "dropAfter": 1000}, "/reset": {"size": 3000, "dropAfter": 1000, "reset": true}}})");
    const struct {
        const char* path;
        DWORD error;
    } cases[] = {{"/drop", ERROR_INTERNET_CONNECTION_ABORTED}, {"/reset", ERROR_INTERNET_CONNECTION_RESET}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.path);
        Open("GET", t.path, "HTTP/1.0");
        ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        std::string got;
        char buffer[1024];
        DWORD n = 0;
        // Kept outside the loop because it tells a failed read from a normal end, where the read
        // succeeds with n at 0.
        BOOL ok;
        while ((ok = InternetReadFile(request, buffer, sizeof buffer, &n)) && n > 0) got.append(buffer, n);
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetLastError(), t.error);
        // How many of the 1000 bytes arrive before the failure is left open, but those that do
        // must be a true prefix.
        EXPECT_LE(got.size(), 1000u);
        EXPECT_EQ(got, PeerBytes(3000).substr(0, got.size()));
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
        request = connection = session = nullptr;
    }
}

// A body larger than what the client buffers streams through in pieces.
TEST_F(InetPeer, LargeBodyStreams) {
    peer = std::make_unique<BackendPeer>(R"({"files": {"/big": {"size": 1048576}}})");
    Open("GET", "/big");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    DWORD available = 0;
    ASSERT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0));
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, 1048576u);
    // 1000 does not divide the size: 1048 full reads leave a last one of 576 bytes.
    EXPECT_EQ(ReadAll(1000), PeerBytes(1048576));
    // At the end of the body the query still succeeds and reports 0.
    ASSERT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0));
    EXPECT_EQ(available, 0u);
}

}  // namespace
}  // namespace inet_tests
