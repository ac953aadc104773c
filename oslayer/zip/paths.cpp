// Where extracted items may go: relative names only, folders made one by one
// with every existing component checked, so no link leads an item outside.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "zip/zip_internal.h"

namespace oslayer::zip {
namespace {

std::wstring Folded(const std::wstring& name) {
    std::wstring out = name;
    for (auto& c : out) c = oslayer::files::FoldCase(c);
    return out;
}

std::unordered_map<std::wstring, std::string>& Listing(Archive& a, const std::string& hostDir) {
    auto it = a.listings.find(hostDir);
    if (it != a.listings.end()) return it->second;
    auto& listing = a.listings[hostDir];
    if (DIR* d = opendir(hostDir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            listing.emplace(Folded(oslayer::files::FromHostName(n)), n);
        }
        closedir(d);
    }
    return listing;
}

bool MakeBase(const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = host.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeBase(host.substr(0, slash))) return false;
    return mkdir(host.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

bool SplitRelativeName(const std::wstring& name, std::vector<std::wstring>& parts, bool& isFolder) {
    parts.clear();
    isFolder = false;
    if (name.empty() || name[0] == L'\\' || name[0] == L'/') return false;
    std::wstring part;
    for (wchar_t c : name) {
        if (c == L':' || (unsigned)c < 0x20) return false;
        if (c == L'\\' || c == L'/') {
            if (part == L"..") return false;
            if (!part.empty() && part != L".") parts.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    if (part == L"..") return false;
    if (!part.empty() && part != L".") parts.push_back(part);
    else isFolder = true;
    return !parts.empty();
}

std::string ChildPath(Archive& a, const std::string& hostDir, const std::wstring& name) {
    auto& listing = Listing(a, hostDir);
    auto it = listing.find(Folded(name));
    return hostDir + "/" + (it != listing.end() ? it->second : oslayer::files::ToHostName(name));
}

void NoteChild(Archive& a, const std::string& hostDir, const std::wstring& name, const std::string& hostPath) {
    Listing(a, hostDir).emplace(Folded(name), hostPath.substr(hostDir.size() + 1));
}

ZRESULT MakeFolders(Archive& a, const std::vector<std::wstring>& parts, size_t count, std::string& hostDir) {
    if (a.baseHost.empty()) {
        std::string base = oslayer::files::HostPath(a.baseDir);
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (!MakeBase(base)) return ZR_NOFILE;
        a.baseHost = base;
    }
    hostDir = a.baseHost;
    for (size_t i = 0; i < count; ++i) {
        std::string child = ChildPath(a, hostDir, parts[i]);
        struct stat st;
        if (lstat(child.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return ZR_NOTALLOWED;
            if (!S_ISDIR(st.st_mode)) return ZR_NOFILE;
        } else {
            if (mkdir(child.c_str(), 0755) != 0 && errno != EEXIST) return ZR_NOFILE;
            a.listings.emplace(child, std::unordered_map<std::wstring, std::string>{});
            NoteChild(a, hostDir, parts[i], child);
        }
        hostDir = child;
    }
    return ZR_OK;
}

}  // namespace oslayer::zip
