// terminalctl: drives a running terminal through its automation socket
// ("<root>/.oslayer/automation.sock", see oslayer/automation.h).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "window/automation/protocol.h"

namespace protocol = oslayer::automation::protocol;

namespace {

// Two minutes for each wait, not for the whole reply: ReadReply starts the count afresh every time
// it polls.
constexpr int kReplyTimeoutMs = 120000;

const char kUsage[] =
    "usage: terminalctl [--root DIR] [--socket PATH] COMMAND [ARG...]\n"
    "  windows                   list the windows (class, id, text, rectangle, visibility)\n"
    "  keys NAME...              press keys (F1..F24, ENTER, ESC, BACK, TAB, UP, DOWN, TRIGGER, A, 0x86, ...)\n"
    "  type TEXT                 type text into the focus window\n"
    "  tap X Y                   tap a screen point\n"
    "  tap-id ID | tap-text TEXT tap a control by id or by its text\n"
    "  boxes                     list the message boxes shown\n"
    "  answer RESULT [SERIAL]    answer the open box (IDOK, IDCANCEL, IDYES, IDNO, ...)\n"
    "  screenshot FILE [HWND]    save the screen (or one window) as PNG\n"
    "  scan CODE | trigger [press|release] | battery PERCENT [ac|battery] | signal CSQ\n"
    "  network wlan on|off | network route on|off|auto | network types 1|2|3\n"
    "  gps feed FILE [BAUD] [once] | gps stop | bt add NAME ADDR [PIN] | bt remove ADDR | idle\n"
    "  help                      the commands the terminal knows\n"
    "The root is --root, else TERMINAL_ROOT, else the built terminal image.\n";

// Exit code 2 means that the command got no answer, through bad usage or a dead connection; 1
// means that the terminal refused it or the picture could not be saved.
int Usage() {
    fputs(kUsage, stderr);
    return 2;
}

std::string DefaultRoot() {
    const char* env = getenv("TERMINAL_ROOT");
    // A variable that is set but empty counts as unset.
    if (env && *env) return env;
    return TERMINAL_IMAGE_DIR_DEFAULT;
}

// Returns a connected descriptor that the caller closes, or -1 once the reason has been printed.
int Connect(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The array must hold the terminating zero too, so a path exactly as long as the array is
    // already refused; the copy below moves size() + 1 bytes.
    if (path.size() >= sizeof addr.sun_path) {
        fprintf(stderr, "terminalctl: socket path too long: %s\n", path.c_str());
        return -1;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Printed before the close, which could overwrite errno.
        fprintf(stderr, "terminalctl: no terminal answers on %s: %s\n", path.c_str(), strerror(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// A stream socket may take only part of the data, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would end the
// process.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads reply lines up to and including the status line.
bool ReadReply(int fd, std::vector<std::string>& data, std::string& status) {
    std::string buffer;
    char chunk[8192];
    for (;;) {
        size_t eol;
        // Complete lines are used up before the next wait, as one chunk can hold several. An
        // unfinished line stays in the buffer: chunks "ab" and "c\n" give the single line "abc".
        while ((eol = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            // rfind with position 0 tests for a prefix only. The first line without it is the
            // status and ends the reply.
            if (line.rfind(protocol::kDataPrefix, 0) == 0) {
                data.push_back(line.substr(strlen(protocol::kDataPrefix)));
            } else {
                status = line;
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, kReplyTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // Zero from poll is the timeout; zero from recv below means that the peer closed before it
        // sent a status line.
        if (r <= 0) return false;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    // When the path cannot be resolved it goes out as typed.
    return ec ? path : abs.string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string socketPath;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // Options are read only ahead of the command. The first other word stops the loop, and so
        // does an option that lacks its value, which is then sent as the command.
        if ((a == "--root" || a == "--socket") && i + 1 < argc) {
            (a == "--root" ? root : socketPath) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else {
            break;
        }
    }
    if (i >= argc) return Usage();
    std::vector<std::string> args(argv + i, argv + argc);

    // The screenshot travels in the reply; the file is written here.
    std::string pngFile;
    if (args[0] == "screenshot") {
        if (args.size() < 2 || args.size() > 3) return Usage();
        pngFile = args[1];
        // The file name stays on this side: "screenshot a.png 5" is sent as "screenshot 5".
        args.erase(args.begin() + 1);
    }
    // The terminal reads the feed file itself, from wherever it runs.
    if (args.size() >= 3 && args[0] == "gps" && args[1] == "feed") args[2] = Absolute(args[2]);

    std::string request;
    for (const auto& a : args) {
        if (!request.empty()) request += ' ';
        request += protocol::Quote(a);
    }
    // The newline marks the end of the request, so one inside an argument would cut the command in
    // two.
    if (request.find('\n') != std::string::npos) return Usage();
    request += '\n';

    // An explicit socket path wins over any root.
    if (socketPath.empty()) socketPath = (root.empty() ? DefaultRoot() : root) + "/.oslayer/automation.sock";
    int fd = Connect(socketPath);
    if (fd < 0) return 2;
    std::vector<std::string> data;
    std::string status;
    bool got = SendAll(fd, request) && ReadReply(fd, data, status);
    close(fd);
    if (!got) {
        fprintf(stderr, "terminalctl: no reply from %s\n", socketPath.c_str());
        return 2;
    }
    if (status != protocol::kOk) {
        // A status that lacks the error prefix is printed whole, so an unexpected answer still
        // shows.
        std::string reason = status.rfind(protocol::kError, 0) == 0 ? status.substr(strlen(protocol::kError)) : status;
        while (!reason.empty() && reason[0] == ' ') reason.erase(0, 1);
        fprintf(stderr, "terminalctl: %s\n", reason.c_str());
        return 1;
    }
    // The file name doubles as the mark of a screenshot; other commands print their data lines
    // instead.
    if (!pngFile.empty()) {
        std::vector<uint8_t> png;
        for (const auto& line : data)
            for (const auto& [key, value] : protocol::ParseFields(line))
                if (key == "png" && !protocol::Base64Decode(value, png)) png.clear();
        // A field that fails to decode empties the vector, so half a picture ends here and does
        // not reach the file.
        if (png.empty()) {
            fprintf(stderr, "terminalctl: the reply holds no picture\n");
            return 1;
        }
        std::ofstream out(pngFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Closed before the test, because buffered bytes may fail to reach the disk only at this
        // point.
        out.close();
        if (!out) {
            fprintf(stderr, "terminalctl: cannot write %s\n", pngFile.c_str());
            return 1;
        }
        printf("%s\n", pngFile.c_str());
        return 0;
    }
    for (const auto& line : data) printf("%s\n", line.c_str());
    return 0;
}
