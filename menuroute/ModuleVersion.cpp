/*
 * Reads a module file's version text from its version record and packs it into one ULONG, so
 * versions can be compared as numbers. ReadInstalledVersion finds the text through the record's
 * first translation entry, converts it to ANSI and leaves the packing to PackVersionText. Failures
 * on the way give 0.
 */
#include "ModuleVersion.h"

#include <cstring>
#include <vector>

#include "AnsiText.h"

namespace menuroute {
namespace {

// Decimal as the C library reads it (spaces, a sign, digits), kept modulo
// 2^32 so a long text cannot overflow; only the low 8 bits are used.
ULONG ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    ULONG value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + ULONG(text[i] - '0');
    // Unsigned negation wraps, so "-1" becomes 0xFFFFFFFF and counts as 255 once the caller masks
    // it.
    return negative ? 0u - value : value;
}

}  // namespace

ULONG PackVersionText(std::string_view text) {
    ULONG packed = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = part < 3 ? text.find('.') : std::string_view::npos;
        // For "12345.1" the first piece is cut to "1234", whose low 8 bits are 0xD2, and the
        // result is 0xD2010000. The last piece is not cut, so the fourth part may hold further
        // dots; reading stops at the first non-digit.
        std::string_view piece = dot == std::string_view::npos ? text : text.substr(0, dot).substr(0, 4);
        packed |= (ReadDecimal(piece) & 0xFFu) << (24 - 8 * part);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return packed;
}

ULONG ReadInstalledVersion(const std::wstring& terminalPath) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(terminalPath.c_str(), &handle);
    if (size == 0) return 0;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfo(terminalPath.c_str(), handle, size, block.data())) return 0;

    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValue(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || !value || length < 4)
        return 0;
    WORD translation[2];
    // Copies the language and code page out of the byte block, so nothing depends on how the value
    // is aligned there.
    std::memcpy(translation, value, sizeof(translation));

    wchar_t subBlock[64];
    _snwprintf(subBlock, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    value = nullptr;
    length = 0;
    if (!VerQueryValue(block.data(), subBlock, &value, &length) || !value || length == 0) return 0;
    const auto* text = static_cast<const wchar_t*>(value);
    // The reported length may include the terminator, so the text ends at the first null or at the
    // length, whichever comes first.
    size_t chars = 0;
    while (chars < length && text[chars] != L'\0') ++chars;
    return PackVersionText(ToAnsi(std::wstring(text, chars)));
}

std::wstring LauncherFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring full(path, n < MAX_PATH ? n : MAX_PATH);
    size_t slash = full.rfind(L'\\');
    // Without a backslash the folder is empty; otherwise it carries no trailing backslash, which
    // the caller must add.
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

}  // namespace menuroute
