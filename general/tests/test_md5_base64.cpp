// MD5 against RFC 1321, Base64 against RFC 4648, both against openssl on
// the same bytes, and the login digest of a GBK password.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CDazovari.h"
#include "CMD5.h"
#include "testsupport/device_root.h"

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The length is fixed at 16 because a raw digest may contain zero bytes, so it cannot be measured
// as a C string.
std::string DigestHex(CMD5& md5) { return Hex(reinterpret_cast<const unsigned char*>(md5.ToString()), 16); }

CMD5 Md5Of(const std::string& bytes) {
    CMD5 md5;
    md5.GenerateMD5(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return md5;
}

std::string Base64Of(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus the terminator: 5 bytes give 4 *
    // (7 / 3) + 1 = 9, and no bytes give 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    int n = CDazovari::Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), out.data());
    // The buffer was filled with '#', so a zero here can only have been written by the encoder.
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    out.resize(static_cast<size_t>(n));
    return out;
}

// Runs a shell command on a file holding `bytes`; returns its output, trimmed.
std::string Openssl(const std::string& bytes, const std::string& command) {
    static int serial = 0;
    std::string path = testsupport::DeviceRoot() + "/openssl-input-" + std::to_string(++serial);
    testsupport::WriteHostFile(path, bytes);
    std::string line = command;
    // The command must contain FILE: without it find returns npos and replace throws. Only the
    // first occurrence is replaced.
    line.replace(line.find("FILE"), 4, "'" + path + "'");
    // The deleter closes the pipe on return. Error output is dropped and the exit status is not
    // read, so a failed command shows up only as text that does not match.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((line + " 2>/dev/null").c_str(), "r"), pclose);
    EXPECT_TRUE(pipe) << line;
    std::string out;
    if (pipe) {
        std::array<char, 256> chunk;
        size_t got;
        while ((got = fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) out.append(chunk.data(), got);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// With -r the digest comes first, followed by a space and the file name, so the text is cut at the
// first space.
std::string OpensslMd5Hex(const std::string& bytes) {
    std::string out = Openssl(bytes, "openssl dgst -md5 -r FILE");
    return out.substr(0, out.find(' '));
}

// -A keeps the output on one line; otherwise openssl would break it every 64 characters and longer
// inputs would not compare equal.
std::string OpensslBase64(const std::string& bytes) { return Openssl(bytes, "openssl base64 -A -in FILE"); }

// -binary hands the 16 raw bytes to the second command, so Base64 is taken over the digest and not
// over its hex text.
std::string OpensslBase64OfMd5(const std::string& bytes) {
    return Openssl(bytes, "openssl dgst -md5 -binary FILE | openssl base64 -A");
}

struct Md5Vector {
    const char* text;
    const char* hex;
};

// RFC 1321, appendix A.5.
constexpr Md5Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321VectorsMatchTheStandardAndOpenssl) {
    for (const Md5Vector& v : kRfc1321) {
        CMD5 md5 = Md5Of(v.text);
        EXPECT_EQ(DigestHex(md5), v.hex) << '"' << v.text << '"';
        EXPECT_EQ(OpensslMd5Hex(v.text), v.hex) << '"' << v.text << '"';

        char* b64 = CDazovari::GetBase64AndMD5(v.text);
        ASSERT_NE(b64, nullptr);
        // 16 bytes make five full groups and one with a single byte: 6 * 4 = 24 characters, the
        // last two being padding.
        EXPECT_EQ(std::strlen(b64), 24u);
        EXPECT_EQ(std::string(b64 + 22), "==");
        EXPECT_EQ(std::string(b64), OpensslBase64OfMd5(v.text)) << '"' << v.text << '"';
        delete[] b64;
    }
}

// Padding adds one byte and an 8-byte length: 55 + 9 = 64 still fits one block, 56 needs a second,
// and 119 and 120 repeat the edge one block later.
TEST(Md5, BlockBoundariesMatchOpenssl) {
    // Lengths around the 56- and 64-byte padding edges, bytes of every value.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string bytes;
        // 37 is odd, so any 256 consecutive indexes give 256 different bytes; the 1000-byte input
        // therefore holds every value, zeros included.
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
        CMD5 md5 = Md5Of(bytes);
        EXPECT_EQ(DigestHex(md5), OpensslMd5Hex(bytes)) << length;
    }
}

TEST(Md5, GetBase64AndMD5OfNullIsNull) { EXPECT_EQ(CDazovari::GetBase64AndMD5(nullptr), nullptr); }

TEST(Md5, GetBase64AndMD5BufferIsZeroFilled64Bytes) {
    char* b64 = CDazovari::GetBase64AndMD5("abc");
    ASSERT_NE(b64, nullptr);
    for (int i = 24; i < 64; ++i) EXPECT_EQ(b64[i], '\0') << i;  // ASan checks the 64 bytes exist
    delete[] b64;
}

TEST(Md5, LoginDigestOfGbkPasswordIsOverTheGbkBytes) {
    // The login request carries Base64(MD5(password in the ANSI code page)).
    const wchar_t* password = L"密码Ab1";
    char* gbk = CDazovari::WCharToChar(password);
    ASSERT_NE(gbk, nullptr);
    // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
    // \xEB escape.
    EXPECT_EQ(std::string(gbk), "\xC3\xDC\xC2\xEB" "Ab1");

    char* digest = CDazovari::GetBase64AndMD5(gbk);
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(std::string(digest), OpensslBase64OfMd5(gbk));
    // Not the digest of the UTF-8 spelling.
    EXPECT_NE(std::string(digest), OpensslBase64OfMd5("\xE5\xAF\x86\xE7\xA0\x81" "Ab1"));
    delete[] digest;
    delete[] gbk;
}

TEST(Md5, EqualDigestsCompareEqualAndXorWithItselfIsZero) {
    CMD5 a = Md5Of("message digest");
    CMD5 b = Md5Of("message digest");
    CMD5 other = Md5Of("abc");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == other);
    // The + operator acts as XOR here: a digest combined with itself equals a default-constructed
    // one, and adding other twice gives back a.
    CMD5 zero = a + a;
    EXPECT_TRUE(zero == CMD5());
    CMD5 mixed = a + other;
    EXPECT_TRUE(mixed + other == a);
}

TEST(Md5, HexConstructorGivesBackTheDigestInEitherCase) {
    CMD5 md5 = Md5Of("abc");
    std::string hex = DigestHex(md5);
    EXPECT_TRUE(CMD5(hex.c_str()) == md5);
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(CMD5(upper.c_str()) == md5);
    EXPECT_TRUE(CMD5(("0x" + hex).c_str()) == md5);
    EXPECT_TRUE(CMD5(("0X" + upper).c_str()) == md5);
    EXPECT_TRUE(CMD5("") == CMD5());
}

TEST(Md5, HexConstructorStopsAtTheTextsEnd) {
    // Exactly sized heap copies: reading past the terminator would trip ASan.
    for (const char* text : {"ab", "abc", "0x1", "9"}) {
        size_t n = std::strlen(text) + 1;
        std::unique_ptr<char[]> copy(new char[n]);
        std::memcpy(copy.get(), text, n);
        CMD5 md5(copy.get());
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(md5.ToString());
        if (std::string(text) == "ab") {
            EXPECT_EQ(bytes[0], 0xAB);
        }
        // An odd last digit fills the low half of its byte: "abc" gives 0xAB, then 0x0C.
        if (std::string(text) == "abc") {
            EXPECT_EQ(bytes[0], 0xAB);
            EXPECT_EQ(bytes[1], 0x0C);
        }
        // No text here fills more than two bytes, so the rest of the digest has to be zero.
        for (int i = 2; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << text << " byte " << i;
    }
}

TEST(Md5, ToStringIsTheRawDigestTerminated) {
    CMD5 md5 = Md5Of("abc");
    char* raw = md5.ToString();
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(raw), 16), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(raw[16], '\0');
}

struct Base64Vector {
    const char* bytes;
    const char* text;
};

// RFC 4648, section 10.
constexpr Base64Vector kRfc4648[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, Rfc4648VectorsMatchTheStandardAndOpenssl) {
    for (const Base64Vector& v : kRfc4648) {
        EXPECT_EQ(Base64Of(v.bytes), v.text) << '"' << v.bytes << '"';
        // Empty input is not compared with openssl, since a failed command would also give empty
        // text.
        if (*v.bytes) {
            EXPECT_EQ(OpensslBase64(v.bytes), v.text);
        }
    }
}

TEST(Base64, EveryByteValueAndLengthMatchesOpenssl) {
    // Steps of 3 with extra 0 to 2 visit the lengths 1 to 72 once each, so the three possible
    // endings (no padding, one '=', two) all recur.
    for (size_t length = 1; length <= 70; length += 3) {
        for (size_t extra = 0; extra < 3; ++extra) {
            std::string bytes;
            for (size_t i = 0; i < length + extra; ++i) bytes += static_cast<char>((i * 101 + length) & 0xFF);
            EXPECT_EQ(Base64Of(bytes), OpensslBase64(bytes)) << bytes.size();
        }
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(Base64Of(all), OpensslBase64(all));
}

}  // namespace
