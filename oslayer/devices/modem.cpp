// The GSM modem on its command port: it echoes each command line and
// answers "AT+CSQ" with the signal quality the tests set.
#include <mutex>

#include "devices/serial.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"

namespace oslayer::devices {
namespace {

constexpr DWORD kModemReplyMs = 30;
constexpr size_t kKeptBytes = 64 * 1024;  // the terminal asks every few seconds for days

// The modem, guarded by the wait lock like the ports it answers on.
struct Modem {
    // Atomic because SetModemModel and ModemPortName use it without the wait lock that covers the
    // other fields.
    std::atomic<DWORD> model{0};
    int csq = 20;
    // When set, it replaces the whole answer after the echo, line breaks and final OK included.
    std::optional<std::string> csqReply;
    bool silent = false;
    std::string received;
};

Modem& M() {
    static auto* modem = new Modem;
    return *modem;
}

// Models 1 to 4 share one port and 5 has its own; any other number, the initial 0 among them, gets
// the last.
std::wstring PortForModel(DWORD model) {
    if (model >= 1 && model <= 4) return L"COM3:";
    if (model == 5) return L"VCU2:";
    return L"VCA2:";
}

// Queues the echo and answer as one reply due 30 ms from now. With csq at 20, "AT+CSQ" gives the
// echo, then "+CSQ: 20,99" and "OK". Other lines starting with "AT" get a plain OK, and the rest
// ERROR.
void ModemCommand(SerialPort& port, const std::string& line) {
    Modem& m = M();
    std::string reply = line + "\r";  // echo
    if (line == "AT+CSQ")
        reply += m.csqReply ? *m.csqReply : "\r\n+CSQ: " + std::to_string(m.csq) + ",99\r\n\r\nOK\r\n";
    else if (line.rfind("AT", 0) == 0)
        reply += "\r\nOK\r\n";
    else
        reply += "\r\nERROR\r\n";
    port.pending.push_back({clock::NowMs() + kModemReplyMs, reply});
}

}  // namespace

// The caller must hold the wait lock. A command may arrive in pieces: "AT+" and then "CSQ" with a
// carriage return make one command, because the unfinished line is kept in the port.
void ToModem(SerialPort& port, const char* bytes, DWORD count) {
    Modem& m = M();
    m.received.append(bytes, count);
    if (m.received.size() > kKeptBytes) m.received.erase(0, m.received.size() - kKeptBytes);
    // The bytes are recorded above even when the modem is silent or off, but they do not join a
    // command line.
    if (m.silent || !port.gsm || !port.gsm->On()) return;
    for (DWORD i = 0; i < count; ++i) {
        if (bytes[i] == '\r') {
            std::string line = port.modemLine;
            port.modemLine.clear();
            while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
            while (!line.empty() && (line.front() == ' ' || line.front() == '\n')) line.erase(0, 1);
            if (!line.empty()) ModemCommand(port, line);
        } else if (port.modemLine.size() < 512) {
            // Past 512 characters the rest is dropped up to the next carriage return, so input
            // without one cannot grow the line forever.
            port.modemLine += bytes[i];
        }
    }
}

std::wstring ModemPortName() { return PortForModel(M().model); }

}  // namespace oslayer::devices

using oslayer::kernel::WaitLock;
using namespace oslayer::devices;

namespace oslayer::devicesim {

void SetModemModel(DWORD model) {
    Boot();
    M().model = model;
    WriteRegistryDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule", model, false);
}

void SetGsmCsq(int csq) {
    Boot();
    std::lock_guard<std::mutex> lock(WaitLock());
    M().csq = csq;
}

// Passing no value brings back the answer built from the csq number.
void SetModemCsqReply(std::optional<std::string> reply) {
    Boot();
    std::lock_guard<std::mutex> lock(WaitLock());
    M().csqReply = std::move(reply);
}

void SetModemSilent(bool silent) {
    Boot();
    std::lock_guard<std::mutex> lock(WaitLock());
    M().silent = silent;
}

// Returns a copy and keeps the record, unlike SerialPeerReceived, so repeated calls see the same
// bytes again.
std::string ModemReceived() {
    std::lock_guard<std::mutex> lock(WaitLock());
    return M().received;
}

}  // namespace oslayer::devicesim
