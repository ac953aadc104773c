// Inside the layer: an open file behind a handle.
#pragma once

#include <unistd.h>

#include <string>

#include "oslayer/kernel.h"

namespace oslayer::files {

// Owns fd_: the destructor closes it, so code that borrows Fd() must not close it, nor use it once
// the object is gone. A negative fd means there is nothing to close.
class FileObject : public KernelObject {
public:
    FileObject(int fd, bool canRead, bool canWrite, std::string hostPath)
        : fd_(fd), canRead_(canRead), canWrite_(canWrite), hostPath_(std::move(hostPath)) {}
    ~FileObject() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    const char* Kind() const override { return "File"; }
    int Fd() const { return fd_; }
    bool CanRead() const { return canRead_; }
    bool CanWrite() const { return canWrite_; }
    const std::string& HostPath() const { return hostPath_; }

private:
    int fd_ = -1;
    bool canRead_ = false;
    bool canWrite_ = false;
    std::string hostPath_;
};

}  // namespace oslayer::files
