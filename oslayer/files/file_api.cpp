// Open files: CreateFile and what works on its handle.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "devices/device_files.h"
#include "files/file_object.h"
#include "files/host_file.h"
#include "files/paths_internal.h"
#include "kernel/handle_table.h"
#include "oslayer/files.h"

using oslayer::files::ErrorFromErrno;
using oslayer::files::FileObject;

namespace {

// Turns a handle into its open file, or sets the error and returns null so that callers need only
// return their own failure value. The shared pointer keeps the object alive for the length of the
// call.
std::shared_ptr<FileObject> LookupFile(HANDLE h) {
    auto file = h == INVALID_HANDLE_VALUE ? nullptr : oslayer::kernel::LookupAs<FileObject>(h);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// A name without a directory part has an empty parent, which counts as present.
bool ParentExists(const std::string& host) {
    std::string parent = std::filesystem::path(host).parent_path().string();
    struct stat st;
    return parent.empty() || (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// Refuses what it can before touching the disk, then creates or opens the host file and wraps the
// descriptor in a FileObject. The order of the checks decides which error the caller sees when
// several apply.
HANDLE CreateFile(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile) {
    (void)shareMode;
    (void)sa;
    (void)templateFile;
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    // Comes before the path is turned into a host path, so a device name can never create or open
    // a file.
    if (oslayer::devices::IsDeviceName(path)) return oslayer::devices::OpenDevice(path, access, shareMode);
    // A range check is enough because the five creation values are consecutive.
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
    bool canRead = (access & GENERIC_READ) != 0;
    bool canWrite = (access & GENERIC_WRITE) != 0;
    if (creation == TRUNCATE_EXISTING && !canWrite) return Fail(ERROR_INVALID_PARAMETER);

    std::string host = oslayer::files::HostPath(path);
    // Separates a missing directory from a missing file, which the host reports with the same
    // errno.
    if (!ParentExists(host)) return Fail(ERROR_PATH_NOT_FOUND);

    struct stat st;
    bool exists = stat(host.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (exists && creation == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
    if (!exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) return Fail(ERROR_FILE_NOT_FOUND);
    // The host lets its superuser write anything; the terminal's read-only flag still holds.
    bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    if (exists && (canWrite || truncates) && oslayer::files::IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);

    int flags = O_CLOEXEC;
    flags |= canRead && canWrite ? O_RDWR : (canWrite ? O_WRONLY : O_RDONLY);
    // Truncating needs a writable descriptor even when the caller did not ask to write.
    // CREATE_ALWAYS with read access alone opens O_RDWR, but the FileObject still records canWrite
    // as false, so WriteFile refuses. TRUNCATE_EXISTING without write access was refused above.
    if (truncates && !canWrite) flags = (flags & ~O_ACCMODE) | (canRead ? O_RDWR : O_WRONLY);
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    // The mode applies to later opens; the descriptor that creates a read-only file can still
    // write to it.
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    bool created = false;
    int fd = -1;
    if (!exists) {
        // O_EXCL makes success mean that this very call made the file, which both the attributes
        // and the final error code rely on.
        fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST && creation != CREATE_NEW) exists = true;  // lost a race: open it below
    }
    // Also reached after a lost race. When it is skipped, errno still comes from the failed create
    // and is what gets reported.
    if (fd < 0 && exists) fd = ::open(host.c_str(), flags | (truncates ? O_TRUNC : 0));
    if (fd < 0) return Fail(ErrorFromErrno(errno, host));
    // An existing file keeps its stored attributes; only a newly made one takes them from the
    // call.
    if (created && (flagsAndAttributes & oslayer::files::kKeptAttributes)) {
        DWORD kept = flagsAndAttributes & oslayer::files::kKeptAttributes;
        fsetxattr(fd, oslayer::files::kAttributesXattr, &kept, sizeof kept, 0);
    }
    HANDLE h = oslayer::kernel::Insert(std::make_shared<FileObject>(fd, canRead, canWrite, host));
    // OPEN_ALWAYS and CREATE_ALWAYS succeed either way, so the last error is how the caller learns
    // that the file was already there. It is set after Insert so that nothing replaces it.
    bool reportsExisting = !created && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS);
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Offers the handle to the devices first, then reads from the file until the request is met or the
// file ends.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    (void)overlapped;
    // Cleared before any check, so each early failure leaves a count of 0.
    if (read) *read = 0;
    BOOL deviceResult = FALSE;
    // The return value says whether the handle was a device's; the outcome of the read itself is
    // in deviceResult.
    if (oslayer::devices::ReadDevice(h, buffer, toRead, read, deviceResult)) return deviceResult;
    auto file = LookupFile(h);
    if (!file) return FALSE;
    if (!file->CanRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A null buffer is accepted when nothing is to be read.
    if (toRead && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    // The host may return less than asked. For 100 bytes from a file with 60 left, the first read
    // gives 60, the second gives 0, and the call succeeds with 60.
    while (total < toRead) {
        ssize_t n = ::read(file->Fd(), static_cast<char*>(buffer) + total, toRead - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes that arrived before the error are still reported along with the failure.
            if (read) *read = total;
            SetLastError(ErrorFromErrno(errno, file->HostPath()));
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with what was read
        total += (DWORD)n;
    }
    if (read) *read = total;
    return TRUE;
}

// Mirrors ReadFile: devices first, then the access check, then a loop that carries on after short
// writes.
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    (void)overlapped;
    if (written) *written = 0;
    BOOL deviceResult = FALSE;
    if (oslayer::devices::WriteDevice(h, buffer, toWrite, written, deviceResult)) return deviceResult;
    auto file = LookupFile(h);
    if (!file) return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (toWrite && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    while (total < toWrite) {
        ssize_t n = ::write(file->Fd(), static_cast<const char*>(buffer) + total, toWrite - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Part of the data may already be in the file, so the caller is told how much.
            if (written) *written = total;
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            return FALSE;
        }
        total += (DWORD)n;
    }
    if (written) *written = total;
    return TRUE;
}

// Works out the absolute target first and moves only if it is allowed, so a refused seek leaves
// the position where it was.
DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
    auto file = LookupFile(h);
    if (!file) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high half, the two are joined as raw bits: high 1 and low 0 give 4294967296, while -1
    // and -1 give -1. Without it, distance is a plain signed number and can move backwards.
    int64_t offset = distanceHigh ? (int64_t)((uint64_t)(uint32_t)*distanceHigh << 32 | (uint32_t)distance) : (int64_t)distance;
    struct stat st;
    // The base is 0 for FILE_BEGIN, the current position or the file size. It becomes -1 if the
    // host cannot tell, which the next check catches.
    off_t base = 0;
    if (whence == SEEK_CUR) base = lseek(file->Fd(), 0, SEEK_CUR);
    else if (whence == SEEK_END) base = fstat(file->Fd(), &st) == 0 ? st.st_size : -1;
    if (base < 0 || base + offset < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high half the result must fit in the return value, and 0xFFFFFFFF is kept for
    // failure, so 0xFFFFFFFE is the furthest position.
    if (!distanceHigh && base + offset > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = lseek(file->Fd(), (off_t)(base + offset), SEEK_SET);
    if (pos < 0) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = (LONG)((uint64_t)pos >> 32);
    // A position whose low half is 0xFFFFFFFF is told apart by the cleared error.
    SetLastError(ERROR_SUCCESS);
    return (DWORD)(uint64_t)pos;
}

// Cuts or extends the file to the current position, so callers seek first. The position itself
// does not move.
BOOL SetEndOfFile(HANDLE h) {
    auto file = LookupFile(h);
    if (!file) return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t pos = lseek(file->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ftruncate(file->Fd(), pos) != 0) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return FALSE;
    }
    return TRUE;
}

// Returns the low half of the size and puts the high half in sizeHigh when given: 4294967301 bytes
// give 5 and 1.
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    auto file = LookupFile(h);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(file->Fd(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = (uint64_t)st.st_size;
    if (sizeHigh) *sizeHigh = (DWORD)(size >> 32);
    // A low half of 0xFFFFFFFF looks like INVALID_FILE_SIZE, and the cleared error is what tells
    // the two apart.
    SetLastError(ERROR_SUCCESS);
    return (DWORD)size;
}

BOOL FlushFileBuffers(HANDLE h) {
    auto file = LookupFile(h);
    if (!file) return FALSE;
    // fsync gives EINVAL for descriptors that do not support syncing, and that counts as success.
    if (fsync(file->Fd()) != 0 && errno != EINVAL) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return FALSE;
    }
    return TRUE;
}

// Each output may be null; the times are read together and only those asked for are copied.
BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto file = LookupFile(h);
    if (!file) return FALSE;
    oslayer::files::HostTimes times;
    if (!oslayer::files::ReadTimes(file->Fd(), file->HostPath(), times)) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return FALSE;
    }
    if (creation) *creation = times.creation;
    if (lastAccess) *lastAccess = times.lastAccess;
    if (lastWrite) *lastWrite = times.lastWrite;
    return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    (void)creation;  // the host keeps no settable birth time
    auto file = LookupFile(h);
    if (!file) return FALSE;
    if (!file->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct timespec ts[2];
    // futimens expects the access time first and the modification time second, so this order must
    // stay.
    const FILETIME* given[2] = {lastAccess, lastWrite};
    for (int i = 0; i < 2; ++i) {
        // A null time means leave it alone. UTIME_OMIT does that, while a plain zero would set the
        // time to the start of the epoch.
        if (!given[i]) {
            ts[i].tv_sec = 0;
            ts[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        int64_t s, ns;
        oslayer::files::FromFileTime(*given[i], s, ns);
        ts[i].tv_sec = (time_t)s;
        ts[i].tv_nsec = (long)ns;
    }
    if (futimens(file->Fd(), ts) != 0) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
    auto file = LookupFile(h);
    if (!file) return FALSE;
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    oslayer::files::HostTimes times;
    // Both queries must succeed before info is touched, so on failure the caller's structure is
    // unchanged.
    if (fstat(file->Fd(), &st) != 0 || !oslayer::files::ReadTimes(file->Fd(), file->HostPath(), times)) {
        SetLastError(ErrorFromErrno(errno, file->HostPath()));
        return FALSE;
    }
    std::memset(info, 0, sizeof *info);
    info->dwFileAttributes = oslayer::files::AttributesOf(file->Fd(), file->HostPath(), st);
    info->ftCreationTime = times.creation;
    info->ftLastAccessTime = times.lastAccess;
    info->ftLastWriteTime = times.lastWrite;
    info->dwVolumeSerialNumber = (DWORD)st.st_dev;
    // Sizes and file numbers have 64 bits and are split into two halves; widening to unsigned
    // before the shift keeps the sign out of the high half.
    info->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
    info->nFileSizeLow = (DWORD)(uint64_t)st.st_size;
    info->nNumberOfLinks = (DWORD)st.st_nlink;
    info->nFileIndexHigh = (DWORD)((uint64_t)st.st_ino >> 32);
    info->nFileIndexLow = (DWORD)(uint64_t)st.st_ino;
    // Holds only the low half of the host's file number, so it equals nFileIndexLow.
    info->dwOID = info->nFileIndexLow;
    return TRUE;
}
