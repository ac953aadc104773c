/*
 * Walks the data once from left to right, switching to set C where four digits follow and back to
 * set A when a pair is broken or a single byte is left.
 */
#include "Code128Sets.h"

namespace amberprint {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
// '4' and '7' become the byte 47, and "00" becomes a zero byte, so the result must be handled by
// length.
char Pair(char a, char b) { return static_cast<char>((a - '0') * 10 + (b - '0')); }
// Reads four bytes unchecked; callers make sure that many remain.
bool FourDigits(const std::string& d, size_t p) {
    return Digit(d[p]) && Digit(d[p + 1]) && Digit(d[p + 2]) && Digit(d[p + 3]);
}

}  // namespace

std::string EncodeCode128(const std::string& d) {
    const std::string setA = "{A", setC = "{C";
    const size_t n = d.size();
    if (n <= 4) return setA + d;
    std::string out;
    bool inC;
    size_t p;
    if (FourDigits(d, 0)) {
        out = setC;
        out += Pair(d[0], d[1]);
        out += Pair(d[2], d[3]);
        inC = true;
        p = 4;
    } else {
        out = setA;
        out += d[0];
        inC = false;
        p = 1;
    }
    // "AB123456" gives {A, A, B, then {C and the bytes 12, 34, 56.
    while (p < n) {
        const size_t r = n - p;
        if (r == 1) {
            if (inC) out += setA;
            out += d[p];
            inC = false;
            p += 1;
        } else if (!inC && r == 2) {
            out.append(d, p, 2);
            p += 2;
        } else if (!inC && r == 3) {
            out.append(d, p, 2);
            p += 2;
        } else if (!inC) {
            if (FourDigits(d, p)) {
                out += setC;
                out += Pair(d[p], d[p + 1]);
                out += Pair(d[p + 2], d[p + 3]);
                inC = true;
                p += 4;
            } else {
                out += d[p];
                p += 1;
            }
        } else if (r == 2 && !(Digit(d[p]) && Digit(d[p + 1]))) {
            // One switch serves both remaining bytes.
            out += setA;
            out.append(d, p, 2);
            inC = false;
            p += 2;
        } else if (Digit(d[p]) && Digit(d[p + 1])) {
            out += Pair(d[p], d[p + 1]);
            p += 2;
        } else {
            out += setA;
            out += d[p];
            inC = false;
            p += 1;
        }
    }
    return out;
}

}  // namespace amberprint
