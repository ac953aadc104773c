// The request envelope: "jsonStr=" and a compact JSON text whose strings are
// pure ASCII, form-escaped for an application/x-www-form-urlencoded POST.
#pragma once

#include <sstream>
#include <string>

#include <json/json.h>

#include "CWCharConverter.h"

class SafeJsonWriter : public Json::Writer {
public:
    explicit SafeJsonWriter(bool formEscape = true);
    ~SafeJsonWriter() override;

    // Always empty: the text is built by MakeBody / MakeAll and read with GetOutput.
    Json::String write(const Json::Value& root) override;

    // Empties the stream and writes the body compactly.
    void MakeBody(const Json::Value& body);
    // prefix + {"reqData":[{"body":"<body text>","pdaInfo":"<head>"}]}, form-escaped
    // when the flag is on, then "\r\n".
    void MakeAll(const Json::Value& body, const std::string& head, const std::string& prefix);
    std::string GetOutput() const;

    // out := wide (ANSI code page) text of {"body":"<compact body text>"}.
    static void MakeUnsendBody(std::wstring& out, const Json::Value& body);
    // The text in the ANSI code page, form-escaped; null gives "".
    static std::string MakeStr(const wchar_t* text);
    static std::string MakeStr(const std::wstring& text);
    // Space, "%", "&" and "+" become "%20", "%25", "%26", "%2B"; returns 0.
    static int TrandDataCode(std::string& text);
    // The compact text the head is made of: members in ascending name order,
    // a final line feed, and string bytes outside ASCII left as they are (the
    // envelope escapes them); jsoncpp's FastWriter would re-read them as UTF-8.
    static std::string CompactText(const Json::Value& value);

protected:
    void WriteValue(const Json::Value& value);
    // Narrow text in the ANSI code page, written quoted and escaped.
    void WriteQuotedString(const char* text, size_t length);

private:
    bool m_formEscape = true;
    std::ostringstream m_stream;
    CWCharConverter m_converter{128};
};
