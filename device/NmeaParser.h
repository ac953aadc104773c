// NmeaParser: turns the byte stream of a serial GPS receiver into the
// values of a GPS_POSITION. Sentences may arrive split across reads; each
// value keeps the time its chunk arrived, so stale values can be left out.
// Not thread-safe: the NMEA reader guards it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "oslayer/clock.h"
#include "oslayer/devices.h"

namespace zrdevice {

class NmeaParser {
public:
    NmeaParser();

    // Appends one chunk and handles every sentence it completes; returns
    // the number of sentences accepted.
    int Parse(const char* data, size_t length);
    // The values stored no longer than `maximumAgeMs` ago, as a version-1
    // record with their valid bits.
    void Position(GPS_POSITION& position, DWORD maximumAgeMs) const;
    // Bytes kept for the next chunk.
    size_t Buffered() const { return m_line.size(); }

    // Longest sentence the standard allows, "$" through the line feed.
    static constexpr size_t kMaxSentence = 82;

private:
    using Fields = std::vector<std::string_view>;

    template <typename T>
    struct Stamped {
        T value{};
        FILETIME at{};  // zero: never stored
    };
    struct SatellitesUsed {
        DWORD count = 0;
        DWORD prns[GPS_MAX_SATELLITES] = {};
    };
    struct SatellitesInView {
        DWORD count = 0;
        DWORD prns[GPS_MAX_SATELLITES] = {};
        DWORD elevations[GPS_MAX_SATELLITES] = {};
        DWORD azimuths[GPS_MAX_SATELLITES] = {};
        DWORD signalToNoise[GPS_MAX_SATELLITES] = {};
    };
    struct GsvGroup {
        bool active = false;
        int expected = 0;
        int received = 0;
        int inView = 0;
        int read = 0;
        SatellitesInView satellites;
    };

    bool Sentence(std::string_view sentence);
    bool Gga(const Fields& f);
    bool Rmc(const Fields& f);
    bool Gll(const Fields& f);
    bool Gsa(const Fields& f);
    bool Gsv(const Fields& f);

    template <typename T>
    void Store(Stamped<T>& slot, T value) {
        slot.value = value;
        slot.at = m_chunkTime;
    }

    std::string m_line;
    FILETIME m_chunkTime{};

    Stamped<SYSTEMTIME> m_utc;
    Stamped<double> m_latitude;
    Stamped<double> m_longitude;
    Stamped<float> m_speed;
    Stamped<float> m_heading;
    Stamped<double> m_magneticVariation;
    Stamped<float> m_altitudeSea;
    Stamped<float> m_altitudeEllipsoid;
    Stamped<GPS_FIX_QUALITY> m_fixQuality;
    Stamped<GPS_FIX_TYPE> m_fixType;
    Stamped<GPS_FIX_SELECTION> m_fixSelection;
    Stamped<float> m_positionDilution;
    Stamped<float> m_horizontalDilution;
    Stamped<float> m_verticalDilution;
    Stamped<SatellitesUsed> m_used;
    Stamped<SatellitesInView> m_inView;
    GsvGroup m_gsv;
};

}  // namespace zrdevice
