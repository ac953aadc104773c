// Base64 (RFC 4648 standard alphabet, '=' fill, no line breaks) and the
// login digest built on it.
#include <cstring>

#include "CDazovari.h"
#include "CMD5.h"

// Three input bytes become four characters of six bits each, and a short last group is filled with
// '='. One byte 0x4D gives v = 0x4D0000, so the indexes are 19 and 16 and the output is "TQ==".
// Null data or a length of zero or less writes just the terminator.
int CDazovari::Base64Encode(const unsigned char* data, int length, char* out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!out) return 0;
    char* p = out;
    for (int i = 0; data && i < length; i += 3) {
        int rest = length - i;
        unsigned v = unsigned(data[i]) << 16;
        if (rest > 1) v |= unsigned(data[i + 1]) << 8;
        if (rest > 2) v |= data[i + 2];
        *p++ = alphabet[(v >> 18) & 0x3F];
        *p++ = alphabet[(v >> 12) & 0x3F];
        *p++ = rest > 1 ? alphabet[(v >> 6) & 0x3F] : '=';
        *p++ = rest > 2 ? alphabet[v & 0x3F] : '=';
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

char* CDazovari::GetBase64AndMD5(const char* text) {
    if (!text) return nullptr;
    CMD5 md5;
    md5.GenerateMD5(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    char* out = new char[64]();
    // Sixteen bytes encode to 24 characters, the last group holding one byte and ending in "==".
    // With the terminator this fits easily in the 64 zeroed bytes.
    Base64Encode(reinterpret_cast<const unsigned char*>(md5.ToString()), 16, out);
    return out;
}
