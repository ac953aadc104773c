// The request envelope as the back-end reads it, the decoding of its answers
// whatever shape they come in, and the JSON readers of the service classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "CRcvDataMgr.h"
#include "CSendingDataMgr.h"
#include "JsonConvert.h"
#include "SafeJsonWriter.h"
#include "testsupport/backend_peer.h"

namespace {

// Checks the request envelope on its way out and the answer on its way back. SafeJsonWriter turns
// Json values into text that is compared character by character, or posted to a loopback peer
// whose record shows what a receiver reads from it. For answers, Decode feeds a text to one of
// CRcvDataMgr's three setters and gathers the getters' results in a Decoded for the tables to
// compare. Narrow Chinese text inside the values is GBK (code page 936), so Gbk builds the inputs
// from wide literals, and decoded messages are widened before they are compared.
std::string Gbk(const std::wstring& text) { return oslayer::text::FromWide(text, 936); }

// A text that does not parse fails the running test but does not stop it; the caller goes on with
// whatever the reader left. Expected values such as "3" or "null" rely on the reader taking a
// scalar as the root.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v)) << text;
    return v;
}

// Form escaping is off here, so characters such as & and % would stay as they are and the result
// shows the JSON escaping alone.
std::string Compact(const Json::Value& v) {
    SafeJsonWriter writer(false);
    writer.MakeBody(v);
    return writer.GetOutput();
}

TEST(SafeJsonWriter, WritesValuesCompactlyInPureAscii) {
    Json::Value unordered(Json::objectValue);
    // Inserted out of order on purpose: the output is sorted by character code, which puts the
    // capital M of "Mid" before "alpha".
    unordered["zeta"] = 1;
    unordered["alpha"] = 2;
    unordered["Mid"] = 3;
    Json::Value nested(Json::arrayValue);
    nested.append(Json::Value(Json::arrayValue));
    nested.append(Json::Value(Json::objectValue));
    nested.append(Json::Value());
    Json::Value oddName(Json::objectValue);
    oddName["a b\"c"] = "x";

    const struct {
        const char* what;
        Json::Value value;
        std::string text;
    } cases[] = {
        {"null", Json::Value(), "null"},
        {"negative", Json::Value(-5), "-5"},
        {"unsigned 64", Json::Value(Json::UInt64(18446744073709551615ull)), "18446744073709551615"},
        {"bool", Json::Value(true), "true"},
        {"real", Json::Value(1.5), "1.5"},
        {"empty string", Json::Value(""), "\"\""},
        {"Chinese in GBK", Json::Value(Gbk(L"中文")), "\"\\u4E2D\\u6587\""},
        {"quote and backslash", Json::Value("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {"space, line feed, tab", Json::Value(" \n\t"), "\"\\u0020\\u000A\\u0009\""},
        {"printable edges and DEL", Json::Value("!~\x7f"), "\"!~\\u007F\""},
        {"members in name order", unordered, "{\"Mid\":3,\"alpha\":2,\"zeta\":1}"},
        {"empty containers", nested, "[[],{},null]"},
        {"names as they are", oddName, "{\"a b\"c\":\"x\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Compact(c.value), c.text);
    }
}

TEST(SafeJsonWriter, WriteItselfGivesNothing) {
    // write returns an empty string even for a value that has text; the text is fetched with
    // GetOutput after MakeBody or MakeAll.
    SafeJsonWriter writer;
    EXPECT_EQ(writer.write(Json::Value("x")), "");
}

TEST(SafeJsonWriter, EnvelopeEscapesTheBodyTwiceAndFormEscapesOnce) {
    Json::Value body(Json::objectValue);
    body["b"] = "x y&z+w%";
    const struct {
        bool formEscape;
        std::string envelope;
    } cases[] = {
        {true,
         "jsonStr={\"reqData\":[{\"body\":\"{\\\"b\\\":\\\"x\\\\u0020y%26z%2Bw%25\\\"}\","
         "\"pdaInfo\":\"HEAD\\u000A\"}]}\r\n"},
        {false,
         "jsonStr={\"reqData\":[{\"body\":\"{\\\"b\\\":\\\"x\\\\u0020y&z+w%\\\"}\","
         "\"pdaInfo\":\"HEAD\\u000A\"}]}\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formEscape);
        SafeJsonWriter writer(c.formEscape);
        writer.MakeAll(body, "HEAD\n", "jsonStr=");
        EXPECT_EQ(writer.GetOutput(), c.envelope);
    }
}

TEST(SafeJsonWriter, EmptyBodyAndReuse) {
    SafeJsonWriter writer;
    writer.MakeAll(Json::Value(Json::objectValue), "{}\n", "jsonStr=");
    const std::string first = writer.GetOutput();
    // The line feed that ends the head is part of a string and is escaped, while the CR LF that
    // ends the envelope is raw.
    EXPECT_EQ(first, "jsonStr={\"reqData\":[{\"body\":\"{}\",\"pdaInfo\":\"{}\\u000A\"}]}\r\n");
    // The stream is emptied between envelopes.
    writer.MakeAll(Json::Value(Json::objectValue), "{}\n", "jsonStr=");
    EXPECT_EQ(writer.GetOutput(), first);
}

TEST(SafeJsonWriter, HeadKeepsGbkBytesForTheEnvelopeToEscape) {
    Json::Value head(Json::objectValue);
    head["userCode"] = Gbk(L"张三");
    head["operType"] = "SYS_01";
    head["deptCode"] = "a\"b\\c\x01";
    const std::string text = SafeJsonWriter::CompactText(head);
    EXPECT_EQ(text, "{\"deptCode\":\"a\\\"b\\\\c\\u0001\",\"operType\":\"SYS_01\",\"userCode\":\"" +
                        Gbk(L"张三") + "\"}\n");

    SafeJsonWriter writer;
    writer.MakeAll(Json::Value(Json::objectValue), text, "jsonStr=");
    const std::string envelope = writer.GetOutput();
    EXPECT_NE(envelope.find("\\\"userCode\\\":\\\"\\u5F20\\u4E09\\\"}\\u000A"), std::string::npos) << envelope;
    // Proves that no raw GBK byte or blank is left anywhere in the envelope. The unsigned type
    // makes a stray byte print as 128 or more, not as a negative number.
    for (unsigned char c : envelope) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 33 && c <= 126)) << int(c);
}

// The peer decodes the envelope on its own; what it reads must be what was sent.
TEST(SafeJsonWriter, BackEndReadsTheEnvelopeAsWritten) {
    testsupport::BackendPeer peer;
    Json::Value head(Json::objectValue);
    head["operType"] = "T_ENV";
    head["userCode"] = Gbk(L"张三");
    Json::Value body(Json::objectValue);
    // The blank, &, + and % each have a meaning in form data, so this value comes back whole only
    // if both the form escaping and the JSON escaping are undone correctly.
    body["name"] = Gbk(L"上海 浦东&仓+库%");
    body["list"].append(1);
    body["list"].append("a\"b\\");
    // An empty object has to arrive as an object and not as null, which the last check of this
    // test looks at.
    body["empty"] = Json::Value(Json::objectValue);
    SafeJsonWriter writer;
    writer.MakeAll(body, SafeJsonWriter::CompactText(head), "jsonStr=");
    std::string envelope = writer.GetOutput();

    // Direct access keeps a configured proxy from getting between the test and the loopback peer.
    HINTERNET session = InternetOpen(L"t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(peer.Port()),
                                           nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    LPCWSTR accept[] = {L"text/*", nullptr};
    HINTERNET request = HttpOpenRequest(connection, L"POST", L"/ws", L"HTTP/1.1", nullptr, accept, 0, 0);
    // A header length of -1 lets WinINet measure the null-terminated header text itself. The
    // envelope's length is passed explicitly because the optional data is taken as plain bytes.
    ASSERT_TRUE(HttpSendRequest(request, L"Content-Type: application/x-www-form-urlencoded\r\n", DWORD(-1),
                                envelope.data(), static_cast<DWORD>(envelope.size())));
    InternetCloseHandle(session);

    auto records = peer.Records();
    ASSERT_EQ(records.size(), 1u);
    // Each record is itself a JSON text, holding the head and body the peer decoded and a list of
    // the problems it found; an empty list means it had no complaint.
    Json::Value rec = Parse(records[0]);
    EXPECT_EQ(rec["operType"].asString(), "T_ENV");
    EXPECT_EQ(rec["problems"], Json::Value(Json::arrayValue)) << records[0];
    // The record is UTF-8; compare the texts as characters.
    auto wide = [](const Json::Value& v) { return oslayer::text::ToWide(v.asString(), CP_UTF8); };
    EXPECT_EQ(wide(rec["head"]["userCode"]), L"张三");
    EXPECT_EQ(wide(rec["data"]["name"]), L"上海 浦东&仓+库%");
    EXPECT_EQ(rec["data"]["list"][1].asString(), "a\"b\\");
    EXPECT_TRUE(rec["data"]["empty"].isObject());
}

TEST(SafeJsonWriter, UnsendBodyAndFormText) {
    Json::Value body(Json::objectValue);
    body["a"] = Gbk(L"中");
    std::wstring unsent;
    SafeJsonWriter::MakeUnsendBody(unsent, body);
    EXPECT_EQ(unsent, L"{\"body\":\"{\\\"a\\\":\\\"\\\\u4E2D\\\"}\"}");

    EXPECT_EQ(SafeJsonWriter::MakeStr(L"a b&c+d%中"), "a%20b%26c%2Bd%25" + Gbk(L"中"));
    EXPECT_EQ(SafeJsonWriter::MakeStr(static_cast<const wchar_t*>(nullptr)), "");
    std::string text = "% %";
    // Works in place. The percent signs it inserts are not escaped again, so "% %" grows to
    // "%25%20%25" and no further.
    EXPECT_EQ(SafeJsonWriter::TrandDataCode(text), 0);
    EXPECT_EQ(text, "%25%20%25");
}

// What one answer leaves in CRcvDataMgr. set is the setter's return value; it is 0 for a fallback
// too, so it cannot tell a good answer from a bad one, while errCode can.
struct Decoded {
    int set;
    std::string errCode, errId;
    std::wstring errMsg;
    int retStatus;
    Json::Value retValue;
};

// Selects the setter. Envelope unpacks the first element of a retValue array and refuses other
// shapes, Async hands over retValue whole, be it array or object, and Json takes the complete
// object as the value without interpreting its members.
enum class Kind { Envelope, Async, Json };

Decoded Decode(Kind kind, const std::string& text) {
    // A new manager for each call, since an empty answer would otherwise show the previous decode.
    CRcvDataMgr m;
    Decoded d;
    d.set = kind == Kind::Envelope ? m.SetRcvData(text) : kind == Kind::Async ? m.SetAyncRcvData(text)
                                                                               : m.SetJsonRcvData(text);
    std::string msg;
    m.GetErrorCode(d.errCode);
    m.GetErroID(d.errId);
    m.GetErrorMessage(msg);
    d.errMsg = oslayer::text::ToWide(msg, 936);
    m.GetRetStatus(d.retStatus);
    m.GetRetValue(d.retValue);
    std::string raw;
    m.GetJsonBuffer(raw);
    // The raw text must be kept unchanged even when decoding ended in a fallback.
    EXPECT_EQ(raw, text);
    return d;
}

// The message for a text that cannot be parsed as JSON.
const wchar_t kMaintenance[] = L"系统维护部署中，请耐心等待...";
// The message for a text that parses but has the wrong shape.
const wchar_t kNotExpected[] = L"返回不是期待的json对象";

TEST(CRcvDataMgr, FallbacksForEveryAnswerThatIsNotTheEnvelope) {
    // A status given as text or too large for an int is refused rather than converted, and errCode
    // must be present. The 5000 nested brackets are well-formed JSON, yet have to end like
    // unparsable text and not in an exception that reaches the caller.
    const struct {
        const char* what;
        Kind kind;
        std::string text;
        const wchar_t* errMsg;
    } cases[] = {
        {"html page", Kind::Envelope, "<html><body>502</body></html>", kMaintenance},
        {"truncated", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":1,\"retVa", kMaintenance},
        {"null", Kind::Envelope, "null", kNotExpected},
        {"array", Kind::Envelope, "[1]", kNotExpected},
        {"string", Kind::Envelope, "\"ok\"", kNotExpected},
        {"number", Kind::Envelope, "5", kNotExpected},
        {"object without errCode", Kind::Envelope, "{\"retStatus\":1,\"retValue\":[{}]}", kNotExpected},
        {"status as text", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":\"1\",\"retValue\":[]}", kNotExpected},
        {"status out of range", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":1e20}", kNotExpected},
        {"status as object", Kind::Async, "{\"errCode\":\"\",\"retStatus\":{}}", kNotExpected},
        {"errCode as object", Kind::Envelope, "{\"errCode\":{},\"retStatus\":1,\"retValue\":[]}", kNotExpected},
        {"errMsg as array", Kind::Async, "{\"errCode\":\"\",\"errMsg\":[],\"retStatus\":1}", kNotExpected},
        {"errId as object", Kind::Envelope, "{\"errCode\":\"\",\"errId\":{\"a\":1},\"retStatus\":1}", kNotExpected},
        {"retValue as object", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":1,\"retValue\":{\"a\":1}}",
         kNotExpected},
        {"retValue as text", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":1,\"retValue\":\"x\"}", kNotExpected},
        {"any JSON, not an object", Kind::Json, "[1]", kNotExpected},
        {"any JSON, not JSON", Kind::Json, "oops", kMaintenance},
        {"nested past the reader's limit", Kind::Envelope, std::string(5000, '[') + std::string(5000, ']'),
         kMaintenance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.kind, c.text);
        EXPECT_EQ(d.set, 0);
        EXPECT_EQ(d.errCode, "MXB-1000");
        EXPECT_EQ(d.errId, "000000000");
        EXPECT_EQ(d.errMsg, c.errMsg);
        EXPECT_EQ(d.retStatus, 0);
        // A fallback leaves an empty string as the value, which differs from the null that an
        // empty retValue array gives.
        EXPECT_EQ(d.retValue, Json::Value(""));
    }
}

TEST(CRcvDataMgr, DecodesEnvelopes) {
    const std::string refused = "{\"errCode\":\"E9\",\"errId\":\"7\",\"errMsg\":\"" + Gbk(L"用户不存在") +
                                "\",\"retStatus\":0,\"retValue\":[]}";
    // Apart from errCode, members may be missing: texts become empty, the status 0 and the value
    // null. Scalars are converted where they can be, so errCode 0 reads "0" and a status of true
    // reads 1. In the last case errCode "X" is not picked up, because that setter reports success
    // for any object.
    const struct {
        const char* what;
        Kind kind;
        std::string text;
        std::string errCode, errId;
        std::wstring errMsg;
        int retStatus;
        std::string retValue;  // JSON text
    } cases[] = {
        {"empty retValue array", Kind::Envelope, "{\"errCode\":\"\",\"errId\":\"\",\"errMsg\":\"\",\"retStatus\":1,\"retValue\":[]}",
         "", "", L"", 1, "null"},
        {"first element", Kind::Envelope, "{\"errCode\":\"\",\"retStatus\":1,\"retValue\":[{\"k\":1},{\"k\":2}]}", "",
         "", L"", 1, "{\"k\":1}"},
        {"missing members", Kind::Envelope, "{\"errCode\":\"C\"}", "C", "", L"", 0, "null"},
        {"numbers as texts", Kind::Envelope, "{\"errCode\":0,\"errId\":12,\"retStatus\":true,\"retValue\":[3]}", "0",
         "12", L"", 1, "3"},
        {"refused, Chinese message", Kind::Envelope, refused, "E9", "7", L"用户不存在", 0, "null"},
        {"async: whole array", Kind::Async, "{\"errCode\":\"\",\"retStatus\":1,\"retValue\":[{\"k\":1},{\"k\":2}]}",
         "", "", L"", 1, "[{\"k\":1},{\"k\":2}]"},
        {"async: object", Kind::Async, "{\"errCode\":\"\",\"retStatus\":1,\"retValue\":{\"k\":1}}", "", "", L"", 1,
         "{\"k\":1}"},
        {"any JSON object", Kind::Json, "{\"errCode\":\"X\",\"success\":true}", "", "", L"", 1,
         "{\"errCode\":\"X\",\"success\":true}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.kind, c.text);
        EXPECT_EQ(d.set, 0);
        EXPECT_EQ(d.errCode, c.errCode);
        EXPECT_EQ(d.errId, c.errId);
        EXPECT_EQ(d.errMsg, c.errMsg);
        EXPECT_EQ(d.retStatus, c.retStatus);
        // Both sides are compared as Json values, so spacing or member order in the expected text
        // does not matter.
        EXPECT_EQ(d.retValue, Parse(c.retValue));
    }
}

TEST(CRcvDataMgr, EmptyAnswerKeepsThePreviousDecode) {
    CRcvDataMgr m;
    ASSERT_EQ(m.SetRcvData("{\"errCode\":\"A1\",\"retStatus\":1,\"retValue\":[5]}"), 0);
    // An empty text is refused before anything is touched, so the code, status, value and raw text
    // of the earlier answer all stay readable.
    EXPECT_EQ(m.SetRcvData(""), -1);
    EXPECT_EQ(m.SetAyncRcvData(""), -1);
    EXPECT_EQ(m.SetJsonRcvData(""), -1);
    std::string code, raw;
    int status = 0;
    Json::Value value;
    m.GetErrorCode(code);
    m.GetRetStatus(status);
    m.GetRetValue(value);
    m.GetJsonBuffer(raw);
    EXPECT_EQ(code, "A1");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(value, Json::Value(5));
    EXPECT_EQ(raw, "{\"errCode\":\"A1\",\"retStatus\":1,\"retValue\":[5]}");

    CRcvDataMgr copy(m);
    copy.GetErrorCode(code);
    EXPECT_EQ(code, "A1");
}

TEST(JsonConvert, ValuesOfAnyShapeGiveTextOrZero) {
    Json::Value v = Parse(R"({"s":"x","n":7,"r":2.5,"b":true,"big":1e20,"o":{"a":1},"a":[1],"z":null,"ns":"7"})");
    // Added after parsing because the readers expect GBK bytes, which the source's literal cannot
    // hold as written.
    v["gbk"] = Gbk(L"中文");
    // Numbers are cut, not rounded, so 2.5 gives 2. 1e20 does not fit an int and gives 0, while
    // the double keeps it. The text "7" is not converted to a number, and objects, arrays and null
    // give an empty text.
    const struct {
        const char* name;
        std::wstring text;
        int number;
        double real;
    } cases[] = {
        {"s", L"x", 0, 0.0},       {"gbk", L"中文", 0, 0.0}, {"n", L"7", 7, 7.0},  {"r", L"2.5", 2, 2.5},
        {"b", L"true", 1, 1.0},    {"big", L"1e+20", 0, 1e20}, {"o", L"", 0, 0.0}, {"a", L"", 0, 0.0},
        {"z", L"", 0, 0.0},        {"ns", L"7", 0, 0.0},      {"missing", L"", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonConvert::FromJ(v, c.name), c.text);
        // v is not const, so for "missing" this operator[] adds a null member; the two number
        // readers below then find a null instead of no member.
        EXPECT_EQ(JsonConvert::FromJ(v[c.name]), c.text);
        EXPECT_EQ(JsonConvert::FromJInt(v, c.name), c.number);
        EXPECT_DOUBLE_EQ(JsonConvert::FromJDouble(v, c.name), c.real);
    }
    // A member of something that is not an object.
    for (const Json::Value& notObject : {Json::Value("x"), Parse("[1,2]"), Json::Value(3), Json::Value()}) {
        // Looking up a name in a jsoncpp string, number or array trips the library's type check,
        // so these readers have to test for an object first.
        EXPECT_EQ(JsonConvert::FromJ(notObject, "a"), L"");
        EXPECT_EQ(JsonConvert::FromJInt(notObject, "a"), 0);
        EXPECT_EQ(JsonConvert::FromJDouble(notObject, "a"), 0.0);
        EXPECT_TRUE(JsonConvert::Member(notObject, "a").isNull());
    }
}

TEST(CSendingDataMgr, BatchEnvelopes) {
    CSendingDataMgr m;
    m.InitHead();
    m.SetOperType("SYS_09");
    EXPECT_EQ(m.AddOrderList({}), -1);
    // Returns how many orders were added, unlike AddOrderListEx below, which returns 0 on success.
    EXPECT_EQ(m.AddOrderList({"b1", Gbk(L"二")}), 2);
    std::string out;
    m.GetSendingData(out);
    ASSERT_EQ(out.rfind("jsonStr=", 0), 0u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_NE(out.find(Gbk(L"二")), std::string::npos);
    // Skips the 8 characters of "jsonStr=", which are not JSON.
    Json::Value root = Parse(out.substr(8));
    ASSERT_EQ(root["reqData"].size(), 2u);
    EXPECT_EQ(root["reqData"][0]["body"].asString(), "b1");
    // The head is a nested object here, not a string that needs a second parse.
    EXPECT_EQ(root["reqData"][1]["pdaInfo"]["operType"].asString(), "SYS_09");

    EXPECT_EQ(m.AddOrderListEx({}), -1);
    EXPECT_EQ(m.AddOrderListEx({{"k2", "h2"}, {"k1", "h1"}}), 0);
    m.GetSendingDataEx(out);
    // Each key becomes a body and its value the head. The entries follow key order, so k1 comes
    // first although k2 was given first, and the text replaces what out held before.
    EXPECT_EQ(out, "jsonStr={\"reqData\":[{\"body\":\"k1\",\"pdaInfo\":\"h1\"},{\"body\":\"k2\",\"pdaInfo\":\"h2\"}]}\n");
}

}  // namespace
