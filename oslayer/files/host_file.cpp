/*
 * Translates between host file facts and the terminal's: seconds and nanoseconds since 1970 to and
 * from 100 ns ticks since 1601, and mode bits plus an extended attribute into attribute flags.
 * ReadTimes and AttributesOf ask the open descriptor when fd is 0 or more, else the path. The
 * functions share no state, so calls need no order.
 */
#include "files/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "files/paths_internal.h"

namespace oslayer::files {
namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;
}  // namespace

FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds) {
    int64_t ticks = (seconds + kEpochDelta) * 10000000LL + nanoseconds / 100;
    // A time before 1601 would become a huge value once unsigned, so it is cut to 0.
    if (ticks < 0) ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)(uint64_t)ticks;
    ft.dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
    return ft;
}

void FromFileTime(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds) {
    uint64_t ticks = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
    seconds = (int64_t)(ticks / 10000000ULL) - kEpochDelta;
    nanoseconds = (int64_t)(ticks % 10000000ULL) * 100;
}

bool ReadTimes(int fd, const std::string& path, HostTimes& times) {
    struct statx sx {};
    int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                     : statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
    if (rc != 0) return false;
    times.lastAccess = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    times.lastWrite = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // statx succeeds even where no birth time is recorded; only stx_mask tells.
    times.creation = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                 : times.lastWrite;
    return true;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

DWORD AttributesOf(int fd, const std::string& path, const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    DWORD kept = 0;
    ssize_t n = fd >= 0 ? fgetxattr(fd, kAttributesXattr, &kept, sizeof kept)
                        : getxattr(path.c_str(), kAttributesXattr, &kept, sizeof kept);
    if (n == (ssize_t)sizeof kept) {
        attributes |= kept & kKeptAttributes;
    } else if (!S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;  // what a file written on the terminal carries
    }
    // NORMAL is used only when no other flag is set, as for a writable file with a kept value of
    // 0.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace oslayer::files
