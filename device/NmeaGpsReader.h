// NmeaGpsReader: the library's own GPS source on terminals without the GPS
// intermediate driver. A reader thread takes the receiver's bytes from its
// serial port into the NMEA parser; when no sentence comes through for a
// while it assumes the wrong line speed and switches between 9600 and 4800.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "NmeaParser.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"

namespace zrdevice {

class NmeaGpsReader {
public:
    // Results of Open besides 0 (success).
    enum OpenError {
        NoParser = -400,
        PortOpen = 1,
        PortGetSettings = 2,
        PortSetSettings = 3,
        PortTimeouts = 5,
        PortPurge = 6,
        PortWaitMask = 7,
        NoBuffer = 8,
        NoThread = 9,
    };

    static constexpr size_t kReceiveBytes = 4096;
    // Bytes without a single sentence that make the reader try the other speed.
    static constexpr size_t kNoSentenceBytes = 1024;

    NmeaGpsReader() = default;
    ~NmeaGpsReader();
    NmeaGpsReader(const NmeaGpsReader&) = delete;
    NmeaGpsReader& operator=(const NmeaGpsReader&) = delete;

    int Open();
    void Close();
    // The newest values no older than `maximumAgeMs`; false without a parser.
    bool Position(GPS_POSITION& position, DWORD maximumAgeMs);
    DWORD BaudRate() const { return m_baud; }

private:
    static DWORD ThreadMain(LPVOID self);
    void Run();
    // With m_portLock held.
    int OpenPortLocked();
    void ClosePortLocked();
    bool SwitchBaudRate();

    std::mutex m_portLock;  // the port handle, between Close and the reader's speed switch
    HANDLE m_port = INVALID_HANDLE_VALUE;
    int m_portNumber = 7;
    std::atomic<DWORD> m_baud{CBR_9600};
    std::atomic<bool> m_stop{false};
    HANDLE m_thread = nullptr;

    // The reader thread's own.
    std::vector<char> m_buffer;
    size_t m_length = 0;
    size_t m_noSentence = 0;

    std::mutex m_parserLock;  // the reader writes what the sampler reads
    std::unique_ptr<NmeaParser> m_parser;
};

}  // namespace zrdevice
