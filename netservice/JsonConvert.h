// Reading JSON values of any shape without exceptions: a value that is not of
// the expected kind gives empty text or zero. String values are narrow text
// in the ANSI code page.
#pragma once

#include <string>

#include <json/json.h>

struct JsonConvert {
    // The member of an object; null when the value is not an object or lacks it.
    static Json::Value Member(const Json::Value& value, const char* name);
    // The same, moved out of `value` into `out` instead of copied.
    static void TakeMember(Json::Value& value, const char* name, Json::Value& out);
    // Text of a string, number or boolean; "" for null, arrays and objects.
    static std::string Text(const Json::Value& value);
    static std::string Text(const Json::Value& value, const char* name);
    // An int, or 0 when the value is not a number (or bool) within range.
    static int Int(const Json::Value& value);
    static int Int(const Json::Value& value, const char* name);
    static double Double(const Json::Value& value);
    static double Double(const Json::Value& value, const char* name);

    // The module service converters: Text widened from the ANSI code page.
    static std::wstring FromJ(const Json::Value& value);
    static std::wstring FromJ(const Json::Value& value, const char* name);
    static int FromJInt(const Json::Value& value, const char* name);
    static double FromJDouble(const Json::Value& value, const char* name);

private:
    // The member itself, or null when there is none; nothing is copied.
    static const Json::Value* Find(const Json::Value& value, const char* name);
};
