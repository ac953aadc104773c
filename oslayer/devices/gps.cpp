// The GPS intermediate driver: one fix that tests set, delivered while the
// GPS module is on and the fix is young enough; and NMEA feeds from files.
#include <fstream>
#include <mutex>
#include <sstream>

#include "devices/sim.h"
#include "kernel/handle_table.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"

namespace oslayer::devices {
namespace {

class GpsDevice : public KernelObject {
public:
    const char* Kind() const override { return "GpsDevice"; }
    HANDLE newLocation = nullptr;  // the caller's event, not ours
};

// The one fix shared by all open handles, with the mutex guarding it and the device list. The list
// holds weak pointers so that it does not keep a closed device alive.
struct Gps {
    std::mutex mutex;
    bool hasFix = false;
    double latitude = 0;
    double longitude = 0;
    uint64_t fixMs = 0;
    SYSTEMTIME fixUtc{};
    std::vector<std::weak_ptr<GpsDevice>> devices;
};

Gps& G() {
    static auto* gps = new Gps;
    return *gps;
}

}  // namespace
}  // namespace oslayer::devices

using namespace oslayer::devices;

// Returns null with the last error set when the service is not ready. The event may be null; such
// a caller gets no signal and has to poll GPSGetPosition.
HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, const WCHAR* deviceName, DWORD flags) {
    (void)deviceStateChange;
    (void)deviceName;
    (void)flags;
    if (!ServiceReady(L"GPSID", ERROR_SERVICE_NOT_ACTIVE)) return nullptr;
    auto device = std::make_shared<GpsDevice>();
    device->newLocation = newLocationData;
    {
        Gps& g = G();
        std::lock_guard<std::mutex> lock(g.mutex);
        g.devices.push_back(device);
    }
    return oslayer::kernel::Insert(device);
}

DWORD GPSGetPosition(HANDLE h, GPS_POSITION* position, DWORD maximumAge, DWORD flags) {
    (void)flags;
    if (!oslayer::kernel::LookupAs<GpsDevice>(h)) return ERROR_INVALID_HANDLE;
    // The caller must fill in the version and size beforehand; they are checked before the
    // structure is overwritten.
    if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize != sizeof(GPS_POSITION))
        return ERROR_INVALID_PARAMETER;
    if (!ServiceReady(L"GPSID", ERROR_SERVICE_NOT_ACTIVE)) return GetLastError();
    *position = GPS_POSITION{};
    position->dwVersion = GPS_VERSION_1;
    position->dwSize = sizeof(GPS_POSITION);
    // Asked before the mutex is taken, so that the module lookup does not run under it.
    bool on = ModuleOn(L"GPS1:");
    Gps& g = G();
    std::lock_guard<std::mutex> lock(g.mutex);
    // Having no position is still a success, with dwValidFields left at 0, so callers must test
    // those bits. The age limit is inclusive: with a maximumAge of 5000, a fix made at 10000 is
    // given at 15000 but not at 15001.
    if (!on || !g.hasFix || oslayer::clock::NowMs() - g.fixMs > maximumAge) return ERROR_SUCCESS;
    position->dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    position->stUTCTime = g.fixUtc;
    position->dblLatitude = g.latitude;
    position->dblLongitude = g.longitude;
    position->FixQuality = GPS_FIX_QUALITY_GPS;
    position->FixType = GPS_FIX_3D;
    position->SelectionType = GPS_FIX_SELECTION_AUTO;
    return ERROR_SUCCESS;
}

DWORD GPSCloseDevice(HANDLE h) {
    // The type check keeps a handle of another kind from being removed. The caller's event is left
    // open.
    if (!oslayer::kernel::LookupAs<GpsDevice>(h) || !oslayer::kernel::Remove(h)) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

namespace oslayer::devicesim {

void SetGpsDriverFix(double latitude, double longitude) {
    Boot();
    std::vector<HANDLE> events;
    {
        Gps& g = G();
        std::lock_guard<std::mutex> lock(g.mutex);
        g.hasFix = true;
        g.latitude = latitude;
        g.longitude = longitude;
        // The clock value serves to measure the fix's age; the system time beside it is what
        // callers are told.
        g.fixMs = oslayer::clock::NowMs();
        GetSystemTime(&g.fixUtc);
        // Closed devices are dropped from the list here, not when they close.
        std::erase_if(g.devices, [](const std::weak_ptr<GpsDevice>& d) { return d.expired(); });
        for (auto& weak : g.devices)
            if (auto d = weak.lock(); d && d->newLocation) events.push_back(d->newLocation);
    }
    // Signalled after the mutex is released, so a woken thread can call GPSGetPosition at once
    // without waiting for this one.
    for (HANDLE e : events) SetEvent(e);
}

// The old coordinates stay but are no longer given out, and no event is signalled.
void ClearGpsDriverFix() {
    Gps& g = G();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.hasFix = false;
}

// False means only that the file could not be opened. Binary mode keeps the line endings just as
// they are in the file.
bool GpsFeedFile(const std::string& hostPath, DWORD baud, bool loop, const std::wstring& port) {
    std::ifstream file(hostPath, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    GpsFeedText(text.str(), baud, loop, port);
    return true;
}

}  // namespace oslayer::devicesim
