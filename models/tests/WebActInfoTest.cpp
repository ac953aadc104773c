/*
 * Checks how the address is joined from host and path, and that a row copied out of a static
 * action table can be given a host without changing the table.
 */
#include <gtest/gtest.h>

#include "WebActInfo.h"

TEST(WebActInfo, UrlJoinsHostAndPathAtAnyLength)
{
    // With the eight fixed characters these make an address of 2608 characters, which would expose
    // a fixed-size buffer. The row with percent signs likewise shows that the texts are not used
    // as a format.
    const std::wstring longHost(600, L'h');
    const std::wstring longPath(2000, L'p');
    struct Case {
        std::wstring host, path, url;
    } cases[] = {
        {L"a.b:8080", L"c/d", L"http://a.b:8080/c/d"},
        {L"", L"c/d", L"http:///c/d"},
        {L"10.0.0.1", L"", L"http://10.0.0.1/"},
        {L"100%s.host", L"x%d", L"http://100%s.host/x%d"},
        {longHost, longPath, L"http://" + longHost + L"/" + longPath},
    };
    for (const Case& c : cases) {
        WebActInfo act;
        act.urlPath = c.path;
        act.setIp(c.host);
        EXPECT_EQ(act.toUrl(), c.url) << c.host.size() << " " << c.path.size();
    }
}

TEST(WebActInfo, TableRowCopiesKeepEveryField)
{
    static const WebActInfo table[3] = {
        {0, L"SYS_01", L"jvt-pda-itf/pdahttpservice", L"", 0, 30, 40, 50, L"login"},
    };
    WebActInfo act = table[0];
    act.setIp(L"server:80");
    EXPECT_EQ(table[0].host, L"");
    EXPECT_EQ(act.operType, L"SYS_01");
    EXPECT_EQ(act.connectTimeout, 30);
    EXPECT_EQ(act.receiveTimeout, 40);
    EXPECT_EQ(act.sendTimeout, 50);
    EXPECT_EQ(act.description, L"login");
    EXPECT_EQ(act.toUrl(), L"http://server:80/jvt-pda-itf/pdahttpservice");
    EXPECT_EQ(table[1].index, 0);
    EXPECT_EQ(table[1].toUrl(), L"http:///");
}
