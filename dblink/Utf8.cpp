/*
 * Converts between wide text and UTF-8 by hand, taking each wchar_t as one whole code point. What
 * cannot be converted becomes '?' and the work goes on, so neither direction reports an error.
 */
#include "Utf8.h"

namespace dblink {

void AppendUtf8(std::string& out, std::wstring_view text) {
    out.reserve(out.size() + text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                out.push_back('?');
                continue;
            }
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x110000) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
}

void AssignWide(std::wstring& out, std::string_view bytes) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++p;
            continue;
        }
        // Number of bytes that follow the lead byte. A stray continuation byte (80 to BF) gives
        // -1, as do C0 and C1, which could only start over-long forms.
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
        // end - p counts the lead byte too, so a sequence cut off by the end is refused before
        // p[i] is read.
        if (extra < 0 || end - p <= extra) {
            out.push_back(L'?');
            ++p;
            continue;
        }
        // Keeps the lead's value bits: E2 82 AC starts with 2, then becomes 0x82, then 0x20AC.
        unsigned long v = c & (0x3F >> extra);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            v = (v << 6) | (p[i] & 0x3F);
        }
        static constexpr unsigned long kMin[] = {0, 0x80, 0x800, 0x10000};
        // E0 80 AF would give 0x2F, below the 0x800 that three bytes must reach, so the over-long
        // form is refused.
        if (!ok || v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
            out.push_back(L'?');
            // Only the lead is skipped, so a good character right behind a broken sequence is not
            // lost.
            ++p;
            continue;
        }
        out.push_back(static_cast<wchar_t>(v));
        p += extra + 1;
    }
}

size_t Utf16Units(std::wstring_view text) {
    size_t n = 0;
    for (wchar_t c : text) n += static_cast<unsigned long>(c) >= 0x10000 ? 2 : 1;
    return n;
}

}  // namespace dblink
