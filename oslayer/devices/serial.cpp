// Serial ports: the line between the terminal and its peer, on the virtual
// clock, and what reads and writes do on it.
#include "devices/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::devices {
namespace {

// A full queue loses the newest byte: PushToTerminal drops it and raises CE_RXOVER. Bytes from a
// host device are read only while there is room, so theirs wait in the descriptor instead.
constexpr size_t kInQueueBytes = 4096;
// What the terminal wrote and no peer took; the oldest goes first.
constexpr size_t kOutKeptBytes = 1 << 20;

// This mutex guards the map alone; the state inside each port is under the kernel's wait lock.
struct Ports {
    std::mutex mutex;
    std::map<std::wstring, std::shared_ptr<SerialPort>> byName;
};

Ports& P() {
    static auto* ports = new Ports;
    return *ports;
}

// "COM7:" reads TERMINAL_SERIAL_COM7. An unset variable gives an empty path, and OpenPort then
// keeps the port in memory only.
std::string EnvironmentHostPath(const std::wstring& name) {
    std::string variable = "TERMINAL_SERIAL_";
    for (wchar_t c : name)
        if (c != L':') variable += static_cast<char>(c);
    const char* value = getenv(variable.c_str());
    return value ? value : "";
}

// What a receiver at the wrong rate makes of a byte: noise, never a '$'.
BYTE Garble(NmeaFeed& feed) {
    // A linear congruential step whose state lives in the feed, so equal feeds give equal noise.
    // The low bits of such a generator repeat quickly, hence the byte taken from bit 16 up.
    feed.noise = feed.noise * 1103515245u + 12345u;
    BYTE b = static_cast<BYTE>(feed.noise >> 16);
    // '$' opens an NMEA sentence, so without this swap a reader at the wrong rate could now and
    // then see a sentence start.
    return b == '$' ? '#' : b;
}

// B0 stands for a rate without a match here; ApplyHostSettings then leaves the device's speed
// alone.
speed_t HostSpeed(DWORD baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default: return B0;
    }
}

DCB DefaultDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = CBR_9600;
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return dcb;
}

}  // namespace

// Open and close both advance port.session: the first open gets 1, its close makes it 2, the next
// open gets 3. A handle or blocked read from session 1 therefore cannot touch the reopened port.
bool SessionOpen(const SerialPort& port, uint64_t session) { return port.open && port.session == session; }

void PushToTerminal(SerialPort& port, BYTE b) {
    if (port.in.size() >= kInQueueBytes) {
        port.errors |= CE_RXOVER;
        return;
    }
    port.in.push_back(b);
}

// Brings the line up to the virtual time `now`: feeder bytes sent since the
// last look, modem replies that are due, bytes from a host device.
void SyncPort(SerialPort& port) {
    uint64_t now = clock::NowMs();
    // The loop stops at the first reply not yet due, so an entry queued behind it waits even if
    // its own time has come. Replies due while the port is closed are discarded.
    while (!port.pending.empty() && port.pending.front().readyMs <= now) {
        if (port.open)
            for (char c : port.pending.front().bytes) PushToTerminal(port, static_cast<BYTE>(c));
        port.pending.pop_front();
    }
    // The times are unsigned, so the strict comparison also keeps the subtraction below from
    // wrapping before the feed starts.
    if (port.feed && !port.feed->text.empty() && now > port.feed->startMs) {
        NmeaFeed& feed = *port.feed;
        // Ten bits a byte and milliseconds give the 10000: at 4800 baud, 1000 ms make 480 bytes.
        // Rounding down counts a byte only once its last bit has left.
        uint64_t sent = (now - feed.startMs) * feed.baud / 10000;
        if (!feed.loop) sent = std::min<uint64_t>(sent, feed.text.size());
        bool receiving = port.open && port.gps && port.gps->On();
        if (!receiving || sent - feed.emitted > kInQueueBytes) {
            // Nobody listens (or the buffer would overflow anyway): the bytes are lost.
            uint64_t keep = receiving ? kInQueueBytes : 0;
            if (receiving) port.errors |= CE_RXOVER;
            // With no receiver this skips everything sent. Otherwise it keeps the newest 4096:
            // with 10000 sent and 1000 emitted, emitted jumps to 5904 and the loop below delivers
            // the rest.
            feed.emitted = sent - std::min<uint64_t>(keep, sent - feed.emitted);
        }
        bool garbled = port.dcb.BaudRate != feed.baud;
        for (; feed.emitted < sent; ++feed.emitted) {
            BYTE b = static_cast<BYTE>(feed.text[feed.emitted % feed.text.size()]);
            if (garbled) {
                b = Garble(feed);
                port.errors |= CE_FRAME;
            }
            PushToTerminal(port, b);
        }
    }
    if (port.hostFd >= 0) {
        BYTE buffer[512];
        // Asking for no more than the free room prevents an overflow here. The descriptor is
        // non-blocking, so an empty device ends the loop instead of stalling everyone who needs
        // the wait lock.
        while (port.in.size() < kInQueueBytes) {
            ssize_t n = ::read(port.hostFd, buffer, std::min(sizeof buffer, kInQueueBytes - port.in.size()));
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) port.in.push_back(buffer[i]);
        }
    }
}

// When the next byte can arrive without anyone doing anything.
uint64_t NextArrival(const SerialPort& port) {
    uint64_t next = kernel::kNoDeadline;
    if (!port.pending.empty()) next = port.pending.front().readyMs;
    if (port.feed && !port.feed->text.empty() && port.gps && port.gps->On()) {
        const NmeaFeed& feed = *port.feed;
        if (feed.loop || feed.emitted < feed.text.size()) {
            // The inverse of SyncPort's formula, rounded up. For the first byte at 4800 baud it
            // gives 14799 / 4800 = 3 ms, where SyncPort counts one byte; at 2 ms it would still
            // count none and the reader would wake for nothing.
            uint64_t at = feed.startMs + ((feed.emitted + 1) * 10000 + feed.baud - 1) / feed.baud;
            next = std::min(next, at);
        }
    }
    return next;
}

// Pipes and other non-tty paths are left as they are. Raw mode stops echo and newline translation
// from altering binary data, and sets 8 bits without parity; only the baud rate comes from the
// DCB.
void ApplyHostSettings(const SerialPort& port) {
    if (port.hostFd < 0 || !isatty(port.hostFd)) return;
    termios t{};
    if (tcgetattr(port.hostFd, &t) != 0) return;
    cfmakeraw(&t);
    speed_t speed = HostSpeed(port.dcb.BaudRate);
    // Setting B0 would ask the tty to hang up.
    if (speed != B0) cfsetspeed(&t, speed);
    tcsetattr(port.hostFd, TCSANOW, &t);
}

// The modem and GPS drivers are looked up once here, so SyncPort can test their power through
// atomics without taking the driver table's mutex under the wait lock.
SerialPort::SerialPort(std::shared_ptr<Driver> d) : driver(std::move(d)) {
    gsm = FindDriver(L"GPR1:");
    gps = FindDriver(L"GPS1:");
    dcb = DefaultDcb();
    hostPath = EnvironmentHostPath(driver->name);
}

std::shared_ptr<SerialPort> PortOf(const std::shared_ptr<Driver>& driver) {
    Ports& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    // Lookup and creation share one lock, so two threads get the same port. The constructor takes
    // the driver table's mutex inside this one; keep that order.
    auto& slot = p.byName[driver->name];
    if (!slot) slot = std::make_shared<SerialPort>(driver);
    return slot;
}

std::shared_ptr<SerialPort> PortNamed(const std::wstring& name, bool create) {
    auto driver = FindDriver(name);
    if (!driver && !create) return nullptr;
    if (!driver) driver = AddDriver(name, DriverKind::Serial);
    // An existing name of another kind, such as the module "GPR1:", yields null even with
    // `create`, because AddDriver returns the existing driver unchanged.
    if (driver->kind != DriverKind::Serial) return nullptr;
    return PortOf(driver);
}

// Takes the wait lock itself, so a caller must not already hold it.
bool BluetoothPeer(SerialPort& port, BT_ADDR& peer) {
    std::lock_guard<std::mutex> lock(kernel::WaitLock());
    peer = port.btPeer;
    return port.bluetooth;
}


bool OpenPort(SerialPort& port, uint64_t& session, DWORD& error) {
    std::unique_lock<std::mutex> lock(kernel::WaitLock());
    if (port.open) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (!port.hostPath.empty()) {
        port.hostFd = ::open(port.hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (port.hostFd < 0) {
            error = ERROR_FILE_NOT_FOUND;
            return false;
        }
        ApplyHostSettings(port);
    }
    SyncPort(port);  // what was sent while nobody listened is gone
    port.open = true;
    session = ++port.session;
    // SyncPort reads a host device even while the port is closed, so its stale bytes are cleared
    // here. The DCB and the timeouts are not reset by opening.
    port.in.clear();
    port.errors = 0;
    port.mask = 0;
    port.modemLine.clear();
    return true;
}

void ClosePort(SerialPort& port, uint64_t session) {
    kernel::ChangeState([&] {
        // A late or repeated close with an old session does nothing, so it cannot shut the port
        // under its next owner.
        if (!SessionOpen(port, session)) return;
        port.open = false;
        ++port.session;
        port.in.clear();
        port.pending.clear();
        if (port.hostFd >= 0) ::close(port.hostFd);
        port.hostFd = -1;
    });
}

BOOL ReadPort(SerialPort& port, uint64_t session, void* buffer, DWORD toRead, DWORD* read) {
    if (read) *read = 0;
    if (toRead && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BYTE* out = static_cast<BYTE*>(buffer);
    DWORD got = 0;
    std::unique_lock<std::mutex> lock(kernel::WaitLock());
    // The copy fixes this call's timeouts at its start; a later change affects the next read.
    const COMMTIMEOUTS t = port.timeouts;
    const uint64_t start = clock::NowMs();
    // An interval of MAXDWORD with both totals zero returns at once with whatever is queued, even
    // nothing.
    bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    // This combination returns as soon as any byte is there, and otherwise waits for the constant
    // alone.
    bool firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                     t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    uint64_t total = kernel::kNoDeadline;
    if (firstByte)
        total = start + t.ReadTotalTimeoutConstant;
    else if (!atOnce && (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant))
        total = start + uint64_t{t.ReadTotalTimeoutMultiplier} * toRead + t.ReadTotalTimeoutConstant;
    bool interval = !atOnce && !firstByte && t.ReadIntervalTimeout != 0;
    uint64_t lastByte = start;
    for (;;) {
        // WaitOnce takes the lock, so the port may have been closed or reopened during the wait;
        // each pass checks again and reports the bytes already taken.
        if (!SessionOpen(port, session)) {
            if (read) *read = got;
            lock.unlock();
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        SyncPort(port);
        if (!port.in.empty() && got < toRead) {
            while (!port.in.empty() && got < toRead) {
                out[got++] = port.in.front();
                port.in.pop_front();
            }
            lastByte = clock::NowMs();
        }
        uint64_t now = clock::NowMs();
        // A read of zero bytes ends here on the first pass. Running out of time is also a success,
        // with a short count.
        if (got == toRead || atOnce || (firstByte && got > 0)) break;
        if (now >= total) break;
        uint64_t wake = std::min(total, NextArrival(port));
        // The gap between bytes counts only after the first one; until then only the total timeout
        // can end the read.
        if (interval && got > 0) {
            uint64_t gap = lastByte + t.ReadIntervalTimeout;
            if (now >= gap) break;
            wake = std::min(wake, gap);
        }
        kernel::WaitOnce(lock, wake, port.hostFd >= 0);
    }
    if (read) *read = got;
    return TRUE;
}

BOOL WritePort(SerialPort& port, uint64_t session, const void* buffer, DWORD toWrite, DWORD* written) {
    if (written) *written = 0;
    if (toWrite && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD linkError = 0;
    BT_ADDR peer = 0;
    // Done before ChangeState because BluetoothPeer takes the wait lock, and the link check
    // belongs to another area, whose mutex must not be taken under that lock.
    if (BluetoothPeer(port, peer)) linkError = BluetoothLinkError(peer);
    const char* bytes = static_cast<const char*>(buffer);
    DWORD error = ERROR_SUCCESS;
    kernel::ChangeState([&] {
        if (!SessionOpen(port, session)) {
            error = ERROR_INVALID_HANDLE;
        } else if (linkError) {
            error = linkError;
        } else if (port.hostFd >= 0) {
            DWORD done = 0;
            // A write may be partial, so the loop continues from `done`. A full device gets up to
            // a second of real time to drain, and an interrupted call is retried.
            while (done < toWrite) {
                ssize_t n = ::write(port.hostFd, bytes + done, toWrite - done);
                if (n > 0) {
                    done += static_cast<DWORD>(n);
                } else if (n < 0 && errno == EAGAIN) {
                    pollfd p{port.hostFd, POLLOUT, 0};
                    if (poll(&p, 1, 1000) <= 0) break;
                } else if (n < 0 && errno != EINTR) {
                    break;
                }
            }
            // A failed host write still reports how many bytes went out.
            if (done < toWrite) error = ERROR_WRITE_FAULT;
            if (written) *written = done;
            return;
        } else if (port.driver->name == ModemPortName()) {
            ToModem(port, bytes, toWrite);
        } else {
            port.out.append(bytes, toWrite);
            // A further 100 bytes on a full buffer push out the oldest 100.
            if (port.out.size() > kOutKeptBytes) port.out.erase(0, port.out.size() - kOutKeptBytes);
        }
        if (error == ERROR_SUCCESS && written) *written = toWrite;
    });
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace oslayer::devices
