// The automation socket: a Unix stream socket in the device root, one
// request line in, one reply out, a thread per connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "oslayer/automation.h"
#include "oslayer/debug.h"
#include "oslayer/files.h"
#include "window/automation/protocol.h"

namespace oslayer::automation {

namespace {

// Opens a Unix stream socket, accepts connections on one thread and gives each admitted connection
// a thread of its own, which reads request lines, passes them to Run and sends the formatted
// replies back. These threads block in poll on their own descriptor and on the read end of a
// shared pipe, so one byte written to that pipe ends them. The state they share is one Server
// object behind a mutex. StartServer claims the socket path under a lock file before it starts the
// acceptor; StopServer wakes and joins the threads first and closes the descriptors last.
constexpr size_t kMaxLine = 1 << 20;
constexpr int kMaxConnections = 8;

struct Connection {
    std::thread thread;
    // Shared with the thread itself: it sets the flag as its last act, so a join after reading
    // true hardly waits.
    std::shared_ptr<std::atomic<bool>> done;
};

struct Server {
    std::mutex mutex;  // guards everything below except while a thread runs
    bool running = false;
    bool stopping = false;
    int listenFd = -1;
    int wake[2] = {-1, -1};  // a byte in it tells every thread to stop
    std::string path;
    std::thread acceptor;
    std::vector<Connection> connections;
};

Server& S() {
    static Server* server = new Server;  // outlives the threads at exit
    return *server;
}

void Log(const std::string& text) {
    std::wstring line = L"automation: " + protocol::FromUtf8(text) + L"\n";
    OutputDebugString(line.c_str());
}

// Waits until `fd` is ready for `events` or the server stops.
bool WaitFor(int fd, short events, int wakeFd) {
    // The byte in the wake pipe is never read, so the pipe stays readable and one write reaches
    // all pollers, also those that start to poll later.
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        // The stop signal is tested before `fd`, so a busy peer cannot keep a thread alive during
        // shutdown.
        if (n < 0 || (fds[1].revents & POLLIN)) return false;
        // Hang-ups and errors count as ready too; the caller's next recv, send or accept then
        // reports them.
        if (fds[0].revents) return true;
    }
}

bool SendAll(int fd, const std::string& data, int wakeFd) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process. MSG_DONTWAIT keeps the blocking in WaitFor, where a stop can interrupt
        // it.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, wakeFd)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Only the terminal's own user may drive it.
bool PeerAllowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

void Serve(int fd, int wakeFd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        size_t eol;
        // Complete lines already in the buffer are answered before more is read, so requests sent
        // together get their replies in order. With "a\r\nb" in the buffer, "a" runs and "b" waits
        // for its newline.
        while ((eol = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!SendAll(fd, FormatReply(Run(line)), wakeFd)) return;
        }
        // Only an unfinished line is left here, so the limit applies to one line and not to the
        // total of several requests.
        if (buffer.size() > kMaxLine) {
            SendAll(fd, FormatReply(Fail("request line too long")), wakeFd);
            return;
        }
        if (!WaitFor(fd, POLLIN, wakeFd)) return;
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // The peer has closed its side; an unfinished last line is dropped without a reply.
        if (n == 0) return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return;
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void AcceptLoop(int listenFd, int wakeFd) {
    Server& s = S();
    for (;;) {
        if (!WaitFor(listenFd, POLLIN, wakeFd)) return;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            Log(std::string("accept failed: ") + strerror(errno));
            return;
        }
        if (!PeerAllowed(fd)) {
            close(fd);
            continue;
        }
        // Held while the list is cleaned and extended. StopServer must therefore not hold this
        // mutex while it joins the acceptor.
        std::lock_guard<std::mutex> lock(s.mutex);
        // Finished connections are joined here, so a long-running terminal
        // does not pile them up.
        for (auto it = s.connections.begin(); it != s.connections.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = s.connections.erase(it);
            } else {
                ++it;
            }
        }
        // Counted after the clean-up above, so finished connections take no place. With eight
        // still being served, the ninth is told "busy" and closed.
        if (static_cast<int>(s.connections.size()) >= kMaxConnections) {
            SendAll(fd, FormatReply(Fail("busy")), wakeFd);
            close(fd);
            continue;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        s.connections.push_back(Connection{std::thread([fd, wakeFd, done] {
                                               Serve(fd, wakeFd);
                                               close(fd);
                                               done->store(true);
                                           }),
                                           done});
    }
}

// With the lock file held: true when a live server answers on `path`;
// a stale socket file is removed.
bool InUse(const std::string& path, const sockaddr_un& addr) {
    // lstat does not follow a symbolic link, so a link at this path counts as a foreign file and
    // is left alone.
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode)) return true;  // not ours to remove
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;
    // A socket file whose listener is gone refuses the connection; that marks it as stale.
    bool live = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(probe);
    if (!live) unlink(path.c_str());
    return live;
}

int OpenListener(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit as well, hence >=: a path exactly as long as sun_path is
    // refused.
    if (path.size() >= sizeof addr.sun_path) {
        Log("socket path too long: " + path);
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // With the error code passed in, a failure does not throw; a directory that is still missing
    // shows up when the lock file cannot be opened.
    std::filesystem::create_directories(dir, ec);
    // Two processes starting at once must not both take the socket.
    std::string lockPath = path + ".lock";
    // The lock file stays on disk afterwards; what counts is the flock on it, not its existence.
    // It covers the step from the probe in InUse to listen, so that a second process finds a
    // socket that already answers.
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0) {
        if (lockFd >= 0) close(lockFd);
        Log("cannot lock " + lockPath);
        return -1;
    }
    int fd = -1;
    if (InUse(path, addr)) {
        Log("socket in use: " + path);
    } else {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The mask keeps the socket private from the moment it exists.
        mode_t old = umask(0177);
        bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        // The umask belongs to the whole process, so it is put back right after bind.
        umask(old);
        if (!bound || listen(fd, 8) != 0) {
            Log("cannot listen on " + path + ": " + strerror(errno));
            if (fd >= 0) close(fd);
            fd = -1;
        } else {
            chmod(path.c_str(), 0600);
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return fd;
}

}  // namespace

std::string DefaultSocketPath() { return oslayer::files::DeviceRoot() + "/.oslayer/automation.sock"; }

bool StartServer(const std::string& socketPath) {
    Server& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A second start is a success without effect, even with another path. While a stop is in
    // progress it fails, because the old threads still use the descriptors.
    if (s.running) return !s.stopping;
    std::string path = socketPath.empty() ? DefaultSocketPath() : socketPath;
    int fd = OpenListener(path);
    if (fd < 0) return false;
    if (pipe2(s.wake, O_CLOEXEC) != 0) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    static std::once_flag atExit;
    // Stopped before the layer's statics go away at exit.
    std::call_once(atExit, [] { std::atexit(StopServer); });
    s.listenFd = fd;
    s.path = path;
    s.running = true;
    // Started last, when the socket and the pipe exist. The thread gets both descriptors by value
    // and needs no lock to wait on them.
    s.acceptor = std::thread(AcceptLoop, fd, s.wake[0]);
    return true;
}

void StopServer() {
    Server& s = S();
    std::thread acceptor;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A second caller returns at once and does not wait for the first one to finish.
        if (!s.running || s.stopping) return;
        s.stopping = true;
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(s.wake[1], &byte, 1);
        acceptor = std::move(s.acceptor);
    }
    // Joined without the mutex, which the acceptor may need to finish adding a connection. After
    // this nobody adds to the list, so the move below gets all of them.
    acceptor.join();
    std::vector<Connection> connections;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        connections = std::move(s.connections);
        s.connections.clear();
    }
    for (auto& c : connections) c.thread.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Closed only after the joins: a number closed earlier could be reused by the system while a
    // thread still polls it.
    close(s.listenFd);
    unlink(s.path.c_str());
    close(s.wake[0]);
    close(s.wake[1]);
    s.listenFd = -1;
    s.wake[0] = s.wake[1] = -1;
    s.running = false;
    s.stopping = false;
}

bool ServerRunning() {
    Server& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Still true while StopServer is joining threads.
    return s.running;
}

}  // namespace oslayer::automation
