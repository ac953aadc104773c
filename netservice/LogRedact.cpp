#include "LogRedact.h"

namespace {

// Names are made of name characters only, so lowering stays within ASCII.
template <class Char>
char Lower(Char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

template <class Char>
bool EqualsLower(std::basic_string_view<Char> name, std::string_view word) {
    if (name.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(name[i]) != word[i]) return false;
    return true;
}

// password, passWord, userPwd, pinBlock, pin, user_pin, macKey, KEY: the
// name holds a password word, or its last camel-case or underscore word is
// a PIN or a key (keyCount and pinyin are not secrets). Every member name of
// a logged text comes here, so it looks at each character about once and
// allocates nothing: all the password words start with a p.
template <class Char>
bool IsSecretName(std::basic_string_view<Char> name) {
    for (size_t at = 0; at < name.size(); ++at) {
        if (Lower(name[at]) != 'p') continue;
        std::basic_string_view<Char> rest = name.substr(at);
        for (std::string_view word : {"password", "passwd", "pwd", "pinblock"})
            if (rest.size() >= word.size() && EqualsLower(rest.substr(0, word.size()), word)) return true;
    }
    size_t last = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        bool upper = name[i] >= 'A' && name[i] <= 'Z';
        bool prevLower = name[i - 1] >= 'a' && name[i - 1] <= 'z';
        if (name[i - 1] == '_' || (upper && prevLower)) last = i;
    }
    std::basic_string_view<Char> word = name.substr(last);
    return EqualsLower(word, "pin") || EqualsLower(word, "key");
}

template <class Char>
bool IsNameChar(Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Backslashes right before position i.
template <class Char>
size_t RunBefore(std::basic_string_view<Char> t, size_t i) {
    size_t n = 0;
    while (i > n && t[i - n - 1] == '\\') ++n;
    return n;
}

// A quote opens at depth d when 2^d - 1 backslashes stand before it. Inside a
// string of depth d a quote closes it when its run, unwrapped d times
// ((r - 1) / 2 each), is even.
bool ClosesAt(size_t run, size_t depthRun) {
    while (depthRun > 0) {
        if (run % 2 == 0) return false;
        run = (run - 1) / 2;
        depthRun = (depthRun - 1) / 2;
    }
    return run % 2 == 0;
}

// Every secret name holds "passw", "pwd", "pin" or "key" in some case; a
// text with none of them (most answers) is copied as it is.
template <class Char>
bool MayHoldSecret(std::basic_string_view<Char> t) {
    auto lower = [](Char c) -> char {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                    : (c >= 0 && c < 0x80 ? static_cast<char>(c) : '\0');
    };
    auto at = [&](size_t i, std::string_view word) {
        if (i + word.size() > t.size()) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (lower(t[i + k]) != word[k]) return false;
        return true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        // Only 'P' and 'p' give 'p' here, only 'K' and 'k' give 'k'.
        auto c = t[i] | 0x20;
        if (c == 'p' && (at(i, "passw") || at(i, "pwd") || at(i, "pin"))) return true;
        if (c == 'k' && at(i, "key")) return true;
    }
    return false;
}

template <class Char>
std::basic_string<Char> Redact(std::basic_string_view<Char> t) {
    static const Char stars[] = {'*', '*', '*', 0};
    if (!MayHoldSecret(t)) return std::basic_string<Char>(t);
    std::basic_string<Char> out;
    out.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '"') {
            // Everything up to the next quote stays as it is.
            size_t quote = t.find('"', i);
            if (quote == std::basic_string_view<Char>::npos) quote = t.size();
            out.append(t.substr(i, quote - i));
            i = quote;
            continue;
        }
        size_t run = RunBefore(t, i);
        // A member name: name characters up to a quote with the same run, then ':'.
        size_t j = i + 1;
        while (j < t.size() && IsNameChar(t[j])) ++j;
        size_t nameEnd = j;
        size_t closeRun = 0;
        while (j < t.size() && t[j] == '\\') ++j, ++closeRun;
        size_t colon = j + 1;
        while (colon < t.size() && t[colon] == ' ') ++colon;
        bool isName = nameEnd > i + 1 && j < t.size() && t[j] == '"' && closeRun == run && colon < t.size() &&
                      t[colon] == ':';
        if (!isName || !IsSecretName(t.substr(i + 1, nameEnd - i - 1))) {
            out += t[i++];
            continue;
        }
        // Copy the name and the colon, then replace the value.
        size_t v = colon + 1;
        while (v < t.size() && t[v] == ' ') ++v;
        out.append(t.substr(i, v - i));
        size_t valueRun = 0;
        size_t k = v;
        while (k < t.size() && t[k] == '\\') ++k, ++valueRun;
        if (k < t.size() && t[k] == '"' && valueRun == run) {
            // A string value: keep its quotes, drop its content.
            size_t m = k + 1;
            while (m < t.size() && !(t[m] == '"' && ClosesAt(RunBefore(t, m), run))) ++m;
            if (m >= t.size()) {
                out.append(t.substr(v, k + 1 - v));
                out += stars;
                return out;
            }
            size_t contentEnd = m - run;
            out.append(t.substr(v, k + 1 - v));
            out += stars;
            out.append(t.substr(contentEnd, m + 1 - contentEnd));
            i = m + 1;
        } else {
            // A number, true, false or null.
            size_t m = v;
            while (m < t.size() && t[m] != ',' && t[m] != '}' && t[m] != ']' && t[m] != '\\' && t[m] != '"') ++m;
            if (m > v) out += stars;
            i = m;
        }
    }
    return out;
}

}  // namespace

std::string RedactSecrets(std::string_view text) { return Redact(text); }

std::wstring RedactSecrets(std::wstring_view text) { return Redact(text); }

std::wstring RedactSecrets(std::wstring&& text) {
    if (!MayHoldSecret(std::wstring_view(text))) return std::move(text);
    return Redact(std::wstring_view(text));
}
