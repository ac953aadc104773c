// Quoting, UTF-8 and Base64 of the automation protocol.
#include "window/automation/protocol.h"

namespace oslayer::automation::protocol {

namespace {

// An empty word needs quotes or it would vanish when the line is split. Bytes are read as
// unsigned, so those of UTF-8 text, from 0x80 up, are not mistaken for control characters.
bool NeedsQuotes(const std::string& word) {
    if (word.empty()) return true;
    for (unsigned char c : word)
        if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F) return true;
    return false;
}

// A character's position is its 6-bit value. Base64Value computes the reverse from ranges, so the
// two must agree.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' gives -1 like any foreign character; the decoder deals with padding before it asks here.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD. U+4E2D takes the
// three-byte branch: 0xE4 from the top 4 bits, then 0xB8 and 0xAD from 6 bits each.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Writes what SplitWords reads back as the same word. Line breaks turn into escapes, so a quoted
// word never ends the protocol line early; other control characters stay raw inside the quotes.
std::string Quote(const std::string& word) {
    if (!NeedsQuotes(word)) return word;
    std::string out = "\"";
    for (char c : word) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// Returns false for an open quote or a bad escape; words then holds only those completed before
// the fault. A blank line succeeds with no words, and "" yields one empty word.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string word;
        bool inQuotes = false;
        // Quotes may open anywhere in a word (key="a b"), as in a shell.
        while (i < n && (inQuotes || (line[i] != ' ' && line[i] != '\t'))) {
            // A backslash escapes only inside quotes: a\b stays as it is, while a quoted \t
            // becomes a tab, so backslashes in a quoted path must be doubled.
            char c = line[i++];
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '\\' && inQuotes) {
                if (i >= n) return false;
                char e = line[i++];
                switch (e) {
                case '"': word += '"'; break;
                case '\\': word += '\\'; break;
                case 'n': word += '\n'; break;
                case 't': word += '\t'; break;
                case 'r': word += '\r'; break;
                // An unknown escape fails the whole line, so a typing error is reported and not
                // passed on as text.
                default: return false;
                }
            } else {
                word += c;
            }
        }
        if (inQuotes) return false;
        words.push_back(std::move(word));
    }
    return true;
}

// Only the value is quoted. The key must hold no blank, quote or '=', or the field will not read
// back.
std::string Field(const std::string& key, const std::string& value) { return key + "=" + Quote(value); }

// A line that cannot be split gives an empty list, the same as an empty line. A word without '='
// becomes a key with an empty value.
std::vector<std::pair<std::string, std::string>> ParseFields(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> words;
    if (!SplitWords(line, words)) return fields;
    for (const auto& w : words) {
        // Quotes are already gone here, and the first '=' separates: text="a=b" gives the key text
        // and the value a=b.
        size_t eq = w.find('=');
        if (eq == std::string::npos)
            fields.emplace_back(w, "");
        else
            fields.emplace_back(w.substr(0, eq), w.substr(eq + 1));
    }
    return fields;
}

// Each wchar_t is taken as a whole code point. Surrogate pairs are not joined; both halves become
// U+FFFD.
std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<uint32_t>(c));
    return out;
}

// Never fails: malformed input turns into U+FFFD and reading goes on. The first byte tells how
// many continuation bytes must follow, and each adds six bits to the code point.
std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c;
        int more;
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
        } else {
            // A continuation byte with no first byte before it, or a byte from 0xF8 up, is
            // replaced on its own.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < more; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // The smallest code point allowed for each count of continuation bytes, which rules out
        // overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!good || c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += L'\xFFFD';
            // A complete but forbidden sequence is skipped whole. A broken one gives up only its
            // first byte, so that what follows is read again: E4 41 gives U+FFFD and then 'A'.
            i = good ? j : i + 1;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i = j;
    }
    return out;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Four characters for each three bytes begun: 4 bytes give 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around for input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two bytes give three and "=". The single
    // byte 0x4D becomes "TQ==".
    if (i < bytes.size()) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Takes whole groups of four with no line breaks between them; empty text decodes to no bytes.
// After a failure, bytes still holds the groups decoded before the bad one, so check the result
// first.
bool Base64Decode(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group. Once one '=' is seen,
            // the branch below refuses a further data character, as in "TQ=A".
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad || (v[k] = Base64Value(c)) < 0) {
                return false;
            }
        }
        uint32_t w = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        bytes.push_back(static_cast<uint8_t>(w >> 16));
        // One '=' leaves two bytes in the group, two leave one.
        if (pad < 2) bytes.push_back(static_cast<uint8_t>(w >> 8));
        if (pad < 1) bytes.push_back(static_cast<uint8_t>(w));
    }
    return true;
}

}  // namespace oslayer::automation::protocol
