// Inside the layer: host file facts in the terminal's terms.
#pragma once

#include <sys/stat.h>

#include <string>

#include "oslayer/files.h"

namespace oslayer::files {

// Hidden, system, archive and temporary have no host bits: they are kept in an
// extended attribute of the file.
inline constexpr const char* kAttributesXattr = "user.oslayer.attributes";
inline constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

// Times of a host file as FILETIMEs (creation: birth time, else modification).
struct HostTimes {
    FILETIME creation{};
    FILETIME lastAccess{};
    FILETIME lastWrite{};
};

FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds);
void FromFileTime(const FILETIME& ft, int64_t& seconds, int64_t& nanoseconds);
// `fd` >= 0 reads the open file, else `path`.
bool ReadTimes(int fd, const std::string& path, HostTimes& times);
// Terminal attributes from the host mode and the attributes kept beside it.
DWORD AttributesOf(int fd, const std::string& path, const struct stat& st);
bool IsReadOnly(const struct stat& st);

}  // namespace oslayer::files
