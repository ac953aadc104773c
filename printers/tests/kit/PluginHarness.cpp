/*
 * Loads plug-ins by path and gives them a printer to talk to, either an in-memory serial line or a
 * Python emulator in a child process. For the emulator, two pipes carry its input and output, and
 * its first output line names the pty or TCP port to use. A session ends by closing the serial
 * port and the input pipe, after which the rest of the output is collected as the report. Captured
 * bytes can also be decoded without a session, and barcodes are read back from the rendered image.
 */
#include "PluginHarness.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "oslayer/devicesim.h"
#include "testsupport/device_root.h"

extern char** environ;

namespace printertest {
namespace sim = oslayer::devicesim;

// Spaces are skipped, quoted pieces are copied as they are, and anything else is read as two hex
// digits: 1C 'AB' 00 gives four bytes. A quote cannot appear inside quoted text.
std::string Bytes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("unterminated text in " + text);
            out.append(text, i + 1, end - i - 1);
            i = end + 1;
        } else {
            out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    // Unsigned, because a signed C8 would be extended and printed as FFFFFFC8.
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02X", c);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

Plugin::Plugin(const std::string& file) {
    std::string path = testsupport::ImageProgramDir() + "/" + file;
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the prn_ names that several plug-ins export from mixing.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
}

// Function pointers taken from this plug-in dangle afterwards, so a Contract must not be used once
// its Plugin is gone.
Plugin::~Plugin() {
    if (handle_) dlclose(handle_);
}

void* Plugin::Symbol(const char* name) const {
    void* p = dlsym(handle_, name);
    if (!p) throw std::runtime_error(std::string("no export ") + name);
    return p;
}

namespace {
HANDLE OpenSerial(const std::wstring& name) {
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the printer's port");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Reads the current settings first, so that the fields not set below keep their values.
    GetCommState(h, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    SetCommState(h, &dcb);
    return h;
}
}  // namespace

PipePort::PipePort(const wchar_t* name) : name_(name) {
    sim::AddSerialPort(name_);
    handle_ = OpenSerial(name_);
}

PipePort::~PipePort() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::string PipePort::Take() { return sim::SerialPeerReceived(name_); }

void PipePort::Answer(const std::string& bytes) { sim::SerialPeerSend(name_, bytes); }

// Probes whether the handle is still open by writing one byte, then takes it off the line so that
// it does not turn up in a later comparison.
bool PipePort::StillUsable() {
    DWORD written = 0;
    bool ok = WriteFile(handle_, "?", 1, &written, nullptr) && written == 1;
    Take();
    return ok;
}

std::string OutputDir() {
    std::string dir = PRINTER_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    return dir;
}

Emulator::Emulator(const std::string& language, const std::string& name, const std::vector<std::string>& extra,
                   bool openPort) {
    base_ = OutputDir() + "/" + name;
    const bool tcp = std::find(extra.begin(), extra.end(), "--tcp") != extra.end();
    std::vector<std::string> args = {TERMINAL_PYTHON3, std::string(PRINTER_PEERS) + "/" + language + ".py",
                                     "--png", base_ + ".png", "--listing", base_ + ".txt"};
    if (!tcp) args.push_back("--pty");
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer into args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("emulator: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops the original ends after the copies are made. If it kept the write end of its
    // own input, it would never see that input end when Finish() closes toPeer_.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With this write end still open here, the read loop in Finish() would never reach end of
    // file.
    close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
    if (rc != 0) throw std::runtime_error("emulator: cannot start python3");
    // The first line is the pty the terminal's port is to use.
    std::string line;
    // The short poll lets the loop check the 20-second deadline again; an emulator that exits
    // early ends it through the empty read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromPeer_, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[128];
        ssize_t n = read(fromPeer_, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    std::string pty = line.substr(0, line.find('\n'));
    if (tcp) {
        tcpPort_ = atoi(pty.c_str());
        if (tcpPort_ <= 0) throw std::runtime_error("emulator did not start: " + line);
        return;
    }
    if (pty.rfind("/dev/", 0) != 0) throw std::runtime_error("emulator did not start: " + line);
    // The port has to exist and be attached to the pty before it is opened.
    sim::AddSerialPort(L"BTC1:");
    sim::AttachSerialHost(L"BTC1:", pty);
    if (openPort) port_ = OpenSerial(L"BTC1:");
}

// Closing the port and the input tells the emulator to finish. Its output is drained before
// waitpid, since a child blocked on a full pipe would never exit. A second call returns -1.
int Emulator::Finish() {
    if (pid_ < 0) return -1;
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    close(toPeer_);
    toPeer_ = -1;
    char buf[512];
    ssize_t n;
    while ((n = read(fromPeer_, buf, sizeof buf)) > 0) report_.append(buf, static_cast<size_t>(n));
    close(fromPeer_);
    fromPeer_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // An emulator ended by a signal gives 128, so it cannot pass as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

Emulator::~Emulator() {
    // Reached with a live child when Finish() was not called, for example after a failed ASSERT;
    // waitpid then leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    if (toPeer_ >= 0) close(toPeer_);
    if (fromPeer_ >= 0) close(fromPeer_);
}

// The command goes through the shell in single quotes, so names and arguments must not contain
// one.
int Decode(const std::string& language, const std::string& name, const std::string& bytes,
           const std::vector<std::string>& extra) {
    const std::string base = OutputDir() + "/" + name;
    testsupport::WriteHostFile(base + ".bin", bytes);
    std::string command = std::string(TERMINAL_PYTHON3) + " '" + PRINTER_PEERS + "/" + language + ".py' --decode '" +
                          base + ".bin' --png '" + base + ".png' --listing '" + base + ".txt'";
    for (const auto& a : extra) command += " '" + a + "'";
    command += " > /dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Returns an empty list both when the command cannot be started and when no symbol is found.
std::vector<std::string> ReadBarcodes(const std::string& png) {
    std::string command = std::string(ZBARIMG) + " -q '" + png + "' 2>/dev/null";
    std::vector<std::string> found;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return found;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        found.push_back(s);
    }
    pclose(p);
    return found;
}

}  // namespace printertest
