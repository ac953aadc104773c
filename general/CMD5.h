// MD5 digest of RFC 1321.
#pragma once

#include <cstdint>

struct md5_context {
    uint32_t total[2];  // bit count, low word first
    uint32_t state[4];
    unsigned char buffer[64];
};

class CMD5 {
public:
    CMD5();
    // Reads the digest from its hexadecimal text (either case, optional
    // "0x"); stops at the text's end, missing bytes stay 0.
    explicit CMD5(const char* hexText);
    CMD5(const CMD5& other);
    CMD5& operator=(const CMD5& other);

    void GenerateMD5(const unsigned char* data, int length);
    // Byte-wise XOR of the two digests.
    CMD5 operator+(const CMD5& other) const;
    bool operator==(const CMD5& other) const;
    // The 16 raw digest bytes, followed by a terminator; owned by the object.
    char* ToString();

private:
    static void md5_starts(md5_context* ctx);
    static void md5_update(md5_context* ctx, const unsigned char* input, uint32_t length);
    static void md5_process(md5_context* ctx, const unsigned char data[64]);
    static void md5_finish(md5_context* ctx, unsigned char digest[16]);

    unsigned char m_digest[16] = {};
    char m_text[17] = {};
};
