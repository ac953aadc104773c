#include "AdminPassword.h"

#include <sys/random.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CDazovari.h"

namespace adminpassword {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr wchar_t kPrefix[] = L"pbkdf2$";
constexpr uint32_t kIterations = 10000;
constexpr size_t kSaltBytes = 8;
// Kept to 16 bytes so the stored form fits the key's 63-character cache.
constexpr size_t kDigestBytes = 16;

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

Bytes Sha256(const Bytes& data) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    Bytes msg = data;
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    msg.push_back(0x80);
    while (msg.size() % 64 != 56) msg.push_back(0);
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<uint8_t>(bits >> (i * 8)));
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t(msg[off + i * 4]) << 24) | (uint32_t(msg[off + i * 4 + 1]) << 16) |
                   (uint32_t(msg[off + i * 4 + 2]) << 8) | uint32_t(msg[off + i * 4 + 3]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
    Bytes out;
    for (uint32_t v : h)
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (i * 8)));
    return out;
}

Bytes Hmac(const Bytes& key, const Bytes& data) {
    Bytes k = key.size() > 64 ? Sha256(key) : key;
    k.resize(64, 0);
    Bytes inner(64), outer(64);
    for (int i = 0; i < 64; ++i) {
        inner[i] = k[i] ^ 0x36;
        outer[i] = k[i] ^ 0x5c;
    }
    inner.insert(inner.end(), data.begin(), data.end());
    const Bytes first = Sha256(inner);
    outer.insert(outer.end(), first.begin(), first.end());
    return Sha256(outer);
}

// One block of PBKDF2-HMAC-SHA-256: as long as the digest itself.
Bytes Pbkdf2(const Bytes& password, const Bytes& salt, uint32_t iterations) {
    Bytes block = salt;
    block.insert(block.end(), {0, 0, 0, 1});
    Bytes u = Hmac(password, block);
    Bytes t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
        u = Hmac(password, u);
        for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    return t;
}

Bytes Digest(const Bytes& password, const Bytes& salt, uint32_t iterations) {
    Bytes d = Pbkdf2(password, salt, iterations);
    d.resize(kDigestBytes);
    return d;
}

std::wstring Hex(const Bytes& bytes) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool FromHex(const std::wstring& text, Bytes& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const wchar_t c = text[j];
            v <<= 4;
            if (c >= L'0' && c <= L'9') v |= c - L'0';
            else if (c >= L'a' && c <= L'f') v |= c - L'a' + 10;
            else return false;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

Bytes Narrow(const std::wstring& text) {
    const std::string narrow = CDazovari::WCToString(text);
    return Bytes(narrow.begin(), narrow.end());
}

bool SameBytes(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

struct Parsed {
    uint32_t iterations = 0;
    Bytes salt;
    Bytes digest;
};

bool Parse(const std::wstring& stored, Parsed& p) {
    const size_t prefix = wcslen(kPrefix);
    if (stored.compare(0, prefix, kPrefix) != 0) return false;
    const size_t a = stored.find(L'$', prefix);
    if (a == std::wstring::npos) return false;
    const size_t b = stored.find(L'$', a + 1);
    if (b == std::wstring::npos) return false;
    const std::wstring count = stored.substr(prefix, a - prefix);
    if (count.empty() || count.size() > 7 || count.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
    p.iterations = static_cast<uint32_t>(std::stoul(count));
    return p.iterations > 0 && FromHex(stored.substr(a + 1, b - a - 1), p.salt) &&
           FromHex(stored.substr(b + 1), p.digest) && p.digest.size() == kDigestBytes;
}

}  // namespace

std::wstring MakeStored(const std::wstring& password) {
    Bytes salt(kSaltBytes);
    size_t got = 0;
    while (got < salt.size()) {
        const ssize_t n = getrandom(salt.data() + got, salt.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    wchar_t count[16] = {};
    _snwprintf(count, 16, L"%u", kIterations);
    return std::wstring(kPrefix) + count + L"$" + Hex(salt) + L"$" + Hex(Digest(Narrow(password), salt, kIterations));
}

bool IsDigest(const std::wstring& stored) {
    Parsed p;
    return Parse(stored, p);
}

bool Matches(const std::wstring& typed, const std::wstring& stored) {
    Parsed p;
    if (Parse(stored, p)) return SameBytes(Digest(Narrow(typed), p.salt, p.iterations), p.digest);
    return SameBytes(Narrow(typed), Narrow(stored));
}

}  // namespace adminpassword
