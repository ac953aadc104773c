#include "PositionFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zrdevice {

bool GpsFixFilter::FromDegrees(double longitude, double latitude, Fix& fix) {
    // Written so that NaN fails too; only then does the conversion fit an int.
    if (!(longitude > 0.0 && longitude <= 180.0 && latitude > 0.0 && latitude <= 90.0)) return false;
    fix.longitude = static_cast<int>(longitude * 1000000);
    fix.latitude = static_cast<int>(latitude * 1000000);
    return fix.longitude > 0 && fix.latitude >= 1;
}

void GpsFixFilter::ClearMean() {
    m_history.clear();
    m_mean = Fix{};
    m_valid = false;
}

void GpsFixFilter::Reset() {
    ClearMean();
    m_rejects = 0;
    m_lastRaw = Fix{};
    m_hasLastRaw = false;
}

void GpsFixFilter::NoFix() {
    ClearMean();
    // The same position coming back after a gap must count again.
    m_hasLastRaw = false;
}

void GpsFixFilter::Step(Fix raw) {
    if (m_hasLastRaw && raw.longitude == m_lastRaw.longitude && raw.latitude == m_lastRaw.latitude) return;
    m_lastRaw = raw;
    m_hasLastRaw = true;

    bool accepted = true;
    if (m_mean.longitude != 0 && m_mean.latitude != 0 && DistanceKm(raw, m_mean) >= kJumpKm) {
        accepted = false;
        if (++m_rejects > kMaxRejects) {
            ClearMean();
            return;
        }
    }
    if (accepted) {
        m_history.push_back(raw);
        m_rejects = 0;
        if (m_history.size() > kHistory) m_history.pop_front();
    }
    if (m_history.empty()) {
        m_valid = false;
        return;
    }
    int64_t longitudes = 0, latitudes = 0;
    for (const Fix& f : m_history) {
        longitudes += f.longitude;
        latitudes += f.latitude;
    }
    const auto n = static_cast<int64_t>(m_history.size());
    m_mean.longitude = static_cast<int>(longitudes / n);
    m_mean.latitude = static_cast<int>(latitudes / n);
    m_valid = true;
}

double GpsFixFilter::DistanceKm(Fix a, Fix b) {
    const double latA = a.latitude / 1000000.0, latB = b.latitude / 1000000.0;
    const double lonA = a.longitude / 1000000.0, lonB = b.longitude / 1000000.0;
    const double northSouth = std::fabs(latA - latB) * 111.32137244368334;
    // Kilometres per degree of longitude at the smaller latitude, in single
    // precision so that distances match the terminals already in use.
    const float kmPerDegree = static_cast<float>(std::cos(std::min(latA, latB) * 0.017453291681077746)) *
                              6378.2451171875f * 3.1415925f * 0.0055555557f;
    const double eastWest = std::fabs(lonA - lonB) * kmPerDegree;
    return std::sqrt(eastWest * eastWest + northSouth * northSouth);
}

}  // namespace zrdevice
