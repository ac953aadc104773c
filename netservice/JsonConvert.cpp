/*
 * Checks the kind of a value before each conversion, because JsonCpp's own conversions throw on a
 * kind they can't handle. The overloads with a name go through Find and treat a missing member
 * like an unusable value. FromJ widens what Text returns.
 */
#include "JsonConvert.h"

#include <windows.h>

const Json::Value* JsonConvert::Find(const Json::Value& value, const char* name) {
    if (!name || !value.isObject()) return nullptr;
    return value.find(name, name + std::char_traits<char>::length(name));
}

Json::Value JsonConvert::Member(const Json::Value& value, const char* name) {
    const Json::Value* found = Find(value, name);
    return found ? *found : Json::Value();
}

void JsonConvert::TakeMember(Json::Value& value, const char* name, Json::Value& out) {
    out = Json::Value();
    // Find guards operator[], which would add a missing name to the object. After the swap the
    // member is still there, but null.
    if (Find(value, name)) out.swap(value[name]);
}

std::string JsonConvert::Text(const Json::Value& value) {
    if (value.isNull() || value.isArray() || value.isObject()) return {};
    return value.asString();
}

std::string JsonConvert::Text(const Json::Value& value, const char* name) {
    const Json::Value* found = Find(value, name);
    return found ? Text(*found) : std::string();
}

int JsonConvert::Int(const Json::Value& value) {
    // Strings are not read as numbers: the back-end sends numbers as numbers.
    if (value.isString() || !value.isConvertibleTo(Json::intValue)) return 0;
    // The range is checked above, so 3000000000 gives 0 instead of throwing here; 2.7 is cut to 2.
    return value.asInt();
}

int JsonConvert::Int(const Json::Value& value, const char* name) {
    const Json::Value* found = Find(value, name);
    return found ? Int(*found) : 0;
}

double JsonConvert::Double(const Json::Value& value) {
    // Strings, null, arrays and objects stop here; true goes on and gives 1.0.
    if (!value.isNumeric() && !value.isBool()) return 0.0;
    return value.asDouble();
}

double JsonConvert::Double(const Json::Value& value, const char* name) {
    const Json::Value* found = Find(value, name);
    return found ? Double(*found) : 0.0;
}

std::wstring JsonConvert::FromJ(const Json::Value& value) { return oslayer::text::ToWide(Text(value), CP_ACP); }

std::wstring JsonConvert::FromJ(const Json::Value& value, const char* name) {
    return oslayer::text::ToWide(Text(value, name), CP_ACP);
}

int JsonConvert::FromJInt(const Json::Value& value, const char* name) { return Int(value, name); }

double JsonConvert::FromJDouble(const Json::Value& value, const char* name) { return Double(value, name); }
