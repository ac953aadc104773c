// The automation socket's line protocol (see oslayer/automation.h): quoting
// of words and field values, UTF-8, Base64. Standard C++ only, so that
// terminalctl builds it without the layer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oslayer::automation::protocol {

// The word as is when it needs no quotes, else in double quotes with escapes.
std::string Quote(const std::string& word);
// Splits a request line (or a data line) into words; false on an unclosed
// quote or a bad escape.
bool SplitWords(const std::string& line, std::vector<std::string>& words);
// "key=value", the value quoted when it needs it.
std::string Field(const std::string& key, const std::string& value);
// The fields of a data line, in order; values unquoted.
std::vector<std::pair<std::string, std::string>> ParseFields(const std::string& line);

std::string ToUtf8(const std::wstring& text);
// Malformed sequences become U+FFFD.
std::wstring FromUtf8(const std::string& text);

std::string Base64Encode(const std::vector<uint8_t>& bytes);
bool Base64Decode(const std::string& text, std::vector<uint8_t>& bytes);

constexpr const char* kDataPrefix = "- ";
constexpr const char* kOk = "OK";
constexpr const char* kError = "ERROR";

}  // namespace oslayer::automation::protocol
