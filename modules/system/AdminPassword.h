// The administrator password as McConfig.ini keeps it: a salted, iterated
// digest once it has been changed on the terminal; the built-in default or a
// file written before stays a plain text until then.
#pragma once

#include <string>

namespace adminpassword {

// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>"
std::wstring MakeStored(const std::wstring& password);
bool IsDigest(const std::wstring& stored);
// The typed text against the stored value, in constant time for digests.
bool Matches(const std::wstring& typed, const std::wstring& stored);

}  // namespace adminpassword
