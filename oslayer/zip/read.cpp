// Reading archives: the central directory is listed once at open; items are
// inflated into a temporary file beside their target and renamed into place
// only when size and CRC matched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "files/paths_internal.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "zip/zip_internal.h"

namespace oslayer::zip {
namespace {

constexpr uLong kUtf8Flag = 0x800;
constexpr uLong kEncryptedFlag = 0x1;
constexpr size_t kBufferSize = 256 * 1024;

std::wstring DecodeName(const std::string& raw, bool utf8) {
    if (raw.empty()) return {};
    UINT cp = utf8 ? CP_UTF8 : CP_GBK;
    int n = MultiByteToWideChar(cp, 0, raw.data(), (int)raw.size(), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(cp, 0, raw.data(), (int)raw.size(), out.data(), n);
    return out;
}

bool MadeOnUnix(const Item& it) { return (it.versionMadeBy >> 8) == 3; }

bool IsLink(const Item& it) { return MadeOnUnix(it) && S_ISLNK((it.externalAttr >> 16) & 0xFFFF); }

bool IsFolder(const Item& it) {
    if (!it.name.empty() && (it.name.back() == L'/' || it.name.back() == L'\\')) return true;
    if (MadeOnUnix(it) && S_ISDIR((it.externalAttr >> 16) & 0xFFFF)) return true;
    return (it.externalAttr & 0x10) != 0;
}

DWORD Attributes(const Item& it) {
    DWORD attr = 0;
    if (IsFolder(it)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    if (MadeOnUnix(it)) {
        unsigned mode = (it.externalAttr >> 16) & 0xFFFF;
        if (mode && !(mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    }
    attr |= it.externalAttr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) attr |= FILE_ATTRIBUTE_ARCHIVE;
    return attr;
}

std::tm DosTime(uLong dos) {
    std::tm t{};
    t.tm_year = (int)((dos >> 25) & 0x7F) + 80;
    t.tm_mon = (int)((dos >> 21) & 0x0F) - 1;
    t.tm_mday = (int)((dos >> 16) & 0x1F);
    t.tm_hour = (int)((dos >> 11) & 0x1F);
    t.tm_min = (int)((dos >> 5) & 0x3F);
    t.tm_sec = (int)((dos & 0x1F) * 2);
    t.tm_isdst = -1;
    return t;
}

FILETIME LocalFileTime(uLong dos) {
    std::tm t = DosTime(dos);
    SYSTEMTIME st{};
    st.wYear = (WORD)(t.tm_year + 1900);
    st.wMonth = (WORD)(t.tm_mon + 1);
    st.wDay = (WORD)t.tm_mday;
    st.wHour = (WORD)t.tm_hour;
    st.wMinute = (WORD)t.tm_min;
    st.wSecond = (WORD)t.tm_sec;
    FILETIME ft{};
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || !SystemTimeToFileTime(&st, &ft)) ft = FILETIME{};
    return ft;
}

ZRESULT ReadError(int err) {
    switch (err) {
        case Z_DATA_ERROR:
        case Z_STREAM_ERROR:
        case Z_BUF_ERROR:
        case Z_MEM_ERROR:
            return ZR_FLATE;
        case UNZ_CRCERROR:
            return ZR_CORRUPT;
        case UNZ_ERRNO:
            return ZR_READ;
        default:
            return ZR_CORRUPT;
    }
}

// Streams item `index` to `sink` (fd, or -1 to only check). The item is
// sound only when it inflated to its stated size and its CRC matched.
ZRESULT StreamItem(Archive& a, int index, int sink) {
    Item& it = a.items[(size_t)index];
    if (it.flag & kEncryptedFlag) return ZR_PASSWORD;
    if (unzGoToFilePos64(a.unz, &it.pos) != UNZ_OK) return ZR_CORRUPT;
    if (unzOpenCurrentFile(a.unz) != UNZ_OK) return ZR_CORRUPT;
    if (a.buffer.size() < kBufferSize) a.buffer.resize(kBufferSize);
    ZRESULT r = ZR_OK;
    ZPOS64_T total = 0;
    for (;;) {
        int n = unzReadCurrentFile(a.unz, a.buffer.data(), (unsigned)a.buffer.size());
        if (n < 0) {
            r = ReadError(n);
            break;
        }
        if (n == 0) break;
        total += (ZPOS64_T)n;
        if (total > it.uncSize) {
            r = ZR_CORRUPT;
            break;
        }
        if (sink >= 0) {
            const char* p = a.buffer.data();
            size_t left = (size_t)n;
            while (left > 0) {
                ssize_t w = write(sink, p, left);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    r = ZR_WRITE;
                    break;
                }
                p += w;
                left -= (size_t)w;
            }
            if (r != ZR_OK) break;
        }
    }
    int closed = unzCloseCurrentFile(a.unz);
    if (r == ZR_OK && total != it.uncSize) r = ZR_CORRUPT;
    if (r == ZR_OK && closed != UNZ_OK) r = ReadError(closed);
    return r;
}

unsigned FileMode(const Item& it, const std::wstring& name) {
    unsigned mode = 0644;
    if (MadeOnUnix(it) && (((it.externalAttr >> 16) & 0111) != 0)) mode = 0755;
    // Programs of the terminal run by name; packages made elsewhere carry no modes.
    if (name.size() > 4) {
        std::wstring ext = name.substr(name.size() - 4);
        for (auto& c : ext) c = oslayer::files::FoldCase(c);
        if (ext == L".exe") mode = 0755;
    }
    return mode;
}

ZRESULT ExtractFile(Archive& a, int index, const std::vector<std::wstring>& parts) {
    std::string dir;
    ZRESULT r = MakeFolders(a, parts, parts.size() - 1, dir);
    if (r != ZR_OK) return r;
    std::string target = ChildPath(a, dir, parts.back());
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ZR_NOFILE;

    Item& it = a.items[(size_t)index];
    std::string temp = dir + "/.unzip-" + std::to_string(getpid()) + "-" + std::to_string(++a.tempCounter);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode(it, parts.back()));
    if (fd < 0) return ZR_NOFILE;
    r = StreamItem(a, index, fd);
    if (r == ZR_OK) {
        std::tm t = DosTime(it.dosDate);
        time_t when = mktime(&t);
        if (when != (time_t)-1) {
            timespec times[2] = {{when, 0}, {when, 0}};
            futimens(fd, times);
        }
    }
    if (close(fd) != 0 && r == ZR_OK) r = ZR_WRITE;
    if (r == ZR_OK && rename(temp.c_str(), target.c_str()) != 0) r = ZR_WRITE;
    if (r != ZR_OK) {
        unlink(temp.c_str());
        return r;
    }
    NoteChild(a, dir, parts.back(), target);
    return ZR_OK;
}

}  // namespace
}  // namespace oslayer::zip

using oslayer::zip::Archive;
using oslayer::zip::Item;

HZIP ZipOpen(LPCWSTR archive, const char* password) {
    if (!archive || !*archive || (password && *password)) return nullptr;
    std::string host = oslayer::files::HostPath(archive);
    unzFile unz = unzOpen64(host.c_str());
    if (!unz) return nullptr;
    auto* a = new Archive;
    a->unz = unz;
    a->path = host;
    int rc = unzGoToFirstFile(a->unz);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char name[65536];
        if (unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        Item it;
        it.rawName.assign(name, info.size_filename < sizeof name ? info.size_filename : sizeof name - 1);
        it.name = oslayer::zip::DecodeName(it.rawName, (info.flag & oslayer::zip::kUtf8Flag) != 0);
        unzGetFilePos64(unz, &it.pos);
        it.flag = info.flag;
        it.versionMadeBy = info.version;
        it.externalAttr = info.external_fa;
        it.dosDate = info.dosDate;
        it.crc = info.crc;
        it.compSize = info.compressed_size;
        it.uncSize = info.uncompressed_size;
        a->items.push_back(std::move(it));
        rc = unzGoToNextFile(unz);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(unz);
        delete a;
        return nullptr;
    }
    return oslayer::zip::Register(a);
}

ZRESULT ZipSetBaseDir(HZIP hz, LPCWSTR folder) {
    Archive* a = oslayer::zip::Lookup(hz, false);
    if (!a || !folder) return ZR_ARGS;
    a->baseDir = *folder ? folder : L"\\";
    a->baseHost.clear();
    a->listings.clear();
    return ZR_OK;
}

ZRESULT ZipGetItem(HZIP hz, int index, ZIPENTRY* ze) {
    Archive* a = oslayer::zip::Lookup(hz, false);
    if (!a || !ze) return ZR_ARGS;
    if (index == -1) {
        *ze = ZIPENTRY{};
        ze->index = (int)a->items.size();
        return ZR_OK;
    }
    if (index < 0 || (size_t)index >= a->items.size()) return ZR_NOTFOUND;
    const Item& it = a->items[(size_t)index];
    *ze = ZIPENTRY{};
    ze->index = index;
    size_t n = it.name.size() < MAX_PATH - 1 ? it.name.size() : MAX_PATH - 1;
    wmemcpy(ze->name, it.name.data(), n);
    ze->name[n] = L'\0';
    ze->attr = oslayer::zip::Attributes(it);
    ze->mtime = oslayer::zip::LocalFileTime(it.dosDate);
    ze->comp_size = (LONGLONG)it.compSize;
    ze->unc_size = (LONGLONG)it.uncSize;
    return ZR_OK;
}

ZRESULT ZipExtractItem(HZIP hz, int index, LPCWSTR name) {
    Archive* a = oslayer::zip::Lookup(hz, false);
    if (!a || !name) return ZR_ARGS;
    if (index < 0 || (size_t)index >= a->items.size()) return ZR_NOTFOUND;
    const Item& it = a->items[(size_t)index];
    if (oslayer::zip::IsLink(it)) return ZR_NOTALLOWED;
    std::vector<std::wstring> parts;
    bool folderName = false;
    if (!oslayer::zip::SplitRelativeName(name, parts, folderName)) return ZR_NOTALLOWED;
    if (folderName || oslayer::zip::IsFolder(it)) {
        std::string dir;
        return oslayer::zip::MakeFolders(*a, parts, parts.size(), dir);
    }
    return oslayer::zip::ExtractFile(*a, index, parts);
}

ZRESULT ZipCheckItems(HZIP hz, int* failed) {
    Archive* a = oslayer::zip::Lookup(hz, false);
    if (failed) *failed = -1;
    if (!a) return ZR_ARGS;
    for (size_t i = 0; i < a->items.size(); ++i) {
        const Item& it = a->items[i];
        std::vector<std::wstring> parts;
        bool folderName = false;
        ZRESULT r = ZR_OK;
        if (oslayer::zip::IsLink(it) || !oslayer::zip::SplitRelativeName(it.name, parts, folderName))
            r = ZR_NOTALLOWED;
        else if (!folderName && !oslayer::zip::IsFolder(it))
            r = oslayer::zip::StreamItem(*a, (int)i, -1);
        if (r != ZR_OK) {
            if (failed) *failed = (int)i;
            return r;
        }
    }
    return ZR_OK;
}
