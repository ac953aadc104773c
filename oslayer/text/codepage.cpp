// Code pages: GBK (936, the ANSI code page) through glibc iconv, UTF-8 (65001)
// by hand, and UTF-16 at the edges.
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "text/codepage_internal.h"

namespace oslayer::text {
namespace {

// Zero can mark an empty table slot because U+0000 is ASCII and is dealt with before the tables
// are consulted.
constexpr wchar_t kNoChar = 0;

// The double-byte part of GBK: lead 0x81..0xFE, trail 0x40..0xFE without 0x7F.
constexpr int kLeadCount = 0xFE - 0x81 + 1;
// The column for 0x7F is counted although it is never filled; this keeps the index a plain
// subtraction.
constexpr int kTrailCount = 0xFE - 0x40 + 1;

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// GBK is a fixed table, so it is read out of iconv once and both directions are
// served from memory: no iconv state per call, no locking on the hot path.
struct GbkTables {
    wchar_t singleByte80 = kNoChar;                 // 0x80: the euro sign in CP936
    std::vector<wchar_t> decode;                    // [lead][trail] -> code point
    std::vector<uint16_t> encodeBmp;                // code point -> bytes (BMP only)
};

// Built on first use; a function-local static rather than call_once, whose
// every call sets thread-local state and was felt on each logged line.
const GbkTables& Gbk() {
    // The language guarantees that concurrent first callers wait for one build. Afterwards the
    // tables are only read, so they need no lock.
    static const GbkTables built = [] {
        GbkTables tables;
        tables.decode.assign(kLeadCount * kTrailCount, kNoChar);
        tables.encodeBmp.assign(0x10000, 0);
        // UTF-32LE yields four bytes for each character and no byte order mark, which the length
        // check in convert relies on.
        iconv_t cd = iconv_open("UTF-32LE", "CP936");
        if (cd == (iconv_t)-1) cd = iconv_open("UTF-32LE", "GBK");
        // Without a converter the tables stay empty: ASCII still passes, and everything else is
        // treated as having no mapping.
        if (cd == (iconv_t)-1) return tables;
        auto convert = [&](const char* in, size_t len) -> wchar_t {
            // Resets the converter, so a rejected pair leaves no state behind for the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char out[8];
            char* inp = const_cast<char*>(in);
            char* outp = out;
            size_t inLeft = len, outLeft = sizeof out;
            // The buffer has room for two characters. Exactly four bytes must remain, which means
            // that one character came out; a pair that decodes to two separate characters is
            // refused.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == (size_t)-1 || inLeft != 0 || outLeft != 4) return kNoChar;
            uint32_t cp = (unsigned char)out[0] | (unsigned char)out[1] << 8 | (unsigned char)out[2] << 16 |
                          (uint32_t)(unsigned char)out[3] << 24;
            return (wchar_t)cp;
        };
        char one = (char)0x80;
        tables.singleByte80 = convert(&one, 1);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                char pair[2] = {(char)lead, (char)trail};
                wchar_t wc = convert(pair, 2);
                tables.decode[(lead - 0x81) * kTrailCount + (trail - 0x40)] = wc;
                // The first pair in ascending order wins when several decode to the same
                // character, so encoding always picks the lowest one. Decoding still accepts them
                // all.
                if (wc != kNoChar && (uint32_t)wc < 0x10000 && tables.encodeBmp[wc] == 0)
                    tables.encodeBmp[wc] = (uint16_t)(lead << 8 | trail);
            }
        }
        iconv_close(cd);
        return tables;
    }();
    return built;
}

// Appends the run of ASCII characters at the start of p[0, n) to `out` and
// returns its length. Eight characters are tested at a time: the lines of
// the log are nearly all ASCII.
size_t AppendAsciiRun(const wchar_t* p, size_t n, std::string& out) {
    size_t run = 0;
    // OR-ing eight characters shows with one comparison whether any is 0x80 or above. A block that
    // fails is left to the single-step loop below, which also handles the last few characters.
    for (; run + 8 <= n; run += 8) {
        uint32_t any = 0;
        for (size_t k = 0; k < 8; ++k) any |= (uint32_t)p[run + k];
        if (any >= 0x80) break;
    }
    while (run < n && (uint32_t)p[run] < 0x80) ++run;
    // Through a plain pointer: a store through the string's own operator[]
    // makes the compiler reload the string every byte.
    const size_t at = out.size();
    // The string is resized before its data pointer is taken, as growing may move the buffer.
    out.resize(at + run);
    char* to = out.data() + at;
    for (size_t k = 0; k < run; ++k) to[k] = (char)p[k];
    return run;
}

bool IsGbk(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_GBK; }

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// Returns false only for a code page it does not know. Malformed input is no failure: it becomes
// '?' and sets invalid, and the caller decides whether that matters.
bool DecodeBytes(const unsigned char* p, size_t n, UINT codePage, std::wstring& out, bool& invalid) {
    invalid = false;
    out.clear();
    out.reserve(n);
    if (IsGbk(codePage)) {
        const GbkTables& t = Gbk();
        for (size_t i = 0; i < n;) {
            unsigned char b = p[i];
            if (b < 0x80) {
                // Runs of ASCII, most of any text here, are widened in one go.
                size_t end = i + 1;
                while (end < n && p[end] < 0x80) ++end;
                size_t at = out.size();
                out.resize(at + (end - i));
                for (size_t k = i; k < end; ++k) out[at++] = p[k];
                i = end;
            } else if (b == 0x80 && t.singleByte80 != kNoChar) {
                // 0x80 lies just below the lead range, so it stands alone and never takes a second
                // byte.
                out.push_back(t.singleByte80);
                ++i;
            } else if (IsLead(b) && i + 1 < n && IsTrail(p[i + 1])) {
                // The row is the lead byte and the column the trail byte: B0 A1 gives 0x2F * 191 +
                // 0x61 = 9074.
                wchar_t wc = t.decode[(b - 0x81) * kTrailCount + (p[i + 1] - 0x40)];
                if (wc == kNoChar) {
                    invalid = true;
                    wc = L'?';
                }
                out.push_back(wc);
                // Both bytes are consumed even if the pair has no character, since its shape was
                // valid.
                i += 2;
            } else {
                // A stray byte: replace it alone so the next byte starts afresh.
                invalid = true;
                out.push_back(L'?');
                ++i;
            }
        }
        return true;
    }
    if (codePage == CP_UTF8) {
        for (size_t i = 0; i < n;) {
            unsigned char b = p[i];
            if (b < 0x80) {
                out.push_back(b);
                ++i;
                continue;
            }
            int extra;
            uint32_t cp;
            uint32_t min;
            // C0 and C1 could only start overlong forms, and bytes above F4 would exceed U+10FFFF,
            // so none of them is accepted as a lead.
            if (b >= 0xC2 && b <= 0xDF) {
                extra = 1; cp = b & 0x1F; min = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                extra = 2; cp = b & 0x0F; min = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                extra = 3; cp = b & 0x07; min = 0x10000;
            } else {
                invalid = true;
                out.push_back(L'?');
                ++i;
                continue;
            }
            size_t j = 1;
            // j ends as the number of bytes that belong together and reaches extra + 1 only for a
            // complete sequence. For E4 B8 41 it stops at 2, one '?' stands for both bytes, and
            // 'A' is decoded normally.
            for (; j <= (size_t)extra && i + j < n && (p[i + j] & 0xC0) == 0x80; ++j) cp = cp << 6 | (p[i + j] & 0x3F);
            // The minimum catches overlong forms that the lead byte alone does not reveal, such as
            // E0 80 80.
            if (j != (size_t)extra + 1 || cp < min || cp > 0x10FFFF || IsSurrogate(cp)) {
                // Skip the malformed sequence's leading byte and what continued it.
                invalid = true;
                out.push_back(L'?');
                i += j;
                continue;
            }
            out.push_back((wchar_t)cp);
            i += j;
        }
        return true;
    }
    return false;
}

// Replaces the content of out, where EncodeAppend adds to it. An unknown code page leaves it
// empty.
bool EncodeText(const wchar_t* p, size_t n, UINT codePage, const std::string& defaultChar, std::string& out,
                bool& usedDefault) {
    out.clear();
    return EncodeAppend(p, n, codePage, defaultChar, out, usedDefault);
}

bool EncodeAppend(const wchar_t* p, size_t n, UINT codePage, const std::string& defaultChar, std::string& out,
                  bool& usedDefault) {
    usedDefault = false;
    // Checked before out is touched; AppendFromWide depends on this when it tries again with
    // another code page.
    if (!IsGbk(codePage) && codePage != CP_UTF8) return false;
    out.reserve(out.size() + n);
    // Moves i past what it read, one or two elements, so the loops below must not advance it
    // themselves.
    auto codePointAt = [&](size_t& i) -> uint32_t {
        uint32_t c = (uint32_t)p[i];
        // Wide text that carries UTF-16 surrogate pairs is read as one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && (uint32_t)p[i + 1] >= 0xDC00 && (uint32_t)p[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint32_t)p[i + 1] - 0xDC00);
            ++i;
        }
        ++i;
        return c;
    };
    if (IsGbk(codePage)) {
        const GbkTables& t = Gbk();
        for (size_t i = 0; i < n;) {
            // Runs of ASCII, most of any text here, are copied as they are.
            if ((uint32_t)p[i] < 0x80) {
                i += AppendAsciiRun(p + i, n - i, out);
                continue;
            }
            uint32_t c = codePointAt(i);
            if (c < 0x80) {
                out.push_back((char)c);
            } else if (t.singleByte80 != kNoChar && c == (uint32_t)t.singleByte80) {
                // The single byte is preferred over any double-byte form of the same character.
                out.push_back((char)0x80);
            } else if (c < 0x10000 && t.encodeBmp[c] != 0) {
                // The lead byte is in the high half of the entry and is written first.
                out.push_back((char)(t.encodeBmp[c] >> 8));
                out.push_back((char)(t.encodeBmp[c] & 0xFF));
            } else {
                usedDefault = true;
                // The replacement is added once per character, so a surrogate pair yields one, and
                // its bytes are taken as already encoded.
                out += defaultChar;
            }
        }
        return true;
    }
    if (codePage == CP_UTF8) {
        for (size_t i = 0; i < n;) {
            uint32_t c = codePointAt(i);
            // A surrogate still seen here had no partner, as codePointAt has joined the complete
            // pairs.
            if (c > 0x10FFFF || IsSurrogate(c)) {
                usedDefault = true;
                out += defaultChar;
            } else if (c < 0x80) {
                out.push_back((char)c);
            } else if (c < 0x800) {
                out.push_back((char)(0xC0 | c >> 6));
                out.push_back((char)(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back((char)(0xE0 | c >> 12));
                out.push_back((char)(0x80 | (c >> 6 & 0x3F)));
                out.push_back((char)(0x80 | (c & 0x3F)));
            } else {
                out.push_back((char)(0xF0 | c >> 18));
                out.push_back((char)(0x80 | (c >> 12 & 0x3F)));
                out.push_back((char)(0x80 | (c >> 6 & 0x3F)));
                out.push_back((char)(0x80 | (c & 0x3F)));
            }
        }
        return true;
    }
    return false;
}

// Never reports failure: an unknown code page is decoded as GBK, and malformed bytes show up only
// as '?'.
std::wstring ToWide(std::string_view bytes, UINT codePage) {
    std::wstring out;
    bool invalid;
    if (!DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), codePage, out, invalid))
        DecodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), CP_GBK, out, invalid);
    return out;
}

// Has the same GBK fallback as ToWide. Characters the code page lacks become '?', with no notice
// to the caller.
std::string FromWide(std::wstring_view text, UINT codePage) {
    std::string out;
    bool used;
    if (!EncodeText(text.data(), text.size(), codePage, "?", out, used)) EncodeText(text.data(), text.size(), CP_GBK, "?", out, used);
    return out;
}

// The second attempt can append to the same string because the refused first one added nothing.
void AppendFromWide(std::string& out, std::wstring_view text, UINT codePage) {
    bool used;
    if (!EncodeAppend(text.data(), text.size(), codePage, "?", out, used))
        EncodeAppend(text.data(), text.size(), CP_GBK, "?", out, used);
}

// Surrogates already present in the wide text are copied unchanged, so a pair held in two elements
// stays a pair.
std::u16string ToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = (uint32_t)wc;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // U+1F600 becomes 0xF600 after the subtraction; its upper bits give D83D and its lower
            // ten DE00.
            c -= 0x10000;
            out.push_back((char16_t)(0xD800 + (c >> 10)));
            out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF) {
            out.push_back(u'\xFFFD');
        } else {
            out.push_back((char16_t)c);
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // Only a high surrogate followed directly by a low one is joined, using up two units; any
        // other surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = 0xFFFD;
        }
        out.push_back((wchar_t)c);
    }
    return out;
}

}  // namespace oslayer::text

using oslayer::text::DecodeBytes;
using oslayer::text::EncodeText;

// Returns a count of wide characters, or 0 after setting the last error. The whole text is
// converted into a temporary first, so dst is written only once the result is known to fit.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
    if (!src || cbSrc < -1 || cchDst < 0 || (cchDst > 0 && !dst) || cbSrc == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 includes the terminator, so it is converted and counted in the result. With
    // an explicit length nothing is added, and the output ends without a zero unless the input
    // held one.
    size_t n = cbSrc == -1 ? std::strlen(src) + 1 : (size_t)cbSrc;
    std::wstring out;
    bool invalid;
    if (!DecodeBytes(reinterpret_cast<const unsigned char*>(src), n, codePage, out, invalid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Malformed bytes are an error only if the caller asked for that; otherwise the '?'
    // replacements stand.
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A destination size of 0 asks for the needed size. This comes after the check for invalid
    // characters, so such a query can fail for the same reason as the real call.
    if (cchDst == 0) return (int)out.size();
    if (out.size() > (size_t)cchDst) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size() * sizeof(wchar_t));
    return (int)out.size();
}

// Mirrors MultiByteToWideChar, with cchSrc in wide characters and cbDst and the result in bytes.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
    (void)flags;
    if (!src || cchSrc < -1 || cbDst < 0 || (cbDst > 0 && !dst) || cchSrc == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchSrc == -1 ? std::wcslen(src) + 1 : (size_t)cchSrc;
    std::string replacement = "?";
    // At most two bytes are taken, enough for one double-byte character. An absent or empty
    // default leaves "?" in place.
    if (defaultChar && *defaultChar) replacement.assign(defaultChar, strnlen(defaultChar, 2));
    std::string out;
    bool used;
    if (!EncodeText(src, n, codePage, replacement, out, used)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set before the size checks, so the caller learns of replacements from a size query or a
    // buffer that is too small as well.
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
    if (cbDst == 0) return (int)out.size();
    // Nothing is copied when the text does not fit; there is no partial output.
    if (out.size() > (size_t)cbDst) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return (int)out.size();
}
