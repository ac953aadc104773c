#include "JsonConvert.h"

#include <windows.h>

Json::Value JsonConvert::Member(const Json::Value& value, const char* name) {
    if (!name || !value.isObject()) return Json::Value();
    const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
    return found ? *found : Json::Value();
}

std::string JsonConvert::Text(const Json::Value& value) {
    if (value.isNull() || value.isArray() || value.isObject()) return {};
    return value.asString();
}

std::string JsonConvert::Text(const Json::Value& value, const char* name) { return Text(Member(value, name)); }

int JsonConvert::Int(const Json::Value& value) {
    // Strings are not read as numbers: the back-end sends numbers as numbers.
    if (value.isString() || !value.isConvertibleTo(Json::intValue)) return 0;
    return value.asInt();
}

int JsonConvert::Int(const Json::Value& value, const char* name) { return Int(Member(value, name)); }

double JsonConvert::Double(const Json::Value& value) {
    if (!value.isNumeric() && !value.isBool()) return 0.0;
    return value.asDouble();
}

double JsonConvert::Double(const Json::Value& value, const char* name) { return Double(Member(value, name)); }

std::wstring JsonConvert::FromJ(const Json::Value& value) { return oslayer::text::ToWide(Text(value), CP_ACP); }

std::wstring JsonConvert::FromJ(const Json::Value& value, const char* name) { return FromJ(Member(value, name)); }

int JsonConvert::FromJInt(const Json::Value& value, const char* name) { return Int(value, name); }

double JsonConvert::FromJDouble(const Json::Value& value, const char* name) { return Double(value, name); }
