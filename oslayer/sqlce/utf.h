// Internal to the stand-in: UTF-8 (SQLite's side) to wide text and back.
#pragma once

#include <string>
#include <string_view>

namespace oslayer::sqlce {

// Malformed input becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Characters that are not Unicode scalar values become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

}  // namespace oslayer::sqlce
