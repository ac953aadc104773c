// CModuleSvcBase against the back-end peer: every way a call can end, as the
// result code and the text the user reads, and the envelope on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "CModuleSvcBase.h"
#include "oslayer/inet.h"
#include "test_engine_support.h"

namespace {

using nettest::Action;

// Runs the senders of CModuleSvcBase against a BackendPeer started inside the test and checks the
// stored result, the error text, the request the peer recorded and the log. TestSvc makes the
// senders callable from outside and reads back the members a call leaves behind. A test that talks
// to the peer gives it a JSON plan, hands a CNetService to InitModuleSvc, sends, and only then
// looks at the results. The clock scale, the host table and m_pBaseUserInfo outlive a single test,
// so whoever changes them puts them back. The Converters tests need neither peer nor engine.
class TestSvc : public CModuleSvcBase {
public:
    using CModuleSvcBase::DoWebMethod;
    using CModuleSvcBase::PostAyncMethod;
    using CModuleSvcBase::PostJsonMethod;
    ErrorCodes Result() const { return m_nResult; }
    const std::wstring& ErrText() const { return m_strErrText; }
    int RetStatus() const { return m_nRetStatus; }
    const Json::Value& RetValue() const { return m_retValue; }
    const std::string& ErrCode() const { return m_strErrCode; }
};

// Both sides of a text comparison pass through here, so a mismatch is printed as UTF-8 rather than
// as a wide string.
std::string Utf8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }

// One row of the outcome table: what the call meets, then the result, status and text it must
// leave. A row with a null plan names a host of its own instead of the peer.
struct OutcomeCase {
    const char* name;
    const char* plan;  // answer plan of the case's own operType; null: no peer involved
    std::string host;  // "" for the peer
    // Replaces act.receiveTimeout only; the time-out passed to Action stays 300 for every row.
    int timeout;
    // Virtual time runs at 1/scale of real time, so at 0.01 a virtual wait of 20 s takes 0.2 s.
    double scale;  // recovery sleeps and time-outs shortened, the watchdog's 120 s kept far off
    CModuleSvcBase::ErrorCodes result;
    // Compared only when result is WEB_SUCCESS; the 0 in the other rows is not checked.
    int retStatus;
    std::wstring text;
};

// Goes over the table twice: first to collect the plans for the peer, then to make the calls. The
// row index ties the passes together, so row 0 is planned and called as "C0".
TEST(ModuleSvcOutcome, EveryFailureModeOfTheBackEnd) {
    const std::string closed = "127.0.0.1:" + std::to_string(nettest::ClosedPort());
    // A refusal in the business result still counts as WEB_SUCCESS, with retStatus 0, while one in
    // the outer envelope gives WEB_REFUSED. Answers that cannot be parsed or have the wrong shape
    // get the code MXB-1000. Texts of answered calls read "code : message"; those of failed
    // requests read "message|number:description ", with number 0 when the HTTP exchange itself
    // completed.
    const OutcomeCase cases[] = {
        {"accepted", R"({"errCode": "0", "errMsg": "成功", "retValue": {"deptCode": "D1"}})", "", 300, 1.0,
         CModuleSvcBase::WEB_SUCCESS, 1, L"0 : 成功"},
        {"business refusal", R"({"errCode": "E-LOGIN", "errMsg": "密码错误", "retStatus": 0})", "", 300, 1.0,
         CModuleSvcBase::WEB_SUCCESS, 0, L"E-LOGIN : 密码错误"},
        {"business result not an object", R"({"outer": {"retValue": ["x"]}})", "", 300, 1.0,
         CModuleSvcBase::WEB_SUCCESS, 0, L" : "},
        {"envelope refused", R"({"outer": {"retStatus": 0, "errCode": "E9", "errMsg": "服务暂停"}})", "", 300, 1.0,
         CModuleSvcBase::WEB_REFUSED, 0, L"E9 : 服务暂停"},
        {"status 404", R"({"status": 404, "body": "<html>missing</html>"})", "", 300, 1.0,
         CModuleSvcBase::WEB_HTTP_FAILED, 0, L"HTTP请求失败|0: "},
        {"status 500", R"({"status": 500, "body": "{}"})", "", 300, 1.0, CModuleSvcBase::WEB_HTTP_FAILED, 0,
         L"HTTP请求失败|0: "},
        {"empty body", R"({"body": ""})", "", 300, 1.0, CModuleSvcBase::WEB_NO_RESULT, 0, L"服务器无结果返回|0: "},
        {"not JSON", R"({"body": "<html>down</html>"})", "", 300, 1.0, CModuleSvcBase::WEB_REFUSED, 0,
         L"MXB-1000 : 系统维护部署中，请耐心等待..."},
        {"JSON array", R"({"body": "[1]"})", "", 300, 1.0, CModuleSvcBase::WEB_REFUSED, 0,
         L"MXB-1000 : 返回不是期待的json对象"},
        {"JSON null", R"({"body": "null"})", "", 300, 1.0, CModuleSvcBase::WEB_REFUSED, 0,
         L"MXB-1000 : 返回不是期待的json对象"},
        {"retValue of the wrong shape", R"({"outer": {"retValue": "x"}})", "", 300, 1.0, CModuleSvcBase::WEB_REFUSED, 0,
         L"MXB-1000 : 返回不是期待的json对象"},
        {"dropped mid-body", R"({"errMsg": "long enough to cut", "dropAfter": 20})", "", 300, 1.0,
         CModuleSvcBase::WEB_REFUSED, 0, L"MXB-1000 : 系统维护部署中，请耐心等待..."},
        {"closed without an answer", R"({"close": true})", "", 300, 1.0, CModuleSvcBase::WEB_NOT_SENT, 0,
         L"调用网络接口失败|12152:Invalid Server Response "},
        {"answer later than the receive time-out", R"({"delay": 5})", "", 20, 0.01, CModuleSvcBase::WEB_NOT_SENT, 0,
         L"调用网络接口失败|12002:Timeout网络请求超时 "},
        {"accepts and hangs", R"({"hang": true})", "", 20, 0.01, CModuleSvcBase::WEB_NOT_SENT, 0,
         L"调用网络接口失败|12002:Timeout网络请求超时 "},
        {"nothing listens", nullptr, closed, 300, 0.002, CModuleSvcBase::WEB_NOT_SENT, 0,
         L"调用网络接口失败|12029:Cannot Connect "},
        {"name not resolved", nullptr, "nowhere.test", 300, 0.002, CModuleSvcBase::WEB_NOT_SENT, 0,
         L"调用网络接口失败|12007:Name Not Resolved "},
    };

    // One peer; each case is answered under an operType of its own.
    Json::Value scenario(Json::objectValue);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Rows without a plan never reach the peer. Skipping them leaves a gap in the numbering,
        // so the other rows keep their index.
        if (!cases[i].plan) continue;
        Json::Value plan;
        // A plan that does not parse ends the test here, before the host table or the clock scale
        // has been changed.
        ASSERT_TRUE(Json::Reader().parse(cases[i].plan, plan)) << cases[i].name;
        // Must spell the same name as operType in the second loop, or the peer would not find the
        // row's plan.
        scenario["actions"]["C" + std::to_string(i)] = plan;
    }
    testsupport::BackendPeer peer(Json::FastWriter().write(scenario));
    // "nowhere.test" is left out of the table on purpose: the last row expects its lookup to fail.
    oslayer::inet::SetHostTable({{"backend.test", "127.0.0.1"}});

    // All rows share this engine while each gets a fresh TestSvc, so a call that timed out or was
    // cut off must leave the engine usable for the next row.
    CNetService net;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const OutcomeCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Set before the call, so that its time-outs and recovery sleeps already run at the row's
        // speed.
        oslayer::clock::SetScale(c.scale);
        TestSvc svc;
        svc.InitModuleSvc(&net);
        std::wstring operType = L"C" + std::to_wstring(i);
        WebActInfo act = Action(c.host.empty() ? peer.HostPort() : c.host, 300, operType.c_str());
        act.receiveTimeout = c.timeout;
        Json::Value body(Json::objectValue);
        body["truckCode"] = "B12345";

        // The returned code and the stored one must agree, hence the second check through
        // Result().
        EXPECT_EQ(svc.DoWebMethod(act, body), c.result);
        EXPECT_EQ(svc.Result(), c.result);
        EXPECT_EQ(Utf8(svc.ErrText()), Utf8(c.text));
        if (c.result == CModuleSvcBase::WEB_SUCCESS) {
            EXPECT_EQ(svc.RetStatus(), c.retStatus);
        }
    }
    // The loop above uses EXPECT, not ASSERT, so a failing row still gets here and later tests
    // find the normal clock and no host table.
    oslayer::clock::SetScale(1.0);
    oslayer::inet::ClearHostTable();
}

// RetValue() must be the inner retValue of the business result, with its nested list intact, not
// the envelope around it.
TEST(ModuleSvcOutcome, AcceptedCallFillsTheBusinessMembers) {
    testsupport::BackendPeer peer(R"({"actions": {"SYS_01": {"errCode": "0", "errMsg": "ok",
        "retValue": {"deptCode": "D1", "users": [1, 2]}}}})");
    CNetService net;
    TestSvc svc;
    svc.InitModuleSvc(&net);
    ASSERT_EQ(svc.DoWebMethod(Action(peer.HostPort()), Json::Value(Json::objectValue)),
              CModuleSvcBase::WEB_SUCCESS);
    // The plan names no retStatus, yet 1 is expected, as in the "accepted" row above.
    EXPECT_EQ(svc.RetStatus(), 1);
    EXPECT_EQ(svc.ErrCode(), "0");
    EXPECT_EQ(svc.RetValue()["deptCode"].asString(), "D1");
    EXPECT_EQ(svc.RetValue()["users"].size(), 2u);
}

// InitModuleSvc is left out on purpose. The call must end as WEB_NOT_SENT, and with no engine to
// supply an error the text ends in number 0 and an empty description.
TEST(ModuleSvcOutcome, WithoutAnEngineNothingIsSent) {
    TestSvc svc;
    EXPECT_EQ(svc.DoWebMethod(Action("127.0.0.1:1"), Json::Value()), CModuleSvcBase::WEB_NOT_SENT);
    EXPECT_EQ(Utf8(svc.ErrText()), "调用网络接口失败|0: ");
}

// Supplies a filled-in user, but leaves it to each test to point m_pBaseUserInfo at it, so the
// case without a user can share the fixture.
class Envelope : public ::testing::Test {
protected:
    // Each field gets a different value, so two fields swapped in the head would show up.
    void SetUp() override {
        user_.userCode = L"865089";
        user_.pdaCode = L"PDA-7";
        user_.deptCode = L"W0101";
        user_.pgmVer = L"2.1.0.3";
        user_.pdaType = L"X3";
        user_.userType = L"2";
    }
    // user_ dies with the fixture while the static pointer lives on. TearDown also runs after a
    // failed ASSERT, so no later test sees a dangling pointer.
    void TearDown() override { CModuleSvcBase::m_pBaseUserInfo = nullptr; }
    BaseUserInfo user_;
};

// Sends one call and compares what the peer decoded with what was put in, for the body and for the
// head.
TEST_F(Envelope, BodyAndHeadReachTheBackEndIntact) {
    testsupport::BackendPeer peer(R"({"defaultAction": {"errCode": "0"}})");
    CModuleSvcBase::m_pBaseUserInfo = &user_;
    CNetService net;
    TestSvc svc;
    svc.InitModuleSvc(&net);
    Json::Value body(Json::objectValue);
    // Body texts are handed over in the ANSI code page, while the record is compared as UTF-8, so
    // this also covers the conversion on the way.
    body["truckCode"] = oslayer::text::FromWide(L"粤B 12345", CP_ACP);
    // Ampersand, plus, space and percent all have a meaning in form encoding; unescaped, they
    // would split or change the value.
    body["remark"] = "a&b+c 100%";
    body["isNewOrOld"] = "1";
    ASSERT_EQ(svc.DoWebMethod(Action(peer.HostPort()), body), CModuleSvcBase::WEB_SUCCESS);

    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(peer.Records().at(0), record));
    EXPECT_EQ(record["operType"].asString(), "SYS_01");
    EXPECT_TRUE(record["problems"].empty()) << record["problems"].toStyledString();
    EXPECT_EQ(record["data"]["truckCode"].asString(), "粤B 12345");
    EXPECT_EQ(record["data"]["remark"].asString(), "a&b+c 100%");
    const Json::Value& head = record["head"];
    EXPECT_EQ(head["userCode"].asString(), "865089");
    EXPECT_EQ(head["pdaCode"].asString(), "PDA-7");
    EXPECT_EQ(head["deptCode"].asString(), "W0101");
    EXPECT_EQ(head["pgmVer"].asString(), "2.1.0.3");
    EXPECT_EQ(head["pdaType"].asString(), "X3");
    EXPECT_EQ(head["userType"].asString(), "2");
    // Comes from the WebActInfo of the call; the user info set up above holds no operType.
    EXPECT_EQ(head["operType"].asString(), "SYS_01");
}

// Compares the head as exact text. JsonCpp keeps object members sorted by name and its FastWriter
// ends the text with a line feed, hence the order and the trailing "\n".
TEST_F(Envelope, HeadTextsInNameOrder) {
    CModuleSvcBase::m_pBaseUserInfo = &user_;
    TestSvc svc;
    WebActInfo act = Action("h", 30, L"SYS_05");
    std::string head;
    ASSERT_TRUE(svc.MakeJsonHead(head, act));
    EXPECT_EQ(head,
              "{\"deptCode\":\"W0101\",\"operType\":\"SYS_05\",\"pdaCode\":\"PDA-7\",\"pdaType\":\"X3\","
              "\"pgmVer\":\"2.1.0.3\",\"userCode\":\"865089\",\"userType\":\"2\"}\n");

    // With a PdaInfo the five codes come from it, but operType is still taken from act and
    // userType from the logged-on user, hence "SYS_05" and "2" below.
    PdaInfo pda;
    pda.userCode = L"U9";
    pda.pdaCode = L"P9";
    pda.deptCode = L"D9";
    pda.pgmVer = L"9";
    pda.pdaType = L"T9";
    pda.operType = L"ignored";
    ASSERT_TRUE(svc.MakeJsonHead(head, pda, act));
    EXPECT_EQ(head,
              "{\"deptCode\":\"D9\",\"operType\":\"SYS_05\",\"pdaCode\":\"P9\",\"pdaType\":\"T9\","
              "\"pgmVer\":\"9\",\"userCode\":\"U9\",\"userType\":\"2\"}\n");

    // The asynchronous head carries the ordinary head as a string under pdaInfo, not as a nested
    // object, so it must match to the last character.
    std::string asyn;
    ASSERT_TRUE(svc.MakeJsonAsynHead(asyn, act));
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(asyn, parsed));
    // Built again because head still holds the PdaInfo variant.
    ASSERT_TRUE(svc.MakeJsonHead(head, act));
    EXPECT_EQ(parsed["pdaInfo"].asString(), head);
}

// With no user set, building the head must still succeed: the user's fields become empty texts,
// not null or missing, and operType is still filled in.
TEST_F(Envelope, HeadBeforeAnyLogonHasEmptyCodes) {
    CModuleSvcBase::m_pBaseUserInfo = nullptr;
    TestSvc svc;
    std::string head;
    ASSERT_TRUE(svc.MakeJsonHead(head, Action("h")));
    EXPECT_EQ(head,
              "{\"deptCode\":\"\",\"operType\":\"SYS_01\",\"pdaCode\":\"\",\"pdaType\":\"\",\"pgmVer\":\"\","
              "\"userCode\":\"\",\"userType\":\"\"}\n");
}

// These senders are answered by path through "routes", not by operType as DoWebMethod is.
TEST(ModuleSvcSenders, JsonAndAsyncForms) {
    testsupport::BackendPeer peer(R"({"routes": {
        "/r/json": {"body": "{\"anything\": \"中文\"}", "headers": {"Content-Type": "application/json; charset=utf-8"},
                    "charset": "utf-8"},
        "/r/async": {"body": "{\"errCode\":\"\",\"errId\":\"\",\"errMsg\":\"\",\"retStatus\":1,\"retValue\":[1,2,3]}"},
        "/r/asyncEmpty": {"body": ""}}})");
    CNetService net;
    TestSvc svc;
    svc.InitModuleSvc(&net);

    EXPECT_EQ(svc.PostJsonMethod(L"{\"q\":\"a b\"}", Action(peer.HostPort(), 30, L"J", L"r/json"),
                                 L"application/json", L"Content-Type: application/json"),
              CModuleSvcBase::WEB_SUCCESS);
    // The member sits at the top level of the answer, so RetValue() holds the whole object here,
    // and success does not depend on an errCode.
    EXPECT_TRUE(svc.RetValue().isMember("anything"));
    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(peer.Records().at(0), record));
    // Only the space is escaped: quotes, braces and the colon go out as they are.
    EXPECT_EQ(record["body"].asString(), "{\"q\":\"a%20b\"}");
    EXPECT_EQ(record["headers"]["content-type"].asString(), "application/json");
    EXPECT_EQ(record["headers"]["accept"].asString(), "application/json");

    EXPECT_EQ(svc.PostAyncMethod(L"x=1", Action(peer.HostPort(), 30, L"A", L"r/async")),
              CModuleSvcBase::WEB_SUCCESS);
    EXPECT_EQ(svc.RetValue().size(), 3u) << "the whole retValue";

    // An empty body gives the same result here as it does for DoWebMethod in the table.
    EXPECT_EQ(svc.PostAyncMethod(L"x=1", Action(peer.HostPort(), 30, L"A", L"r/asyncEmpty")),
              CModuleSvcBase::WEB_NO_RESULT);
}

// Covers both directions: the password goes out in the request and the pinKey comes back in the
// answer.
TEST(ModuleSvcLog, SecretsNeverReachTheLog) {
    nettest::UseFixedLog();
    testsupport::BackendPeer peer(R"({"actions": {"SYS_01": {"errCode": "0",
        "retValue": {"pinKey": "0123456789ABCDEF", "deptCode": "D1"}}}})");
    CNetService net;
    TestSvc svc;
    svc.InitModuleSvc(&net);
    Json::Value body(Json::objectValue);
    body["password"] = "4QqnMZn3Vlg+UvFS2j+HGu==";
    body["truckCode"] = "B12345";
    ASSERT_EQ(svc.DoWebMethod(Action(peer.HostPort()), body), CModuleSvcBase::WEB_SUCCESS);

    std::string log = nettest::ReadFixedLog();
    // These two come first: without proof that request and answer were logged, the searches for
    // hidden values would also pass on an empty log.
    ASSERT_NE(log.find("PostSendJson:"), std::string::npos) << log;
    ASSERT_NE(log.find("receive resp:"), std::string::npos) << log;
    // Searches for the part before the first plus sign, so the value is found even if the log
    // holds it in escaped form.
    EXPECT_EQ(log.find("4QrcOUm6Wau"), std::string::npos) << log;
    EXPECT_EQ(log.find("0123456789ABCDEF"), std::string::npos) << log;
    EXPECT_NE(log.find("B12345"), std::string::npos) << "only secrets are hidden";
    EXPECT_NE(log.find("D1"), std::string::npos);
}

// Deriving from CModuleSvcBase as well lets the test bodies call its converters and read its
// members directly.
class Converters : public CModuleSvcBase, public ::testing::Test {};

TEST_F(Converters, TextsNumbersTimesAndGuids) {
    // Empty text and a null pointer both become an empty JSON string, never JSON null; only
    // JNull() gives that.
    EXPECT_EQ(J(L""), Json::Value(""));
    EXPECT_EQ(J(static_cast<const wchar_t*>(nullptr)), Json::Value(""));
    EXPECT_EQ(J(std::wstring()), Json::Value(""));
    EXPECT_EQ(J(L"中文"), Json::Value(oslayer::text::FromWide(L"中文", CP_ACP)));
    EXPECT_EQ(J(std::string("\xD6\xD0")), Json::Value("\xD6\xD0")) << "narrow text passes unchanged";
    EXPECT_EQ(JIntStr(false), Json::Value("0"));
    EXPECT_EQ(JIntStr(true), Json::Value("1"));
    // Integers travel as text. This one does not fit in 32 bits, so a narrowing on the way would
    // show.
    EXPECT_EQ(J(5000000000LL), Json::Value("5000000000"));
    EXPECT_EQ(J(-7L), Json::Value("-7"));
    EXPECT_TRUE(JNull().isNull());
    EXPECT_EQ(JEmpty(), Json::Value(""));
    EXPECT_TRUE(JEmptyList().isArray());
    EXPECT_EQ(JEmptyList().size(), 0u);
    EXPECT_EQ(J2Int(Json::Value(42)), 0);

    // One-digit fields must be padded with zeros: month 3 becomes "03".
    SYSTEMTIME t{};
    t.wYear = 2014;
    t.wMonth = 3;
    t.wDay = 1;
    t.wHour = 8;
    t.wMinute = 9;
    t.wSecond = 5;
    EXPECT_EQ(J(t), Json::Value("2014-03-01 08:09:05"));

    GUID g{0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
    // Data4[0..1] read as one little-endian number: the bytes stand swapped.
    EXPECT_EQ(J(g), Json::Value("01234567-89AB-CDEF-3210-547698BADCFE"));
}

TEST_F(Converters, ValuesOfTheWrongShapeGiveEmptyOrZero) {
    Json::Value v;
    ASSERT_TRUE(Json::Reader().parse(R"({"s": "文本", "n": 12, "d": 2.5, "o": {"x": 1}, "a": [1]})", v));
    // A number is turned into text, but an object is not: it gives an empty text, as a missing
    // member does.
    EXPECT_EQ(FromJ(v, "n"), L"12");
    EXPECT_EQ(FromJ(v, "o"), L"");
    EXPECT_EQ(FromJ(v, "missing"), L"");
    // Looking up a member by name in a plain string or an array is an error in JsonCpp, so the
    // converters must check the type first.
    EXPECT_EQ(FromJ(Json::Value("x"), "s"), L"");
    EXPECT_EQ(FromJInt(v, "n"), 12);
    EXPECT_EQ(FromJInt(v, "o"), 0);
    EXPECT_EQ(FromJInt(v, "a"), 0);
    EXPECT_EQ(FromJInt(Json::Value(Json::arrayValue), "n"), 0);
    EXPECT_EQ(FromJDouble(v, "d"), 2.5);
    EXPECT_EQ(FromJDouble(v, "s"), 0.0);
}

// SaveErrMsg appends "|number:description" itself; without an engine these are 0 and empty.
TEST_F(Converters, SaveErrMsgWithoutAnEngine) {
    SaveErrMsg(L"调用网络接口失败");
    EXPECT_EQ(m_strErrText, L"调用网络接口失败|0: ");
}

}  // namespace
