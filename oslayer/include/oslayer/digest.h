// SHA-256, HMAC-SHA-256 and PBKDF2 for the digests the system keeps or logs
// (database and administrator passwords, package digests), kept once here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oslayer::digest {

using Bytes = std::vector<uint8_t>;

class Sha256 {
public:
    void Update(const uint8_t* data, size_t size);
    // The 32-byte digest; the object is spent afterwards.
    Bytes Finish();

private:
    void Compress();

    uint32_t m_h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t m_block[64] = {};
    size_t m_used = 0;
    uint64_t m_total = 0;
};

Bytes Sha256Of(const uint8_t* data, size_t size);
Bytes HmacSha256(const Bytes& key, const uint8_t* data, size_t size);
Bytes Pbkdf2Sha256(const std::string& password, const Bytes& salt, uint32_t iterations, size_t length);

// Random bytes from the kernel; empty on failure.
Bytes RandomBytes(size_t count);

std::string ToHex(const Bytes& bytes);
// Empty on malformed input.
Bytes FromHex(const std::string& text);

// Compares without leaking the position of the first difference.
bool ConstantTimeEqual(const Bytes& a, const Bytes& b);

}  // namespace oslayer::digest
