// Whole-file operations: attributes, copy, move, delete, folders.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/host_file.h"
#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"

using oslayer::files::ErrorFromErrno;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Reads errno, so it must come straight after the failing call; another library call in between
// could overwrite the code.
BOOL FailErrno(const std::string& host) { return Fail(ErrorFromErrno(errno, host)); }

// Inode numbers repeat across file systems, so the device must match too. Two hard links to one
// file count as the same file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string ParentOf(const std::string& host) { return std::filesystem::path(host).parent_path().string(); }

// Follows symbolic links. A path that cannot be read counts as no folder.
bool IsDir(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where a target goes: when the terminal path names the source itself in other
// case, the target keeps the new spelling (a rename that changes only case).
std::string TargetHost(LPCWSTR target, const std::string& sourceHost, const struct stat& source) {
    std::string host = oslayer::files::HostPath(target);
    struct stat st;
    // HostPath settles on the spelling found on disk, so for a source /r/a.txt and the target
    // \A.txt it gives /r/a.txt again and the rename would change nothing. Taking the last
    // component as typed gives /r/A.txt.
    if (stat(host.c_str(), &st) == 0 && SameFile(st, source) && host == sourceHost) {
        std::wstring t = target;
        size_t cut = t.find_last_of(L"\\/");
        std::wstring last = cut == std::wstring::npos ? t : t.substr(cut + 1);
        host = ParentOf(host) + "/" + oslayer::files::ToHostName(last);
    }
    return host;
}

// Copies through a temporary file beside the target, renamed over it, so a
// failed copy never leaves a half target behind.
bool CopyContents(const std::string& from, const std::string& to, bool replace, DWORD& error) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrorFromErrno(errno, from);
        return false;
    }
    struct stat st;
    // Taken before the first read, so the access time passed on to the copy is not the one this
    // reading causes.
    fstat(in, &st);
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    std::string temp = to + ".oslayer-copy-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        error = ErrorFromErrno(errno, to);
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = ERROR_READ_FAULT;
            ok = false;
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than asked. If it takes 40000 of 65536, the next turn writes
        // the other 25536 from buffer + 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
                ok = false;
                break;
            }
            done += w;
        }
        // The break above leaves only the write loop; this one ends the reading.
        if (!ok) break;
    }
    if (ok) {
        // The copy keeps the attributes and the last write time of the source.
        fchmod(out, st.st_mode & 07777);
        DWORD kept = 0;
        // Only a value of exactly DWORD size is carried over. Failing to store it does not fail
        // the copy.
        if (fgetxattr(in, oslayer::files::kAttributesXattr, &kept, sizeof kept) == (ssize_t)sizeof kept)
            fsetxattr(out, oslayer::files::kAttributesXattr, &kept, sizeof kept, 0);
        struct timespec ts[2] = {st.st_atim, st.st_mtim};
        // Set after the last write, since each write would move the modification time again.
        futimens(out, ts);
    }
    ::close(in);
    // close can report a write error that was held back until now, so the rename waits for it. An
    // earlier error is kept.
    if (::close(out) != 0 && ok) {
        error = ERROR_WRITE_FAULT;
        ok = false;
    }
    if (ok) {
        // RENAME_NOREPLACE tests and renames in one step: a target that appeared after the
        // caller's own check gives EEXIST and is not overwritten.
        int rc = replace ? ::rename(temp.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (rc != 0) {
            error = errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno, to);
            ok = false;
        }
    }
    // After a successful rename the temporary name is gone, so only failures need this.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

DWORD GetFileAttributes(LPCWSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string host = oslayer::files::HostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno, host));
        return INVALID_FILE_ATTRIBUTES;
    }
    // The -1 makes AttributesOf read the kept attributes through the path. Its result is never 0.
    return oslayer::files::AttributesOf(-1, host, st);
}

BOOL SetFileAttributes(LPCWSTR path, DWORD attributes) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string host = oslayer::files::HostPath(path);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return FailErrno(host);
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears the write bits of owner, group and others, while lifting it gives
    // back only the owner's: 0664 becomes 0444, then 0644.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
    DWORD kept = attributes & oslayer::files::kKeptAttributes;
    // Comes before chmod, because a user attribute may be refused once the write bits are gone.
    // Archive alone may go unstored: AttributesOf reports it anyway for a file without the
    // attribute.
    if (setxattr(host.c_str(), oslayer::files::kAttributesXattr, &kept, sizeof kept, 0) != 0) {
        // Without extended attributes only the read-only flag can be kept.
        if (kept & ~(DWORD)FILE_ATTRIBUTE_ARCHIVE) return Fail(ERROR_NOT_SUPPORTED);
    }
    if (wanted != mode && chmod(host.c_str(), wanted) != 0) return FailErrno(host);
    return TRUE;
}

BOOL CopyFile(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    std::string from = oslayer::files::HostPath(existing);
    std::string to = oslayer::files::HostPath(target);
    struct stat src, dst;
    if (stat(from.c_str(), &src) != 0) return FailErrno(from);
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!IsDir(ParentOf(to))) return Fail(ERROR_PATH_NOT_FOUND);
    if (stat(to.c_str(), &dst) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        // The copy replaces its target by rename, which needs rights on the folder and not on the
        // old file, so a read-only target has to be refused here.
        if (S_ISDIR(dst.st_mode) || oslayer::files::IsReadOnly(dst)) return Fail(ERROR_ACCESS_DENIED);
        if (SameFile(src, dst)) return Fail(ERROR_SHARING_VIOLATION);
    }
    DWORD error = ERROR_SUCCESS;
    // The existence test above can be outdated by now; passing !failIfExists lets the final rename
    // enforce it again.
    if (!CopyContents(from, to, !failIfExists, error)) return Fail(error);
    return TRUE;
}

BOOL MoveFileEx(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    std::string from = oslayer::files::HostPath(existing);
    struct stat src;
    // lstat, since rename moves a symbolic link itself and not what it points to.
    if (lstat(from.c_str(), &src) != 0) return FailErrno(from);
    std::string to = TargetHost(target, from, src);
    if (!IsDir(ParentOf(to))) return Fail(ERROR_PATH_NOT_FOUND);
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat dst;
    bool targetExists = lstat(to.c_str(), &dst) == 0;
    // On a host folder that ignores case, the new spelling finds the source itself, which must not
    // count as a target in the way.
    bool caseOnly = targetExists && SameFile(src, dst);
    if (targetExists && !caseOnly) {
        if (!replace) return Fail(ERROR_ALREADY_EXISTS);
        // Folders neither replace anything nor get replaced, even with MOVEFILE_REPLACE_EXISTING.
        if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode) || oslayer::files::IsReadOnly(dst))
            return Fail(ERROR_ACCESS_DENIED);
    }
    // Plain rename runs only when the target was seen above. One that turns up later stops the
    // move with ERROR_ALREADY_EXISTS, even if replacing was allowed.
    int rc = (targetExists && replace) || caseOnly ? ::rename(from.c_str(), to.c_str())
                                                   : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno != EXDEV) return FailErrno(to);
    // Another file system: files may be copied and the source removed; folders never.
    if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    DWORD error = ERROR_SUCCESS;
    // CopyContents reports a taken name as ERROR_FILE_EXISTS; a move reports it as
    // ERROR_ALREADY_EXISTS, as above.
    if (!CopyContents(from, to, replace, error)) return Fail(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
    // The source goes only once the copy is complete. If this fails, both files exist and the move
    // reports failure.
    if (::unlink(from.c_str()) != 0) return FailErrno(from);
    return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING, another file at the target makes the move fail.
BOOL MoveFile(LPCWSTR existing, LPCWSTR target) { return MoveFileEx(existing, target, MOVEFILE_COPY_ALLOWED); }

BOOL DeleteFile(LPCWSTR path) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string host = oslayer::files::HostPath(path);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno(host);
    // unlink asks for rights on the folder, not on the file, so the read-only flag only protects
    // the file through this test.
    if (S_ISDIR(st.st_mode) || oslayer::files::IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(host.c_str()) != 0) return FailErrno(host);
    return TRUE;
}

BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
    (void)sa;
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string host = oslayer::files::HostPath(path);
    if (host == oslayer::files::DeviceRoot()) return Fail(ERROR_ALREADY_EXISTS);
    if (::mkdir(host.c_str(), 0755) == 0) return TRUE;
    // ErrorFromErrno would turn EEXIST into ERROR_FILE_EXISTS, so this case is answered before it.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return FailErrno(host);
}

BOOL RemoveDirectory(LPCWSTR path) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string host = oslayer::files::HostPath(path);
    if (host == oslayer::files::DeviceRoot()) return Fail(ERROR_ACCESS_DENIED);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno(host);
    // A symbolic link to a folder ends here too, because lstat looks at the link.
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (::rmdir(host.c_str()) == 0) return TRUE;
    // POSIX lets rmdir report a folder with contents by either code.
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(host);
}
