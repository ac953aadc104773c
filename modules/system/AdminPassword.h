// The administrator password as McConfig.ini keeps it: a salted, iterated
// digest once it has been changed on the terminal; the built-in default or a
// file written before stays a plain text until then.
#pragma once

#include <string>

namespace adminpassword {

// "pbkdf2$<iterations>$<salt hex>$<digest hex>": PBKDF2-HMAC-SHA-256, 8-byte
// salt, the first 16 bytes of the digest.
std::wstring MakeStored(const std::wstring& password);
bool IsDigest(const std::wstring& stored);
// The typed text against the stored value, in constant time for digests.
bool Matches(const std::wstring& typed, const std::wstring& stored);

}  // namespace adminpassword
