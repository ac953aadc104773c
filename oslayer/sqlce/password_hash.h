// Internal to the stand-in: the salted password hash a database file keeps
// (PBKDF2 with HMAC-SHA-256), so the file never holds the password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oslayer::sqlce {

using Bytes = std::vector<uint8_t>;

Bytes Sha256(const uint8_t* data, size_t size);
Bytes Pbkdf2Sha256(const std::string& password, const Bytes& salt, uint32_t iterations, size_t length);

// Random bytes from the kernel; empty on failure.
Bytes RandomBytes(size_t count);

std::string ToHex(const Bytes& bytes);
// Empty on malformed input.
Bytes FromHex(const std::string& text);

// Compares without leaking the position of the first difference.
bool ConstantTimeEqual(const Bytes& a, const Bytes& b);

}  // namespace oslayer::sqlce
