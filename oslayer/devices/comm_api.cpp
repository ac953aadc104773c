// The serial-port calls on a port handle: line settings, time-outs, queues,
// events and errors; and the simulation's hands on the ports.
#include <utility>

#include "devices/device_handle.h"
#include "devices/serial.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::devices {

// The port behind a handle, for the comm calls; false with the last error.
bool PortCall(HANDLE h, std::shared_ptr<SerialPort>& port, uint64_t& session) {
    devicesim::Boot();
    auto device = LookupDevice(h);
    if (!device) return false;
    // The handle is a real device but has no serial port behind it, so it is as wrong for these
    // calls as an unknown handle.
    if (!device->Port()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!DeviceUsable(*device->GetDriver())) return false;
    port = device->Port();
    // The session marks this particular opening of the port; WaitCommEvent uses it to notice that
    // the port was closed while it slept.
    session = device->Session();
    return true;
}

}  // namespace oslayer::devices

using namespace oslayer::devices;
using oslayer::kernel::WaitLock;

namespace {

BOOL InvalidParameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The port behind the handle, or null with the last error.
std::shared_ptr<SerialPort> CallPort(HANDLE h) {
    std::shared_ptr<SerialPort> port;
    uint64_t session;
    return PortCall(h, port, session) ? port : nullptr;
}

// The Get and Set calls of one port setting, under the wait lock.
template <class T>
BOOL CopyOut(HANDLE h, T* out, T SerialPort::*setting) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    if (!out) return InvalidParameter();
    std::lock_guard<std::mutex> lock(WaitLock());
    *out = (*port).*setting;
    return TRUE;
}

// Stores the value unchecked, so it suits only settings where any value will do; SetCommState has
// ranges to enforce and goes its own way.
template <class T>
BOOL CopyIn(HANDLE h, const T* in, T SerialPort::*setting) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    if (!in) return InvalidParameter();
    std::lock_guard<std::mutex> lock(WaitLock());
    (*port).*setting = *in;
    return TRUE;
}

}  // namespace

BOOL GetCommState(HANDLE h, LPDCB dcb) { return CopyOut(h, dcb, &SerialPort::dcb); }

BOOL SetCommState(HANDLE h, LPDCB dcb) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    // Everything is checked before the port is touched, so a refused DCB leaves the old settings
    // whole. Five to eight data bits are accepted.
    if (!dcb || dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS)
        return InvalidParameter();
    oslayer::kernel::ChangeState([&] {
        SyncPort(*port);  // bytes already on the line arrived at the old rate
        port->dcb = *dcb;
        // The caller's length is not checked, so the true size is stored for GetCommState to
        // return.
        port->dcb.DCBlength = sizeof(DCB);
        port->setBaud = dcb->BaudRate;
        // Both the enable and the handshake modes raise the line; only disable lowers it. The same
        // holds for RTS below.
        port->dtr = dcb->fDtrControl != DTR_CONTROL_DISABLE;
        port->rts = dcb->fRtsControl != RTS_CONTROL_DISABLE;
        // Comes last so that the new settings are in the port when they are applied.
        ApplyHostSettings(*port);
    });
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) { return CopyOut(h, timeouts, &SerialPort::timeouts); }

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) { return CopyIn(h, timeouts, &SerialPort::timeouts); }

// The queue sizes are checked for zero and then dropped; they do not limit the port's queues.
BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue) {
    if (!CallPort(h)) return FALSE;
    if (inQueue == 0 || outQueue == 0) return InvalidParameter();
    return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    // An unknown bit fails the whole call before anything is cleared. Of the four known flags only
    // PURGE_RXCLEAR has an effect; the others succeed and do nothing.
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return InvalidParameter();
    oslayer::kernel::ChangeState([&] {
        if (flags & PURGE_RXCLEAR) {
            // Bytes due by now must be brought into the queue first, or they would turn up there
            // after the purge.
            SyncPort(*port);
            port->in.clear();
        }
    });
    return TRUE;
}

BOOL SetCommMask(HANDLE h, DWORD mask) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    oslayer::kernel::ChangeState([&] {
        port->mask = mask;
        // A counter is used because setting the same mask again must end the wait too, which
        // comparing masks would miss.
        ++port->maskGeneration;  // a pending WaitCommEvent returns
    });
    return TRUE;
}

BOOL GetCommMask(HANDLE h, LPDWORD mask) { return CopyOut(h, mask, &SerialPort::mask); }

// Blocks until a masked event is present, the mask is set again or the session ends, even when an
// OVERLAPPED is passed. A changed mask gives TRUE with no event bits, so callers must look at the
// events and not just the result.
BOOL WaitCommEvent(HANDLE h, LPDWORD events, LPOVERLAPPED overlapped) {
    (void)overlapped;
    std::shared_ptr<SerialPort> port;
    uint64_t session;
    if (!PortCall(h, port, session)) return FALSE;
    if (events) *events = 0;
    std::unique_lock<std::mutex> lock(WaitLock());
    if (port->mask == 0) {
        lock.unlock();
        return InvalidParameter();
    }
    // Taken under the same lock as the mask test, so a SetCommMask from here on is seen as a
    // change.
    const uint64_t generation = port->maskGeneration;
    for (;;) {
        // Tested on each round because the port can be closed while WaitOnce sleeps.
        if (!SessionOpen(*port, session)) {
            lock.unlock();
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (port->maskGeneration != generation) return TRUE;
        SyncPort(*port);
        DWORD happened = 0;
        // The test is on state, not on a new arrival: bytes left unread make the next wait return
        // at once, and an error keeps reporting until ClearCommError. With both in the mask and
        // both present, the result is the two bits together.
        if ((port->mask & EV_RXCHAR) && !port->in.empty()) happened |= EV_RXCHAR;
        if ((port->mask & EV_ERR) && port->errors) happened |= EV_ERR;
        if (happened) {
            if (events) *events = happened;
            return TRUE;
        }
        // Sleeps until something changes or the next byte is due. The last argument says whether a
        // host descriptor is open, since input there is not announced through ChangeState.
        oslayer::kernel::WaitOnce(lock, NextArrival(*port), port->hostFd >= 0);
    }
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    std::lock_guard<std::mutex> lock(WaitLock());
    // Brings in the bytes due by now, so that cbInQue matches what a read could take.
    SyncPort(*port);
    if (errors) *errors = port->errors;
    // The errors are cleared even if the caller passed no place to receive them.
    port->errors = 0;
    if (stat) {
        *stat = COMSTAT{};
        stat->cbInQue = static_cast<DWORD>(port->in.size());
    }
    return TRUE;
}

// Records the line states in the port and does no more. SETXON and SETXOFF are accepted without
// effect.
BOOL EscapeCommFunction(HANDLE h, DWORD function) {
    auto port = CallPort(h);
    if (!port) return FALSE;
    std::lock_guard<std::mutex> lock(WaitLock());
    switch (function) {
        case SETDTR: port->dtr = true; return TRUE;
        case CLRDTR: port->dtr = false; return TRUE;
        case SETRTS: port->rts = true; return TRUE;
        case CLRRTS: port->rts = false; return TRUE;
        case SETBREAK: port->breakOn = true; return TRUE;
        case CLRBREAK: port->breakOn = false; return TRUE;
        case SETXON:
        case SETXOFF: return TRUE;
        default: break;
    }
    return InvalidParameter();
}

namespace oslayer::devicesim {

void AddSerialPort(const std::wstring& name) {
    Boot();
    auto driver = AddDriver(name, DriverKind::Serial);
    driver->registered = true;
    PortOf(driver);
}

void SerialPeerSend(const std::wstring& name, const std::string& bytes) {
    Boot();
    auto port = PortNamed(name, true);
    if (!port) return;
    // The bytes go in as one change, so a waiting reader wakes to the complete message and not to
    // its first byte.
    oslayer::kernel::ChangeState([&] {
        for (char c : bytes) PushToTerminal(*port, static_cast<BYTE>(c));
    });
}

// Takes the output away as it returns it, so each call gives only what was written since the one
// before. An unknown port gives an empty string.
std::string SerialPeerReceived(const std::wstring& name) {
    auto port = PortNamed(name, false);
    if (!port) return "";
    std::lock_guard<std::mutex> lock(WaitLock());
    return std::exchange(port->out, std::string());
}

void AttachSerialHost(const std::wstring& name, const std::string& hostPath) {
    Boot();
    auto port = PortNamed(name, true);
    if (!port) return;
    std::lock_guard<std::mutex> lock(WaitLock());
    // Only the path is recorded here; nothing is opened.
    port->hostPath = hostPath;
}

DWORD SerialBaud(const std::wstring& name) {
    auto port = PortNamed(name, false);
    if (!port) return 0;
    std::lock_guard<std::mutex> lock(WaitLock());
    return port->setBaud;
}

// A new feed replaces the running one and starts from the beginning of its text, timed from now.
// An unknown port or a zero baud rate is ignored without an error.
void GpsFeedText(const std::string& nmea, DWORD baud, bool loop, const std::wstring& portName) {
    Boot();
    auto port = PortNamed(portName, true);
    if (!port || baud == 0) return;
    oslayer::kernel::ChangeState([&] {
        NmeaFeed feed;
        feed.text = nmea;
        feed.baud = baud;
        feed.loop = loop;
        feed.startMs = oslayer::clock::NowMs();
        port->feed = std::move(feed);
    });
}

void GpsFeedStop(const std::wstring& portName) {
    auto port = PortNamed(portName, false);
    if (!port) return;
    // Ends the feed but leaves bytes already in the input queue for the reader.
    oslayer::kernel::ChangeState([&] { port->feed.reset(); });
}

}  // namespace oslayer::devicesim
