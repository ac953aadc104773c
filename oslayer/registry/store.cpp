#include "registry/store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/registry.h"
#include "oslayer/text.h"

namespace oslayer::registry {
namespace {

constexpr const char* kHeader = "oslayer registry 1";
constexpr const char* kFileName = "registry.txt";

std::mutex& ProcessLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Tokens are separated by blanks: bytes that could break a line or a token are
// written as %XX of their UTF-8 bytes.
std::string Escape(const std::wstring& text) {
    std::string utf8 = oslayer::text::FromWide(text, CP_UTF8);
    std::string out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out.push_back((char)c);
        }
    }
    return out;
}

bool Unescape(const std::string& token, std::wstring& out) {
    std::string bytes;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            bytes.push_back(token[i]);
            continue;
        }
        if (i + 2 >= token.size()) return false;
        char hex[3] = {token[i + 1], token[i + 2], 0};
        char* end = nullptr;
        long v = std::strtol(hex, &end, 16);
        if (end != hex + 2) return false;
        bytes.push_back((char)v);
        i += 2;
    }
    out = oslayer::text::ToWide(bytes, CP_UTF8);
    return true;
}

std::string Hex(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (BYTE b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out.empty() ? "-" : out;
}

bool FromHex(const std::string& text, std::vector<BYTE>& data) {
    data.clear();
    if (text == "-") return true;
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char hex[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(hex, &end, 16);
        if (end != hex + 2) return false;
        data.push_back((BYTE)v);
    }
    return true;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String values are kept readable when their bytes are whole characters.
bool AsText(const Value& v, std::wstring& text) {
    if (!IsStringType(v.type) || v.data.size() % sizeof(wchar_t)) return false;
    text.resize(v.data.size() / sizeof(wchar_t));
    if (!text.empty()) std::memcpy(text.data(), v.data.data(), v.data.size());
    for (wchar_t c : text)
        if ((uint32_t)c > 0x10FFFF || ((uint32_t)c >= 0xD800 && (uint32_t)c <= 0xDFFF)) return false;
    return true;
}

const std::string& ValueLine(const Value& v) {
    if (!v.record.empty()) return v.record;
    std::wstring text;
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        v.record = "D =" + Escape(v.name) + ' ' + std::to_string(d) + '\n';
    } else if (AsText(v, text)) {
        v.record = "S " + std::to_string(v.type) + " =" + Escape(v.name) + " =" + Escape(text) + '\n';
    } else {
        v.record = "X " + std::to_string(v.type) + " =" + Escape(v.name) + ' ' + Hex(v.data) + '\n';
    }
    return v.record;
}

// Lines are kept with the tree, so storing a change costs one copy of the text.
void WriteKey(std::string& out, const Key& key, const std::wstring& path) {
    if (key.record.empty()) key.record = "K " + Escape(path) + '\n';
    out += key.record;
    for (const Value& v : key.values) out += ValueLine(v);
    for (const auto& [folded, child] : key.keys) WriteKey(out, *child, path + L"\\" + child->name);
}

Key* Walk(Key& top, const std::vector<std::wstring>& parts) {
    Key* k = &top;
    for (const auto& part : parts) {
        auto& slot = k->keys[Fold(part)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = part;
        }
        k = slot.get();
    }
    return k;
}

// Reads one line into the tree; false when it cannot be read.
bool ParseLine(const std::string& line, Key& top, Key*& current) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "K") {
        std::string token;
        std::wstring path;
        if (!(in >> token) || !Unescape(token, path)) return false;
        current = Walk(top, SplitPath(path));
        return true;
    }
    if (!current) return false;
    Value v;
    std::string nameToken, dataToken;
    if (kind == "D") {
        v.type = REG_DWORD;
        unsigned long long d;
        if (!(in >> nameToken >> d) || d > 0xFFFFFFFFull) return false;
        DWORD dw = (DWORD)d;
        v.data.resize(4);
        std::memcpy(v.data.data(), &dw, 4);
    } else if (kind == "S" || kind == "X") {
        if (!(in >> v.type >> nameToken >> dataToken)) return false;
        if (kind == "S") {
            std::wstring text;
            if (dataToken.empty() || dataToken[0] != '=' || !Unescape(dataToken.substr(1), text)) return false;
            v.data.resize(text.size() * sizeof(wchar_t));
            if (!text.empty()) std::memcpy(v.data.data(), text.data(), v.data.size());
        } else if (!FromHex(dataToken, v.data)) {
            return false;
        }
    } else {
        return false;
    }
    if (nameToken.empty() || nameToken[0] != '=' || !Unescape(nameToken.substr(1), v.name)) return false;
    if (Value* existing = current->FindValue(v.name)) *existing = std::move(v);
    else current->values.push_back(std::move(v));
    return true;
}

// Puts `temp` in the place of `file` in one step. An exchange, where the file
// system has it: a plain rename over a file makes ext4 start writing the new
// file out at once, which costs more than the whole change. The old file is
// left as the next temporary file, whose blocks the next change reuses.
bool Replace(const std::string& temp, const std::string& file) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) return true;
    return ::rename(temp.c_str(), file.c_str()) == 0;
}

}  // namespace

std::wstring Fold(const std::wstring& name) {
    std::wstring out = name;
    for (auto& c : out) c = oslayer::files::FoldCase(c);
    return out;
}

std::vector<std::wstring> SplitPath(const std::wstring& subKey) {
    std::vector<std::wstring> parts;
    std::wstring current;
    for (wchar_t c : subKey) {
        if (c == L'\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

Key* Key::Child(const std::wstring& childName) const {
    auto it = keys.find(Fold(childName));
    return it == keys.end() ? nullptr : it->second.get();
}

Value* Key::FindValue(const std::wstring& valueName) {
    for (auto& v : values) {
        if (v.name.size() != valueName.size()) continue;
        size_t i = 0;
        while (i < valueName.size() &&
               (v.name[i] == valueName[i] ||
                oslayer::files::FoldCase(v.name[i]) == oslayer::files::FoldCase(valueName[i])))
            ++i;
        if (i == valueName.size()) return &v;
    }
    return nullptr;
}

namespace {
thread_local int t_batchDepth = 0;
}

DurableBatch::DurableBatch() { ++t_batchDepth; }

DurableBatch::~DurableBatch() {
    if (--t_batchDepth == 0) Store::Instance().Sync();
}

bool DurableBatch::Active() { return t_batchDepth > 0; }

Store& Store::Instance() {
    static Store* store = new Store;  // used until the process ends, static destructors included
    return *store;
}

Store::Stamp Store::StampOf(const std::string& file, const std::string& root) const {
    Stamp s;
    s.root = root;
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
    }
    s.generation = Generation();
    return s;
}

// Inode numbers come back and file times are coarse, so a change by another
// process is known by the counter its writer left in the lock file.
uint64_t Store::Generation() const {
    uint64_t g = 0;
    if (lockFd_ < 0 || ::pread(lockFd_, &g, sizeof g, 0) != (ssize_t)sizeof g) return 0;
    return g;
}

int Store::LockFile(const std::string& dir) {
    // A test or a tool may switch the device root: the lock follows it.
    if (lockFd_ >= 0 && lockRoot_ == dir) return lockFd_;
    if (lockFd_ >= 0) ::close(lockFd_);
    ::mkdir(dir.c_str(), 0755);
    lockFd_ = ::open((dir + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    lockRoot_ = dir;
    return lockFd_;
}

void Store::RefreshLocked(const std::string& dir) {
    std::string file = dir + "/" + kFileName;
    Stamp now = StampOf(file, dir);
    if (now == loaded_) return;
    top_ = Key{};
    damaged_ = false;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::string line;
        Key* current = nullptr;
        bool first = true;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (first) {
                first = false;
                if (line == kHeader) continue;
                damaged_ = true;
            }
            if (line.empty()) continue;
            if (!ParseLine(line, top_, current)) damaged_ = true;
        }
    }
    loaded_ = now;
}

bool Store::SaveLocked(const std::string& dir) {
    std::string file = dir + "/" + kFileName;
    if (damaged_) {
        // Lines this version cannot read are kept aside, never silently dropped.
        std::ifstream src(file, std::ios::binary);
        std::ofstream keep(file + ".damaged", std::ios::binary | std::ios::trunc);
        keep << src.rdbuf();
        damaged_ = false;
    }
    std::string bytes = std::string(kHeader) + '\n';
    bytes.reserve(lastSize_ + 256);
    for (const auto& [folded, root] : top_.keys) WriteKey(bytes, *root, root->name);
    lastSize_ = bytes.size();
    std::string temp = file + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    // No fsync here: the exchange alone keeps readers and a killed writer from
    // ever seeing a cut file; Sync puts it on disk when a caller asks.
    bool ok = done == bytes.size() && ::ftruncate(fd, (off_t)bytes.size()) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || !Replace(temp, file)) {
        ::unlink(temp.c_str());
        return false;
    }
    unsynced_ = true;
    syncRoot_ = dir;
    uint64_t next = loaded_.generation + 1;
    if (::pwrite(lockFd_, &next, sizeof next, 0) != (ssize_t)sizeof next) next = 0;
    loaded_ = StampOf(file, dir);
    return true;
}

void Store::Read(const std::function<void(Key& top)>& f) {
    std::lock_guard<std::mutex> guard(ProcessLock());
    std::string dir = oslayer::files::StateDir();
    int fd = LockFile(dir);
    if (fd >= 0) flock(fd, LOCK_SH);
    RefreshLocked(dir);
    f(top_);
    if (fd >= 0) flock(fd, LOCK_UN);
}

bool Store::Write(const std::function<bool(Key& top)>& f) {
    std::lock_guard<std::mutex> guard(ProcessLock());
    std::string dir = oslayer::files::StateDir();
    int fd = LockFile(dir);
    if (fd < 0) return false;
    flock(fd, LOCK_EX);
    RefreshLocked(dir);
    bool ok = true;
    if (f(top_) && !SaveLocked(dir)) {
        ok = false;
        loaded_ = Stamp{};  // what is in memory was not stored: read the file again next time
    }
    flock(fd, LOCK_UN);
    return ok;
}

bool Store::Sync() {
    std::lock_guard<std::mutex> guard(ProcessLock());
    if (!unsynced_) return true;
    std::string dir = oslayer::files::StateDir();
    if (dir != syncRoot_) {
        unsynced_ = false;  // that device root is no longer this process's
        return true;
    }
    // Whoever replaced the file last read it under the lock first, so the
    // file now in place holds this process's changes too.
    bool ok = false;
    int fd = ::open((dir + "/" + kFileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ok = ::fdatasync(fd) == 0;
        ::close(fd);
    }
    if (ok) {
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dfd >= 0 && ::fsync(dfd) == 0;
        if (dfd >= 0) ::close(dfd);
    }
    if (ok) unsynced_ = false;
    return ok;
}

}  // namespace oslayer::registry
