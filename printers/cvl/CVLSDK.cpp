// The device object's transport: blocks to the port in pieces, answers
// collected in attempts, and the printer's identification.
#include "CVLSDK.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CvlTrace.h"

namespace cvl {
namespace {

// On a port handle one Write tries at most 102 pieces of 512 bytes, so it can take no more than
// 52224 bytes.
constexpr size_t kWritePiece = 512;
constexpr int kWriteCalls = 102;
constexpr int kMostCollected = 1024;

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CVLSDK::CVLSDK() = default;

CVLSDK::~CVLSDK() { StopReader(); }

// Returns the number of bytes accepted, which callers compare with the block's length. An open
// network socket takes precedence over the port handle.
int CVLSDK::Write(std::string_view block) {
    if (portKind_ == 4 && socket_ >= 0) {
        DumpWrite(block);
        size_t sent = 0;
        while (sent < block.size()) {
            // MSG_NOSIGNAL makes a connection closed by the printer come back as an error here
            // instead of a SIGPIPE that would end the process.
            ssize_t n = ::send(socket_, block.data() + sent, block.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Log("Write : send fail. error code = %d", errno);
                // Reports 0 even when earlier rounds already sent part of the block, so 0 does not
                // prove that nothing went out.
                return 0;
            }
            sent += static_cast<size_t>(n);
        }
        return static_cast<int>(sent);
    }
    size_t taken = 0;
    // A failed or empty write uses up one call and the same bytes are tried again, so a dead port
    // cannot hold the loop forever. A block of 1200 bytes goes out as 512, 512 and 176.
    for (int call = 0; call < kWriteCalls && taken < block.size(); ++call) {
        std::string_view piece = block.substr(taken, kWritePiece);
        DWORD written = 0;
        if (!WriteFile(port_, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr)) written = 0;
        DumpWrite(piece);
        taken += written;
    }
    return static_cast<int>(taken);
}

int CVLSDK::Read(void* buffer, int n, bool singleAttempt) { return Read(buffer, n, singleAttempt, false); }

// Returns the bytes collected, possibly fewer than asked for, and 0 when nothing came. With
// arrivedOnly it takes only what is already in the input queue.
int CVLSDK::Read(void* buffer, int n, bool singleAttempt, bool arrivedOnly) {
    n = std::min(n, kMostCollected);
    // One attempt per 100 ms of time-out: 700 gives 7. Time-outs of 100 or less get 10.
    int attempts = singleAttempt ? 1 : timeout_ <= 100 ? 10 : timeout_ / 100;
    int collected = 0;
    auto* out = static_cast<char*>(buffer);
    if (portKind_ == 4 && socket_ >= 0) return NetworkRead(out, n, attempts);
    while (collected < n && attempts-- > 0) {
        Sleep(50);
        DWORD want = static_cast<DWORD>(n - collected);
        // Limiting the request to the queued bytes keeps ReadFile from waiting for more. If the
        // queue cannot be queried, nothing is read.
        if (arrivedOnly) {
            COMSTAT stat{};
            want = ClearCommError(port_, nullptr, &stat) ? std::min(want, stat.cbInQue) : 0;
        }
        DWORD got = 0;
        if (want && !ReadFile(port_, out + collected, want, &got, nullptr)) got = 0;
        // The first empty read ends the collection, even with attempts left.
        if (got == 0) {
            Log("read break");
            break;
        }
        collected += static_cast<int>(got);
    }
    return collected;
}

// Each attempt waits up to 200 ms (on the terminal's clock) for the socket.
int CVLSDK::NetworkRead(char* out, int n, int attempts) {
    int collected = 0;
    while (collected < n && attempts-- > 0) {
        const DWORD start = GetTickCount();
        bool readable = false;
        // The unsigned difference stays correct when the tick counter wraps round to zero.
        while (!readable && GetTickCount() - start < 200) {
            pollfd p{socket_, POLLIN, 0};
            int r = ::poll(&p, 1, 1);
            // An interrupted poll counts as not readable yet and is repeated; other errors return
            // what has been collected so far.
            if (r < 0 && errno != EINTR) {
                Log("Read : select Fail. error code = %d", errno);
                return collected;
            }
            readable = r > 0;
            if (!readable) Sleep(1);
        }
        if (!readable) {
            Log("Read break");
            break;
        }
        ssize_t got = ::recv(socket_, out + collected, static_cast<size_t>(n - collected), 0);
        // Zero means that the other side closed the connection, so further attempts would bring
        // nothing.
        if (got <= 0) {
            Log("Read : recv fail. error code = %d", errno);
            break;
        }
        Log("Read : Ethernet Read receive = %d", static_cast<int>(got));
        collected += static_cast<int>(got);
    }
    if (collected < n) Log("Read Failed = %d Want = %d Result = %d", n - collected, n, collected);
    return collected;
}

// Gathers an answer piece by piece until a piece ends in a zero byte, `most` bytes have come or
// `ms` has passed. The log line tells which way it ended; the partial answer is kept in every
// case, so callers test for an empty one.
int CVLSDK::CollectUntilZero(const char* name, std::string& answer, size_t most, DWORD ms, const char* okLine,
                             const char* timeLine) {
    answer.clear();
    const DWORD start = GetTickCount();
    for (;;) {
        char buf[64];
        int got = Read(buf, static_cast<int>(std::min(sizeof buf, most - answer.size())), true);
        answer.append(buf, static_cast<size_t>(got));
        // Only the last byte of a piece is tested. Bytes after an earlier zero stay in the answer,
        // and the callers cut them off by going through c_str().
        if (got > 0 && answer.back() == '\0') {
            Log("%s", okLine);
            break;
        }
        // The clock is checked after the read, so at least one read takes place, and the last one
        // may run past the limit.
        if (answer.size() >= most || GetTickCount() - start >= ms) {
            Log("%s", timeLine);
            break;
        }
    }
    (void)name;
    return static_cast<int>(answer.size());
}

// Takes over a port the caller has already opened. The zeros must be accepted in full before the
// printer is asked for its identity.
int CVLSDK::tovrikPrinterOpen(HANDLE port) {
    port_ = port;
    const std::string zeros(255, '\0');
    size_t taken = 0;
    for (int call = 0; call < 100; ++call) {
        // Each round sends only the remainder: if 200 of the 255 bytes were taken, the next round
        // offers 55.
        if (taken < zeros.size()) taken += static_cast<size_t>(Write(std::string_view(zeros).substr(taken)));
    }
    if (taken < zeros.size()) return kWriteIncomplete;
    // The model must be known first, because VersionCheck chooses its answer layout by model_.
    if (ModelCheck() != kOk) {
        Log("OpenCheck : ModelCheck() fail.");
        return kNotIdentified;
    }
    if (VersionCheck() != kOk) {
        Log("OpenCheck : VersionCheck() fail.");
        return kNotIdentified;
    }
    state_ = 0;
    return kOk;
}

// The check for ports the object opens itself. It follows the same steps as tovrikPrinterOpen and
// adds the MSR setting check; closing the port after a failure is left to the caller.
int CVLSDK::OpenCheck() {
    const std::string zeros(255, '\0');
    size_t taken = 0;
    for (int call = 0; call < 100; ++call)
        if (taken < zeros.size()) taken += static_cast<size_t>(Write(std::string_view(zeros).substr(taken)));
    if (taken < zeros.size()) return kWriteIncomplete;
    if (ModelCheck() != kOk) {
        Log("OpenCheck : ModelCheck() fail.");
        return kNotIdentified;
    }
    if (VersionCheck() != kOk) {
        Log("OpenCheck : VersionCheck() fail.");
        return kNotIdentified;
    }
    if (MSRSettingCheck() != kOk) {
        Log("OpenCheck : MSRSettingCheck() fail.");
        return kNotIdentified;
    }
    Log("OpenCheck : success.");
    return kOk;
}

// Asks for the model name and sets model_ only when the name is recognised; otherwise model_ keeps
// its earlier value.
int CVLSDK::ModelCheck() {
    if (Write("\x1d\x49\x43") != 3) {
        Log("ModelCheck : Failed to write model check cmd.");
        return kWriteIncomplete;
    }
    std::string answer;
    CollectUntilZero("ModelCheck", answer, 20, 3000, "ModelCheck : read OK.", "ModelCheck : time over.");
    if (answer.empty()) {
        Log("ModelCheck : read error!!");
        return kNoAnswer;
    }
    const std::string name(answer.c_str());
    Log("g_GetModel : Model str = %s", name.c_str());
    // Positions past the end read as zero, so a short name simply fails the comparisons.
    auto at = [&](size_t i) { return i < name.size() ? name[i] : '\0'; };
    int code = 0;
    bool family = at(1) == 'Q' && at(2) == 'L' && at(3) == 'M' && at(5) == 'V';
    if (family) {
        // Tested before 210 and 200, because a name with the two I's may also have '1' or '0' at
        // position 7 and would be caught there.
        if (at(6) == '2' && name.size() > 10 && at(9) == 'I' && at(10) == 'I') code = 201;
        else if (at(6) == '2' && at(7) == '1') code = 210;
        else if (at(6) == '2' && at(7) == '0') code = 200;
        else if (at(6) == '3') code = 300;
        else if (at(6) == '4') code = 400;
    }
    Log("ModelCheck : model = %s, %d", name.c_str(), code);
    if (code == 0) {
        Log("ModelCheck : not supported model.");
        return kNoAnswer;
    }
    model_ = code;
    return kOk;
}

// Builds one number from the digits at fixed positions of the answer, times ten, plus an offset
// for the layout. An answer without digits there still succeeds, with the offset alone as version.
int CVLSDK::VersionCheck() {
    if (Write("\x1d\x49\x41") != 3) {
        Log("VersionCheck : Failed to write version check cmd.");
        return kWriteIncomplete;
    }
    std::string answer;
    CollectUntilZero("VersionCheck", answer, 40, 3000, "VersionCheck : read Ok.", "VersionCheck : read time over.");
    if (answer.empty()) {
        Log("VersionCheck : read error!!");
        return kNoAnswer;
    }
    const std::string text(answer.c_str());
    auto digits = [&](std::initializer_list<size_t> positions) {
        std::string n;
        for (size_t p : positions)
            if (p < text.size() && Digit(text[p])) n += text[p];
        return n;
    };
    std::string n;
    int version = 0;
    // Models 300 and 400 use this layout: digits 0123 give 123, then 1230, then 101230.
    if (model_ > 210) {
        n = digits({2, 3, 5, 6});
        version = atoi(n.c_str()) * 10 + 100000;
    } else if (text.rfind("_VER V", 0) == 0) {
        n = digits({6, 8, 9});
        version = atoi(n.c_str()) * 10;
    } else if (text.rfind("_VER ", 0) == 0) {
        n = digits({11, 13, 14});
        version = atoi(n.c_str()) * 10 + 10000;
    } else {
        n = digits({2, 3, 5, 6});
        version = atoi(n.c_str()) * 10 + 20000;
    }
    Log("g_GetVer : version = %s", n.c_str());
    firmware_ = version;
    return kOk;
}

// ---- The object's own port handling (the contract hands it an open port) --------

int CVLSDK::PortCheckAndSave(const std::string& port) {
    const std::string prefix = port.substr(0, 3);
    const size_t colon = port.find(':');
    const std::string parameter = colon == std::string::npos ? std::string() : port.substr(colon + 1);
    if (prefix == "COM" || prefix == "BSP" || prefix == "BTC") {
        portKind_ = 1;
        // The colon stays part of the device name: "COM3:9600" is stored as "COM3:" with rate
        // 9600.
        portName_ = port.substr(0, colon == std::string::npos ? port.size() : colon + 1);
        int rate = atoi(parameter.c_str());
        Log("PortCheckAndSave : Baudrate = %d", rate);
        static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
        // A missing or unlisted rate falls back to 115200.
        baudRate_ = 115200;
        for (int r : kRates)
            if (r == rate) baudRate_ = rate;
    } else if (prefix == "NET" || prefix == "ETH") {
        portKind_ = 4;
        address_ = port.substr(3, colon == std::string::npos ? std::string::npos : colon - 3);
        networkPort_ = atoi(parameter.c_str());
        Log("PortCheckAndSave : EthPort = %d", networkPort_);
        // A missing or unreadable port number parses as 0 and becomes 9100, the usual raw printing
        // port.
        if (networkPort_ == 0) networkPort_ = 9100;
    } else {
        portKind_ = 2;
    }
    return 1;
}

int CVLSDK::cPrinterOpen(const std::string& port, int baudFlag, int timeout) {
    Log("cPrinterOpen : Port = %s, BdFlag = %d, Timeout = %d", port.c_str(), baudFlag, timeout);
    if (PortCheckAndSave(port) != 1) {
        Log("cPrinterOpen : PortCheckAndSave fail.");
        return kBadValue;
    }
    // The floor of 700 guarantees Read at least 7 attempts when it is not limited to one.
    if (timeout < 700) {
        Log("cPrinterOpen : timeout is under 700.");
        timeout = 700;
    }
    timeout_ = timeout;
    openResult_ = portKind_ == 4 ? OpenEthernetPort() : OpenPort();
    // Only a successful open clears the state; after a failure the previous one remains.
    state_ = openResult_ == kOk ? 0 : static_cast<int>(state_);
    ClearTracks();
    Log("cPrinterOpen : open result = %d", openResult_);
    return openResult_;
}

int CVLSDK::OpenPort() {
    // A port opened here earlier is closed before the new one replaces its handle; a caller's port
    // is not.
    if (port_ && ownPort_) {
        Log("OpenPort : m_hPort is not NULL");
        ClosePort();
    }
    std::wstring name(portName_.begin(), portName_.end());
    // Share mode 0 opens the port exclusively, so this fails while another program holds it.
    HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Log("OpenPort : CreateFile Error. err = %d", static_cast<int>(GetLastError()));
        port_ = nullptr;
        return kPortNotOpened;
    }
    port_ = h;
    ownPort_ = true;
    if (portKind_ == 1) {
        Sleep(5);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) {
            Log("OpenPort : GetCommState error.");
            ClosePort();
            return kPortNotOpened;
        }
        dcb.BaudRate = static_cast<DWORD>(baudRate_);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = 1;
        if (!SetCommState(h, &dcb)) Log("OpenPort : SetCommState");
        auto atLeast1 = [](int v) { return static_cast<DWORD>(v < 1 ? 1 : v); };
        // With a time-out of 700, reads get 350 ms plus 100 ms a byte and writes 7 ms plus 7 ms a
        // byte. At least 1 is kept because two zeros for one direction would switch its total
        // time-out off.
        COMMTIMEOUTS t{100, 100, atLeast1(timeout_ / 2), atLeast1(timeout_ / 100), atLeast1(timeout_ / 100)};
        if (!SetCommTimeouts(h, &t)) {
            Log("OpenPort : SetCommTimeout");
            ClosePort();
            return kPortNotOpened;
        }
        // A time-out of 5000 waits 50 ms; above 10000 the wait is a full second.
        if (timeout_ > 1000) Sleep(timeout_ > 10000 ? 1000 : static_cast<DWORD>(timeout_ / 100));
        // Discards leftover bytes, so that the model query does not read them as its answer.
        PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    Log("OpenPort : %d", static_cast<int>(GetTickCount()));
    int result = OpenCheck();
    if (result != kOk) {
        Log("OpenPort : OpenCheck fail. lRet = %d", result);
        ClosePort();
    }
    return result;
}

int CVLSDK::OpenEthernetPort() {
    // POSIX sockets need no library start-up.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        Log("OpenEthernetPort : socket fail");
        return kNotIdentified;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(networkPort_));
    // inet_pton accepts only a numeric IPv4 address; a host name fails here without a connection
    // attempt.
    if (inet_pton(AF_INET, address_.c_str(), &to.sin_addr) != 1 ||
        ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        Log("OpenEthernetPort : connect fail");
        ::close(socket_);
        // Write and Read pick the network path by a socket of 0 or more, so a closed one must be
        // reset to -1.
        socket_ = -1;
        return kNotIdentified;
    }
    int result = OpenCheck();
    Log("OpenEthernetPort : chk_OpenCheck result = %d", result);
    if (result != kOk) ClosePort();
    return result;
}

int CVLSDK::ClosePort() {
    Log("ClosePort: start");
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    // Only a port the object opened itself is closed; the caller's stays open.
    if (port_ && ownPort_) CloseHandle(port_);
    // Resetting the handle and the ownership flag makes a second ClosePort harmless.
    port_ = nullptr;
    ownPort_ = false;
    return kOk;
}

int CVLSDK::CloseDevice() {
    // The reader is stopped while the port is still open, before its handle goes away.
    StopReader();
    ClosePort();
    return kOk;
}

}  // namespace cvl
