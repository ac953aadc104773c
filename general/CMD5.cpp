/*
 * Computes MD5 digests and keeps each as 16 raw bytes, which can also be read from hex text,
 * combined or compared. GenerateMD5 runs a fresh context through start, update and finish, in that
 * order. The update step passes full 64-byte blocks to md5_process and holds the remainder in the
 * context, and the finish step pads through that same update path.
 */
#include "CMD5.h"

#include <cstring>

namespace {

// Built byte by byte, so the host's byte order and the pointer's alignment do not matter: 01 02 03
// 04 gives 0x04030201.
uint32_t GetLE(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// n must lie in 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Per-step shift amounts and sine constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

CMD5::CMD5() = default;

// "ABC" gives the bytes AB and 0C: a lone last digit becomes the low half. A character that is not
// hex ends its pair early but the pair is still stepped over, so "1G" gives 01. Digits after the
// 16th byte are ignored.
CMD5::CMD5(const char* hexText) {
    if (!hexText) return;
    const char* p = hexText;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    for (int i = 0; i < 16 && *p; ++i) {
        int value = 0;
        int used = 0;
        for (; used < 2 && p[used]; ++used) {
            int d = HexDigit(p[used]);
            if (d < 0) break;
            value = value * 16 + d;
        }
        m_digest[i] = static_cast<unsigned char>(value);
        // Never step past the terminator of a text of odd length.
        if (!p[0] || !p[1]) break;
        p += 2;
    }
}

CMD5::CMD5(const CMD5& other) { std::memcpy(m_digest, other.m_digest, sizeof m_digest); }

CMD5& CMD5::operator=(const CMD5& other) {
    std::memcpy(m_digest, other.m_digest, sizeof m_digest);
    return *this;
}

// Null data or a length of 0 or less yields the digest of the empty message, not an error.
void CMD5::GenerateMD5(const unsigned char* data, int length) {
    md5_context ctx;
    md5_starts(&ctx);
    if (data && length > 0) md5_update(&ctx, data, static_cast<uint32_t>(length));
    md5_finish(&ctx, m_digest);
}

CMD5 CMD5::operator+(const CMD5& other) const {
    CMD5 result;
    for (int i = 0; i < 16; ++i) result.m_digest[i] = m_digest[i] ^ other.m_digest[i];
    return result;
}

bool CMD5::operator==(const CMD5& other) const { return std::memcmp(m_digest, other.m_digest, 16) == 0; }

// The digest may contain zero bytes, so take 16 bytes rather than treating it as a C string. The
// text is a snapshot, refreshed only by the next call.
char* CMD5::ToString() {
    std::memcpy(m_text, m_digest, 16);
    m_text[16] = '\0';
    return m_text;
}

void CMD5::md5_starts(md5_context* ctx) {
    ctx->total[0] = ctx->total[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void CMD5::md5_process(md5_context* ctx, const unsigned char data[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = GetLE(data + 4 * i);
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            // g picks the message word, in a different order each round: step 16 takes word 1,
            // step 17 word 6, step 32 word 5, step 49 word 7.
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Needs the old a to d, so it is computed before they move along. The sums wrap at 32
        // bits, as the algorithm requires.
        uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
}

void CMD5::md5_update(md5_context* ctx, const unsigned char* input, uint32_t length) {
    // Bytes already waiting in the buffer; must be read before the total advances.
    uint32_t left = (ctx->total[0] >> 3) & 0x3F;
    uint32_t bits = length << 3;
    ctx->total[0] += bits;
    // A sum below its addend has wrapped, so carry. The next line adds the bits lost by the shift:
    // 0x20000000 bytes give bits 0 and a high word of 1.
    if (ctx->total[0] < bits) ++ctx->total[1];
    ctx->total[1] += length >> 29;

    uint32_t fill = 64 - left;
    // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 are left for the buffer's
    // start.
    if (left && length >= fill) {
        std::memcpy(ctx->buffer + left, input, fill);
        md5_process(ctx, ctx->buffer);
        input += fill;
        length -= fill;
        left = 0;
    }
    while (length >= 64) {
        md5_process(ctx, input);
        input += 64;
        length -= 64;
    }
    if (length) std::memcpy(ctx->buffer + left, input, length);
}

void CMD5::md5_finish(md5_context* ctx, unsigned char digest[16]) {
    static const unsigned char padding[64] = {0x80};
    unsigned char lengthBytes[8];
    // Saved before padding, because md5_update also counts the padding bytes.
    PutLE(ctx->total[0], lengthBytes);
    PutLE(ctx->total[1], lengthBytes + 4);
    uint32_t last = (ctx->total[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, leaving 8 bytes for the length: 10 waiting bytes take 46, 60 take 60.
    // The pad is 1 to 64 bytes, so the array suffices.
    uint32_t pad = last < 56 ? 56 - last : 120 - last;
    md5_update(ctx, padding, pad);
    md5_update(ctx, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) PutLE(ctx->state[i], digest + 4 * i);
}
