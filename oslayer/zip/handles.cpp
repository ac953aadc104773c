// Archive handles: opaque pointers checked against the set of live ones, so a
// stale or foreign handle is refused instead of followed.
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "zip/zip_internal.h"

namespace oslayer::zip {
namespace {
// Keeps the set of open archives and closes them. Register enters an archive, Lookup hands it out
// while it is in the set, and Unregister takes it out before ZipClose frees it. The lock guards
// the set.
std::mutex gLock;
std::unordered_set<Archive*>& Live() {
    static std::unordered_set<Archive*> live;
    return live;
}
}  // namespace

Archive* Lookup(HZIP hz, bool writing) {
    auto* a = reinterpret_cast<Archive*>(hz);
    std::lock_guard<std::mutex> lock(gLock);
    // The set is asked before the pointer is followed, and an archive open for reading is refused
    // to writers and the reverse.
    if (!a || !Live().count(a) || a->writing != writing) return nullptr;
    return a;
}

HZIP Register(Archive* archive) {
    std::lock_guard<std::mutex> lock(gLock);
    Live().insert(archive);
    return reinterpret_cast<HZIP>(archive);
}

Archive* Unregister(HZIP hz) {
    auto* a = reinterpret_cast<Archive*>(hz);
    std::lock_guard<std::mutex> lock(gLock);
    if (!a || !Live().erase(a)) return nullptr;
    return a;
}

}  // namespace oslayer::zip

ZRESULT ZipClose(HZIP hz) {
    oslayer::zip::Archive* a = oslayer::zip::Unregister(hz);
    if (!a) return ZR_ARGS;
    ZRESULT r = ZR_OK;
    if (a->unz && unzClose(a->unz) != UNZ_OK) r = ZR_READ;
    if (a->zip) {
        if (zipClose(a->zip, nullptr) != ZIP_OK) r = ZR_WRITE;
        // The finished archive takes its final name only after zipClose has completed it; on
        // failure the temporary file is removed.
        if (r == ZR_OK && rename(a->tempPath.c_str(), a->path.c_str()) != 0) r = ZR_WRITE;
        if (r != ZR_OK) unlink(a->tempPath.c_str());
    }
    delete a;
    return r;
}

ZRESULT CloseZip(HZIP hz) { return ZipClose(hz); }
