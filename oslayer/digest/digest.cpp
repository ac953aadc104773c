/*
 * Computes SHA-256 digests and builds keyed digests and password-derived keys on them, with
 * helpers for random bytes, hex text and comparison. Sha256 does the hashing: Update gathers input
 * into 64-byte blocks, Compress mixes each full block into the running state, and Finish pads and
 * writes the result. HmacSha256 runs two such hashes, and Pbkdf2Sha256 chains many HmacSha256
 * calls. Finish alters the state it reads, so a Sha256 object serves one message. RandomBytes and
 * FromHex report failure as an empty result.
 */
#include "oslayer/digest.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace oslayer::digest {
namespace {

// Compress uses one entry per round, in this order. The standard fixes them, so changing any entry
// makes the digests incompatible.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay between 1 and 31, because a shift by the full 32 bits is undefined. The callers here
// pass constants from 2 to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Bytes HmacSha256(const Bytes& key, const uint8_t* data, size_t size) {
    // Brings the key to exactly 64 bytes: a 65-byte key is hashed to 32 bytes and then filled with
    // 32 zeros, while a 64-byte key is used as it is.
    Bytes k = key.size() > 64 ? Sha256Of(key.data(), key.size()) : key;
    k.resize(64, 0);
    uint8_t inner[64], outer[64];
    for (int i = 0; i < 64; ++i) {
        inner[i] = k[i] ^ 0x36;
        outer[i] = k[i] ^ 0x5c;
    }
    // The padded key must go in before the data, and the outer hash then covers its own padded key
    // and the 32-byte inner digest.
    Sha256 in;
    in.Update(inner, 64);
    in.Update(data, size);
    Bytes innerDigest = in.Finish();
    Sha256 out;
    out.Update(outer, 64);
    out.Update(innerDigest.data(), innerDigest.size());
    return out.Finish();
}

// Accepts input in pieces of any size. With 60 bytes held and 10 given, it takes 4, compresses the
// full block and keeps the other 6. On return m_used is below 64, and a size of 0 changes nothing.
void Sha256::Update(const uint8_t* data, size_t size) {
    m_total += size;
    while (size > 0) {
        size_t take = std::min(size, sizeof m_block - m_used);
        std::memcpy(m_block + m_used, data, take);
        m_used += take;
        data += take;
        size -= take;
        if (m_used == sizeof m_block) {
            Compress();
            m_used = 0;
        }
    }
}
Bytes Sha256::Finish() {
    // Must be taken before the padding, since Update adds the padding bytes to m_total as well.
    uint64_t bits = m_total * 8;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    // Zeros run until 8 bytes of a block are left. A 55-byte message needs none after the marker;
    // a 56-byte one fills its block and continues to position 56 of the next.
    uint8_t zero = 0;
    while (m_used != 56) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes, highest first, complete the block, so this call triggers the last Compress
    // before m_h is read.
    Update(length, 8);
    Bytes digest(32);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(m_h[i] >> (24 - 8 * k));
    return digest;
}

void Sha256::Compress() {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(m_block[4 * i]) << 24 | uint32_t(m_block[4 * i + 1]) << 16 |
               uint32_t(m_block[4 * i + 2]) << 8 | uint32_t(m_block[4 * i + 3]);
    // Each new word depends on words up to 16 places back, so the schedule has to be filled in
    // rising order.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + ch + kRoundConstants[i] + w[i];
        uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + maj;
        // The order matters: each variable takes its neighbour's value before that one is
        // overwritten, and e needs the old d.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the previous state, which links the blocks. Unsigned overflow
    // wraps, as the algorithm requires.
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
    m_h[5] += f;
    m_h[6] += g;
    m_h[7] += h;
}

Bytes Sha256Of(const uint8_t* data, size_t size) {
    Sha256 state;
    state.Update(data, size);
    return state.Finish();
}

Bytes Pbkdf2Sha256(const std::string& password, const Bytes& salt, uint32_t iterations, size_t length) {
    Bytes key(password.begin(), password.end());
    Bytes result;
    // Blocks count from 1 and give 32 bytes each. A length of 40 takes two blocks, 64 bytes, cut
    // to 40 at the end; a length of 0 gives an empty result.
    for (uint32_t block = 1; result.size() < length; ++block) {
        Bytes message = salt;
        // Appends the block number to the salt with the highest byte first, so block 1 adds 0, 0,
        // 0, 1.
        for (int i = 3; i >= 0; --i) message.push_back(static_cast<uint8_t>(block >> (8 * i)));
        Bytes u = HmacSha256(key, message.data(), message.size());
        Bytes t = u;
        // Starts at 1 because the call above was the first iteration. Each u feeds the next, while
        // t gathers the XOR of them all.
        for (uint32_t i = 1; i < iterations; ++i) {
            u = HmacSha256(key, u.data(), u.size());
            for (size_t k = 0; k < t.size(); ++k) t[k] ^= u[k];
        }
        result.insert(result.end(), t.begin(), t.end());
    }
    result.resize(length);
    return result;
}

Bytes RandomBytes(size_t count) {
    Bytes out(count);
    size_t got = 0;
    // getrandom may deliver less than asked or be interrupted by a signal, so the loop continues
    // from where it got to. On any other failure the partial bytes are dropped.
    while (got < count) {
        ssize_t n = getrandom(out.data() + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

// Takes both letter cases, so "0aFf" gives the bytes 10 and 255. An odd length or any other
// character gives an empty result, which is also what empty text gives.
Bytes FromHex(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return {};
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

bool ConstantTimeEqual(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    // Collects the differences of all bytes instead of stopping at the first, so the time does not
    // show where two equally long inputs differ.
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

}  // namespace oslayer::digest
