/*
 * Turns a password into a salted digest string and checks typed text against a stored value.
 * MakeStored draws a salt, derives the digest and joins prefix, count, salt and digest into one
 * text. Matches takes such a text apart with Parse and repeats the derivation with the salt and
 * count found there, so changing kIterations leaves existing values usable. A value Parse refuses
 * is compared as plain text.
 */
#include "AdminPassword.h"

#include <sys/random.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <oslayer/digest.h>

#include "CDazovari.h"

namespace adminpassword {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr wchar_t kPrefix[] = L"pbkdf2$";
constexpr uint32_t kIterations = 10000;
// The stored form takes 7 characters for the prefix, 5 for the count, 16 for the salt, 32 for the
// digest and 2 separators: 62 in all. Two more salt bytes would already exceed 63.
constexpr size_t kSaltBytes = 8;
// Kept to 16 bytes so the stored form fits the key's 63-character cache.
constexpr size_t kDigestBytes = 16;

Bytes Digest(const Bytes& password, const Bytes& salt, uint32_t iterations) {
    return oslayer::digest::Pbkdf2Sha256(std::string(password.begin(), password.end()), salt, iterations,
                                         kDigestBytes);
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

// Accepts only the lower-case digits that Hex writes, two per byte: "a5" gives 10 * 16 + 5 = 165.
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

// Gathers the differences of all bytes before deciding, so the time taken does not tell where the
// first mismatch is. Leaving the loop early would lose that.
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
    // At most seven digits, so stoul cannot throw and the largest count, 9999999, fits in 32 bits.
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
