// One line of a Bluetooth search result, "(" + name + ")" + address, and
// the listing as a whole. Shared by the common module's Bluetooth dialog and
// the system module's Bluetooth settings view, so both read an entry alike.
#pragma once

#include <string>
#include <vector>

namespace bluetooth {

struct Entry {
    std::wstring name;     // between the first "(" and the last ")", blanks kept
    std::wstring address;  // after the last ")", blanks around it dropped
};

inline std::wstring TrimBlanks(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A line without a parenthesised name is all address.
inline Entry ParseEntry(const std::wstring& line) {
    Entry entry;
    const size_t open = line.find(L'(');
    const size_t close = line.rfind(L')');
    if (open == std::wstring::npos || close == std::wstring::npos || close < open) {
        entry.address = TrimBlanks(line);
        return entry;
    }
    entry.name = line.substr(open + 1, close - open - 1);
    entry.address = TrimBlanks(line.substr(close + 1));
    return entry;
}

// The lines of a search result: every text before a line feed, and a rest
// without one when it is longer than 3 characters.
inline std::vector<std::wstring> SplitListing(const std::wstring& listing) {
    std::vector<std::wstring> lines;
    std::wstring rest = listing;
    for (size_t lf = rest.find(L'\n'); lf != std::wstring::npos; lf = rest.find(L'\n')) {
        lines.push_back(rest.substr(0, lf));
        rest.erase(0, lf + 1);
    }
    if (rest.size() > 3) lines.push_back(rest);
    return lines;
}

}  // namespace bluetooth
