/*
 * Reads a serial GPS receiver on a thread of its own and hands out the position parsed from it.
 * Open creates the parser, sets up the port and starts the thread; Run then waits for bytes, reads
 * them and feeds the parser until Close sets m_stop or a port call fails. m_portLock covers the
 * port handle and m_parserLock the parser, so Position can be called while the thread runs. Open
 * and Close share m_thread and the buffer without a lock, so they must not run at the same time.
 */
#include "NmeaGpsReader.h"

#include <algorithm>
#include <new>

#include "DeviceInternal.h"
#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/text.h"

namespace zrdevice {
namespace {

constexpr DWORD kSettleMs = 200;
constexpr DWORD kJoinMs = 1000;

// Terminals with a "COM1:" have the receiver on port 0.
int ReceiverPort() {
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, L"COM1:", &info);
    // The number goes into "COM%d:", so this means COM7:.
    if (search == INVALID_HANDLE_VALUE) return 7;
    FindClose(search);
    return 0;
}

}  // namespace

// The thread works on this object, so it must have ended before the members go.
NmeaGpsReader::~NmeaGpsReader() { Close(); }

// Returns 0 or an OpenError. A failure after the port was opened closes it again, so Open can
// simply be called once more.
int NmeaGpsReader::Open() {
    {
        std::lock_guard<std::mutex> lock(m_parserLock);
        // The parser is made once and survives Close, so its values stay readable until they grow
        // too old.
        if (!m_parser) {
            try {
                m_parser = std::make_unique<NmeaParser>();
            } catch (const std::bad_alloc&) {
                return NoParser;
            }
        }
    }
    // m_thread stays set even when Run has ended by itself, so Close must come before Open can
    // start a new thread.
    if (m_thread) return 0;  // already reading
    m_portNumber = ReceiverPort();
    // Cleared before the thread exists, because Run quits as soon as it sees the flag.
    m_stop = false;
    {
        std::lock_guard<std::mutex> lock(m_portLock);
        if (int error = OpenPortLocked()) return error;
    }
    try {
        m_buffer.assign(kReceiveBytes, 0);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(m_portLock);
        ClosePortLocked();
        return NoBuffer;
    }
    m_length = 0;
    m_noSentence = 0;
    m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!m_thread) {
        std::lock_guard<std::mutex> lock(m_portLock);
        ClosePortLocked();
        m_buffer = {};
        return NoThread;
    }
    return 0;
}

void NmeaGpsReader::Close() {
    // Set before the mask is changed, so the woken reader finds it. SwitchBaudRate tests it under
    // m_portLock and so opens no new port afterwards.
    m_stop = true;
    {
        // An empty mask wakes the reader out of its wait for the port.
        std::lock_guard<std::mutex> lock(m_portLock);
        if (m_port != INVALID_HANDLE_VALUE) SetCommMask(m_port, 0);
    }
    if (m_thread) {
        if (WaitForSingleObject(m_thread, kJoinMs) == WAIT_TIMEOUT) {
            Trace(L"NmeaGpsReader::Close: the reader thread is slow to end, still waiting\r\n");
            // There is no giving up here: the thread still uses this object and its buffer, which
            // are released below.
            WaitForSingleObject(m_thread, INFINITE);
        }
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_portLock);
        // Closed only after the thread has ended, since Run uses its copy of the handle outside
        // the lock.
        ClosePortLocked();
    }
    m_buffer = {};
    m_length = 0;
}

bool NmeaGpsReader::Position(GPS_POSITION& position, DWORD maximumAgeMs) {
    std::lock_guard<std::mutex> lock(m_parserLock);
    if (!m_parser) return false;
    m_parser->Position(position, maximumAgeMs);
    // True says only that a parser exists; dwValidFields in the position tells which values were
    // fresh enough.
    return true;
}

int NmeaGpsReader::OpenPortLocked() {
    const std::wstring name = oslayer::text::Format(L"COM%d:", m_portNumber);
    HANDLE port = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return PortOpen;
    Sleep(kSettleMs);
    int error = 0;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // A read may take 2 ms per byte plus 500 ms, so 64 bytes get at most 628 ms; a gap of 100 ms
    // between bytes ends it sooner.
    COMMTIMEOUTS timeouts{100, 2, 500, 2, 100};
    if (!GetCommState(port, &dcb)) {
        error = PortGetSettings;
    } else {
        dcb.BaudRate = m_baud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!SetCommState(port, &dcb))
            error = PortSetSettings;
        else if (!SetCommTimeouts(port, &timeouts))
            error = PortTimeouts;
        else if (!PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
            error = PortPurge;
        else if (!SetCommMask(port, EV_RXCHAR | EV_ERR))
            error = PortWaitMask;
    }
    if (error) {
        CloseHandle(port);
        return error;
    }
    // Set only when every step has worked; after an error m_port keeps its former value, and the
    // half-prepared handle is already closed.
    m_port = port;
    return 0;
}

void NmeaGpsReader::ClosePortLocked() {
    if (m_port == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
}

bool NmeaGpsReader::SwitchBaudRate() {
    std::lock_guard<std::mutex> lock(m_portLock);
    if (m_stop) return false;
    // The port is opened without sharing, so the old handle must go before the new open.
    ClosePortLocked();
    m_baud = m_baud == CBR_9600 ? CBR_4800 : CBR_9600;
    m_noSentence = 0;
    if (OpenPortLocked() != 0) {
        Trace(L"NmeaGpsReader: the port did not open again at the other speed\r\n");
        return false;
    }
    return true;
}

DWORD NmeaGpsReader::ThreadMain(LPVOID self) {
    static_cast<NmeaGpsReader*>(self)->Run();
    return 0;
}

void NmeaGpsReader::Run() {
    for (;;) {
        HANDLE port;
        {
            std::lock_guard<std::mutex> lock(m_portLock);
            if (m_stop || m_port == INVALID_HANDLE_VALUE) break;
            port = m_port;  // only this thread replaces it while it runs
        }
        DWORD events = 0;
        // Close wakes this wait by emptying the mask, hence the second look at m_stop.
        if (!WaitCommEvent(port, &events, nullptr) || m_stop) break;
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(port, &errors, &stat)) break;
        // An event may come without waiting bytes, for example for a line error, which
        // ClearCommError has just cleared.
        if (stat.cbInQue == 0) continue;
        const DWORD toRead = static_cast<DWORD>(std::min<size_t>(stat.cbInQue, m_buffer.size() - m_length));
        DWORD got = 0;
        if (!ReadFile(port, m_buffer.data() + m_length, toRead, &got, nullptr)) break;
        m_length += got;
        int accepted;
        {
            std::lock_guard<std::mutex> lock(m_parserLock);
            accepted = m_parser->Parse(m_buffer.data(), m_length);
        }
        m_length = 0;
        // One accepted sentence starts the count anew. Three reads of 400 bytes without any reach
        // 1200, which is over 1024, so the third one switches the speed.
        if (accepted > 0) {
            m_noSentence = 0;
        } else if ((m_noSentence += got) >= kNoSentenceBytes) {
            if (!SwitchBaudRate()) break;
        }
    }
}

}  // namespace zrdevice
