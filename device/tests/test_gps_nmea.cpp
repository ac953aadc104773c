// The NMEA parser: which sentences count, what they store, and how the byte
// stream from the receiver is cut into sentences.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "NmeaParser.h"
#include "oslayer/clock.h"

using zrdevice::NmeaParser;

namespace {

// "$" + body + "*hh\r\n" with the body's checksum.
std::string Nmea(const std::string& body) {
    // XOR of all bytes between the dollar sign and the star, neither of them included. Eight-bit
    // values stay below 256 under XOR, so the sum prints as exactly two hex digits.
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    // A star, two digits, a carriage return, a line feed and the closing zero take 6 of the 8
    // bytes.
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Reads back what the parser holds. The structure starts zeroed, so a field that is not filled in
// reads as 0. The default age of 900000 ms is 15 minutes, long enough that values fed a moment
// earlier do not drop out for their age.
GPS_POSITION PositionOf(const NmeaParser& parser, DWORD maximumAgeMs = 900000) {
    GPS_POSITION p{};
    parser.Position(p, maximumAgeMs);
    return p;
}

// The length goes along explicitly, so zero bytes inside the noise test's input do not end it
// early. The result is the number of sentences accepted in this call.
int Feed(NmeaParser& parser, const std::string& bytes) { return parser.Parse(bytes.data(), bytes.size()); }

// Masking with this and comparing with the mask itself demands both bits, while other valid fields
// may be set beside them.
constexpr DWORD kPosition = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

// Both sentences carry the same position, and their checksums are written out rather than computed
// by Nmea. The parser's sum is therefore also held against figures that do not come from this
// file's helper.
const char* const kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const char* const kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

}  // namespace

// Each row goes to a new parser, so no stored value or leftover byte can pass from one row to the
// next.
TEST(NmeaParser, OneSentence) {
    struct Row {
        const char* name;
        std::string bytes;
        // What Parse returns for the row. Acceptance and storage are separate: a GGA without a fix
        // and a void RMC or GLL give 1 here, yet leave the valid fields empty.
        int accepted;
        std::function<void(const GPS_POSITION&)> check;
    };
    // Expects no valid field at all, which is stricter than the position mask: a time or a speed
    // taken from a refused sentence would fail here too.
    auto nothing = [](const GPS_POSITION& p) { EXPECT_EQ(p.dwValidFields, 0u); };
    const std::vector<Row> rows = {
        {"GGA with a good checksum", kGga, 1,
         [](const GPS_POSITION& p) {
             EXPECT_EQ(p.dwValidFields & kPosition, kPosition);
             // The digits are degrees followed by minutes: 4807.038 is 48 degrees and 7.038
             // minutes, and 48 + 7.038 / 60 = 48.1173. Longitude has three degree digits, so
             // 01131.000 is 11 + 31 / 60.
             EXPECT_NEAR(p.dblLatitude, 48.1173, 1e-9);
             EXPECT_NEAR(p.dblLongitude, 11.5166666667, 1e-9);
             EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_GPS);
             EXPECT_FLOAT_EQ(p.flHorizontalDilutionOfPrecision, 0.9f);
             EXPECT_FLOAT_EQ(p.flAltitudeWRTSeaLevel, 545.4f);
             EXPECT_FLOAT_EQ(p.flAltitudeWRTEllipsoid, 46.9f);
         }},
        {"GGA with a bad checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n", 0,
         nothing},
        {"GGA without a checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n", 1,
         [](const GPS_POSITION& p) { EXPECT_EQ(p.dwValidFields & kPosition, kPosition); }},
        {"GGA without a fix counts but stores nothing",
         Nmea("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,"), 1, nothing},
        {"GGA in the southern and western hemispheres", Nmea("GPGGA,123519,3351.300,S,15112.600,W,1,08,0.9,10,M,,,,"), 1,
         [](const GPS_POSITION& p) {
             // South and west turn the sign after the conversion: 33 + 51.3 / 60 = 33.855 becomes
             // -33.855, and 151 + 12.6 / 60 = 151.21 becomes -151.21.
             EXPECT_NEAR(p.dblLatitude, -33.855, 1e-9);
             EXPECT_NEAR(p.dblLongitude, -151.21, 1e-9);
         }},
        {"GGA altitude in feet", Nmea("GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,1000,F,100,F,,"), 1,
         [](const GPS_POSITION& p) {
             // A unit of F is converted to metres at 0.3048 per foot, for both heights: 1000 gives
             // 304.8 and 100 gives 30.48.
             EXPECT_FLOAT_EQ(p.flAltitudeWRTSeaLevel, 304.8f);
             EXPECT_FLOAT_EQ(p.flAltitudeWRTEllipsoid, 30.48f);
             EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_DGPS);
         }},
        {"a coordinate without its hemisphere is no position", Nmea("GPGGA,123519,4807.038,,01131.000,E,1,08,,,,,,,"),
         1,
         [](const GPS_POSITION& p) {
             // Latitude and longitude are validated separately. The empty field after 4807.038
             // costs the latitude its bit, and the complete longitude keeps its own.
             EXPECT_EQ(p.dwValidFields & kPosition, GPS_VALID_LONGITUDE);
         }},
        {"RMC, checksum in lower case", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6a\r\n", 1,
         [](const GPS_POSITION& p) {
             // A failed ASSERT leaves this lambda, so the time fields are not compared when no
             // time was stored.
             ASSERT_TRUE(p.dwValidFields & GPS_VALID_UTC_TIME);
             EXPECT_EQ(p.stUTCTime.wYear, 2094);  // two-digit years are this century's
             EXPECT_EQ(p.stUTCTime.wMonth, 3);
             EXPECT_EQ(p.stUTCTime.wDay, 23);
             // The sentence carries no weekday, so it has to be worked out from the full date,
             // with Sunday as 0. The same day in 1994 was a Wednesday, so a wrong century would
             // show here as 3.
             EXPECT_EQ(p.stUTCTime.wDayOfWeek, 2);  // a Tuesday
             EXPECT_EQ(p.stUTCTime.wHour, 12);
             EXPECT_EQ(p.stUTCTime.wMinute, 35);
             EXPECT_EQ(p.stUTCTime.wSecond, 19);
             EXPECT_FLOAT_EQ(p.flSpeed, 22.4f);
             EXPECT_FLOAT_EQ(p.flHeading, 84.4f);
             // Westerly variation is negative, the same sign rule as for longitude.
             EXPECT_DOUBLE_EQ(p.dblMagneticVariation, -3.1);
         }},
        {"RMC void", Nmea("GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), 1, nothing},
        {"RMC whose date is not six digits", Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,23039,003.1,W"),
         0, nothing},
        {"RMC with an impossible date keeps the position", Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,,,310294,,"), 1,
         [](const GPS_POSITION& p) { EXPECT_EQ(p.dwValidFields, kPosition); }},
        {"GLL", Nmea("GPGLL,4916.45,N,12311.12,W,225444,A"), 1,
         [](const GPS_POSITION& p) {
             // 49 + 16.45 / 60 and 123 + 11.12 / 60. The expected longitude is rounded to eight
             // decimals and is about 3e-9 off, hence a wider tolerance than in the GGA rows.
             EXPECT_NEAR(p.dblLatitude, 49.274166667, 1e-8);
             EXPECT_NEAR(p.dblLongitude, -123.18533333, 1e-8);
         }},
        {"GLL void", Nmea("GPGLL,4916.45,N,12311.12,W,225444,V"), 1, nothing},
        {"GSA", Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), 1,
         [](const GPS_POSITION& p) {
             // Five of the twelve satellite slots are filled: 4, 5, 9, 12 and 24. Empty slots do
             // not count.
             EXPECT_EQ(p.dwSatelliteCount, 5u);
             EXPECT_EQ(p.rgdwSatellitesUsedPRNs[0], 4u);
             // Numbers stay in the slot they came in. The third slot is empty and 9 stands in the
             // fourth, so index 3 holds 9; a closed-up list would have 12 there.
             EXPECT_EQ(p.rgdwSatellitesUsedPRNs[3], 9u);
             EXPECT_EQ(p.FixType, GPS_FIX_3D);
             EXPECT_EQ(p.SelectionType, GPS_FIX_SELECTION_AUTO);
             EXPECT_FLOAT_EQ(p.flPositionDilutionOfPrecision, 2.5f);
             EXPECT_FLOAT_EQ(p.flVerticalDilutionOfPrecision, 2.1f);
         }},
        {"another talker", Nmea("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0, nothing},
        {"a type that is not read", Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), 0, nothing},
        {"a number with a letter in it", Nmea("GPGGA,123519,48a7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0,
         nothing},
        {"a time with a fraction", Nmea("GPGGA,123519.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 1,
         [](const GPS_POSITION& p) { EXPECT_EQ(p.dwValidFields & kPosition, kPosition); }},
        {"a number too long for an int", Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,0000000008,0.9,,,,,,"), 0,
         nothing},
        {"no comma after the type", Nmea("GPGGAX123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 0,
         nothing},
        {"a carriage return without its line feed", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,,,\rX\n", 0,
         nothing},
        {"too short", "$GPGGA\r\n", 0, nothing},
        {"no sentence at all", "GPGGA,123519,4807.038,N,01131.000,E\r\n", 0, nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NmeaParser parser;
        EXPECT_EQ(Feed(parser, row.bytes), row.accepted);
        // Runs even when the count was wrong, so one failing row shows both the count and the
        // stored values.
        row.check(PositionOf(parser));
    }
}

TEST(NmeaParser, ASentenceSplitAcrossReadsCountsWhenItsLineFeedArrives) {
    const std::string gga = kGga;
    // Index of the carriage return, the second byte from the end.
    const size_t cr = gga.size() - 2;
    NmeaParser parser;
    // The cut falls inside the time field, after "$GPGGA,1235".
    EXPECT_EQ(Feed(parser, gga.substr(0, 11)), 0);
    EXPECT_EQ(Feed(parser, gga.substr(11, cr + 1 - 11)), 0);  // up to the carriage return
    // All the text and its checksum have arrived by now, but nothing may be stored before the line
    // feed.
    EXPECT_EQ(PositionOf(parser).dwValidFields, 0u);
    EXPECT_EQ(Feed(parser, "\n"), 1);
    EXPECT_EQ(PositionOf(parser).dwValidFields & kPosition, kPosition);
    // An accepted sentence must leave the buffer whole, its line end included.
    EXPECT_EQ(parser.Buffered(), 0u);
}

TEST(NmeaParser, SeveralSentencesInOneReadAndTheRestKeptForTheNext) {
    const std::string rmc = kRmc;
    NmeaParser parser;
    // Two complete sentences count at once. The 20 bytes of the third, dollar sign included, must
    // wait in the buffer.
    EXPECT_EQ(Feed(parser, std::string(kGga) + rmc + rmc.substr(0, 20)), 2);
    EXPECT_EQ(parser.Buffered(), 20u);
    EXPECT_EQ(Feed(parser, rmc.substr(20)), 1);
}

TEST(NmeaParser, ANewDollarSignDropsASentenceCutShort) {
    NmeaParser parser;
    // The stump has no line end, so the dollar sign of the RMC has to restart collection.
    // Otherwise both would run together into one bad sentence and the count would be 0.
    EXPECT_EQ(Feed(parser, "$GPGGA,1235" + std::string(kRmc)), 1);
    // Speed comes from the RMC; a GGA has no such field. This shows which of the two was accepted.
    EXPECT_TRUE(PositionOf(parser).dwValidFields & GPS_VALID_SPEED);
}

TEST(NmeaParser, NoiseIsCutDownToOneSentenceLengthAndLeavesTheStreamUsable) {
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run, so a
        // failure can be repeated.
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 16);
        // Without a line end no sentence can be completed, which makes the expected count of 0
        // certain whatever else the bytes spell.
        noise += c == '\r' || c == '\n' ? 'x' : c;  // '$' may come, a line end never
    }
    NmeaParser parser;
    EXPECT_EQ(Feed(parser, noise), 0);
    EXPECT_LE(parser.Buffered(), NmeaParser::kMaxSentence);
    // Whatever part of the noise is still buffered, the dollar sign of a good sentence must start
    // afresh.
    EXPECT_EQ(Feed(parser, kGga), 1);
}

TEST(NmeaParser, SatellitesInViewNeedTheWholeGroupInOrder) {
    // The leading fields are the number of messages, this message's number and the satellites in
    // view. Groups of number, elevation, azimuth and signal-to-noise follow, at most four to a
    // message: 4 + 4 + 3 = 11.
    const std::string one = Nmea("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    const std::string two = Nmea("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00");
    const std::string three = Nmea("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,");
    const DWORD inView = GPS_VALID_SATELLITES_IN_VIEW;

    NmeaParser parser;
    EXPECT_EQ(Feed(parser, one), 1);
    // The gap refuses this message and also closes the group. Message 2 therefore comes too late
    // afterwards and is refused as well.
    EXPECT_EQ(Feed(parser, three), 0) << "message 2 is missing";
    EXPECT_EQ(PositionOf(parser).dwValidFields & inView, 0u);
    EXPECT_EQ(Feed(parser, two), 0) << "no group is open any more";

    // Message 1 opens a new group, so the failed attempt before it does no lasting harm.
    EXPECT_EQ(Feed(parser, one + two + three), 3);
    GPS_POSITION p = PositionOf(parser);
    ASSERT_TRUE(p.dwValidFields & inView);
    EXPECT_EQ(p.dwSatellitesInView, 11u);
    const DWORD prns[] = {3, 4, 6, 13, 14, 16, 18, 19, 22, 24, 27};
    for (size_t i = 0; i < std::size(prns); ++i) EXPECT_EQ(p.rgdwSatellitesInViewPRNs[i], prns[i]) << i;
    // Indexes run on across the messages: 5 is the second satellite of message 2 (16,57,208,39),
    // and 8 is the first of message 3 (22,42,067,42).
    EXPECT_EQ(p.rgdwSatellitesInViewSignalToNoiseRatio[5], 39u);
    EXPECT_EQ(p.rgdwSatellitesInViewAzimuth[8], 67u);
    EXPECT_EQ(p.rgdwSatellitesInViewSignalToNoiseRatio[10], 0u) << "signal-to-noise may be left out";

    // Two messages hold at most 2 x 4 = 8 satellites, but 9 are announced, so the group is refused
    // at its first message.
    EXPECT_EQ(Feed(parser, Nmea("GPGSV,2,1,09,03,03,111,00")), 0) << "more satellites than two messages carry";
}

TEST(NmeaParser, ValuesOlderThanTheMaximumAgeAreLeftOut) {
    // With the manual clock, ages come from the Advance calls alone and not from how fast the
    // machine runs.
    oslayer::clock::SetManual(true);
    NmeaParser parser;
    Feed(parser, kGga);
    oslayer::clock::Advance(1500);
    Feed(parser, kRmc);  // a newer speed, the position again
    oslayer::clock::Advance(500);
    // The clock now stands 2000 ms after the GGA and 500 ms after the RMC. At a limit of 1000 ms
    // the altitude, which only the GGA gave, is too old, while the RMC has renewed the position.
    GPS_POSITION p = PositionOf(parser, 1000);
    EXPECT_EQ(p.dwValidFields & (kPosition | GPS_VALID_SPEED | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL),
              kPosition | GPS_VALID_SPEED);
    EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_UNKNOWN) << "the fix quality is stale too";
    // At a limit of 0 even the values that are 500 ms old drop out.
    EXPECT_EQ(PositionOf(parser, 0).dwValidFields, 0u);
    // The clock is shared by the whole process, so it has to run by itself again for later tests.
    oslayer::clock::SetManual(false);
}
