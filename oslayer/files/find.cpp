// FindFirstFile/FindNextFile over a snapshot of one folder.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_files.h"
#include "files/host_file.h"
#include "files/paths_internal.h"
#include "kernel/handle_table.h"
#include "oslayer/files.h"

namespace oslayer::files {
namespace {

// The result of one search. FindFirstFile fills and sorts entries before the handle exists, and
// FindNextFile only advances next, so files created or deleted meanwhile do not disturb the walk.
class FindObject : public KernelObject {
public:
    const char* Kind() const override { return "Find"; }
    std::vector<WIN32_FIND_DATA> entries;
    size_t next = 0;
};

// '*' and '?' without regard to case; one backtrack point keeps it linear-ish
// and never exponential.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
    // starP is the last '*' seen and starN the place in the name where its match ends for now. On
    // a mismatch the star takes one more character and matching resumes behind it. With "*.txt"
    // and "a.b.txt" the first dot fails at 'b', and the star grows until it covers "a.b".
    size_t p = 0, n = 0, starP = std::wstring::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::wstring::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // Stars left over match nothing; any other leftover means the name was too short. An empty
    // pattern therefore matches no file name.
    return p == pattern.size();
}

bool Fill(const std::string& dir, const std::string& name, WIN32_FIND_DATA& data) {
    std::string host = dir + "/" + name;
    struct stat st;
    // An entry deleted since readdir, or a link that leads nowhere, is left out of the listing
    // without failing the search.
    if (stat(host.c_str(), &st) != 0) return false;
    std::wstring wide = FromHostName(name);
    // The terminator must fit into cFileName as well.
    if (wide.size() >= MAX_PATH) return false;
    // Times stay zero if ReadTimes fails, and a folder's size stays zero.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesOf(-1, host, st);
    HostTimes times;
    if (ReadTimes(-1, host, times)) {
        data.ftCreationTime = times.creation;
        data.ftLastAccessTime = times.lastAccess;
        data.ftLastWriteTime = times.lastWrite;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A file of 5368709120 bytes gives high 1 and low 1073741824.
        data.nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
        data.nFileSizeLow = (DWORD)(uint64_t)st.st_size;
    }
    // Only the low 32 bits of the inode number are kept, so this value need not be unique.
    data.dwOID = (DWORD)st.st_ino;
    std::wmemcpy(data.cFileName, wide.c_str(), wide.size() + 1);
    return true;
}

}  // namespace
}  // namespace oslayer::files

using namespace oslayer::files;

HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATA data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring full = pattern;
    size_t cut = full.find_last_of(L"\\/");
    // "\Temp\*.txt" splits into "\Temp" and "*.txt". For "\*.txt" the folder is empty, which
    // HostPath maps to the root, just as for a pattern without a separator. Wildcards work only in
    // the last component.
    std::wstring folder = cut == std::wstring::npos ? L"\\" : full.substr(0, cut);
    std::wstring last = cut == std::wstring::npos ? full : full.substr(cut + 1);
    if (last == L"*.*") last = L"*";  // matches names without a dot too

    std::string dir = HostPath(folder);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    // For a path without components HostPath returns DeviceRoot() as it is, so comparing strings
    // is enough.
    bool atRoot = dir == DeviceRoot();
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (atRoot && name == ".oslayer") continue;  // the layer's own state is not the terminal's
            // Matching comes before Fill, which costs several file system calls per entry.
            if (!Matches(last, FromHostName(name))) continue;
            WIN32_FIND_DATA entry;
            if (Fill(dir, name, entry)) find->entries.push_back(entry);
        }
        closedir(d);
    } else {
        SetLastError(ErrorFromErrno(errno, dir));
        return INVALID_HANDLE_VALUE;
    }
    // No handle is made for an empty result, so entries[0] exists below.
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A stable order, whatever order the host folder keeps.
    std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
        std::wstring x = a.cFileName, y = b.cFileName;
        // Only the copies are folded; the caller gets names as spelled on disk.
        for (auto& c : x) c = FoldCase(c);
        for (auto& c : y) c = FoldCase(c);
        return x < y;
    });
    *data = find->entries[0];
    // Entry 0 goes out with this call.
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return oslayer::kernel::Insert(find);
}

BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data) {
    auto find = h == INVALID_HANDLE_VALUE ? nullptr : oslayer::kernel::LookupAs<FindObject>(h);
    if (!find || !data) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // next stays at the end, so further calls keep giving ERROR_NO_MORE_FILES until the handle is
    // closed.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE h) {
    BOOL deviceResult = FALSE;
    // Device searches are asked first: true means the handle was one of theirs and deviceResult is
    // the answer.
    if (oslayer::devices::CloseDeviceSearch(h, deviceResult)) return deviceResult;
    auto find = h == INVALID_HANDLE_VALUE ? nullptr : oslayer::kernel::LookupAs<FindObject>(h);
    // The typed lookup comes before Remove, so a handle of another kind is not closed by mistake.
    if (!find || !oslayer::kernel::Remove(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
