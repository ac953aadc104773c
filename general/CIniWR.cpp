/*
 * Reads and edits INI files as whole texts, keeping nothing in memory between calls. A lookup
 * loads and decodes the file, then walks its lines until the key is found in the first section of
 * that name. A write takes a process-wide lock, reads the file the same way, copies it line by
 * line with the one change applied, and swaps the result in by renaming. Both directions share the
 * same tests for sections and keys, so what is written is found again under the same rules. The
 * lock has to cover everything from the read to the rename.
 */
#include "CIniWR.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <new>

#include "oslayer/debug.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace {

constexpr const wchar_t* kBlanks = L" \t\v\f";
// An integer value is read from at most this many characters.
constexpr size_t kIntValueChars = 79;

// Writers of one process take turns: each one reads, edits and replaces the
// whole file, so two at once would lose one of the edits.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

void Trace(int line, const std::wstring& what) {
    // The message is passed as an argument and not as the format, so a percent sign in a path is
    // printed as it is.
    OutputDebugString(oslayer::text::Format(L"ERROR: %S line %d: %s", __FILE_NAME__, line, what.c_str()).c_str());
}
// A macro, so that __LINE__ is the line of the failing call and not one inside Trace.
#define INI_TRACE(...) Trace(__LINE__, oslayer::text::Format(__VA_ARGS__))

std::wstring Trim(const std::wstring& s) {
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::wstring::npos) return std::wstring();
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// Blanks around either name and letter case are ignored, so "[ Net ]" matches "net". Neither
// argument may be null.
bool SameName(const std::wstring& a, LPCWSTR b) { return _wcsicmp(Trim(a).c_str(), Trim(b).c_str()) == 0; }

// Null counts as having no line break, which lets IsWritable pass optional arguments straight in.
bool HasLineBreak(LPCWSTR s) { return s && std::wcspbrk(s, L"\r\n") != nullptr; }

// A file that starts with the bytes FF FE is read as little-endian UTF-16, and any other file as
// ANSI. An odd byte at the end of a UTF-16 file is dropped.
std::wstring Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        std::u16string units;
        units.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // The casts stop a byte of 0x80 or more from being sign-extended, which would
            // overwrite the high half of the unit.
            units.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
        }
        return oslayer::text::FromUtf16(units);
    }
    return oslayer::text::ToWide(bytes, CP_ACP);
}

}  // namespace

std::wstring CIniWR::FullPath(LPCWSTR file) {
    std::wstring path = file;
    // A bare file name is taken to be in \windows, while a path with any backslash is used as
    // given.
    if (path.find(L'\\') == std::wstring::npos) path = L"\\windows\\" + path;
    return path;
}

CIniWR::ReadResult CIniWR::ReadIniFile(const std::wstring& path, std::wstring& text) {
    text.clear();
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The error code is saved before tracing, because the calls made for the trace could
        // replace it.
        DWORD err = GetLastError();
        INI_TRACE(L"ReadIniFile, CreateFile failed on INI file: %s, err %d\n", path.c_str(), (int)err);
        // Only a missing file reads as empty: a writer that took an unreadable
        // file for empty would wipe every other key.
        return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ReadResult::Missing
                                                                             : ReadResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        INI_TRACE(L"ReadIniFile, GetFileInformationByHandle failed on INI file: %s\n", path.c_str());
        CloseHandle(h);
        return ReadResult::Failed;
    }
    std::string bytes;
    try {
        // The size is just a hint to avoid regrowth. The loop reads until ReadFile delivers
        // nothing, so the real end of the file decides.
        bytes.reserve(info.nFileSizeLow);
        char chunk[16384];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
                INI_TRACE(L"ReadIniFile, ReadFile fail, err = [%d]\n", (int)GetLastError());
                CloseHandle(h);
                return ReadResult::Failed;
            }
            if (got == 0) break;
            bytes.append(chunk, got);
        }
    } catch (const std::bad_alloc&) {
        INI_TRACE(L"ReadIniFile, no enough memory\n");
        CloseHandle(h);
        return ReadResult::Failed;
    }
    CloseHandle(h);
    // Decoding has its own try because the handle is already closed here, and the handler above
    // would close it a second time.
    try {
        text = Decode(bytes);
    } catch (const std::bad_alloc&) {
        INI_TRACE(L"ReadIniFile, no enough momery\n");
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

// A zero ends a line too: what follows it in a damaged file is kept.
size_t CIniWR::GetLine(const std::wstring& text, size_t pos, std::wstring& line) {
    // The length is given explicitly because the constructor would otherwise stop before the zero.
    static const std::wstring kLineEnds(L"\r\n\0", 3);
    size_t end = text.find_first_of(kLineEnds, pos);
    if (end == std::wstring::npos) {
        line.assign(text, pos, std::wstring::npos);
        return text.size();
    }
    line.assign(text, pos, end - pos);
    if (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') return end + 2;
    return end + 1;
}

// An ending on the last line adds no empty line after it, so rewriting a file does not make it
// grow.
std::vector<std::wstring> CIniWR::SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t pos = 0; pos < text.size();) {
        pos = GetLine(text, pos, line);
        lines.push_back(line);
    }
    return lines;
}

bool CIniWR::IsComment(const std::wstring& line) { return !line.empty() && line[0] == L';'; }

// The bracket must be the first character, so an indented header is not treated as a section.
bool CIniWR::IsSection(const std::wstring& line) { return !line.empty() && line[0] == L'['; }

bool CIniWR::IsSectionName(const std::wstring& line, LPCWSTR section) {
    if (!IsSection(line)) return false;
    size_t close = line.find(L']', 1);
    // Takes the text between the brackets, ignoring what follows: in "[Net] x" close is 4 and
    // three characters are taken. Without a closing bracket the rest of the line is the name.
    return SameName(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1), section);
}

bool CIniWR::IsKeyLine(const std::wstring& line) {
    if (IsComment(line) || IsSection(line)) return false;
    size_t eq = line.find(L'=');
    return eq != std::wstring::npos && !Trim(line.substr(0, eq)).empty();
}

// Passing null for value tests the name alone, as the writer does. The value is set just on a
// match and starts after the first '=', so "a=b=c" gives "b=c".
bool CIniWR::IsKey(const std::wstring& line, LPCWSTR key, std::wstring* value) {
    if (!IsKeyLine(line)) return false;
    size_t eq = line.find(L'=');
    // The whole name must match: UP_ADDRESS is not UP_ADDRESSSPARE.
    if (!SameName(line.substr(0, eq), key)) return false;
    if (value) {
        std::wstring v = Trim(line.substr(eq + 1));
        // Quotes are removed after trimming, so blanks inside them belong to the value. An opening
        // quote is dropped even when no closing one follows.
        if (!v.empty() && v.front() == L'"') {
            v.erase(0, 1);
            if (!v.empty() && v.back() == L'"') v.pop_back();
        }
        *value = v;
    }
    return true;
}

// Returns true just for a key with a non-empty value, so callers treat an empty value like a
// missing key and use their default.
bool CIniWR::GetString(LPCWSTR section, LPCWSTR key, std::wstring& value, LPCWSTR file) {
    std::wstring path = FullPath(file);
    std::wstring text;
    if (ReadIniFile(path, text) != ReadResult::Ok) {
        INI_TRACE(L"GetString, Could not ReadIniFile INI file: %s\n", path.c_str());
        return false;
    }
    bool inSection = false;
    std::wstring line;
    for (size_t pos = 0; pos < text.size();) {
        pos = GetLine(text, pos, line);
        if (IsSection(line)) {
            // The next header ends the search, so a second section with the same name is never
            // read. The writer also edits just the first one.
            if (inSection) return false;
            inSection = IsSectionName(line, section);
            continue;
        }
        if (inSection && IsKey(line, key, &value)) return !value.empty();
    }
    return false;
}

unsigned long CIniWR::GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                                              unsigned long size, LPCWSTR file) {
    if (!section || !key || !buffer || !file || size == 0) return 0;
    std::wstring value;
    if (!GetString(section, key, value, file)) value = defaultText ? defaultText : L"";
    // The text is cut to leave room for the terminator: size 4 and "abcdef" store "abc" and return
    // 3. A size of 0 was refused above, so size - 1 cannot wrap.
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::wmemcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return (unsigned long)n;
}

unsigned int CIniWR::GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR file) {
    if (!section || !key || !file) return 0;
    std::wstring value;
    if (!GetString(section, key, value, file)) return (unsigned int)defaultValue;
    if (value.size() > kIntValueChars) value.resize(kIntValueChars);
    // Leading digits count and the rest is ignored, so "12abc" gives 12 and a text without a
    // number gives 0, not the default. A negative number wraps to unsigned, and casting the result
    // back to int restores it.
    return (unsigned int)_wtol(value.c_str());
}

// Refuses names and values that would change the file's structure. Key and value may be null,
// since null asks for a deletion.
bool CIniWR::IsWritable(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    if (!section) return false;
    // A line break would let a value (from the server, say) add keys of its own.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    // The reader ends the name at the first ']', so such a section could never be found again.
    if (std::wcschr(section, L']')) return false;
    if (key) {
        // A key that would not read back as itself.
        std::wstring name = Trim(key);
        if (name.empty() || name.find(L'=') != std::wstring::npos || name[0] == L'[' || name[0] == L';') return false;
    }
    return true;
}

// Lines are written in the ANSI code page and end in CR LF, whatever encoding or line endings the
// file had when it was read.
void CIniWR::WriteLine(std::string& out, const std::wstring& line) {
    out += oslayer::text::FromWide(line, CP_ACP);
    out += "\r\n";
}

// Writes the header first when a section is given; null adds the key line alone, inside a section
// already begun. Key and value must not be null.
void CIniWR::WriteValue(std::string& out, LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    if (section) WriteLine(out, std::wstring(L"[") + section + L"]");
    WriteLine(out, std::wstring(key) + L"=" + value);
}

bool CIniWR::ReplaceFile(const std::wstring& path, const std::string& bytes) {
    // Written beside the target and renamed over it, so a reader sees the
    // old file or the new one, never a half-written one.
    std::wstring temp = path + L".tmp";
    HANDLE h = CreateFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        INI_TRACE(L"Could not open output file: %s\n", temp.c_str());
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        DWORD written = 0;
        // Writes at most 1 MiB per call and goes on from what was really written. A call that
        // succeeds with zero bytes counts as failure, or the loop would never end.
        DWORD chunk = (DWORD)std::min<size_t>(bytes.size() - done, 1u << 20);
        ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    // The data is flushed before the rename, so the new name does not replace the old file while
    // its contents are still in the cache.
    ok = ok && FlushFileBuffers(h);
    // The handle shares nothing, so it must be closed before the file can be renamed or deleted.
    CloseHandle(h);
    if (!ok) {
        INI_TRACE(L"Could not write output file: %s\n", temp.c_str());
        DeleteFile(temp.c_str());
        return false;
    }
    if (!MoveFileEx(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        INI_TRACE(L"Could not replace INI file: %s, err %d\n", path.c_str(), (int)GetLastError());
        DeleteFile(temp.c_str());
        return false;
    }
    return true;
}

// A null key removes the section's header and key lines, and a null value removes the key.
// Otherwise the key is replaced in place, added to its section, or written in a new section at the
// end.
bool CIniWR::WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
    if (!file) return false;
    if (!IsWritable(section, key, value)) {
        INI_TRACE(L"WritePrivateProfileString, refused [%s] %s in INI file: %s\n", section ? section : L"",
                  key ? key : L"", file);
        return false;
    }
    std::wstring path = FullPath(file);
    std::lock_guard<std::mutex> guard(WriteLock());

    std::wstring text;
    // A missing file goes on with an empty text, so the first write creates it.
    if (ReadIniFile(path, text) == ReadResult::Failed) return false;

    std::string out;
    bool sectionFound = false;  // only the first matching section is edited
    bool inTarget = false;
    bool keyDone = false;
    for (const std::wstring& line : SplitLines(text)) {
        if (IsSection(line)) {
            // The section ends without the key, so it is added before the next header. Writing y=2
            // to A in "[A] x=1 [B]" puts it between x=1 and [B].
            if (inTarget && key && value && !keyDone) {
                WriteValue(out, nullptr, key, value);
                keyDone = true;
            }
            inTarget = false;
            if (!sectionFound && IsSectionName(line, section)) {
                sectionFound = inTarget = true;
                if (!key) continue;
            }
            WriteLine(out, line);
            continue;
        }
        if (inTarget) {
            if (!key) {
                // Comments and blank lines of a removed section are kept; they fall through to the
                // copy below.
                if (IsKeyLine(line)) continue;
            } else if (!keyDone && IsKey(line, key, nullptr)) {
                keyDone = true;
                if (value) WriteValue(out, nullptr, key, value);
                continue;
            }
        }
        WriteLine(out, line);
    }
    // The last section has no header after it to trigger the insertion in the loop, so a key still
    // waiting is added here.
    if (inTarget && key && value && !keyDone) WriteValue(out, nullptr, key, value);
    if (!sectionFound && key && value) WriteValue(out, section, key, value);

    return ReplaceFile(path, out);
}

bool CIniWR::WritePrivateProfileInt(LPCWSTR section, LPCWSTR key, int value, LPCWSTR file) {
    // The temporary string lives until the call returns, so its c_str() stays valid throughout the
    // write.
    return WritePrivateProfileString(section, key, oslayer::text::Format(L"%i", value).c_str(), file);
}
