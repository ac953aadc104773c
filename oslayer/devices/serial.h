// Inside the device simulation: serial ports. A port is an in-memory line
// to a peer: the test's pipe, the GSM modem, an NMEA feeder, a Bluetooth
// device, or a host device (a pty) named by a setting. Port state is guarded
// by the kernel's wait lock, so blocked reads wake on the virtual clock.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "devices/sim.h"
#include "oslayer/devices.h"

namespace oslayer::devices {

// An NMEA sender on the line: byte n leaves at start + n x 10 bits / baud.
struct NmeaFeed {
    std::string text;
    DWORD baud = CBR_4800;
    bool loop = true;
    uint64_t startMs = 0;
    uint64_t emitted = 0;
    uint32_t noise = 0x2545F491u;
};

struct PendingBytes {
    uint64_t readyMs;
    std::string bytes;
};

class SerialPort {
public:
    explicit SerialPort(std::shared_ptr<Driver> driver);

    const std::shared_ptr<Driver> driver;
    std::shared_ptr<Driver> gsm;  // the modem answers only while it is on
    std::shared_ptr<Driver> gps;  // the feeder sends only while it is on

    // Guarded by the wait lock.
    bool open = false;
    uint64_t session = 0;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    DWORD mask = 0;
    uint64_t maskGeneration = 0;
    DWORD errors = 0;
    bool dtr = false;
    bool rts = false;
    bool breakOn = false;
    DWORD setBaud = 0;
    std::deque<BYTE> in;  // toward the terminal
    std::string out;      // from the terminal, for the pipe's peer
    std::string modemLine;
    std::deque<PendingBytes> pending;
    std::optional<NmeaFeed> feed;
    std::string hostPath;
    int hostFd = -1;
    bool bluetooth = false;
    BT_ADDR btPeer = 0;
};

// The port of a serial driver (made on first use).
std::shared_ptr<SerialPort> PortOf(const std::shared_ptr<Driver>& driver);
// The port of that name; a new port (listed as present) with `create`.
std::shared_ptr<SerialPort> PortNamed(const std::wstring& name, bool create);

bool OpenPort(SerialPort& port, uint64_t& session, DWORD& error);
void ClosePort(SerialPort& port, uint64_t session);
BOOL ReadPort(SerialPort& port, uint64_t session, void* buffer, DWORD toRead, DWORD* read);
BOOL WritePort(SerialPort& port, uint64_t session, const void* buffer, DWORD toWrite, DWORD* written);

// With the wait lock held: the line brought up to now (feeder bytes, due
// modem replies, host bytes); one byte to the terminal; when a byte can
// next arrive on its own; whether a handle's session still holds the port;
// the line settings applied to a host tty; a write to the modem.
void SyncPort(SerialPort& port);
void PushToTerminal(SerialPort& port, BYTE b);
uint64_t NextArrival(const SerialPort& port);
bool SessionOpen(const SerialPort& port, uint64_t session);
void ApplyHostSettings(const SerialPort& port);
void ToModem(SerialPort& port, const char* bytes, DWORD count);

// The port behind a handle, for the comm calls; false with the last error.
bool PortCall(HANDLE h, std::shared_ptr<SerialPort>& port, uint64_t& session);

// The Bluetooth device a port is bound to; false for other ports.
bool BluetoothPeer(SerialPort& port, BT_ADDR& peer);

// The port the modem answers on for the "3GModule" model.
std::wstring ModemPortName();
// A Bluetooth device can carry data now (bluetooth.cpp): 0 or the error.
DWORD BluetoothLinkError(BT_ADDR address);

}  // namespace oslayer::devices
