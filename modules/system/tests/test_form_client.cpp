#include <gtest/gtest.h>

#include <string>

#include "CHttpFormClient.h"
#include "SystemTestSupport.h"
#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"

namespace {

std::string Answer(CHttpFormClient& client) {
    std::string answer;
    unsigned char piece[1024];
    for (int n; (n = client.Response(piece, sizeof piece)) > 0;) answer.append(reinterpret_cast<char*>(piece), n);
    return answer;
}

}  // namespace

TEST(HttpFormClient, SplitsUrls) {
    struct Case {
        const char* url;
        const char* protocol;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* path;
        int kind;
    } cases[] = {
        {"10.1.2.3:8080", "http", "", "", "10.1.2.3", 8080, "/", 1},
        {"https://ann:s3cret@upload.example.cn/a/b", "https", "ann", "s3cret", "upload.example.cn", 443, "/a/b", 2},
        {"ftp://files.example.cn/x", "ftp", "", "", "files.example.cn", 21, "/x", 0},
        {"http://host/", "http", "", "", "host", 80, "/", 1},
        {"gopher://host/", "gopher", "", "", "host", 80, "/", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const CHttpFormClient::UrlParts p = CHttpFormClient::SplitUrl(c.url);
        EXPECT_EQ(p.protocol, c.protocol);
        EXPECT_EQ(p.user, c.user);
        EXPECT_EQ(p.password, c.password);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.path, c.path);
        EXPECT_EQ(p.kind, c.kind);
    }
    CHttpFormClient client;
    EXPECT_FALSE(client.Connect("gopher://host/", nullptr, nullptr, "agent"));
}

TEST(HttpFormClient, MultipartBodyIsItsDelimitedPartsAndRefusesTheBoundaryInAValue) {
    CHttpFormClient client;
    client.AddPostArg("a", "b", false);
    std::string body;
    ASSERT_TRUE(client.BuildMultipartBody(body));
    EXPECT_EQ(body,
              "----MULTI-PARTS-FORM-DATA-BOUNDARY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n"
              "----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n");

    // A long value gets all the room it needs.
    const std::string big(20000, 'x');
    client.AddPostArg("big", big.c_str(), false);
    ASSERT_TRUE(client.BuildMultipartBody(body));
    EXPECT_NE(body.find(big + "\r\n"), std::string::npos);

    client.AddPostArg("evil", "x\r\n----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n", false);
    EXPECT_FALSE(client.BuildMultipartBody(body));
}

TEST(HttpFormClient, FileWithoutRegisteredTypeIsOctetStream) {
    EXPECT_EQ(CHttpFormClient::ContentTypeOf("\\ZRPda\\x.qqq"), "application/octet-stream");
    EXPECT_EQ(CHttpFormClient::ContentTypeOf("noextension"), "application/octet-stream");
}

TEST(HttpFormClient, GetFormAndMultipartPostReachThePeer) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    testsupport::BackendPeer peer(R"({"files": {"/hello.txt": {"text": "hello"}},
                                      "routes": {"/form": {"body": "form ok"}},
                                      "uploads": {"/up": {"body": "{\"success\":true}"}}})");
    systest::WriteFile(L"\\ZRPda\\part.bin", std::string("\x01\x02\x00\x03", 4));

    CHttpFormClient client;
    ASSERT_TRUE(client.Connect(peer.HostPort().c_str(), nullptr, nullptr, "Mozilla/4.0 (compatible; )"));
    EXPECT_EQ(client.Port(), peer.Port());
    ASSERT_EQ(client.Request("/hello.txt", 0, nullptr), 1);
    EXPECT_EQ(Answer(client), "hello");

    client.AddPostArg("a", "1", false);
    client.AddPostArg("b", "two", false);
    ASSERT_EQ(client.Request("/form", 1, nullptr), 1);
    EXPECT_EQ(Answer(client), "form ok");

    client.AddPostArg("file", "\\ZRPda\\part.bin", true);
    ASSERT_EQ(client.Request("/up", 2, nullptr), 1);
    EXPECT_EQ(Answer(client), "{\"success\":true}");
    EXPECT_EQ(client.LastPath(), "/up");
    client.Close();
    // After a failed request there is nothing to read.
    EXPECT_EQ(client.Request("/x", 7, nullptr), 0);
    unsigned char b[8];
    EXPECT_EQ(client.Response(b, 8), 0);

    const std::vector<std::string> records = peer.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NE(records[0].find("\"method\": \"GET\""), std::string::npos);
    EXPECT_NE(records[1].find("\"body\": \"a=1&b=two\""), std::string::npos);
    EXPECT_NE(records[1].find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(records[2].find("\"kind\": \"upload\""), std::string::npos);
    EXPECT_NE(records[2].find("\"b\": \"two\""), std::string::npos);
    EXPECT_NE(records[2].find("\"size\": 4"), std::string::npos);
    CoUninitialize();
}
