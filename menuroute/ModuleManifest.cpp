/*
 * Builds a module manifest in memory and puts it on disk in one step. ManifestBytes converts each
 * record to ANSI text and length-prefixed fields, and WriteManifest stores the finished bytes
 * without looking at their content.
 */
#include "ModuleManifest.h"

#include <string_view>

#include "AnsiText.h"

namespace menuroute {
namespace {

constexpr size_t kClsidTextLength = 38;
constexpr size_t kMaxByte = 255;

// A text behind its length byte; a text too long for the byte is cut.
void PutText(std::vector<BYTE>& out, const std::string& text) {
    size_t n = text.size() < kMaxByte ? text.size() : kMaxByte;
    out.push_back(static_cast<BYTE>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string ClsidText(REFGUID clsid) {
    wchar_t text[64] = {};
    // StringFromGUID2 counts the terminator, so success is 39 for 38 characters. On failure 38
    // zero characters stand in, which keeps the field's length the same.
    if (StringFromGUID2(clsid, text, 64) != int(kClsidTextLength) + 1) return std::string(kClsidTextLength, '\0');
    std::string ansi = ToAnsi(text);
    return ansi.size() == kClsidTextLength ? ansi : std::string(kClsidTextLength, '\0');
}

std::wstring_view BareFileName(const wchar_t* file) {
    std::wstring_view name = file ? file : L"";
    size_t slash = name.rfind(L'\\');
    return slash == std::wstring_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::vector<BYTE> ManifestBytes(const std::vector<ManifestRecord>& records) {
    // The count must fit its single byte, so records after the 255th are not written.
    size_t count = records.size() < kMaxByte ? records.size() : kMaxByte;
    std::vector<BYTE> out;
    out.push_back(static_cast<BYTE>(count));
    for (size_t i = 0; i < count; ++i) {
        const ManifestRecord& r = records[i];
        PutText(out, ClsidText(r.clsid));
        PutText(out, ToAnsi(r.name ? r.name : L""));
        PutText(out, ToAnsi(BareFileName(r.file)));
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(r.installedVersion >> shift));
    }
    return out;
}

bool WriteManifest(const std::wstring& terminalPath, const std::vector<BYTE>& bytes) {
    std::wstring temporary = terminalPath + L".tmp";
    HANDLE file = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // The call stands before "&& ok" so that flushing and closing still happen after a failed
    // write; the other order would skip CloseHandle and leave the handle open.
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    // The old manifest is replaced only after the new bytes were written, flushed and closed
    // without error.
    if (ok) ok = MoveFileEx(temporary.c_str(), terminalPath.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) DeleteFile(temporary.c_str());
    return ok;
}

}  // namespace menuroute
