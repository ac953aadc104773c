// The printer's magnetic-stripe reader: setting, arming, a swipe, time-out
// and cancel, and the tracks handed out.
#include <gtest/gtest.h>

#include <cstring>

#include "CVLSDK.h"
#include "CvlPort.h"
#include "PluginHarness.h"
#include "oslayer/clock.h"
#include "testsupport/device_root.h"

using namespace printertest;
using cvl::CVLSDK;

namespace {

const std::string kTrack1 = "B6222600000000001^TOVRIK/TEST^2512101";
const std::string kTrack2 = "6222600000000001=25121010000012300000";
const std::string kTrack3 = "996222600000000001=1561560000000000000";

std::string DebugLog() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\CvlSDKDebugLog.txt")); }

// The device is declared after the port and so destroyed before it, which keeps the port in place
// for as long as the device exists.
struct Reader : ::testing::Test {
    // The reader's thread logs to a file per line; at a fifth of real speed
    // that costs little virtual time beside its 500 ms waits.
    Reader() { oslayer::clock::SetScale(0.2); }
    PipePort port;
    CVLSDK d;
    // Opens on a printer whose reader reports `setting`.
    void Open(char setting, const std::string& version = "_VER V1.23") {
        CvlTimeouts(port.handle());
        port.Answer(IdentifyAnswers("_QLM-V200", version));
        ASSERT_EQ(d.tovrikPrinterOpen(port.handle()), 0);
        // The explicit length and the separate one-character string keep the closing zero in the
        // answer; a plain C string would lose it.
        port.Answer(std::string("\x37\x80", 2) + setting + std::string(1, '\0'));
        ASSERT_EQ(d.MSRSettingCheck(), 0);
        ASSERT_EQ(d.readerSetting(), setting);
        port.Take();
    }
    // Runs after each test of this fixture, so no test may leave a complete track in the log.
    void TearDown() override {
        std::string log = DebugLog();
        for (const std::string& t : {kTrack1, kTrack2, kTrack3}) EXPECT_EQ(log.find(t), std::string::npos);
    }
};

TEST_F(Reader, ASwipeOfTracksTwoAndThree) {
    Open('7');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    EXPECT_EQ(d.cGetState(), cvl::kReaderArmed);
    // Four header bytes, the empty first track's separator, tracks 2 and 3.
    port.Answer("\x02" "E" "HHHH" "\x1c" + kTrack2 + "\x1c" + kTrack3 + "\x03\x0d\x0a");
    char t1[121] = {}, t2[121] = {}, t3[121] = {};
    EXPECT_EQ(d.cMSRReadTrack(t1, t2, t3), 0);
    EXPECT_STREQ(t1, "");
    EXPECT_EQ(std::string(t2), kTrack2);
    EXPECT_EQ(std::string(t3), kTrack3);
    // A finished swipe disarms the reader, but its tracks are kept: the full read below still gets
    // them.
    EXPECT_EQ(d.cGetState(), 0);
    char full[361] = {};
    EXPECT_EQ(d.cMSRReadFullTrack(full, sizeof full - 1), 0);
    // Each track is followed by a separator, the last one too. The empty first track therefore
    // shows as a leading 1C.
    EXPECT_EQ(std::string(full), "\x1c" + kTrack2 + "\x1c" + kTrack3 + "\x1c");
    EXPECT_EQ(d.cMSRReadFullTrack(full, sizeof full), -603);
    EXPECT_EQ(port.Take(), "");  // nothing is written while a card is read
}

TEST_F(Reader, AllThreeTracksWithLengths) {
    Open('A');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    // Arming with setting A sends a command, whereas with setting 7 it sends nothing.
    EXPECT_EQ(Hex(port.Take()), "1B 4D 42");
    port.Answer("\x02" "F" "HHHH" + kTrack1 + "\x1c" + kTrack2 + "\x1c" + kTrack3 + "\x03\x0a");
    char t1[120], t2[120], t3[120];
    // Each length goes in as the room offered and comes back as the number of characters copied.
    // Room for 10 cuts track 1 to its first 10, and 500 comes back as the length of track 3. The
    // buffers start out unset, so the strings are built from these lengths.
    int l1 = 10, l2 = 120, l3 = 500;
    EXPECT_EQ(d.cMSRReadTrackL(t1, &l1, t2, &l2, t3, &l3), 0);
    EXPECT_EQ(std::string(t1, static_cast<size_t>(l1)), kTrack1.substr(0, 10));
    EXPECT_EQ(std::string(t2, static_cast<size_t>(l2)), kTrack2);
    EXPECT_EQ(std::string(t3, static_cast<size_t>(l3)), kTrack3);
    wchar_t w2[120];
    // A length of 0 skips a track, and its buffer may then be null. The wide version reads the
    // same swipe a second time.
    int lw1 = 0, lw2 = 120, lw3 = 0;
    EXPECT_EQ(d.cMSRReadTrackL(nullptr, &lw1, w2, &lw2, nullptr, &lw3), 0);
    EXPECT_EQ(std::wstring(w2, static_cast<size_t>(lw2)), std::wstring(kTrack2.begin(), kTrack2.end()));
}

TEST_F(Reader, NoCardTimesOutAndCancelStopsTheThread) {
    Open('7');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    char t1[120], t2[120], t3[120];
    // A time-out does not disarm the reader: the cancel after it still succeeds and sends 04. Only
    // the second cancel finds nothing armed and gets -602.
    EXPECT_EQ(d.cMSRReadTrack(t1, t2, t3), -603);
    EXPECT_EQ(d.cMsrReadCancel(), 0);
    EXPECT_EQ(Hex(port.Take()), "04");
    EXPECT_EQ(d.cGetState(), 0);
    EXPECT_EQ(d.cMsrReadCancel(), -602);
    EXPECT_NE(DebugLog().find("CVL:MsrReadThread Event Set"), std::string::npos);
}

TEST_F(Reader, CancelEndsTheThreadOnAPortThatWaitsForWholeBlocks) {
    Open('7');
    // No time-outs at all: a read returns only with every byte asked for.
    COMMTIMEOUTS blocking{0, 0, 0, 0, 0};
    // Replaces the time-outs that Open has set and needed for its own queries. From here on a read
    // with too few bytes waits without end, and cancel has to get the thread out of it.
    SetCommTimeouts(port.handle(), &blocking);
    ASSERT_EQ(d.cMSRReadReady(), 0);
    port.Answer("\x02" "B");  // a swipe that stops after its read mode
    // Gives the reader's thread time to take the two bytes and block in its next read, the state
    // that cancel is tested against.
    Sleep(300);
    EXPECT_EQ(d.cMsrReadCancel(), 0);
    EXPECT_EQ(Hex(port.Take()), "04");
}

TEST_F(Reader, ACardFrameThatNeverEndsGivesNoCard) {
    Open('7');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    port.Answer("\x02" "B" "HHH" + kTrack2);  // no closing 0A
    // Track 2 starts out empty so that the last check can show that no part of the broken frame
    // was handed out.
    char t1[120], t2[120] = {}, t3[120];
    EXPECT_EQ(d.cMSRReadTrack(t1, t2, t3), -603);
    EXPECT_EQ(d.cMsrReadCancel(), 0);
    EXPECT_STREQ(t2, "");
}

TEST_F(Reader, SettingsThatCannotBeArmed) {
    // The setting itself is read without an error; it is arming that refuses it, and the state
    // stays at 0. Each round builds its own port and device, which are gone before the name is
    // used again.
    for (char setting : {'H', '8', '`'}) {
        SCOPED_TRACE(setting);
        PipePort other(L"BSP2:");
        CVLSDK device;
        CvlTimeouts(other.handle());
        other.Answer(IdentifyAnswers("_QLM-V200"));
        ASSERT_EQ(device.tovrikPrinterOpen(other.handle()), 0);
        other.Answer(std::string("\x37\x80", 2) + setting + std::string(1, '\0'));
        ASSERT_EQ(device.MSRSettingCheck(), 0);
        EXPECT_EQ(device.cMSRReadReady(), -107);
        EXPECT_EQ(device.cGetState(), 0);
    }
    PipePort wrong(L"BSP3:");
    CVLSDK device;
    CvlTimeouts(wrong.handle());
    wrong.Answer(IdentifyAnswers("_QLM-V200"));
    ASSERT_EQ(device.tovrikPrinterOpen(wrong.handle()), 0);
    // The second byte is 81 where a good answer has 80, so the reply is rejected whatever setting
    // it carries.
    wrong.Answer(Bytes("37 81 30 00"));
    EXPECT_EQ(device.MSRSettingCheck(), -301);
}

TEST_F(Reader, CancelByFirmware) {
    // Two neighbouring versions on either side of the change: 1.06 is cancelled with the single
    // byte 04, 1.07 with a three-byte command.
    const std::vector<std::pair<std::string, std::string>> cases = {{"_VER ABCDEF1.06", "04"},
                                                                     {"_VER ABCDEF1.07", "1B 4D 63"}};
    for (const auto& [version, bytes] : cases) {
        SCOPED_TRACE(version);
        PipePort other(L"BSP2:");
        CVLSDK device;
        CvlTimeouts(other.handle());
        other.Answer(IdentifyAnswers("_QLM-V200", version));
        ASSERT_EQ(device.tovrikPrinterOpen(other.handle()), 0);
        other.Answer(Bytes("37 80 37 00"));
        ASSERT_EQ(device.MSRSettingCheck(), 0);
        // Drops the opening queries. Arming with setting 7 writes nothing, so what is taken at the
        // end is the cancel command alone.
        other.Take();
        ASSERT_EQ(device.cMSRReadReady(), 0);
        EXPECT_EQ(device.cMsrReadCancel(), 0);
        EXPECT_EQ(Hex(other.Take()), bytes);
    }
}

TEST_F(Reader, EncryptedBlockIsHandedOutUnchanged) {
    Open('P');
    ASSERT_EQ(d.cMSRReadReady(), 0);
    std::string body(280, '\0');
    // Since 7 and 256 share no factor, the first 256 bytes run through each byte value once,
    // including zero, the separator and the frame ends. Any cutting or filtering of the block
    // would show.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + 1);
    port.Answer(std::string("\x01" "ab\x02\x05", 5) + body);
    // 5 header bytes and 280 of body make 285, and one more holds the closing zero. The comparison
    // goes by length because the block has zeros inside.
    char block[286] = {};
    EXPECT_EQ(d.cMSRReadTrack(block, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(block, 285), std::string("\x01" "ab\x02\x05", 5) + body);
    EXPECT_EQ(block[285], 0);
}

TEST_F(Reader, MultipleSentinelsPerTrack) {
    CvlTimeouts(port.handle());
    // A firmware above 20000 asks for the sentinel mode and each track's codes.
    port.Answer(IdentifyAnswers("_QLM-V200", "_X12.34"));
    ASSERT_EQ(d.tovrikPrinterOpen(port.handle()), 0);
    ASSERT_GT(d.firmware(), 20000);
    port.Take();
    // Builds a reply of fixed size: three header bytes, the start code, 1F, the end code, then
    // zeros up to 30 bytes.
    auto codes = [](const std::string& start, const std::string& end) {
        std::string a = std::string("\x37\x81\x00", 3) + start + "\x1f" + end;
        a.resize(30, '\0');
        return a;
    };
    // One call reads all five answers, so they are queued in the order of its queries: setting,
    // sentinel mode, then tracks 1 to 3.
    port.Answer(Bytes("37 80 41 00") + "7!x10xxxxx" + std::string(1, '\0') + codes("%", "?") + codes(";", "=") +
                codes("+", "!"));
    ASSERT_EQ(d.MSRSettingCheck(), 0);
    EXPECT_EQ(d.sentinelMode(), 2);
    EXPECT_EQ(Hex(port.Take()), "1B 4D 49 08 5E 45 02 00 04 08 08 4D 53 02 00 34 31 08 4D 53 02 00 34 32 "
                                "08 4D 53 02 00 34 33");
    ASSERT_EQ(d.cMSRReadReady(), 0);
    // Track 2 ends at the first =, so only the 16 digits before that sign are sent. Track 3 ends
    // at !, which makes the = inside it plain data and leaves a track of one character.
    port.Answer("%" + kTrack1 + "?;" + kTrack2.substr(0, 16) + "=+=!\r\n");
    char t1[120], t2[120], t3[120];
    int l1 = 120, l2 = 120, l3 = 120;
    // The refused call does not use up the swipe; the read with lengths right after it still gets
    // the tracks.
    EXPECT_EQ(d.cMSRReadTrack(t1, t2, t3), -602);  // not in this mode
    EXPECT_EQ(d.cMSRReadTrackL(t1, &l1, t2, &l2, t3, &l3), 0);
    EXPECT_EQ(std::string(t1, static_cast<size_t>(l1)), kTrack1);
    EXPECT_EQ(std::string(t2, static_cast<size_t>(l2)), kTrack2.substr(0, 16));
    EXPECT_EQ(l3, 1);
    EXPECT_EQ(t3[0], '=');
    EXPECT_EQ(d.cMsrReadCancel(), -602);  // handing out the tracks disarmed it
}

}  // namespace
