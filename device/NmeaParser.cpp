/*
 * Turns the receiver's raw bytes into the newest known GPS values and copies those that are fresh
 * enough into a GPS_POSITION. Parse collects chunks in m_line and cuts out sentences, Sentence
 * checks and splits them, and one method for each supported type reads the fields and stores the
 * values. Every stored value has its own time, which Position compares with the caller's maximum
 * age. A GSV group spans several sentences and is gathered in m_gsv until complete. Parse and
 * Position take no lock themselves; NmeaGpsReader holds m_parserLock around both.
 */
#include "NmeaParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace zrdevice {
namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr size_t kInitialLineRoom = 1024;
constexpr int kMaxIntegerDigits = 9;  // fits an int
constexpr int kMaxGsvMessages = 9;
// Nine messages of four satellites each.
constexpr int kMaxInView = 36;
constexpr int kSatellitesPerGsv = 4;
// Three messages of four satellites fill the twelve places of a GPS_POSITION.
constexpr int kGsvMessagesWithSatellites = 3;

// Absent leaves the stored value as it was, while Bad makes the whole sentence be refused.
enum class Field { Absent, Present, Bad };

// An index past the end reads as an empty field, so a sentence with fewer fields needs no check of
// its own.
std::string_view At(const std::vector<std::string_view>& f, size_t i) { return i < f.size() ? f[i] : std::string_view(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A decimal number, consumed whole: optional sign, digits, optional point.
bool Decimal(std::string_view text, double& value) {
    size_t i = 0;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a plus.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    int digits = 0;
    bool point = false;
    // This check comes before from_chars, which by itself would also take exponents and words such
    // as "inf".
    for (size_t j = i; j < text.size(); ++j) {
        if (IsDigit(text[j]))
            ++digits;
        else if (text[j] == '.' && !point)
            point = true;
        else
            return false;
    }
    // Refuses a sign or a point standing alone.
    if (digits == 0) return false;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data() + i, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return false;
    if (negative) value = -value;
    return true;
}

// Digits only; with `fraction` a time may carry ".ss" after them.
bool Integer(std::string_view text, long& value, bool fraction = false) {
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    // Nine digits reach at most 999999999, so the sum below cannot overflow a 32-bit long.
    if (digits == 0 || digits > kMaxIntegerDigits) return false;
    if (digits < text.size()) {
        if (!fraction || text[digits] != '.') return false;
        for (size_t j = digits + 1; j < text.size(); ++j)
            if (!IsDigit(text[j])) return false;
    }
    // The fraction is checked but dropped: "123519.25" gives 123519.
    value = 0;
    for (size_t j = 0; j < digits; ++j) value = value * 10 + (text[j] - '0');
    return true;
}

Field DecimalField(const std::vector<std::string_view>& f, size_t i, double& value) {
    std::string_view t = At(f, i);
    if (t.empty()) return Field::Absent;
    return Decimal(t, value) ? Field::Present : Field::Bad;
}

Field IntegerField(const std::vector<std::string_view>& f, size_t i, long& value, bool fraction = false) {
    std::string_view t = At(f, i);
    if (t.empty()) return Field::Absent;
    return Integer(t, value, fraction) ? Field::Present : Field::Bad;
}

// ddmm.mmmm or dddmm.mmmm with its hemisphere letter in the next field.
// Without the letter the value is not a position: it counts as absent.
Field Coordinate(const std::vector<std::string_view>& f, size_t i, char positive, char negative, double& degrees) {
    double raw = 0;
    Field number = DecimalField(f, i, raw);
    if (number != Field::Present) return number;
    std::string_view hemisphere = At(f, i + 1);
    if (hemisphere.empty()) return Field::Absent;
    if (hemisphere.size() != 1 || (hemisphere[0] != positive && hemisphere[0] != negative)) return Field::Bad;
    // The hundreds are degrees and the rest is minutes. 4807.038 becomes 48.07038; the part after
    // the point, 0.07038, times 100/60 (that is 5/3) is 0.1173, so the result is 48.1173 degrees.
    double value = raw * 0.01;
    double whole = std::trunc(value);
    degrees = whole + (value - whole) * 5.0 / 3.0;
    // South and west count as negative.
    if (hemisphere[0] == negative) degrees = -degrees;
    return Field::Present;
}

// A date of exactly six digits, ddmmyy.
Field DateField(const std::vector<std::string_view>& f, size_t i, long& day, long& month, long& year) {
    std::string_view t = At(f, i);
    if (t.empty()) return Field::Absent;
    long value = 0;
    if (t.size() != 6 || !Integer(t, value)) return Field::Bad;
    // "150624" gives day 15, month 1506 % 100 = 6 and year 2024. Ranges are not checked here; the
    // conversion in Rmc refuses impossible dates.
    day = value / 10000;
    month = value / 100 % 100;
    year = value % 100 + 2000;
    return Field::Present;
}

// Gives the zero character for an empty or longer field, so comparisons with a letter fail without
// a length check.
char Letter(std::string_view field) { return field.size() == 1 ? field[0] : '\0'; }

// Whatever is not "1" or "2" comes out as unknown, which Gga takes as no fix.
GPS_FIX_QUALITY Quality(std::string_view field) {
    switch (Letter(field)) {
        case '1': return GPS_FIX_QUALITY_GPS;
        case '2': return GPS_FIX_QUALITY_DGPS;
        default: return GPS_FIX_QUALITY_UNKNOWN;
    }
}

// Only a plain "V" counts as void; a sentence with an empty status is still used.
bool Void(std::string_view status) { return Letter(status) == 'V'; }

float Metres(double value, std::string_view unit) {
    // Only the unit "F" is converted, so 100 feet become 30.48; an empty or other unit is taken as
    // metres.
    return static_cast<float>(Letter(unit) == 'F' ? value * kMetresPerFoot : value);
}

bool AnyBad(std::initializer_list<Field> fields) {
    for (Field f : fields)
        if (f == Field::Bad) return true;
    return false;
}

// FILETIME counts steps of 100 nanoseconds; one 64-bit number makes ages a simple subtraction.
int64_t Ticks(const FILETIME& ft) { return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime); }

}  // namespace

NmeaParser::NmeaParser() { m_line.reserve(kInitialLineRoom); }

// Takes chunks cut at any place and returns how many sentences were accepted, which NmeaGpsReader
// uses to judge the line speed. What follows the last closed sentence stays in m_line for the next
// call.
int NmeaParser::Parse(const char* data, size_t length) {
    // Taken once for each call, before any sentence of the chunk is read.
    GetSystemTimeAsFileTime(&m_chunkTime);
    if (data && length) m_line.append(data, length);

    int accepted = 0;
    size_t keepFrom = std::string::npos;  // after the last closed sentence
    size_t open = std::string::npos;
    const size_t n = m_line.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = m_line[i];
        if (c == '$') {
            open = i;  // a new start drops a sentence cut short
        } else if (c == '\r' && open != std::string::npos) {
            // The open sentence stays in m_line, and the next call scans it again from the start.
            if (i + 1 == n) break;  // the line feed may come with the next chunk
            // A carriage return without a line feed drops the open sentence.
            if (m_line[i + 1] == '\n') {
                // The view points into m_line, which is not changed until the loop is over.
                if (Sentence(std::string_view(m_line).substr(open, i + 2 - open))) ++accepted;
                keepFrom = i + 2;
                ++i;
            }
            open = std::string::npos;
        }
    }
    // Closed sentences are removed whether accepted or not, so none is read twice. When none was
    // closed, only the last kMaxSentence bytes are kept, so noise without line ends cannot make
    // the buffer grow.
    if (keepFrom != std::string::npos)
        m_line.erase(0, keepFrom);
    else if (m_line.size() > kMaxSentence)
        m_line.erase(0, m_line.size() - kMaxSentence);
    return accepted;
}

bool NmeaParser::Sentence(std::string_view s) {
    const size_t n = s.size();  // "$" through "\r\n"
    // This also keeps the look back to s[n - 5] inside the text.
    if (n <= 7) return false;
    size_t end = n - 2;
    // With a checksum the sentence ends in "*hh" and the line end, so the star stands five from
    // the back. The sum is the exclusive or of all characters between "$" and "*". Without a star
    // in that place the sentence is taken as it is, and end stays before the line end.
    if (s[n - 5] == '*') {
        int high = HexDigit(s[n - 4]), low = HexDigit(s[n - 3]);
        if (high < 0 || low < 0) return false;
        unsigned sum = 0;
        for (size_t i = 1; i < n - 5; ++i) sum ^= static_cast<unsigned char>(s[i]);
        if (sum != static_cast<unsigned>(high * 16 + low)) return false;
        end = n - 5;
    }
    // "$GPGGA," is seven characters long, so end must be at least 7 for the comma to belong to the
    // sentence. Talkers other than "GP" are refused.
    if (end < 7 || s[1] != 'G' || s[2] != 'P' || s[6] != ',') return false;

    Fields fields;
    std::string_view body = s.substr(7, end - 7);
    // Empty fields are kept, since the methods find values by position: "a,,b" gives three fields,
    // and an empty body gives one empty field.
    for (size_t start = 0;;) {
        size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }

    std::string_view type = s.substr(3, 3);
    if (type == "GGA") return Gga(fields);
    if (type == "RMC") return Rmc(fields);
    if (type == "GLL") return Gll(fields);
    if (type == "GSA") return Gsa(fields);
    if (type == "GSV") return Gsv(fields);
    // Other types are not counted by Parse, so for the reader's speed check they weigh like noise.
    return false;
}

// All fields are read before the first value is stored, so one bad field leaves every slot
// unchanged. Time, satellite count, age and station are checked for their form only.
bool NmeaParser::Gga(const Fields& f) {
    long time = 0, satellites = 0, station = 0;
    double latitude = 0, longitude = 0, dilution = 0, altitude = 0, separation = 0, age = 0;
    Field fTime = IntegerField(f, 0, time, true);
    Field fLatitude = Coordinate(f, 1, 'N', 'S', latitude);
    Field fLongitude = Coordinate(f, 3, 'E', 'W', longitude);
    Field fSatellites = IntegerField(f, 6, satellites);
    Field fDilution = DecimalField(f, 7, dilution);
    Field fAltitude = DecimalField(f, 8, altitude);
    Field fSeparation = DecimalField(f, 10, separation);
    Field fAge = DecimalField(f, 12, age);
    Field fStation = IntegerField(f, 13, station);
    if (AnyBad({fTime, fLatitude, fLongitude, fSatellites, fDilution, fAltitude, fSeparation, fAge, fStation}))
        return false;
    std::string_view quality = At(f, 5);
    // The sentence counts as accepted, but its values are not stored; the older ones remain until
    // Position finds them too old. An empty quality field does not stop the storing.
    if (!quality.empty() && Quality(quality) == GPS_FIX_QUALITY_UNKNOWN) return true;  // no fix
    if (fLatitude == Field::Present) Store(m_latitude, latitude);
    if (fLongitude == Field::Present) Store(m_longitude, longitude);
    if (!quality.empty()) Store(m_fixQuality, Quality(quality));
    // Gsa writes the same slot, so the later sentence of the two wins.
    if (fDilution == Field::Present) Store(m_horizontalDilution, static_cast<float>(dilution));
    if (fAltitude == Field::Present) Store(m_altitudeSea, Metres(altitude, At(f, 9)));
    if (fSeparation == Field::Present) Store(m_altitudeEllipsoid, Metres(separation, At(f, 11)));
    return true;
}

bool NmeaParser::Rmc(const Fields& f) {
    long time = 0, day = 0, month = 0, year = 0;
    double latitude = 0, longitude = 0, speed = 0, course = 0, variation = 0;
    Field fTime = IntegerField(f, 0, time, true);
    Field fLatitude = Coordinate(f, 2, 'N', 'S', latitude);
    Field fLongitude = Coordinate(f, 4, 'E', 'W', longitude);
    Field fSpeed = DecimalField(f, 6, speed);
    Field fCourse = DecimalField(f, 7, course);
    Field fDate = DateField(f, 8, day, month, year);
    Field fVariation = DecimalField(f, 9, variation);
    if (AnyBad({fTime, fLatitude, fLongitude, fSpeed, fCourse, fDate, fVariation})) return false;
    // A void status still counts as an accepted sentence, which keeps the reader at its present
    // speed while there is no fix.
    if (Void(At(f, 1))) return true;

    // The clock value needs both parts; Gga and Gll carry a time without a date and so never set
    // m_utc.
    if (fTime == Field::Present && fDate == Field::Present) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(year);
        st.wMonth = static_cast<WORD>(month);
        st.wDay = static_cast<WORD>(day);
        // Nine digits allow an hour part of up to 99999, more than a WORD holds. Without the limit
        // 65536 would wrap to hour 0 and pass as valid; 65535 is refused by the conversion. A
        // normal 123519 gives 12, 35 and 19.
        st.wHour = static_cast<WORD>(std::min(time / 10000, 0xFFFFL));
        st.wMinute = static_cast<WORD>(time / 100 % 100);
        st.wSecond = static_cast<WORD>(time % 100);
        FILETIME ft{};
        // The round trip refuses impossible dates and fills in the weekday.
        if (SystemTimeToFileTime(&st, &ft) && FileTimeToSystemTime(&ft, &st)) Store(m_utc, st);
    }
    if (fLatitude == Field::Present) Store(m_latitude, latitude);
    if (fLongitude == Field::Present) Store(m_longitude, longitude);
    if (fSpeed == Field::Present) Store(m_speed, static_cast<float>(speed));
    if (fCourse == Field::Present) Store(m_heading, static_cast<float>(course));
    // West counts as negative, so "3.1,W" is stored as -3.1.
    if (fVariation == Field::Present) Store(m_magneticVariation, Letter(At(f, 10)) == 'W' ? -variation : variation);
    return true;
}

bool NmeaParser::Gll(const Fields& f) {
    long time = 0;
    double latitude = 0, longitude = 0;
    // GLL begins with the coordinates and has its time after them, so the indices differ from
    // those in Gga and Rmc.
    Field fLatitude = Coordinate(f, 0, 'N', 'S', latitude);
    Field fLongitude = Coordinate(f, 2, 'E', 'W', longitude);
    Field fTime = IntegerField(f, 4, time, true);
    if (AnyBad({fLatitude, fLongitude, fTime})) return false;
    if (Void(At(f, 5))) return true;
    if (fLatitude == Field::Present) Store(m_latitude, latitude);
    if (fLongitude == Field::Present) Store(m_longitude, longitude);
    return true;
}

bool NmeaParser::Gsa(const Fields& f) {
    SatellitesUsed used;
    // Twelve satellite fields start at index 2, which is why the dilutions follow at 14. Each
    // number keeps the place of its field: "04,05,,09" gives a count of 3 with 9 at index 3.
    for (int i = 0; i < GPS_MAX_SATELLITES; ++i) {
        long prn = 0;
        Field field = IntegerField(f, 2 + i, prn);
        if (field == Field::Bad) return false;
        if (field == Field::Present) {
            used.prns[i] = static_cast<DWORD>(prn);
            if (prn != 0) ++used.count;
        }
    }
    double position = 0, horizontal = 0, vertical = 0;
    Field fPosition = DecimalField(f, 14, position);
    Field fHorizontal = DecimalField(f, 15, horizontal);
    Field fVertical = DecimalField(f, 16, vertical);
    if (AnyBad({fPosition, fHorizontal, fVertical})) return false;

    std::string_view mode = At(f, 0), fix = At(f, 1);
    // A mode or fix that is filled in but not recognised is stored as unknown and so replaces an
    // earlier known value; an empty one changes nothing.
    GPS_FIX_SELECTION selection = Letter(mode) == 'A'   ? GPS_FIX_SELECTION_AUTO
                                  : Letter(mode) == 'M' ? GPS_FIX_SELECTION_MANUAL
                                                        : GPS_FIX_SELECTION_UNKNOWN;
    GPS_FIX_TYPE type = Letter(fix) == '2' ? GPS_FIX_2D : Letter(fix) == '3' ? GPS_FIX_3D : GPS_FIX_UNKNOWN;
    if (!mode.empty()) Store(m_fixSelection, selection);
    if (!fix.empty()) Store(m_fixType, type);
    if (fPosition == Field::Present) Store(m_positionDilution, static_cast<float>(position));
    if (fHorizontal == Field::Present) Store(m_horizontalDilution, static_cast<float>(horizontal));
    if (fVertical == Field::Present) Store(m_verticalDilution, static_cast<float>(vertical));
    // Stored even with a count of 0, so an empty list replaces the previous one.
    Store(m_used, used);
    return true;
}

// Collects the messages of one group in m_gsv. They must come in order with the same totals; any
// mismatch or bad field throws the whole group away, and collecting starts again with the next
// message 1.
bool NmeaParser::Gsv(const Fields& f) {
    GsvGroup& g = m_gsv;
    auto fail = [&g] {
        g = GsvGroup{};
        return false;
    };
    long count = 0, number = 0, inView = 0;
    if (IntegerField(f, 0, count) != Field::Present || IntegerField(f, 1, number) != Field::Present ||
        IntegerField(f, 2, inView) != Field::Present)
        return fail();
    if (count < 1 || count > kMaxGsvMessages || inView > kMaxInView) return fail();
    if (number == 1) {
        // Message 1 always begins a group: the rest of an unfinished one is lost.
        if (inView > kSatellitesPerGsv * count) return fail();
        g = GsvGroup{};
        g.active = true;
        g.expected = static_cast<int>(count);
        g.inView = static_cast<int>(inView);
    } else if (!g.active || number != g.received + 1 || number > g.expected || count != g.expected ||
               inView != g.inView) {
        return fail();
    }
    g.received = static_cast<int>(number);

    // Later messages are still counted, as the group must be complete, but their satellites have
    // no place in the arrays.
    if (number <= kGsvMessagesWithSatellites) {
        for (int k = 0; k < kSatellitesPerGsv && g.read < GPS_MAX_SATELLITES; ++k) {
            // Three leading fields, then four for each satellite: the third one (k = 2) starts at
            // field 11.
            const size_t at = 3 + 4 * static_cast<size_t>(k);
            // An empty block takes no place in the arrays, so the entries stay packed together.
            if (At(f, at).empty() && At(f, at + 1).empty() && At(f, at + 2).empty() && At(f, at + 3).empty()) continue;
            long prn = 0, elevation = 0, azimuth = 0, snr = 0;
            // The signal value alone may be absent and is then stored as 0; the other three are
            // required.
            if (IntegerField(f, at, prn) != Field::Present || IntegerField(f, at + 1, elevation) != Field::Present ||
                IntegerField(f, at + 2, azimuth) != Field::Present || IntegerField(f, at + 3, snr) == Field::Bad)
                return fail();
            g.satellites.prns[g.read] = static_cast<DWORD>(prn);
            g.satellites.elevations[g.read] = static_cast<DWORD>(elevation);
            g.satellites.azimuths[g.read] = static_cast<DWORD>(azimuth);
            g.satellites.signalToNoise[g.read] = static_cast<DWORD>(snr);
            ++g.read;
        }
    }
    // The group is stored only when its last message has come, so Position never sees a part of
    // one.
    if (g.received == g.expected) {
        SatellitesInView done = g.satellites;
        // This is the announced number, not that of the entries read: 14 in view gives 12.
        done.count = static_cast<DWORD>(std::min(g.inView, GPS_MAX_SATELLITES));
        Store(m_inView, done);
        g = GsvGroup{};
    }
    return true;
}

// Builds the result from nothing: a value that is missing or too old stays zero and its valid bit
// stays clear. The slots themselves are not changed.
void NmeaParser::Position(GPS_POSITION& p, DWORD maximumAgeMs) const {
    p = GPS_POSITION{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = sizeof(GPS_POSITION);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const int64_t nowTicks = Ticks(now);
    auto fresh = [&](const FILETIME& at) {
        // A zero time marks a slot that was never stored.
        if (at.dwLowDateTime == 0 && at.dwHighDateTime == 0) return false;
        // 10000 steps make one millisecond, so a difference of 25000000 is 2500 ms and fails a
        // maximum of 2000. If the system clock was set back the age is negative, and the value is
        // refused as well.
        const int64_t ageMs = (nowTicks - Ticks(at)) / 10000;
        return ageMs >= 0 && ageMs <= static_cast<int64_t>(maximumAgeMs);
    };
    // Copies the value and sets its bit together, so no bit is set without a value behind it.
    auto take = [&](const auto& slot, auto& to, DWORD bit) {
        if (!fresh(slot.at)) return;
        to = slot.value;
        p.dwValidFields |= bit;
    };
    take(m_utc, p.stUTCTime, GPS_VALID_UTC_TIME);
    take(m_latitude, p.dblLatitude, GPS_VALID_LATITUDE);
    take(m_longitude, p.dblLongitude, GPS_VALID_LONGITUDE);
    take(m_speed, p.flSpeed, GPS_VALID_SPEED);
    take(m_heading, p.flHeading, GPS_VALID_HEADING);
    take(m_magneticVariation, p.dblMagneticVariation, GPS_VALID_MAGNETIC_VARIATION);
    take(m_altitudeSea, p.flAltitudeWRTSeaLevel, GPS_VALID_ALTITUDE_WRT_SEA_LEVEL);
    take(m_altitudeEllipsoid, p.flAltitudeWRTEllipsoid, GPS_VALID_ALTITUDE_WRT_ELLIPSOID);
    take(m_positionDilution, p.flPositionDilutionOfPrecision, GPS_VALID_POSITION_DILUTION_OF_PRECISION);
    take(m_horizontalDilution, p.flHorizontalDilutionOfPrecision, GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION);
    take(m_verticalDilution, p.flVerticalDilutionOfPrecision, GPS_VALID_VERTICAL_DILUTION_OF_PRECISION);
    // These three set no bit in dwValidFields; when they are too old the zero of the cleared
    // structure remains.
    if (fresh(m_fixQuality.at)) p.FixQuality = m_fixQuality.value;
    if (fresh(m_fixType.at)) p.FixType = m_fixType.value;
    if (fresh(m_fixSelection.at)) p.SelectionType = m_fixSelection.value;
    // The count and the list come from one GSA sentence and share one time, so they are given or
    // left out together.
    if (fresh(m_used.at)) {
        p.dwSatelliteCount = m_used.value.count;
        std::copy(std::begin(m_used.value.prns), std::end(m_used.value.prns), p.rgdwSatellitesUsedPRNs);
        p.dwValidFields |= GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_USED_PRNS;
    }
    // The four arrays run in parallel: the same index means the same satellite in each of them.
    if (fresh(m_inView.at)) {
        const SatellitesInView& v = m_inView.value;
        p.dwSatellitesInView = v.count;
        std::copy(std::begin(v.prns), std::end(v.prns), p.rgdwSatellitesInViewPRNs);
        std::copy(std::begin(v.elevations), std::end(v.elevations), p.rgdwSatellitesInViewElevation);
        std::copy(std::begin(v.azimuths), std::end(v.azimuths), p.rgdwSatellitesInViewAzimuth);
        std::copy(std::begin(v.signalToNoise), std::end(v.signalToNoise), p.rgdwSatellitesInViewSignalToNoiseRatio);
        p.dwValidFields |= GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                           GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                           GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
    }
}

}  // namespace zrdevice
