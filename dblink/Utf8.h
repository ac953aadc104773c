// Fast UTF-8 <-> wide text for the SQLite edge and the base-data files.
// Invalid input becomes '?', as everywhere in the system.
#pragma once

#include <string>
#include <string_view>

namespace dblink {

// Appends the UTF-8 form of `text` to `out`.
void AppendUtf8(std::string& out, std::wstring_view text);
inline std::string ToUtf8(std::wstring_view text) {
    std::string out;
    AppendUtf8(out, text);
    return out;
}
// Replaces `out` with the wide form of the UTF-8 bytes.
void AssignWide(std::wstring& out, std::string_view bytes);
inline std::wstring FromUtf8(std::string_view bytes) {
    std::wstring out;
    AssignWide(out, bytes);
    return out;
}
// Number of UTF-16 units the text needs.
size_t Utf16Units(std::wstring_view text);

}  // namespace dblink
