// Version records: the build puts one into the ".terminal_version" section of
// every deliverable (see cmake/Terminal.cmake); here it is read from the file
// and laid out as the block VerQueryValue walks.
//
// Record in the section (UTF-8): "TRMVER1\0", then name "\0" value "\0" pairs,
// then an empty name.
// Block (native byte order, every part aligned to 4 so pointers into it can be
// handed out): BlockHeader, StringEntry[stringCount], then the wide texts. All
// offsets are from the start of the block, so a copied block stays valid.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "oslayer/version.h"
#include "text/codepage_internal.h"

namespace oslayer::files {
// version_elf.cpp
bool ReadElfSection(int fd, const char* wanted, uint64_t limit, std::string& contents);
}  // namespace oslayer::files

namespace {

constexpr char kSection[] = ".terminal_version";
constexpr char kRecordMagic[] = "TRMVER1";  // with its NUL: 8 bytes
constexpr uint64_t kMaxRecord = 64u << 10;
constexpr size_t kMaxNameLength = 64;
constexpr DWORD kBlockMagic = 0x31425654;  // "TVB1"
constexpr DWORD kMaxBlock = 4u << 20;
constexpr WORD kLanguage = 0x0804;  // Chinese (PRC)
constexpr WORD kCodePage = 0x04B0;  // Unicode

struct BlockHeader {
    DWORD magic;
    DWORD size;
    VS_FIXEDFILEINFO fixed;
    WORD translation[2];
    DWORD stringCount;
};
struct StringEntry {
    DWORD nameOffset;
    DWORD nameChars;  // with the NUL
    DWORD valueOffset;
    DWORD valueChars;  // with the NUL
};
static_assert(sizeof(BlockHeader) % 4 == 0 && sizeof(StringEntry) % 4 == 0);
static_assert(alignof(VS_FIXEDFILEINFO) <= 4 && alignof(wchar_t) <= 4);

struct Field {
    std::wstring name;
    std::wstring value;
};

bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name)
        if (c <= ' ' || c > '~' || c == '\\') return false;
    return true;
}

// False for anything that is not a whole, well-formed record.
bool ParseRecord(const std::string& bytes, std::vector<Field>& fields) {
    if (bytes.size() < sizeof kRecordMagic || std::memcmp(bytes.data(), kRecordMagic, sizeof kRecordMagic) != 0)
        return false;
    size_t pos = sizeof kRecordMagic;
    auto next = [&](std::string& text) {
        size_t end = bytes.find('\0', pos);
        if (end == std::string::npos) return false;
        text.assign(bytes, pos, end - pos);
        pos = end + 1;
        return true;
    };
    for (;;) {
        std::string name, value;
        if (!next(name)) return false;
        // The linker may pad the section after the record; the empty name ends it.
        if (name.empty()) return true;
        if (!ValidName(name) || !next(value)) return false;
        Field f;
        bool invalid = false;
        f.name.assign(name.begin(), name.end());
        if (!oslayer::text::DecodeBytes(reinterpret_cast<const unsigned char*>(value.data()), value.size(), CP_UTF8,
                                        f.value, invalid) ||
            invalid)
            return false;
        fields.push_back(std::move(f));
    }
}

const std::wstring* FindField(const std::vector<Field>& fields, const wchar_t* name) {
    for (const Field& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

// "a.b.c.d" (one to four parts, each 0..65535) as the two DWORDs of the fixed
// info; anything else is 0.0.0.0.
void ParseVersion(const std::wstring* text, DWORD& ms, DWORD& ls) {
    ms = ls = 0;
    if (!text || text->empty()) return;
    DWORD parts[4] = {};
    size_t part = 0;
    size_t digits = 0;
    for (wchar_t c : *text) {
        if (c == L'.') {
            if (digits == 0 || ++part == 4) return;
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            parts[part] = parts[part] * 10 + DWORD(c - L'0');
            if (++digits > 5 || parts[part] > 0xFFFF) return;
        } else {
            return;
        }
    }
    if (digits == 0) return;
    ms = parts[0] << 16 | parts[1];
    ls = parts[2] << 16 | parts[3];
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
    size_t n = std::wcslen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (oslayer::files::FoldCase(text[text.size() - n + i]) != oslayer::files::FoldCase(suffix[i])) return false;
    return true;
}

std::vector<unsigned char> BuildBlock(const std::vector<Field>& fields) {
    BlockHeader header{};
    header.magic = kBlockMagic;
    VS_FIXEDFILEINFO& fixed = header.fixed;
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    ParseVersion(FindField(fields, L"FileVersion"), fixed.dwFileVersionMS, fixed.dwFileVersionLS);
    const std::wstring* product = FindField(fields, L"ProductVersion");
    ParseVersion(product ? product : FindField(fields, L"FileVersion"), fixed.dwProductVersionMS,
                 fixed.dwProductVersionLS);
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileOS = VOS__WINDOWS32;
    // The file's own name, so a copy under another name keeps its type.
    const std::wstring* original = FindField(fields, L"OriginalFilename");
    fixed.dwFileType = !original ? VFT_UNKNOWN
                       : EndsWithNoCase(*original, L".exe") ? VFT_APP
                       : EndsWithNoCase(*original, L".dll") ? VFT_DLL
                                                            : VFT_UNKNOWN;
    header.translation[0] = kLanguage;
    header.translation[1] = kCodePage;
    header.stringCount = DWORD(fields.size());

    std::vector<StringEntry> entries;
    size_t offset = sizeof(BlockHeader) + fields.size() * sizeof(StringEntry);
    for (const Field& f : fields) {
        StringEntry e{};
        e.nameOffset = DWORD(offset);
        e.nameChars = DWORD(f.name.size() + 1);
        offset += e.nameChars * sizeof(wchar_t);
        e.valueOffset = DWORD(offset);
        e.valueChars = DWORD(f.value.size() + 1);
        offset += e.valueChars * sizeof(wchar_t);
        entries.push_back(e);
    }
    header.size = DWORD(offset);

    std::vector<unsigned char> block(offset, 0);
    std::memcpy(block.data(), &header, sizeof header);
    if (!entries.empty())
        std::memcpy(block.data() + sizeof header, entries.data(), entries.size() * sizeof(StringEntry));
    for (size_t i = 0; i < fields.size(); ++i) {
        std::memcpy(block.data() + entries[i].nameOffset, fields[i].name.c_str(),
                    entries[i].nameChars * sizeof(wchar_t));
        std::memcpy(block.data() + entries[i].valueOffset, fields[i].value.c_str(),
                    entries[i].valueChars * sizeof(wchar_t));
    }
    return block;
}

bool Exists(const std::string& host) {
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0;
}

// Host file for a terminal path, as LoadLibrary finds it: the device root,
// then the build's image; a bare name in the program folder. Empty if nowhere.
std::string Resolve(const std::wstring& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates;
    if (path.find_first_of(L"\\/") != std::wstring::npos) {
        candidates.push_back(oslayer::files::HostPath(path));
        std::string imageRoot = fs::path(oslayer::files::ImageProgramDir()).parent_path().string();
        candidates.push_back(oslayer::files::MapUnder(imageRoot, path));
    } else {
        candidates.push_back(oslayer::files::HostPath(oslayer::files::ProgramFolder() + L"\\" + path));
        candidates.push_back(oslayer::files::MapUnder(oslayer::files::ImageProgramDir(), path));
    }
    for (const std::string& host : candidates)
        if (Exists(host)) return host;
    return "";
}

// The file's block, or false with the last error set.
bool LoadBlock(LPCWSTR terminalPath, std::vector<unsigned char>& block) {
    if (!terminalPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string host = *terminalPath ? Resolve(terminalPath) : std::string();
    if (host.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Non-blocking, so a FIFO put in the file's place cannot hang the caller.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(oslayer::files::ErrorFromErrno(errno, host));
        return false;
    }
    struct stat st;
    bool isDirectory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::string record;
    std::vector<Field> fields;
    bool found = !isDirectory && oslayer::files::ReadElfSection(fd, kSection, kMaxRecord, record) &&
                 ParseRecord(record, fields);
    ::close(fd);
    if (!found) {
        SetLastError(isDirectory ? ERROR_ACCESS_DENIED : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    block = BuildBlock(fields);
    return true;
}

bool SameNoCase(const wchar_t* a, size_t n, const wchar_t* b) {
    size_t i = 0;
    for (; i < n && b[i]; ++i)
        if (oslayer::files::FoldCase(a[i]) != oslayer::files::FoldCase(b[i])) return false;
    return i == n && b[i] == L'\0';
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// "%04x%04x" of language and code page, in either case.
bool MatchesTranslation(const std::wstring& text, const WORD translation[2]) {
    if (text.size() != 8) return false;
    DWORD value = 0;
    for (wchar_t c : text) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | DWORD(d);
    }
    return value == (DWORD(translation[0]) << 16 | translation[1]);
}

std::vector<std::wstring> SplitPath(const wchar_t* subBlock) {
    std::vector<std::wstring> parts;
    const wchar_t* p = subBlock;
    while (*p == L'\\') ++p;
    if (!*p) return parts;
    for (;;) {
        const wchar_t* end = std::wcschr(p, L'\\');
        if (!end) {
            parts.emplace_back(p);
            return parts;
        }
        parts.emplace_back(p, end);
        p = end + 1;
    }
}

// A wide text of `chars` characters (with its NUL) at `offset` inside the block.
bool ValidText(const unsigned char* block, DWORD size, DWORD offset, DWORD chars) {
    if (offset % 4 != 0 || chars == 0 || offset > size || chars > (size - offset) / sizeof(wchar_t)) return false;
    wchar_t last;
    std::memcpy(&last, block + offset + (chars - 1) * sizeof(wchar_t), sizeof last);
    return last == L'\0';
}

BOOL Found(LPVOID* buffer, PUINT len, const void* value, UINT size) {
    *buffer = const_cast<void*>(value);
    if (len) *len = size;
    return TRUE;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCWSTR terminalPath, LPDWORD handle) {
    if (handle) *handle = 0;
    std::vector<unsigned char> block;
    if (!LoadBlock(terminalPath, block)) return 0;
    return DWORD(block.size());
}

BOOL GetFileVersionInfo(LPCWSTR terminalPath, DWORD handle, DWORD len, LPVOID data) {
    (void)handle;
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<unsigned char> block;
    if (!LoadBlock(terminalPath, block)) return FALSE;
    // Windows would cut the block to fit; a cut block would send VerQueryValue past the buffer.
    if (block.size() > len) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValue(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT len) {
    if (!block || !subBlock || !buffer || reinterpret_cast<uintptr_t>(block) % 4 != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    *buffer = nullptr;
    if (len) *len = 0;
    const auto* bytes = static_cast<const unsigned char*>(block);
    BlockHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != kBlockMagic || header.size < sizeof header || header.size > kMaxBlock ||
        header.stringCount > (header.size - sizeof header) / sizeof(StringEntry))
        return Fail(ERROR_INVALID_DATA);

    std::vector<std::wstring> parts = SplitPath(subBlock);
    if (parts.empty())
        return Found(buffer, len, bytes + offsetof(BlockHeader, fixed), sizeof(VS_FIXEDFILEINFO));
    if (parts.size() == 2 && SameNoCase(parts[0].data(), parts[0].size(), L"VarFileInfo") &&
        SameNoCase(parts[1].data(), parts[1].size(), L"Translation"))
        return Found(buffer, len, bytes + offsetof(BlockHeader, translation), sizeof header.translation);
    if (parts.size() != 3 || !SameNoCase(parts[0].data(), parts[0].size(), L"StringFileInfo") ||
        !MatchesTranslation(parts[1], header.translation))
        return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);

    for (DWORD i = 0; i < header.stringCount; ++i) {
        StringEntry e;
        std::memcpy(&e, bytes + sizeof header + i * sizeof e, sizeof e);
        if (!ValidText(bytes, header.size, e.nameOffset, e.nameChars) ||
            !ValidText(bytes, header.size, e.valueOffset, e.valueChars))
            return Fail(ERROR_INVALID_DATA);
        const auto* name = reinterpret_cast<const wchar_t*>(bytes + e.nameOffset);
        if (SameNoCase(name, e.nameChars - 1, parts[2].c_str()))
            return Found(buffer, len, bytes + e.valueOffset, e.valueChars);
    }
    return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
}
