// Terminal paths mapped under the device root.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "process/modules_internal.h"
#include "process/process_internal.h"

#ifndef TERMINAL_IMAGE_DIR_DEFAULT
// A relative default: Normalized resolves it against the current directory.
#define TERMINAL_IMAGE_DIR_DEFAULT "image"
#endif

namespace fs = std::filesystem;

namespace oslayer::files {
namespace {

constexpr const wchar_t* kProgramFolder = L"\\ZRPda";

// Guards g_modulePath, which any thread may set or read.
std::mutex g_moduleMutex;
std::wstring g_modulePath;  // SetModulePath override; empty: derive it

// Works on the text alone: symbolic links are not followed, and the path need not exist. The
// trailing slash goes because Below expects the character after the base to be the separator.
std::string Normalized(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The components of a terminal path, with "." dropped and ".." never leaving the root.
std::vector<std::wstring> Components(const std::wstring& terminalPath) {
    // "\a\.\..\..\b//c" gives "b" and "c": the first ".." removes "a", the second finds nothing
    // left to remove. This keeps a terminal path from climbing above its base by "..".
    std::vector<std::wstring> parts;
    std::wstring current;
    auto flush = [&] {
        // Leading, doubled and trailing separators produce empty components, which are dropped.
        if (current.empty() || current == L".") {
        } else if (current == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(current);
        }
        current.clear();
    };
    for (wchar_t c : terminalPath) {
        if (c == L'\\' || c == L'/') flush();
        else current.push_back(c);
    }
    // The last component has no separator behind it to trigger the flush.
    flush();
    return parts;
}

// Relative form of `path` below `base` (both normalised), or false.
bool Below(const std::string& path, const std::string& base, std::string& rest) {
    if (path == base) {
        rest.clear();
        return true;
    }
    // "/" already ends in the separator, so the general test below would look for it one place too
    // far.
    if (base == "/") {
        rest = path.substr(1);
        return true;
    }
    // The separator test keeps "/data/root2" from counting as below "/data/root".
    if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/') {
        rest = path.substr(base.size() + 1);
        return true;
    }
    return false;
}

// "Temp/a.txt" becomes "\Temp\a.txt", and an empty rest becomes the root "\".
std::wstring TerminalFromRelative(const std::string& rest) {
    std::wstring out = L"\\";
    std::wstring wide = FromHostName(rest);
    for (wchar_t c : wide) out.push_back(c == L'/' ? L'\\' : c);
    if (out.size() > 1 && out.back() == L'\\') out.pop_back();
    return out;
}

bool TerminalBelow(const std::string& hostPath, const std::string& base, std::wstring& out) {
    std::string rest;
    std::string path = Normalized(hostPath);
    std::string normBase = Normalized(base);
    // The plain text comparison goes first; links are resolved on disk only when it finds no
    // relation. weakly_canonical also accepts a path whose last parts do not exist yet. On false,
    // out is left untouched.
    if (!Below(path, normBase, rest)) {
        // Symbolic links (a /tmp that is a link) must not hide the relation.
        std::error_code ec1, ec2;
        std::string cp = fs::weakly_canonical(path, ec1).string();
        std::string cb = fs::weakly_canonical(normBase, ec2).string();
        if (ec1 || ec2 || !Below(Normalized(cp), Normalized(cb), rest)) return false;
    }
    out = TerminalFromRelative(rest);
    return true;
}

}  // namespace

// Maps one character to one character by fixed ranges, so the result does not depend on the
// process locale. Characters outside the ranges come back unchanged. Both file lookup and find
// patterns rely on it.
wchar_t FoldCase(wchar_t c) {
    uint32_t u = (uint32_t)c;
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? (wchar_t)(u + 0x20) : c;
    // Latin-1, Greek, Cyrillic and full-width capitals sit 0x20 below their small letters.
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB && u != 0x3A2) ||
        (u >= 0x410 && u <= 0x42F) || (u >= 0xFF21 && u <= 0xFF3A))
        return (wchar_t)(u + 0x20);
    // These Cyrillic capitals lie 0x50 below their small letters: U+0401 becomes U+0451.
    if (u >= 0x400 && u <= 0x40F) return (wchar_t)(u + 0x50);
    // Latin Extended-A pairs capital and small letter side by side.
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x178) {
        // Capitals are even in most of the block, as U+0100 with U+0101, but odd in these two
        // stretches, as U+0141 with U+0142. The code points excluded above have no such neighbour.
        bool oddCapitals = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        bool capital = oddCapitals ? (u % 2 == 1) : (u % 2 == 0);
        return capital ? (wchar_t)(u + 1) : c;
    }
    return c;
}

bool NamesEqual(const std::wstring& a, const std::wstring& b) {
    // Folding never changes the length, so names of different length cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::string ToHostName(const std::wstring& name) { return oslayer::text::FromWide(name, CP_UTF8); }
std::wstring FromHostName(const std::string& name) { return oslayer::text::ToWide(name, CP_UTF8); }

// path must be the one the failing call used, since ENOENT is judged by its folder.
DWORD ErrorFromErrno(int err, const std::string& path) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        // The host has one code where the terminal has two. For "/r/a/b.txt" a missing "/r/a"
        // gives ERROR_PATH_NOT_FOUND; if the folder is there, only the file is missing.
        case ENOENT: {
            struct stat st;
            std::string parent = fs::path(path).parent_path().string();
            if (!parent.empty() && stat(parent.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
            return ERROR_FILE_NOT_FOUND;
        }
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        // Codes not listed also read as access denied, so that answer alone does not prove a
        // rights problem.
        default: return ERROR_ACCESS_DENIED;
    }
}

std::string DeviceRoot() {
    const char* env = std::getenv("TERMINAL_ROOT");
    // A variable that is set but empty counts as not set. A relative root is worked out on each
    // call, because it depends on the current directory.
    std::string given = env && *env ? env : TERMINAL_IMAGE_DIR_DEFAULT;
    // Asked for on every path and clock call: an absolute root is normalised
    // once for as long as it stays the same.
    if (given.empty() || given[0] != '/') return Normalized(given);
    // Allocated and never freed, so calls made while static objects are destroyed at exit still
    // find them.
    static std::mutex* lock = new std::mutex;
    static std::string* lastGiven = new std::string;
    static std::string* lastRoot = new std::string;
    std::lock_guard<std::mutex> guard(*lock);
    if (given != *lastGiven) {
        *lastRoot = Normalized(given);
        *lastGiven = given;
    }
    // The copy for the caller is made while the lock is still held.
    return *lastRoot;
}

std::string ImageProgramDir() {
    const char* env = std::getenv("TERMINAL_IMAGE");
    if (env && *env) return Normalized(env);
    return Normalized(std::string(TERMINAL_IMAGE_DIR_DEFAULT) + "/ZRPda");
}

// FindFirstFile leaves this name out when it lists the root.
std::string StateDir() { return DeviceRoot() + "/.oslayer"; }

std::string HostPath(const std::wstring& terminalPath) { return MapUnder(DeviceRoot(), terminalPath); }

std::string MapUnder(const std::string& base, const std::wstring& terminalPath) {
    std::string host = base;
    // Each component brings its own slash, so a base of "/" must start out empty.
    if (host == "/") host.clear();
    // Turns false at the first component not on disk. Nothing below it can exist, so the rest is
    // appended as typed without further lookups.
    bool matching = true;
    for (const std::wstring& part : Components(terminalPath)) {
        std::string exact = host + "/" + ToHostName(part);
        if (!matching) {
            host = exact;
            continue;
        }
        struct stat st;
        // The exact spelling wins over one that differs in case, and saves reading the folder.
        // lstat lets a link that leads nowhere count as present.
        if (lstat(exact.c_str(), &st) == 0) {
            host = exact;
            continue;
        }
        // Not spelled as on disk: look for the entry that differs only in case.
        std::string found;
        // With "Temp" on disk, "\temp\New.txt" becomes "Temp/New.txt" under the base: the first
        // part takes the spelling on disk, the second is new and stays as typed. If several
        // entries differ only in case, the first one readdir returns is taken.
        if (DIR* dir = opendir(host.empty() ? "/" : host.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (NamesEqual(FromHostName(entry->d_name), part)) {
                    found = entry->d_name;
                    break;
                }
            }
            closedir(dir);
        }
        if (found.empty()) {
            matching = false;
            host = exact;
        } else {
            host += "/" + found;
        }
    }
    // Empty only when the base is "/" and the path has no components.
    return host.empty() ? "/" : host;
}

// An empty result means outside the device root; the root itself gives "\".
std::wstring TerminalPath(const std::string& hostPath) {
    std::wstring out;
    if (!TerminalBelow(hostPath, DeviceRoot(), out)) return L"";
    return out;
}

std::wstring TerminalPathOrProgram(const std::string& hostPath) {
    std::wstring out;
    if (TerminalBelow(hostPath, DeviceRoot(), out)) return out;
    // The build's image is the terminal too, seen from a test's device root.
    std::string imageRoot = fs::path(ImageProgramDir()).parent_path().string();
    if (!imageRoot.empty() && TerminalBelow(hostPath, imageRoot, out)) return out;
    // Last resort for a file under neither root: only its name is kept, so files from different
    // host folders can get the same terminal path.
    return std::wstring(kProgramFolder) + L"\\" + FromHostName(fs::path(hostPath).filename().string());
}

std::wstring ProgramFolder() { return kProgramFolder; }

void SetModulePath(const std::wstring& terminalPath) {
    {
        // The inner scope frees the mutex before EnsureRegistered runs. The mutex is not
        // recursive, so a call back into ModulePathOverride under the lock would hang.
        std::lock_guard<std::mutex> lock(g_moduleMutex);
        g_modulePath = terminalPath;
    }
    // Other programs look this process up by the new name.
    oslayer::process::EnsureRegistered();
}

std::wstring ModulePathOverride() {
    std::lock_guard<std::mutex> lock(g_moduleMutex);
    return g_modulePath;
}

// Returns the length without the terminator when all fits, and size when the text was cut, so a
// result equal to size means too small. "\ZRPda" has 6 characters: size 7 returns 6, while size 6
// stores "\ZRPd" and also returns 6, with ERROR_INSUFFICIENT_BUFFER set.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() < size) {
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
        return (DWORD)text.size();
    }
    // Cut and terminated, never left open.
    std::wmemcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

}  // namespace oslayer::files

DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
    using namespace oslayer::files;
    // A null module means the running program. The override applies to the program alone; other
    // modules report the path of their own file.
    bool executable = module == nullptr || module == oslayer::process::ExecutableModule();
    if (executable) {
        std::wstring overridden = ModulePathOverride();
        if (!overridden.empty()) return CopyOut(overridden, buffer, size);
    }
    std::string host;
    if (!oslayer::process::ModuleHostPath(module, host)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return CopyOut(TerminalPathOrProgram(host), buffer, size);
}
