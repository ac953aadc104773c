#include "kernel/host_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "oslayer/files.h"
#include "oslayer/text.h"

namespace oslayer::kernel {
namespace {

std::string Utf8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }

// Names may hold any character (backslashes too): the file name is the hex
// of the name's bytes, or two hashes of them for a long name.
std::string FileStem(const std::wstring& name) {
    std::string bytes = Utf8(name);
    static const char kHex[] = "0123456789abcdef";
    if (bytes.size() <= 100) {
        std::string stem = "n";
        for (unsigned char c : bytes) {
            stem += kHex[c >> 4];
            stem += kHex[c & 15];
        }
        return stem;
    }
    uint64_t a = 1469598103934665603ULL, b = 0x9E3779B97F4A7C15ULL;
    for (unsigned char c : bytes) {
        a = (a ^ c) * 1099511628211ULL;
        b = (b + c) * 0xBF58476D1CE4E5B9ULL;
        b ^= b >> 31;
    }
    char buf[40];
    snprintf(buf, sizeof buf, "h%016llx%016llx", static_cast<unsigned long long>(a),
             static_cast<unsigned long long>(b));
    return buf;
}

int OpenLockFile(const std::string& path) { return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }

int Flock(int fd, int op) {
    int rc;
    do rc = flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::unique_ptr<HostMutex> HostMutex::Open(const std::wstring& name, bool& existed) {
    std::string dir = oslayer::files::DeviceRoot() + "/.oslayer/mutex";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int guard = OpenLockFile(dir + "/.guard");
    if (guard < 0) return nullptr;
    // The guard makes "probe, then join" one step among the root's creators.
    Flock(guard, LOCK_EX);
    std::string stem = dir + "/" + FileStem(name);
    int ref = OpenLockFile(stem + ".ref");
    int own = ref < 0 ? -1 : OpenLockFile(stem + ".own");
    std::unique_ptr<HostMutex> result;
    if (ref >= 0 && own >= 0) {
        existed = Flock(ref, LOCK_EX | LOCK_NB) != 0;
        Flock(ref, LOCK_SH);
        result.reset(new HostMutex(ref, own));
    } else {
        if (ref >= 0) close(ref);
        if (own >= 0) close(own);
    }
    Flock(guard, LOCK_UN);
    close(guard);
    return result;
}

HostMutex::~HostMutex() {
    if (locked_) Unlock();
    close(ownFd_);
    close(refFd_);
}

bool HostMutex::TryLock(bool& abandoned) {
    abandoned = false;
    if (locked_) return true;
    if (Flock(ownFd_, LOCK_EX | LOCK_NB) != 0) return false;
    locked_ = true;
    char buf[32];
    ssize_t n = pread(ownFd_, buf, sizeof buf, 0);
    abandoned = n > 0;
    std::string pid = std::to_string(getpid());
    if (ftruncate(ownFd_, 0) == 0 && pwrite(ownFd_, pid.data(), pid.size(), 0) < 0) {
        // Only the abandonment report suffers; ownership holds anyway.
    }
    return true;
}

void HostMutex::Unlock(bool abandon) {
    if (!locked_) return;
    if (!abandon && ftruncate(ownFd_, 0) != 0) {
        // The next owner would see an abandonment that did not happen; rare
        // enough (a full disk) to accept.
    }
    Flock(ownFd_, LOCK_UN);
    locked_ = false;
}

}  // namespace oslayer::kernel
