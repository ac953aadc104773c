// Inside the layer: the registry tree and its file under the device root,
// shared by every process of the terminal through a file lock.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oslayer/types.h"

namespace oslayer::registry {

struct Value {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;
    mutable std::string record;  // its line in the file, kept until the value changes
};

struct Key {
    std::wstring name;                                 // as first created
    std::map<std::wstring, std::unique_ptr<Key>> keys;  // by folded name: enumerated in name order
    std::vector<Value> values;                         // in the order they were first set
    mutable std::string record;                        // its line in the file (the path does not change)

    Key* Child(const std::wstring& name) const;
    Value* FindValue(const std::wstring& name);
};

// Folded form of a key or value name for case-insensitive lookup.
std::wstring Fold(const std::wstring& name);
// Path components of a subkey text ("A\B\C"); empty components are skipped.
std::vector<std::wstring> SplitPath(const std::wstring& subKey);

// While one lives on a thread, closing a key written there does not sync:
// the outermost scope's end makes everything durable once. For the layer's
// own multi-key writes (a server's registration).
class DurableBatch {
public:
    DurableBatch();
    ~DurableBatch();
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;
    static bool Active();
};

// The tree as the file holds it. Read runs `f` on the current tree; Write runs
// `f` and stores the tree when it returns true. Both re-read the file only when
// another process changed it. A stored change is in place for every process at
// once (the file is replaced by rename, so it is never seen half-written); it
// is on disk after Sync.
class Store {
public:
    static Store& Instance();
    void Read(const std::function<void(Key& top)>& f);
    // False when the change could not be stored (the tree is then re-read).
    bool Write(const std::function<bool(Key& top)>& f);
    // Makes what this process stored so far durable.
    bool Sync();

private:
    struct Stamp {
        ino_t ino = 0;
        off_t size = -1;
        struct timespec mtime {};
        uint64_t generation = 0;  // counted up in the lock file by every writer
        std::string root;
        bool operator==(const Stamp& o) const {
            return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
                   generation == o.generation && root == o.root;
        }
    };
    int LockFile(const std::string& dir);
    void RefreshLocked(const std::string& dir);
    bool SaveLocked(const std::string& dir);
    Stamp StampOf(const std::string& file, const std::string& root) const;
    uint64_t Generation() const;

    Key top_;  // its children are the root keys
    Stamp loaded_;
    bool damaged_ = false;  // the file had lines it could not read: kept aside before rewriting
    int lockFd_ = -1;
    std::string lockRoot_;
    size_t lastSize_ = 0;    // of the text last stored, to size the next one
    bool unsynced_ = false;  // stored since the last Sync
    std::string syncRoot_;   // the device root those changes went to
};

}  // namespace oslayer::registry
