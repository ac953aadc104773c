/*
 * Converts between digit text, packed BCD, numbers and amounts, checks dates and times, and moves
 * text between the ANSI code page and UTF-16. The BCD routines share the nibble helpers at the
 * top, and counts named n are digits when text is involved but bytes in BcdToLong, LongToBcd and
 * BcdAdd. Output goes to buffers the caller sizes; only the code-page functions take a capacity,
 * and they cut long text through GbkSafeLength. UpperCardOrg is the exception that works on the
 * shared PosCom record.
 */
#include "PayConvert.h"

#include <cstdio>
#include <cstring>

#include "PayConfig.h"
#include "PayGlobals.h"
#include "oslayer/payment.h"

namespace {
char NibbleChar(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

// Accepts both notations for 10 to 15, so '=' and 'D' each give 13. A character outside these
// ranges, the terminator included, gives 15.
int CharNibble(char c) {
    if (c >= '0' && c <= '?') return c - '0';  // ':' to '?' give 10-15
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 15;
}

bool Digits(const char* text, int n) {
    if (!text) return false;
    for (int i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int Num(const char* text, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (text[i] - '0');
    return v;
}
}  // namespace

// Writes n digits without a terminator, high nibble first, so it can fill a fixed-width field.
// Nibbles above 9 come out as 'A' to 'F'.
void BcdToAscii(char* out, const uint8_t* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = NibbleChar(i % 2 == 0 ? in[i / 2] >> 4 : in[i / 2] & 0x0F);
}

void BcdToAsciiZ(char* out, const uint8_t* in, int n) {
    BcdToAscii(out, in, n);
    out[n] = '\0';
}

// Reads a right-aligned number: with n = 3, the bytes 01 23 give "123", where BcdToAsciiZ would
// give "012".
void BcdToAsciiRight(char* out, const uint8_t* in, int n) {
    // An odd count starts in the low nibble of the first byte.
    int skip = n % 2;
    for (int i = 0; i < n; ++i) {
        int nibble = i + skip;
        out[i] = NibbleChar(nibble % 2 == 0 ? in[nibble / 2] >> 4 : in[nibble / 2] & 0x0F);
    }
    out[n] = '\0';
}

// Packs from the left. An odd count leaves the last low nibble zero, so "123" becomes 12 30.
void AsciiToBcd(uint8_t* out, const char* in, int n) {
    for (int i = 0; i < (n + 1) / 2; ++i) {
        int high = CharNibble(in[2 * i]);
        int low = 2 * i + 1 < n ? CharNibble(in[2 * i + 1]) : 0;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
}

unsigned long BcdToLong(const uint8_t* in, int n) {
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) v = v * 100 + (in[i] >> 4) * 10 + (in[i] & 0x0F);
    return v;
}

// Fills from the last byte backwards and pads with leading zeros: 1234 in three bytes is 00 12 34.
// Digits that do not fit in n bytes are dropped from the top.
int LongToBcd(uint8_t* out, unsigned long value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        int low = static_cast<int>(value % 10);
        value /= 10;
        int high = static_cast<int>(value % 10);
        value /= 10;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return n;
}

void PutU16BE(uint8_t* out, unsigned value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

// Adds in place from the last byte up, carrying decimally between nibbles. The return value is the
// carry out of the top digit: one byte 99 plus 01 leaves 00 and returns 1.
int BcdAdd(uint8_t* accumulator, const uint8_t* addend, int n) {
    int carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        int low = (accumulator[i] & 0x0F) + (addend[i] & 0x0F) + carry;
        carry = low > 9;
        if (carry) low -= 10;
        int high = (accumulator[i] >> 4) + (addend[i] >> 4) + carry;
        carry = high > 9;
        if (carry) high -= 10;
        accumulator[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return carry;
}

int LongToDec(long value, char* out) { return sprintf(out, "%ld", value < 0 ? 0 : value); }

// Stops at the first character that is not a digit, so "12.5" gives 12, and null or empty text
// gives 0.
long DigitsToLong(const char* text, int maximum) {
    long v = 0;
    if (!text) return 0;
    if (maximum > 255) maximum = 255;
    for (int i = 0; i < maximum && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

int AmountToText(char* out, long value) { return sprintf(out, "%ld.%02d", value / 100, static_cast<int>(value % 100)); }

// Treats the digits as hundredths and rewrites them in place: "5" becomes "0.05" and "12345"
// becomes "123.45". The buffer needs room for the growth, five bytes even when the text is empty.
// Text of 62 characters or more is left as it is.
int InsertDecimalPoint(char* text) {
    size_t n = strlen(text);
    char buffer[64];
    if (n == 0) strcpy(buffer, "0.00");
    else if (n == 1) snprintf(buffer, sizeof buffer, "0.0%c", text[0]);
    else if (n == 2) snprintf(buffer, sizeof buffer, "0.%c%c", text[0], text[1]);
    else if (n < sizeof buffer - 2) snprintf(buffer, sizeof buffer, "%.*s.%s", static_cast<int>(n - 2), text, text + n - 2);
    else return static_cast<int>(n);
    strcpy(text, buffer);
    return static_cast<int>(strlen(text));
}

// Takes six BCD bytes. Leading zeros are stripped first, so 00 00 00 01 23 45 gives "123.45"; an
// all-zero amount leaves empty text, which InsertDecimalPoint turns into "0.00".
int BcdAmountToText(const uint8_t* amount, char* out) {
    char digits[13];
    BcdToAsciiZ(digits, amount, 12);
    const char* p = digits;
    while (*p == '0') ++p;
    strcpy(out, p);
    return InsertDecimalPoint(out);
}

int IsAllZero(const uint8_t* buffer, int n) {
    if (n > 255) n = 255;
    for (int i = 0; i < n; ++i)
        if (buffer[i]) return 0;
    return 1;
}

// Returns 0 for a valid date and 1 otherwise, as do CheckTime and CheckExpiry. Only the first
// eight characters count. The century rule applies: 20000229 passes, 19000229 does not.
int CheckDate(const char* d) {
    if (!d || strlen(d) < 8 || !Digits(d, 8)) return 1;
    int year = Num(d, 4), month = Num(d + 4, 2), day = Num(d + 6, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return 1;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30) return 1;
    if (month == 2) {
        bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        if (day > (leap ? 29 : 28)) return 1;
    }
    return 0;
}

int CheckTime(const char* t) {
    if (!t || strlen(t) < 6 || !Digits(t, 6)) return 1;
    return Num(t, 2) < 24 && Num(t + 2, 2) < 60 && Num(t + 4, 2) < 60 ? 0 : 1;
}

// Checks the form and the month only; a date already past still returns 0.
int CheckExpiry(const char* e) {
    if (!e || strlen(e) < 4 || !Digits(e, 4)) return 1;
    int month = Num(e + 2, 2);
    return month >= 1 && month <= 12 ? 0 : 1;
}

void GetDateTime(char* date, char* time) {
    uint8_t now[6] = {};
    ::GetTime(now);
    // The clock gives a two-digit BCD year, so the century is chosen here: 0x24 becomes "2024",
    // 0x99 becomes "1999". The date needs nine bytes and the time seven.
    strcpy(date, now[0] > 0x80 ? "19" : "20");
    BcdToAsciiZ(date + 2, now, 6);
    BcdToAsciiZ(time, now + 3, 6);
}

int GetConfigText(const char* key, char* out) { return GetConfigItemLen(key, out, 256); }

int SetConfigChar(const char* key, char c) {
    char value[2] = {c, 0};
    return SetConfigItem(key, value);
}

void UpperCardOrg() {
    for (int i = 0; i < 3; ++i) {
        char& c = PosCom.stTrans.szCardOrg[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

int AnsiToWide(const char* in, wchar_t* out, int capacity) {
    if (!in || !out) return -1;
    if (capacity <= 0) return -1;
    // The length -1 converts the terminator too, and the call returns 0 when the result does not
    // fit.
    if (MultiByteToWideChar(CP_ACP, 0, in, -1, out, capacity) == 0) {
        // Too long: keep what fits, terminated.
        int n = MultiByteToWideChar(CP_ACP, 0, in, GbkSafeLength(in, capacity - 1), out, capacity - 1);
        out[n > 0 ? n : 0] = L'\0';
    }
    return 0;
}

int WideToAnsi(const wchar_t* in, char* out, int capacity) {
    if (!in || !out) return -1;
    if (capacity <= 0) return -1;
    int n = WideCharToMultiByte(CP_ACP, 0, in, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0 && n <= capacity) {
        WideCharToMultiByte(CP_ACP, 0, in, -1, out, capacity, nullptr, nullptr);
    } else {
        // The whole text is converted first, because the cut has to be made on ANSI bytes, where a
        // character may take two.
        std::string whole(n > 0 ? n : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, in, -1, whole.data(), n, nullptr, nullptr);
        int keep = GbkSafeLength(whole.c_str(), capacity - 1);
        memcpy(out, whole.data(), keep);
        out[keep] = '\0';
    }
    return 0;
}

// Takes ownership of the BSTR and frees it on both paths, even when there is no output buffer. The
// caller must not use or free it afterwards.
int WideStringToAnsi(BSTR in, char* out, int capacity) {
    if (!out) {
        if (in) SysFreeString(in);
        return -1;
    }
    // Clearing the whole buffer also supplies the terminator, since at most capacity - 1 bytes are
    // copied below.
    memset(out, 0, capacity);
    if (in) {
        std::wstring text(in);
        SysFreeString(in);
        std::string ansi(text.size() * 2 + 1, '\0');
        int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(),
                                    static_cast<int>(ansi.size()), nullptr, nullptr);
        ansi.resize(n > 0 ? n : 0);
        int keep = GbkSafeLength(ansi.c_str(), capacity - 1);
        memcpy(out, ansi.data(), keep);
    }
    return 0;
}

int GbkSafeLength(const char* text, int limit) {
    if (!text || limit <= 0) return 0;
    int i = 0;
    while (i < limit && text[i]) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            // With limit 3, two double-byte characters yield 2: the second would need a fourth
            // byte.
            if (i + 1 >= limit || !text[i + 1]) break;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}
