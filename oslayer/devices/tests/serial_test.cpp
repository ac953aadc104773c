// Serial ports as the device library and the printers use them: line
// settings, read time-outs on the virtual clock, port events, and the peers
// on the line (the modem, the NMEA feeder, a pipe, a pty).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "devices/tests/device_test_util.h"

using namespace devtest;
using oslayer::clock::Advance;
using oslayer::clock::NowMs;

namespace {

// The modem's command port settings of the device library.
constexpr COMMTIMEOUTS kModemTimeouts{100, 1, 100, 0, 0};
// The NMEA reader's.
constexpr COMMTIMEOUTS kNmeaTimeouts{100, 2, 500, 2, 100};
// MAXDWORD with zero totals makes a read return immediately with the bytes already received, even
// if there are none.
constexpr COMMTIMEOUTS kAtOnce{MAXDWORD, 0, 0, 0, 0};

const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

// Sends one signal query and returns whatever the port answers. The bracketed texts keep a failed
// open or write apart from a silent port, which gives an empty string.
std::string AskCsq(const wchar_t* port) {
    Handle h(OpenPort(port, CBR_115200, kModemTimeouts));
    if (!h.valid()) return "<no port>";
    SetupComm(h, 4096, 4096);
    if (!Write(h, "AT+CSQ\r")) return "<write failed>";
    Sleep(100);
    // Asks for more than a reply holds, so the read normally ends by its time-outs: 100 ms of
    // silence after the last byte, or the total limit.
    return Read(h, 128);
}

}  // namespace

TEST(DeviceSerial, TheModemAnswersCsqOnThePortOfItsModel) {
    ScaledClock fast(0.01);
    sim::SetModulePower(L"GPR1:", true);
    sim::SetGsmCsq(12);
    struct Row {
        DWORD model;
        const wchar_t* port;
    };
    for (Row row : {Row{0, L"VCA2:"}, Row{3, L"COM3:"}, Row{5, L"VCU2:"}}) {
        SCOPED_TRACE(row.model);
        sim::SetModemModel(row.model);
        std::string reply = AskCsq(row.port);
        EXPECT_NE(reply.find("+CSQ: 12,99\r\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("OK\r\n"), std::string::npos);
        // The other command ports stay silent.
        for (const wchar_t* other : {L"VCA2:", L"COM3:", L"VCU2:"}) {
            // The left side is a wstring, so this compares the text and not two pointers.
            if (std::wstring(other) != row.port) {
                EXPECT_EQ(AskCsq(other), "");
            }
        }
    }
    EXPECT_NE(sim::ModemReceived().find("AT+CSQ\r"), std::string::npos);
}

TEST(DeviceSerial, AModemWithoutPowerOrMutedLeavesTheReadToItsTimeOuts) {
    ScaledClock fast(0.01);
    EXPECT_EQ(AskCsq(L"VCA2:"), "") << "GSM is off";
    sim::SetModulePower(L"GPR1:", true);
    sim::SetModemSilent(true);
    Handle h(OpenPort(L"VCA2:", CBR_115200, kModemTimeouts));
    Write(h, "AT+CSQ\r");
    uint64_t start = NowMs();
    EXPECT_EQ(Read(h, 128), "");
    EXPECT_GE(NowMs() - start, 228u) << "1 ms per byte for 128 bytes plus 100 ms";
    // The port stays open across the change: the same handle gets an answer once the modem speaks
    // again.
    sim::SetModemSilent(false);

    // Replaces the whole reply, here with a form that has no space and no second value.
    sim::SetModemCsqReply("\r\n+CSQ:99\r\n");
    Write(h, "AT+CSQ\r");
    EXPECT_NE(Read(h, 128).find("+CSQ:99\r\n"), std::string::npos);
}

TEST(DeviceSerial, NmeaBytesArriveAtTheFeedersRate) {
    ManualClock manual;
    std::string text;
    while (text.size() < 2000) text += kGga;
    // The sentence is 72 bytes long and 28 copies make 2016, so the 480 bytes checked below are a
    // plain prefix of the text.
    sim::GpsFeedText(text, CBR_4800, false);
    sim::SetModulePower(L"GPS1:", true);
    Handle h(OpenPort(L"COM7:", CBR_4800, kNmeaTimeouts));
    ASSERT_TRUE(h.valid());
    SetCommMask(h, EV_RXCHAR | EV_ERR);
    Advance(1000);
    DWORD errors = 99;
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(h, &errors, &stat));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.cbInQue, 480u) << "10 bits a byte at 4800 baud";
    DWORD events = 0;
    // Bytes have already come in, so this returns at once. Error events are in the mask too, and
    // their absence shows that the rates match.
    EXPECT_TRUE(WaitCommEvent(h, &events, nullptr));
    EXPECT_EQ(events, (DWORD)EV_RXCHAR);
    // Asking for exactly the queued count lets the read finish without waiting for a time-out.
    std::string got = Read(h, stat.cbInQue);
    EXPECT_EQ(got, text.substr(0, 480));

    // Closed, the bytes of that time are lost.
    h.reset();
    Advance(1000);
    Handle again(OpenPort(L"COM7:", CBR_4800, kAtOnce));
    ClearCommError(again, &errors, &stat);
    EXPECT_EQ(stat.cbInQue, 0u);
    Advance(100);
    ClearCommError(again, &errors, &stat);
    // A tenth of a second at 480 bytes a second; nothing from the time before the reopening is
    // added.
    EXPECT_EQ(stat.cbInQue, 48u);

    // The GPS module off sends nothing.
    sim::SetModulePower(L"GPS1:", false);
    // The 48 bytes from before are cleared first, so a count of zero proves that nothing new came.
    PurgeComm(again, PURGE_RXCLEAR);
    Advance(1000);
    ClearCommError(again, &errors, &stat);
    EXPECT_EQ(stat.cbInQue, 0u);
}

TEST(DeviceSerial, AReaderAtTheWrongRateGetsNoiseUntilItSwitches) {
    ManualClock manual;
    sim::GpsFeedText(kGga, CBR_4800);
    sim::SetModulePower(L"GPS1:", true);
    Handle h(OpenPort(L"COM7:", CBR_9600, kAtOnce));
    Advance(2000);
    DWORD errors = 0;
    COMSTAT stat{};
    ClearCommError(h, &errors, &stat);
    EXPECT_TRUE(errors & CE_FRAME);
    std::string noise = Read(h, stat.cbInQue);
    // The feeder's rate sets the count, not the reader's: 2 seconds at 480 bytes each.
    EXPECT_EQ(noise.size(), 960u);
    // Without a dollar sign a parser finds no start of a sentence in the noise.
    EXPECT_EQ(noise.find('$'), std::string::npos);

    DCB dcb{};
    GetCommState(h, &dcb);
    dcb.BaudRate = CBR_4800;
    SetCommState(h, &dcb);
    // A second brings 480 bytes, several times the 72-byte sentence, so at least one whole
    // sentence is included wherever the feed stands. The earlier ClearCommError took the framing
    // error away, so a new one would show.
    Advance(1000);
    ClearCommError(h, &errors, &stat);
    EXPECT_EQ(errors, 0u);
    std::string clean = Read(h, stat.cbInQue);
    EXPECT_NE(clean.find("$GPGGA,092750.000"), std::string::npos);
    EXPECT_EQ(sim::SerialBaud(L"COM7:"), (DWORD)CBR_4800);
}

TEST(DeviceSerial, ReadTimeOutsRunOnTheVirtualClock) {
    ScaledClock fast(0.01);
    sim::AddSerialPort(L"COM1:");
    struct Row {
        COMMTIMEOUTS timeouts;
        DWORD wanted;
        uint64_t atLeastMs;
    };
    const Row rows[] = {
        {kAtOnce, 10, 0},
        {{MAXDWORD, MAXDWORD, 300, 0, 0}, 10, 300},  // waits for a first byte
        {{0, 2, 500, 0, 0}, 10, 520},                // multiplier x bytes + constant
        {{50, 0, 0, 0, 0}, 10, 0},                   // the interval starts with the first byte
    };
    for (const Row& row : rows) {
        Handle h(OpenPort(L"COM1:", CBR_9600, row.timeouts));
        ASSERT_TRUE(h.valid());
        uint64_t start = NowMs();
        // With only an interval set, a read on a silent line would never return, because the
        // interval does not run before the first byte. This row therefore skips the silent read
        // and is tested with data below.
        std::string got = row.timeouts.ReadIntervalTimeout == 50 ? "" : Read(h, row.wanted);
        EXPECT_EQ(got, "");
        EXPECT_GE(NowMs() - start, row.atLeastMs);
        if (row.timeouts.ReadIntervalTimeout == 50) {
            sim::SerialPeerSend(L"COM1:", "abc");
            start = NowMs();
            EXPECT_EQ(Read(h, row.wanted), "abc");
            // All three bytes are there at once, so the read lasts for the 50 ms of silence after
            // them.
            EXPECT_GE(NowMs() - start, 50u);
        }
    }
    // With no time-outs a read waits for the whole count.
    Handle h(OpenPort(L"COM1:", CBR_9600, COMMTIMEOUTS{}));
    std::string got;
    std::thread reader([&] { got = Read(h, 6); });
    sim::SerialPeerSend(L"COM1:", "abc");
    // The pause separates the two halves, so the reader has to hold on to the first until the rest
    // arrives.
    Sleep(200);
    sim::SerialPeerSend(L"COM1:", "def");
    reader.join();
    EXPECT_EQ(got, "abcdef");
}

TEST(DeviceSerial, BlockedCallsEndWhenTheMaskChangesOrTheHandleCloses) {
    sim::AddSerialPort(L"COM1:");
    Handle h(OpenPort(L"COM1:", CBR_9600, COMMTIMEOUTS{}));
    SetCommMask(h, EV_RXCHAR);
    std::atomic<int> waitResult{-1};
    DWORD events = 99;
    std::thread waiter([&] { waitResult = WaitCommEvent(h, &events, nullptr); });
    // Waits until the thread is really blocked, so the mask change interrupts a pending wait
    // instead of coming before it.
    ASSERT_TRUE(Eventually([] { return oslayer::kernel::BlockedWaits() >= 2; }));
    SetCommMask(h, 0);
    waiter.join();
    // A changed mask ends the wait as a success with no events, so a caller has to look at the
    // event bits and not just the result.
    EXPECT_EQ(waitResult, TRUE);
    EXPECT_EQ(events, 0u);

    HANDLE raw = h.h;
    // The handle is taken out of its wrapper because the test closes it itself while the read is
    // pending.
    h.h = INVALID_HANDLE_VALUE;
    std::atomic<int> readResult{-1};
    std::thread reader([&] {
        char b[4];
        DWORD read = 0;
        readResult = ReadFile(raw, b, sizeof b, &read, nullptr);
    });
    ASSERT_TRUE(Eventually([] { return oslayer::kernel::BlockedWaits() >= 2; }));
    CloseHandle(raw);
    reader.join();
    // The port has no time-outs and gets no data, so only the close can have ended this read.
    EXPECT_EQ(readResult, FALSE);
    // The port is free again.
    Handle again(OpenPort(L"COM1:", CBR_9600, kAtOnce));
    EXPECT_TRUE(again.valid());
}

TEST(DeviceSerial, APortHasOneOpenerAndAPipeToItsPeer) {
    sim::AddSerialPort(L"COM1:");
    Handle h(OpenPort(L"COM1:", CBR_19200, kAtOnce));
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(OpenPort(L"COM1:", CBR_19200, kAtOnce), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    Handle query(OpenDriver(L"COM1:", 0));
    EXPECT_TRUE(query.valid()) << "an opener without read or write access does not take the port";

    EXPECT_TRUE(Write(h, "\x1b@label"));
    EXPECT_EQ(sim::SerialPeerReceived(L"COM1:"), "\x1b@label");
    // Fetching what the peer received also empties it, so each check sees only new bytes.
    EXPECT_EQ(sim::SerialPeerReceived(L"COM1:"), "");
    sim::SerialPeerSend(L"COM1:", "ack");
    EXPECT_EQ(Read(h, 2), "ac");
    // One byte of the three is still waiting here, and the purge must remove it.
    PurgeComm(h, PURGE_RXCLEAR);
    EXPECT_EQ(Read(h, 10), "");
    EXPECT_EQ(sim::SerialBaud(L"COM1:"), (DWORD)CBR_19200);

    EXPECT_TRUE(EscapeCommFunction(h, SETDTR));
    EXPECT_TRUE(EscapeCommFunction(h, CLRRTS));
    // An unknown function code is refused rather than ignored.
    EXPECT_FALSE(EscapeCommFunction(h, 77));
    DCB bad{};
    bad.DCBlength = sizeof bad;
    bad.BaudRate = 9600;
    // Nine data bits are out of range, so the new settings are rejected.
    bad.ByteSize = 9;
    EXPECT_FALSE(SetCommState(h, &bad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    // The failing state also reaches a handle that was opened before it was set.
    sim::SetDriverState(L"COM1:", sim::DriverState::Failing);
    EXPECT_FALSE(Write(h, "x"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);
}

TEST(DeviceSerial, APortCanBeAPtyForAnOutsidePeer) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname may return a static buffer, so the name is copied.
    std::string slave = ptsname(master);
    // The variable is set before the port is added, so that the port can find its pty by name.
    setenv("TERMINAL_SERIAL_BTC1", slave.c_str(), 1);
    sim::AddSerialPort(L"BTC1:");

    // Two MAXDWORD values and a constant make a read return as soon as something has arrived, or
    // after 2 seconds with nothing.
    Handle h(OpenPort(L"BTC1:", CBR_115200, COMMTIMEOUTS{MAXDWORD, MAXDWORD, 2000, 0, 0}));
    ASSERT_TRUE(h.valid());
    ASSERT_EQ(write(master, "hello", 5), 5);
    std::string got;
    // Such a read may bring only part of the word, so the rest is asked for again, up to ten times
    // so that a dead line cannot hang the test.
    for (int i = 0; i < 10 && got.size() < 5; ++i) got += Read(h, 5 - static_cast<DWORD>(got.size()));
    EXPECT_EQ(got, "hello");

    EXPECT_TRUE(Write(h, "ESC"));
    char back[8] = {};
    pollfd p{master, POLLIN, 0};
    // The poll limits the wait to 2 seconds, so missing bytes fail the test instead of blocking
    // the read below.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_EQ(read(master, back, sizeof back), 3);
    EXPECT_STREQ(back, "ESC");
    // The port lets go of its end before the test closes the master.
    h.reset();
    close(master);
}
