// GPS through the exports: the NMEA reader on the receiver's serial line,
// the GPS intermediate driver on model "7100", opening and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/debug.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"

namespace sim = oslayer::devicesim;

namespace {

// Opening waits 3 s and the sampler runs every 5 s: a hundred times faster here.
struct FastClock {
    FastClock() { oslayer::clock::SetScale(0.01); }
    ~FastClock() {
        // Closing comes before the clock is restored, so its waits run fast too. It runs after
        // every test, including those that closed GPS themselves or never got it open, so CloseGPS
        // has to bear being called again.
        CloseGPS();
        oslayer::clock::SetScale(1.0);
    }
};

// The deadline is 20 s of real time, since steady_clock knows nothing of the scaled clock. The
// condition is tried at least once and then about every 2 ms, so one with side effects repeats
// them on each try.
bool Eventually(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Coord {
    int result = -1;
    std::wstring longitude, latitude, error;
};

Coord Read() {
    // The buffers start out zeroed, so a text that the call leaves alone reads as empty.
    wchar_t longitude[32] = {}, latitude[32] = {}, error[32] = {};
    Coord c;
    // Not a pure query: when GPS is closed, this call also tries to open it.
    c.result = GetGpsCoord(longitude, latitude, error);
    c.longitude = longitude;
    c.latitude = latitude;
    c.error = error;
    return c;
}

bool HasFix(const wchar_t* longitude, const wchar_t* latitude) {
    Coord c = Read();
    return c.result == 1 && c.longitude == longitude && c.latitude == latitude;
}

// 22.543096 N, 114.057866 E.
std::string Sentences() {
    // NMEA writes degrees and minutes together: 2232.5858 is 22 degrees and 32.5858 minutes, and
    // 32.5858 / 60 = 0.5430966..., so 22.543096 is expected. The digits after the sixth are cut
    // off; rounding would give 22.543097.
    return "$GPRMC,081836,A,2232.5858,N,11403.4720,E,000.0,360.0,130998,011.3,E*79\r\n"
           "$GPGGA,081836,2232.5858,N,11403.4720,E,1,05,1.5,280.2,M,-34.0,M,,*62\r\n";
}

}  // namespace

TEST(Gps, TheReaderDecodesTheReceiverOnItsSerialLine) {
    FastClock fast;
    sim::GpsFeedText(Sentences(), CBR_9600);
    wchar_t error[16] = {};
    EXPECT_EQ(OpenGPS(error), 1);
    EXPECT_TRUE(sim::ModulePower(L"GPS1:"));
    EXPECT_TRUE(Eventually([] { return HasFix(L"114.057866", L"22.543096"); }));
    // The speed the reader starts with suits this receiver and must not have changed.
    EXPECT_EQ(sim::SerialBaud(L"COM7:"), CBR_9600);
    EXPECT_EQ(IsGpsAlive(), 1);

    EXPECT_EQ(CloseGPS(), 1);
    EXPECT_FALSE(sim::ModulePower(L"GPS1:"));
}

TEST(Gps, NoiseAtTheWrongSpeedSwitchesTheReaderTo4800) {
    FastClock fast;
    sim::GpsFeedText(Sentences(), CBR_4800);
    ASSERT_EQ(OpenGPS(nullptr), 1);
    // The speed is awaited first, so a failure shows whether the switch or the decoding went
    // wrong. The null passed to OpenGPS also shows that the error text is optional.
    EXPECT_TRUE(Eventually([] { return sim::SerialBaud(L"COM7:") == CBR_4800; }));
    EXPECT_TRUE(Eventually([] { return HasFix(L"114.057866", L"22.543096"); }));
}

TEST(Gps, SentencesThatFailTheirChecksumGiveNoPosition) {
    FastClock fast;
    std::string bad = Sentences();
    // Only the checksums are altered, each by one, so nothing else can be the reason for refusing
    // the sentences.
    bad.replace(bad.find("*79"), 3, "*78");
    bad.replace(bad.find("*62"), 3, "*63");
    sim::GpsFeedText(bad, CBR_9600);
    ASSERT_EQ(OpenGPS(nullptr), 1);
    // Long enough for several sampler steps and for a speed switch.
    oslayer::clock::SetScale(0.001);
    // A position that must not appear cannot be polled for, so this waits a fixed time: 60 s on
    // the scaled clock, twelve sampler periods of 5 s.
    Sleep(60000);
    Coord c = Read();
    EXPECT_EQ(c.result, 0);
    // "01" means open but without a position, while "02" is the answer when GPS was closed. The
    // longitude is still filled in, as zero.
    EXPECT_EQ(c.error, L"01");
    EXPECT_EQ(c.longitude, L"0.000000");
}

TEST(Gps, TheIntermediateDriverIsTheSourceOnModel7100) {
    FastClock fast;
    // The model is set before opening, because OpenGPS is where the source has to be chosen.
    sim::SetPlatformType(L"7100");
    sim::SetGpsDriverFix(22.5430964, 114.0578664);
    ASSERT_EQ(OpenGPS(nullptr), 1);
    EXPECT_TRUE(Eventually([] {
        sim::SetGpsDriverFix(22.5430964, 114.0578664);  // keeps the fix young
        return HasFix(L"114.057866", L"22.543096");
    }));

    // A fix on the equator is no fix: the mean goes.
    EXPECT_TRUE(Eventually([] {
        // Repeated on each try, so the sampler keeps seeing a fresh fix that is unusable and not
        // merely one grown old.
        sim::SetGpsDriverFix(0.0, 114.0578664);
        Coord c = Read();
        return c.result == 0 && c.error == L"01";
    }));
    EXPECT_TRUE(Eventually([] {
        sim::SetGpsDriverFix(22.5430964, 114.0578664);
        return HasFix(L"114.057866", L"22.543096");
    })) << "the same place counts again after the gap";
}

TEST(Gps, ACoordinateWhileClosedSaysSoAndOpens) {
    FastClock fast;
    sim::GpsFeedText(Sentences(), CBR_9600);
    // There is no OpenGPS before this. The first call reports the closed state and yields no
    // position, even though it opens GPS itself; later calls find the fix.
    Coord c = Read();
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, L"02");
    EXPECT_TRUE(sim::ModulePower(L"GPS1:")) << "the call opened GPS";
    EXPECT_TRUE(Eventually([] { return HasFix(L"114.057866", L"22.543096"); }));
}

TEST(Gps, OpeningFailsWithTheSystemErrorInHexadecimal) {
    FastClock fast;
    sim::SetPlatformType(L"7100");
    sim::SetDriverState(L"GPSID", sim::DriverState::Absent);
    wchar_t error[16] = {};
    EXPECT_EQ(OpenGPS(error), 0);
    // 1062 is 4 * 256 + 38, hence 426 in hexadecimal, written without a prefix.
    EXPECT_STREQ(error, L"426");  // ERROR_SERVICE_NOT_ACTIVE

    Coord c = Read();
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, L"426") << "the new attempt's error replaces \"02\"";
}

TEST(Gps, WithoutTheReceiverPortOpeningFails) {
    FastClock fast;
    sim::SetDriverState(L"COM7:", sim::DriverState::Absent);
    wchar_t error[16] = {};
    EXPECT_EQ(OpenGPS(error), 0);
    // Only the presence of an error text is required, not a particular code.
    EXPECT_STRNE(error, L"");
    // Closing after a failed opening still gives 1, and the receiver must be left without power.
    EXPECT_EQ(CloseGPS(), 1);
    EXPECT_FALSE(sim::ModulePower(L"GPS1:"));
}

TEST(Gps, ClosingEndsTheThreadsAtOnce) {
    FastClock fast;
    sim::GpsFeedText(Sentences(), CBR_9600);
    ASSERT_EQ(OpenGPS(nullptr), 1);
    oslayer::debug::ClearTrace();
    // A slower clock, so that the bound on the join means something on a busy machine.
    oslayer::clock::SetScale(0.1);
    EXPECT_EQ(CloseGPS(), 1);
    oslayer::clock::SetScale(0.01);
    // A thread that outlasts the wait for it is recognised by its trace line, which is why the
    // trace was cleared just before closing.
    for (const std::wstring& line : oslayer::debug::Trace()) EXPECT_EQ(line.find(L"slow to end"), std::wstring::npos);
    // Opening again works on the same port.
    ASSERT_EQ(OpenGPS(nullptr), 1);
    EXPECT_TRUE(Eventually([] { return HasFix(L"114.057866", L"22.543096"); }));
}
