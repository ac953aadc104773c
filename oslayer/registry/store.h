// Inside the layer: the registry tree and its file under the device root,
// shared by every process of the terminal through a file lock.
#pragma once

#include <sys/stat.h>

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
};

struct Key {
    std::wstring name;                                 // as first created
    std::map<std::wstring, std::unique_ptr<Key>> keys;  // by folded name: enumerated in name order
    std::vector<Value> values;                         // in the order they were first set

    Key* Child(const std::wstring& name) const;
    Value* FindValue(const std::wstring& name);
};

// Folded form of a key or value name for case-insensitive lookup.
std::wstring Fold(const std::wstring& name);
// Path components of a subkey text ("A\B\C"); empty components are skipped.
std::vector<std::wstring> SplitPath(const std::wstring& subKey);

// The tree as the file holds it. Read runs `f` on the current tree; Write runs
// `f` and stores the tree when it returns true. Both re-read the file when
// another process changed it.
class Store {
public:
    static Store& Instance();
    void Read(const std::function<void(Key& top)>& f);
    // False when the change could not be stored (the tree is then re-read).
    bool Write(const std::function<bool(Key& top)>& f);

private:
    struct Stamp {
        ino_t ino = 0;
        off_t size = -1;
        struct timespec mtime {};
        std::string root;
        bool operator==(const Stamp& o) const {
            return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
                   root == o.root;
        }
    };
    int LockFile(const std::string& dir);
    void RefreshLocked(const std::string& dir);
    bool SaveLocked(const std::string& dir);
    Stamp StampOf(const std::string& file, const std::string& root) const;

    Key top_;  // its children are the root keys
    Stamp loaded_;
    bool damaged_ = false;  // the file had lines it could not read: kept aside before rewriting
    int lockFd_ = -1;
    std::string lockRoot_;
};

}  // namespace oslayer::registry
