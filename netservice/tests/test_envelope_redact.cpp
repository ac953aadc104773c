// Secrets never reach the log: password, PIN and key values are masked at
// whatever escaping depth the logged text carries them.
#include <gtest/gtest.h>

#include <string>

#include "LogRedact.h"
#include "SafeJsonWriter.h"

namespace {

// Runs RedactSecrets over log texts and compares the whole result, so a missed secret and a masked
// harmless value both fail. The member's name decides, not its value, and the quotes and escapes
// around the value are kept. The table is run through the narrow and the wide form, and the last
// test masks an envelope that SafeJsonWriter built.
TEST(RedactSecrets, MasksSecretMembersOnly) {
    // The closing quote must match the depth of the opening one. In the pin case five backslashes
    // precede it: four are the value's own backslash, escaped twice, and the fifth belongs to the
    // quote. A bare number is masked without adding quotes, and a value cut off before its end is
    // masked to the end of the text.
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"plain", R"({"password":"abc","userCode":"u1"})", R"({"password":"***","userCode":"u1"})"},
        {"inside an envelope's body string",
         R"({"body":"{\"password\":\"Yx/9+Q==\",\"truckCode\":\"A1\"}"})",
         R"({"body":"{\"password\":\"***\",\"truckCode\":\"A1\"}"})"},
        {"value ending in a backslash", R"({"body":"{\"pin\":\"a\\\\\",\"x\":\"1\"}"})",
         R"({"body":"{\"pin\":\"***\",\"x\":\"1\"}"})"},
        {"escaped quote inside", R"({"passWord":"a\"b","n":1})", R"({"passWord":"***","n":1})"},
        {"numbers", R"({"pinBlock":123456,"x":1})", R"({"pinBlock":***,"x":1})"},
        {"spaced", R"({"macKey": "00FF", "keyboard": "x"})", R"({"macKey": "***", "keyboard": "x"})"},
        {"other spellings", R"({"userPwd":"1","PASSWORD":"2","user_pin":"3","KEY":"4"})",
         R"({"userPwd":"***","PASSWORD":"***","user_pin":"***","KEY":"***"})"},
        {"look-alikes stay", R"({"pinyin":"a","monkey":"b","keyCount":2,"note":"password"})",
         R"({"pinyin":"a","monkey":"b","keyCount":2,"note":"password"})"},
        {"unterminated", R"({"password":"abc)", R"({"password":"***)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RedactSecrets(c.in), c.out);
        // The answer's wide text is handed over whole, not copied.
        std::wstring wide(c.in.begin(), c.in.end());
        EXPECT_EQ(RedactSecrets(std::move(wide)), std::wstring(c.out.begin(), c.out.end()));
    }
    EXPECT_EQ(RedactSecrets(std::wstring(LR"({"password":"密码","user":"张三"})")),
              LR"({"password":"***","user":"张三"})");
}

TEST(RedactSecrets, FormEscapedEnvelopeKeepsItsShape) {
    Json::Value body(Json::objectValue);
    body["password"] = "Q1+w/2==";
    body["userType"] = "COURIER";
    SafeJsonWriter writer;
    writer.MakeAll(body, "{\"operType\":\"SYS_01\"}\n", "jsonStr=");
    const std::string logged = RedactSecrets(writer.GetOutput());
    // Searches for the start only, because form escaping may have turned the + into %2B and a
    // search for the full password would then miss a leak.
    EXPECT_EQ(logged.find("Q1"), std::string::npos) << logged;
    EXPECT_EQ(logged,
              "jsonStr={\"reqData\":[{\"body\":\"{\\\"password\\\":\\\"***\\\",\\\"userType\\\":\\\"COURIER\\\"}\","
              "\"pdaInfo\":\"{\\\"operType\\\":\\\"SYS_01\\\"}\\u000A\"}]}\r\n");
}

}  // namespace
