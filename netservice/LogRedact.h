// Request and reply texts go to the log, and logs are uploaded: the values of
// password, PIN and key members are replaced by "***" at every escaping depth
// (an envelope carries its body as an escaped string).
#pragma once

#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);
std::wstring RedactSecrets(std::wstring_view text);
// A text without secrets comes back as it is, without a copy.
std::wstring RedactSecrets(std::wstring&& text);
