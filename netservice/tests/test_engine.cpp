// CNetService against the back-end peer: what goes on the wire, what comes
// back, and the request-state notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "CNetService.h"
#include "test_engine_support.h"

namespace {

using nettest::Action;
using nettest::TakeStatusNotices;

// An index past the last record gives a null value, whose fields read as "" or 0, so a missing
// request fails the comparisons instead of reading out of bounds.
Json::Value Record(const testsupport::BackendPeer& peer, size_t i) {
    std::vector<std::string> records = peer.Records();
    Json::Value value;
    if (i < records.size()) Json::Reader().parse(records[i], value);
    return value;
}

TEST(NetServiceRequest, PostsTheBodyWithTheActionsHeaders) {
    testsupport::BackendPeer peer(R"({"routes": {"/jvt-pda-itf/pdahttpservice": {"body": "answer"}}})");
    CNetService net;
    // The body is already form-escaped and must arrive unchanged, final line feed included:
    // escaping it again would turn "%7B" into "%257B".
    ASSERT_TRUE(net.PostData("jsonStr=%7B%7D\r\n", Action(peer.HostPort())));
    EXPECT_EQ(net.GetErrorNo(), 0u);
    EXPECT_EQ(net.GetHttpStatusCode(), 200u);
    EXPECT_EQ(net.ReadString(), "answer");
    // Started, then sent over the configured network (DEVICE_NETTYPE 1, WLAN) + 1.
    EXPECT_EQ(TakeStatusNotices(), (std::vector<LPARAM>{1, 2}));

    Json::Value r = Record(peer, 0);
    EXPECT_EQ(r["method"].asString(), "POST");
    EXPECT_EQ(r["path"].asString(), "/jvt-pda-itf/pdahttpservice");
    EXPECT_EQ(r["version"].asString(), "HTTP/1.1");
    EXPECT_EQ(r["headers"]["content-type"].asString(), "application/x-www-form-urlencoded");
    EXPECT_EQ(r["headers"]["deviceid"].asString(), "Config_deviceID");
    EXPECT_EQ(r["headers"]["accept"].asString(), "text/*");
    EXPECT_EQ(r["body"].asString(), "jsonStr=%7B%7D\r\n");
}

TEST(NetServiceRequest, CallerAcceptTypeAndContentTypeLine) {
    testsupport::BackendPeer peer(R"({"routes": {"/api/json": {"body": "{}"}}})");
    CNetService net;
    ASSERT_TRUE(net.PostData("{\"a\":1}", Action(peer.HostPort(), 30, L"X", L"api/json"), L"application/json",
                             L"Content-Type: application/json; charset=utf-8"));
    Json::Value r = Record(peer, 0);
    EXPECT_EQ(r["headers"]["accept"].asString(), "application/json");
    EXPECT_EQ(r["headers"]["content-type"].asString(), "application/json; charset=utf-8");
    EXPECT_EQ(r["headers"]["deviceid"].asString(), "Config_deviceID");
    EXPECT_EQ(r["body"].asString(), "{\"a\":1}");
}

TEST(NetServiceRequest, EmptyBodyIsSentNullBodyIsNot) {
    testsupport::BackendPeer peer(R"({"routes": {"/jvt-pda-itf/pdahttpservice": {"body": "x"}}})");
    CNetService net;
    // A null body is refused before anything happens: no notice, no request, and an error number
    // of 0. The return value is therefore the one sign of this failure.
    EXPECT_FALSE(net.PostData(nullptr, Action(peer.HostPort())));
    EXPECT_EQ(net.GetErrorNo(), 0u);
    EXPECT_TRUE(TakeStatusNotices().empty());
    EXPECT_TRUE(peer.Records().empty());

    // An empty string is a valid body; the request goes out with a length of 0.
    EXPECT_TRUE(net.PostData("", Action(peer.HostPort())));
    ASSERT_EQ(peer.Records().size(), 1u);
    EXPECT_EQ(Record(peer, 0)["bodyLength"].asInt(), 0);
}

TEST(NetServiceRequest, UrlWithoutHostIsNameNotResolved) {
    CNetService net;
    EXPECT_FALSE(net.PostData("jsonStr=", Action("")));
    // 12007 is WinINet's "name not resolved".
    EXPECT_EQ(net.GetErrorNo(), 12007u);
    // Only the start: nothing was sent, so no outcome notice.
    EXPECT_EQ(TakeStatusNotices(), (std::vector<LPARAM>{1}));
}

TEST(NetServiceRequest, FailedSendPostsZeroAndKeepsTheError) {
    oslayer::clock::SetScale(0.002);  // recovery sleeps 10 s after 12029
    CNetService net;
    // Nothing listens on the port, so the connection is refused with 12029, "cannot connect". The
    // scale above turns the 10 s sleep into 20 real ms.
    EXPECT_FALSE(net.PostData("jsonStr=", Action("127.0.0.1:" + std::to_string(nettest::ClosedPort()))));
    // The recovery runs inside PostData after the failure and makes calls of its own; the number
    // the caller reads must still be that of the failed send. No answer came, so the HTTP status
    // stays 0.
    EXPECT_EQ(net.GetErrorNo(), 12029u);
    EXPECT_EQ(TakeStatusNotices(), (std::vector<LPARAM>{1, 0}));
    EXPECT_EQ(net.GetHttpStatusCode(), 0u);
}

// readFails asks for an error number after ReadString. It does not mean an empty result: what
// arrived before the failure is still returned.
struct ReadCase {
    const char* name;
    const char* plan;  // the answer plan of the route
    std::string expected;
    bool readFails;
};

TEST(NetServiceRead, BodiesInPieces) {
    const std::string big(3000, 'z');
    const ReadCase cases[] = {
        {"empty", R"({"body": ""})", "", false},
        {"pieces", nullptr, big, false},
        {"nul ends the piece's text", R"({"body": "abc\u0000def"})", "abc", false},
        {"dropped after 100 of 500", nullptr, std::string(100, 'q'), true},
    };
    Json::Value scenario;
    scenario["routes"]["/empty"] = Json::Value();
    Json::Reader().parse(R"({"body": ""})", scenario["routes"]["/empty"]);
    // The escape becomes a real NUL inside a seven-byte body. The text of a piece ends at its
    // first NUL, so "def" is lost and "abc" remains, without an error.
    Json::Reader().parse(R"({"body": "abc\u0000def"})", scenario["routes"]["/nul"]);
    scenario["routes"]["/pieces"]["body"] = big;
    scenario["routes"]["/drop"]["body"] = std::string(500, 'q');
    // The peer announces 500 bytes and closes after 100.
    scenario["routes"]["/drop"]["dropAfter"] = 100;
    testsupport::BackendPeer peer(Json::FastWriter().write(scenario));
    // Matched with cases by index, so a new or moved case needs the same change in both arrays.
    const wchar_t* paths[] = {L"empty", L"pieces", L"nul", L"drop"};

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        CNetService net;
        // PostData succeeds for the dropped body as well, since the answer's headers have arrived;
        // the break shows when ReadString reads on.
        ASSERT_TRUE(net.PostData("", Action(peer.HostPort(), 30, L"X", paths[i])));
        EXPECT_EQ(net.ReadString(), cases[i].expected);
        if (cases[i].readFails) {
            EXPECT_NE(net.GetErrorNo(), 0u);
        } else {
            EXPECT_EQ(net.GetErrorNo(), 0u);
        }
    }
}

TEST(NetServiceRead, PageCodeFromTheHeaders) {
    struct Case {
        const wchar_t* path;
        unsigned expected;
    } cases[] = {{L"utf8", 65001}, {L"gb2312", 936}, {L"gbk", 0}};
    testsupport::BackendPeer peer(R"({"routes": {
        "/utf8": {"body": "{}", "headers": {"Content-Type": "application/json; Charset=UTF-8"}},
        "/gb2312": {"body": "{}", "headers": {"Content-Type": "text/html; charset=GB2312"}},
        "/gbk": {"body": "{}"}}})");
    for (const Case& c : cases) {
        CNetService net;
        ASSERT_TRUE(net.PostData("", Action(peer.HostPort(), 30, L"X", c.path)));
        EXPECT_EQ(net.GetHttpPagecode(), c.expected) << oslayer::text::FromWide(c.path, CP_UTF8);
    }
}

TEST(NetServiceRead, QueriesWithoutARequestFail) {
    CNetService net;
    EXPECT_EQ(net.GetHttpStatusCode(), 0u);
    // Asked after the status query, so a query without a request has to leave an error number
    // behind as well as return 0.
    EXPECT_NE(net.GetErrorNo(), 0u);
    EXPECT_EQ(net.GetHttpPagecode(), 0u);
    EXPECT_EQ(net.ReadString(), "");
    SYSTEMTIME t{};
    // False is the sign of failure here; the time structure carries none.
    EXPECT_FALSE(net.GetHttpTimeCode(t));
    EXPECT_EQ(net.GetHttpContentLength(), 0u);
}

TEST(NetServiceRead, DateAndContentLength) {
    testsupport::BackendPeer peer(R"({"routes": {"/d": {"body": "12345"}}})");
    CNetService net;
    ASSERT_TRUE(net.PostData("", Action(peer.HostPort(), 30, L"X", L"d")));
    // The peer dates its answers with the host's clock.
    SYSTEMTIME t{};
    ASSERT_TRUE(net.GetHttpTimeCode(t));
    // The date depends on the host, so just a lower bound can be tested. The structure starts
    // zeroed, and a month of at least 1 shows that it was filled.
    EXPECT_GE(t.wYear, 2024);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_EQ(net.GetHttpContentLength(), 5u);
}

TEST(NetServiceRead, TerminateClosesTheLastRequest) {
    testsupport::BackendPeer peer(R"({"routes": {"/t": {"body": "kept until the next request"}}})");
    CNetService net;
    ASSERT_TRUE(net.PostData("", Action(peer.HostPort(), 30, L"X", L"t")));
    // The body has not been read at this point. After Terminate the object answers as if no
    // request had been made: status 0 and an empty text, not the waiting body.
    net.Terminate();
    EXPECT_EQ(net.GetHttpStatusCode(), 0u);
    EXPECT_EQ(net.ReadString(), "");
}

}  // namespace
