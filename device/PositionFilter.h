// GpsFixFilter: smooths raw GPS fixes into one position. Fixes that jump
// 2 km or more from the mean are thrown away; the mean is that of the last
// ten accepted fixes. Coordinates are micro-degrees. Not thread-safe: the
// GPS context guards it.
#pragma once

#include <cstddef>
#include <deque>

namespace zrdevice {

class GpsFixFilter {
public:
    struct Fix {
        int longitude = 0;
        int latitude = 0;
    };

    static constexpr size_t kHistory = 10;
    static constexpr double kJumpKm = 2.0;
    static constexpr int kMaxRejects = 19;  // the 20th rejection in a row drops the mean

    // A raw fix from degrees, usable only in the northern and eastern
    // hemispheres (longitude above 0, latitude at least one micro-degree).
    // Anything off the globe is refused before it is converted.
    static bool FromDegrees(double longitude, double latitude, Fix& fix);

    // One sampler step with a usable raw fix.
    void Step(Fix raw);
    // One sampler step without a usable fix: everything is forgotten.
    void NoFix();
    // Back to the state at load.
    void Reset();

    bool Valid() const { return m_valid; }
    Fix Mean() const { return m_mean; }
    size_t HistorySize() const { return m_history.size(); }
    int RejectCount() const { return m_rejects; }

    // Kilometres between two positions on the Krasovsky ellipsoid.
    static double DistanceKm(Fix a, Fix b);

private:
    void ClearMean();

    int m_rejects = 0;
    Fix m_mean;  // 0/0: no mean
    Fix m_lastRaw;
    bool m_hasLastRaw = false;
    bool m_valid = false;
    std::deque<Fix> m_history;  // oldest first
};

}  // namespace zrdevice
