/*
 * Keeps the root's running processes and their top-level windows in one text file, and carries
 * posts and activation requests between those processes over datagram sockets. EnsureRegistered
 * comes first: it claims a slot, hands it to SetHandleSlot and starts the receiver thread; until a
 * slot is claimed Publish writes nothing. Writers lock the file, then run Parse, Prune, their edit
 * and Format, so entries of ended processes fall out on the way. Readers get a pruned snapshot.
 * The slot inside a window value picks the socket to send to.
 */
#include "shared_windows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "files/paths_internal.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "process/process_internal.h"
#include "window_table.h"

namespace oslayer::window::shared {
namespace {

constexpr uint32_t kMaxSlots = 0x7F;
constexpr uint32_t kMagic = 0x4D57534F;  // "OSWM"
enum : uint32_t { kPost = 1, kForeground = 2 };

// Sent as raw memory, so sender and receiver must agree on this layout. Four 4-byte fields and two
// 8-byte ones make 32 bytes without padding.
struct Packet {
    uint32_t magic;
    uint32_t kind;
    uint32_t hwnd;
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
};

// The start time is kept beside the pid because a pid can be reused after its process ends.
struct Process {
    uint32_t slot = 0;
    pid_t pid = 0;
    uint64_t start = 0;
};

struct List {
    std::vector<Process> processes;
    std::vector<Entry> windows;
    HWND foreground = nullptr;
};

struct Registration {
    std::mutex mutex;
    // Set on the first attempt, even one that fails, so registration is not tried again.
    bool done = false;
    bool usable = false;  // under `mutex`
    std::string root;
    std::string file;
    uint32_t slot = 0;
    int sendFd = -1;
};

// Never destroyed: the receiver thread may still run while statics go.
Registration& Self() {
    static Registration* r = new Registration;
    return *r;
}

// Parse splits lines at white space, so a field must not contain any: "A B" becomes A%20B. A real
// percent sign becomes %25 and cannot be mistaken for the lone one that means empty.
std::string Encode(const std::wstring& text) {
    std::string utf8 = oslayer::text::FromWide(text, CP_UTF8);
    std::string out;
    char buf[4];
    for (unsigned char c : utf8) {
        if (c <= ' ' || c == '%' || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "%" : out;  // a lone '%' stands for the empty text
}

std::wstring Decode(const std::string& field) {
    if (field == "%") return L"";
    std::string utf8;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs two more characters: for "%41" i is 0, and 0 + 2 < 3 holds. What does
        // not read as hex is copied as it stands.
        if (field[i] == '%' && i + 2 < field.size()) {
            unsigned v = 0;
            if (std::sscanf(field.c_str() + i + 1, "%2x", &v) == 1) {
                utf8 += static_cast<char>(v);
                i += 2;
                continue;
            }
        }
        utf8 += field[i];
    }
    return oslayer::text::ToWide(utf8, CP_UTF8);
}

// Reads what Format writes. A line with missing fields, an implausible handle or an unknown kind
// is skipped without losing the others.
List Parse(const std::string& content) {
    List list;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "P") {
            Process p;
            f >> p.slot >> p.pid >> p.start;
            // EnsureRegistered uses the slot as an array index, so this check keeps it within 1 to
            // 127.
            if (f && p.slot > 0 && p.slot <= kMaxSlots) list.processes.push_back(p);
        } else if (kind == "W") {
            Entry e;
            uint32_t hwnd = 0, owner = 0;
            std::string cls, text;
            // The switches between hex and decimal must match Format field by field, or the values
            // come out wrong.
            f >> std::hex >> hwnd >> std::dec >> e.pid >> e.tid >> std::hex >> e.style >> e.exStyle >> owner >> std::dec >>
                cls >> text;
            if (!f || !PlausibleHandle(hwnd)) continue;
            e.hwnd = ToHwnd(hwnd);
            e.owner = owner ? ToHwnd(owner) : nullptr;
            e.className = Decode(cls);
            e.text = Decode(text);
            list.windows.push_back(std::move(e));
        } else if (kind == "F") {
            uint32_t hwnd = 0;
            f >> std::hex >> hwnd;
            if (f && PlausibleHandle(hwnd)) list.foreground = ToHwnd(hwnd);
        }
    }
    return list;
}

std::string Format(const List& list) {
    std::ostringstream out;
    for (const Process& p : list.processes) out << "P " << p.slot << ' ' << p.pid << ' ' << p.start << '\n';
    for (const Entry& e : list.windows) {
        out << "W " << std::hex << FromHwnd(e.hwnd) << std::dec << ' ' << e.pid << ' ' << e.tid << ' ' << std::hex
            << e.style << ' ' << e.exStyle << ' ' << FromHwnd(e.owner) << std::dec << ' ' << Encode(e.className) << ' '
            << Encode(e.text) << '\n';
    }
    if (list.foreground) out << "F " << std::hex << FromHwnd(list.foreground) << std::dec << '\n';
    return out.str();
}

// Only entries of processes that still run count; the rest is dropped.
void Prune(List& list) {
    std::vector<Process> alive;
    for (const Process& p : list.processes) {
        if (oslayer::process::IsRunning(p.pid, p.start)) alive.push_back(p);
    }
    list.processes = std::move(alive);
    std::vector<Entry> windows;
    for (Entry& e : list.windows) {
        for (const Process& p : list.processes) {
            // Pid and slot must both match, so a handle carrying another slot is dropped even
            // while its pid runs. The foreground value is left alone here; Foreground checks it.
            if (static_cast<DWORD>(p.pid) == e.pid && SlotOfValue(FromHwnd(e.hwnd)) == p.slot) {
                windows.push_back(std::move(e));
                break;
            }
        }
    }
    list.windows = std::move(windows);
}

// The list file locked for the duration of a reader or a writer.
class LockedFile {
public:
    LockedFile(const std::string& path, bool write) {
        // No O_TRUNC: the lock is not held yet, and truncating now would empty the file under
        // another process. A reader does not create the file, so Ok is false before the first
        // writer.
        fd_ = ::open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, write ? LOCK_EX : LOCK_SH) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);  // drops the lock
    }
    bool Ok() const { return fd_ >= 0; }
    std::string Read() {
        std::string content;
        char buf[4096];
        ::lseek(fd_, 0, SEEK_SET);
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            content.append(buf, static_cast<size_t>(n));
        }
        return content;
    }
    // Needs the write lock. pwrite takes explicit offsets, so the position Read left at the end
    // does not matter, and the loop continues after a short write.
    void Write(const std::string& content) {
        if (::ftruncate(fd_, 0) != 0) return;
        size_t done = 0;
        while (done < content.size()) {
            ssize_t n = ::pwrite(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    int fd_ = -1;
};

bool Address(const Registration& r, uint32_t slot, sockaddr_un& addr, socklen_t& len) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string path = oslayer::files::StateDir() + "/wnd-" + std::to_string(slot) + ".sock";
    if (path.size() < sizeof(addr.sun_path)) {
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        return true;
    }
    // A root too deep for a socket path: a name in the abstract namespace,
    // told apart by a hash of the root (the credentials check keeps others out).
    char name[96];
    int n = std::snprintf(name, sizeof name, "oslayer-wnd-%zx-%u", std::hash<std::string>()(r.root), slot);
    // The first byte stays zero from the memset, which marks an abstract name. Such a name has no
    // terminator, so len must cover exactly the n bytes written.
    std::memcpy(addr.sun_path + 1, name, static_cast<size_t>(n));
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
    return true;
}

void Receive(int fd) {
    for (;;) {
        Packet packet{};
        iovec iov{&packet, sizeof packet};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &msg, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Only processes of our own user may post here.
        bool trusted = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                trusted = cred.uid == ::getuid();
            }
        }
        // A packet that came without credentials is dropped too, and the loop goes on with the
        // next one.
        if (!trusted || n != static_cast<ssize_t>(sizeof packet) || packet.magic != kMagic) continue;
        HWND hwnd = ToHwnd(packet.hwnd);
        if (!PlausibleHandle(packet.hwnd) || !IsLocalSlot(hwnd)) continue;
        if (packet.kind == kPost) {
            PostMessage(hwnd, packet.msg, static_cast<WPARAM>(packet.wParam), static_cast<LPARAM>(packet.lParam));
        } else if (packet.kind == kForeground) {
            SetForegroundWindow(hwnd);
        }
    }
}

void OpenSocket(Registration& r) {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr;
    socklen_t len;
    Address(r, r.slot, addr, len);
    // bind fails on a path that already exists. An abstract name has no file to remove, which its
    // zero first byte tells.
    if (addr.sun_path[0]) ::unlink(addr.sun_path);  // left by an ended process of the same slot
    int on = 1;
    // SO_PASSCRED makes the kernel attach the sender's credentials, without which Receive drops
    // the packet. On failure the process stays listed, but posts to it fail.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        ::close(fd);
        return;
    }
    if (addr.sun_path[0]) ::chmod(addr.sun_path, 0600);
    std::thread(Receive, fd).detach();
}

// Takes r.mutex, so the caller must not hold it. True means the datagram was queued, not that the
// other process has handled it; a full queue gives false instead of blocking.
bool Send(uint32_t slot, const Packet& packet) {
    Registration& r = Self();
    int fd;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.sendFd < 0) r.sendFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        fd = r.sendFd;
    }
    if (fd < 0) return false;
    sockaddr_un addr;
    socklen_t len;
    Address(r, slot, addr, len);
    return ::sendto(fd, &packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), len) ==
           static_cast<ssize_t>(sizeof packet);
}

std::string ListPath() { return oslayer::files::StateDir() + "/windows"; }

List ReadList() {
    LockedFile file(ListPath(), false);
    if (!file.Ok()) return List{};
    List list = Parse(file.Read());
    Prune(list);
    return list;
}

}  // namespace

// UserLock is taken below while r.mutex is held. A caller already holding UserLock would take the
// two in the opposite order and could deadlock.
void EnsureRegistered() {
    Registration& r = Self();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.done) return;
    r.done = true;
    r.root = oslayer::files::DeviceRoot();
    ::mkdir(oslayer::files::StateDir().c_str(), 0700);
    r.file = ListPath();
    // One exclusive lock spans reading, choosing and writing, so two starting processes cannot
    // claim the same slot.
    LockedFile file(r.file, true);
    if (!file.Ok()) return;
    List list = Parse(file.Read());
    Prune(list);
    bool used[kMaxSlots + 1] = {};
    for (const Process& p : list.processes) used[p.slot] = true;
    // The lowest free slot wins: with 1, 2 and 4 in use the search stops at 3. Slot 0 is not given
    // out, as IsLocalSlot counts it as local everywhere.
    uint32_t slot = 1;
    while (slot <= kMaxSlots && used[slot]) ++slot;
    if (slot > kMaxSlots) return;  // full: this process's windows stay its own
    const pid_t pid = ::getpid();
    list.processes.push_back(Process{slot, pid, oslayer::process::StartTimeOf(pid)});
    file.Write(Format(list));
    r.slot = slot;
    r.usable = true;
    {
        std::lock_guard<std::mutex> user(UserLock());
        SetHandleSlot(slot);
    }
    // Comes after SetHandleSlot, because Receive checks incoming handles against that slot.
    OpenSocket(r);
}

bool IsLocalSlot(HWND hwnd) {
    const uint32_t slot = SlotOfValue(FromHwnd(hwnd));
    return slot == HandleSlot() || slot == 0;
}

void Publish(bool toFront, HWND foreground) {
    Registration& r = Self();
    // Collected under UserLock, which is released before r.mutex is taken, so the two are not held
    // together here.
    std::vector<Entry> mine;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (HWND hwnd : TopLevel()) {
            auto w = Lookup(hwnd);
            if (!w || w->destroying) continue;
            Entry e;
            e.hwnd = hwnd;
            e.pid = static_cast<DWORD>(::getpid());
            e.tid = w->threadId;
            e.style = w->style;
            e.exStyle = w->exStyle;
            e.owner = w->owner;
            e.className = w->cls ? w->cls->name : L"";
            e.text = w->text;
            mine.push_back(std::move(e));
        }
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.usable) return;
    LockedFile file(r.file, true);
    if (!file.Ok()) return;
    List list = Parse(file.Read());
    Prune(list);
    const DWORD pid = static_cast<DWORD>(::getpid());
    std::vector<Entry> others;
    size_t at = SIZE_MAX;
    for (Entry& e : list.windows) {
        if (e.pid == pid) {
            if (at == SIZE_MAX) at = others.size();
        } else {
            others.push_back(std::move(e));
        }
    }
    // `at` is the index in `others` where this process's block goes. With A, M1, M2, B listed and
    // both M ours, `others` is A, B and `at` is 1, giving A, the new entries, B. A process without
    // earlier entries goes to the front. Entries of ours that stood apart are gathered at the
    // place of the first.
    if (toFront || at == SIZE_MAX) at = 0;
    list.windows.clear();
    for (size_t i = 0; i < at && i < others.size(); ++i) list.windows.push_back(std::move(others[i]));
    for (Entry& e : mine) list.windows.push_back(std::move(e));
    for (size_t i = at; i < others.size(); ++i) list.windows.push_back(std::move(others[i]));
    if (foreground) list.foreground = foreground;
    file.Write(Format(list));
}

void PublishIfTopLevel(HWND hwnd) {
    bool topLevel;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = Lookup(hwnd);
        topLevel = w && !w->parent && !w->messageOnly;
    }
    // Publish takes UserLock itself, so the lock above has to be gone by now.
    if (topLevel) Publish();
}

std::vector<Entry> OtherWindows() {
    List list = ReadList();
    std::vector<Entry> out;
    const DWORD pid = static_cast<DWORD>(::getpid());
    for (Entry& e : list.windows) {
        if (e.pid != pid) out.push_back(std::move(e));
    }
    return out;
}

std::optional<Entry> FindOther(HWND hwnd) {
    if (!hwnd || IsLocalSlot(hwnd) || !PlausibleHandle(FromHwnd(hwnd))) return std::nullopt;
    for (Entry& e : OtherWindows()) {
        if (e.hwnd == hwnd) return std::move(e);
    }
    return std::nullopt;
}

bool PostToOther(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The lookup reads a pruned list, so nothing is sent for a window whose process has ended.
    if (!FindOther(hwnd)) return false;
    Packet p{kMagic, kPost, FromHwnd(hwnd), msg, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)};
    return Send(SlotOfValue(FromHwnd(hwnd)), p);
}

bool ForegroundOther(HWND hwnd, bool withOwned) {
    if (!FindOther(hwnd)) return false;
    Packet p{kMagic, kForeground, FromHwnd(hwnd), 0, withOwned ? 1u : 0u, 0};
    return Send(SlotOfValue(FromHwnd(hwnd)), p);
}

HWND Foreground() {
    List list = ReadList();
    if (!list.foreground) return nullptr;
    // A local value is returned without a look at the entries; another process's window must still
    // be listed, or the result is null.
    if (IsLocalSlot(list.foreground)) return list.foreground;
    for (const Entry& e : list.windows) {
        if (e.hwnd == list.foreground) return e.hwnd;
    }
    return nullptr;
}

}  // namespace oslayer::window::shared
