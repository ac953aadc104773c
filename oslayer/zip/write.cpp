// Writing archives: deflated items, names with '/' separators, the UTF-8
// flag only when a name is not plain ASCII. The archive is built under a
// temporary name and renamed over its own at close, so a failed pack never
// leaves a half archive under the real name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "zip/zip_internal.h"

namespace oslayer::zip {
namespace {

zip_fileinfo InfoFor(time_t when) {
    zip_fileinfo zi{};
    std::tm t{};
    localtime_r(&when, &t);
    if (t.tm_year < 80) {
        t = std::tm{};
        t.tm_mday = 1;
        t.tm_year = 80;
    }
    zi.tmz_date.tm_sec = (uInt)t.tm_sec;
    zi.tmz_date.tm_min = (uInt)t.tm_min;
    zi.tmz_date.tm_hour = (uInt)t.tm_hour;
    zi.tmz_date.tm_mday = (uInt)t.tm_mday;
    zi.tmz_date.tm_mon = (uInt)t.tm_mon;
    zi.tmz_date.tm_year = (uInt)(t.tm_year + 1900);
    return zi;
}

std::string StoredName(const std::wstring& name, bool& utf8) {
    std::wstring n = name;
    for (auto& c : n)
        if (c == L'\\') c = L'/';
    while (!n.empty() && n[0] == L'/') n.erase(0, 1);
    utf8 = false;
    for (wchar_t c : n)
        if ((unsigned)c >= 0x80) utf8 = true;
    return oslayer::files::ToHostName(n);
}

}  // namespace
}  // namespace oslayer::zip

using oslayer::zip::Archive;

HZIP CreateZip(LPCWSTR archive, const char* password) {
    if (!archive || !*archive || (password && *password)) return nullptr;
    std::string host = oslayer::files::HostPath(archive);
    std::string temp = host + ".part";
    zipFile zf = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return nullptr;
    auto* a = new Archive;
    a->writing = true;
    a->zip = zf;
    a->path = host;
    a->tempPath = temp;
    return oslayer::zip::Register(a);
}

ZRESULT ZipAdd(HZIP hz, LPCWSTR nameInZip, LPCWSTR sourceFile) {
    Archive* a = oslayer::zip::Lookup(hz, true);
    if (!a || !nameInZip || !*nameInZip) return ZR_ARGS;
    bool utf8 = false;
    std::string stored = oslayer::zip::StoredName(nameInZip, utf8);
    if (stored.empty()) return ZR_ARGS;
    uLong flags = utf8 ? 0x800 : 0;

    struct stat st{};
    int fd = -1;
    bool folder = !sourceFile || !*sourceFile;
    if (!folder) {
        std::string src = oslayer::files::HostPath(sourceFile);
        fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ZR_NOFILE;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return ZR_READ;
        }
        if (S_ISDIR(st.st_mode)) {
            close(fd);
            fd = -1;
            folder = true;
        }
    } else {
        st.st_mtime = time(nullptr);
    }
    if (folder && stored.back() != '/') stored += '/';
    zip_fileinfo zi = oslayer::zip::InfoFor(st.st_mtime);
    zi.external_fa = folder ? 0x10 : 0x20;
    int zip64 = !folder && st.st_size >= 0xFFFFFFFFLL ? 1 : 0;
    if (zipOpenNewFileInZip4_64(a->zip, stored.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, folder ? 0 : Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                flags, zip64) != ZIP_OK) {
        if (fd >= 0) close(fd);
        return ZR_WRITE;
    }
    ZRESULT r = ZR_OK;
    if (fd >= 0) {
        if (a->buffer.size() < 256 * 1024) a->buffer.resize(256 * 1024);
        for (;;) {
            ssize_t n = read(fd, a->buffer.data(), a->buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r = ZR_READ;
                break;
            }
            if (n == 0) break;
            if (zipWriteInFileInZip(a->zip, a->buffer.data(), (unsigned)n) != ZIP_OK) {
                r = ZR_WRITE;
                break;
            }
        }
        close(fd);
    }
    if (zipCloseFileInZip(a->zip) != ZIP_OK && r == ZR_OK) r = ZR_WRITE;
    return r;
}
